// Threads, events and critical sections of the host, over the standard library's threads.
//
// Suspension is cooperative: SuspendThread takes effect when the suspended thread next enters a
// host wait (WaitForSingleObject, EnterCriticalSection) or HostThreadCheckpoint, never in the
// middle of its own code, so a suspended thread cannot be caught holding a lock it took. Timed
// waits count real milliseconds, also while the host clock is virtual (a worker waiting on a
// virtual clock nobody advances would never wake). TerminateThread cannot stop code that runs:
// it reports failure, and CloseHandle on a running thread lets it finish on its own.
#pragma once
#include "host/win/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* outThreadId);
// The thread's suspend count before the call, or 0xFFFFFFFF for a bad handle.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* outCode);
DWORD GetCurrentThreadId();

// Events: a manual-reset event stays signalled until ResetEvent; an auto-reset one wakes one wait.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits for a thread to end or an event to be signalled: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

// A re-entrant lock, as the platform's critical sections are.
struct CRITICAL_SECTION {
  void* lock;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// A point where a suspended calling thread stops until it is resumed.
void HostThreadCheckpoint();
