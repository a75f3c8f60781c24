// Host time: the monotonic clock, or a virtual clock that tests and scripted runs advance.
#pragma once
#include "host/win/types.h"

DWORD GetTickCount();
DWORD timeGetTime();
void Sleep(DWORD milliseconds);
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);

// Switches between the real monotonic clock (the default) and the virtual one, which starts at
// `startMs` and moves only when advanced. On the virtual clock, Sleep advances it by its argument.
void HostClockUseVirtual(bool useVirtual, DWORD startMs = 0);
bool HostClockIsVirtual();
void HostClockAdvance(DWORD milliseconds);
// Milliseconds since the clock's start, as a 64-bit count (GetTickCount is its low 32 bits).
uint64_t HostClockNowMs();
// Microseconds the calling thread has spent in Sleep on the real clock since it started.
uint64_t HostClockThreadSleptUs();
// A hook run at the start of every Sleep, on the sleeping thread: while the program waits, devices
// that draw on threads of their own take what they were given (the OpenGL layer draws an open
// frame). One hook; nullptr removes it.
void HostSetSleepHook(void (*hook)());
