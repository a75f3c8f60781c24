/*
 * Puts thread, event and critical-section calls onto standard library objects. A handle points at
 * a box holding either a thread record or an event, and calls look at which one is set before
 * acting. Each record carries its own mutex and condition variable; a change that can release a
 * waiter is made under the mutex and followed by a notify. A started thread publishes its record
 * in a thread-local pointer, which is how checkpoints find the suspend count to obey.
 */
#include "host/win/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct HostThread {
  std::mutex mutex;
  // Announces both a resume and the end of the thread, so waiters recheck their own condition and
  // notifications go to all of them.
  std::condition_variable changed;
  DWORD suspendCount = 0;
  bool finished = false;
  DWORD exitCode = 0;
  DWORD id = 0;
  std::thread thread;
};

struct HostEvent {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = false;
};

// What a HANDLE points at. A running thread keeps its own share of its record, so closing the
// handle early does not pull the record from under it.
struct HandleBox {
  std::shared_ptr<HostThread> thread;
  std::shared_ptr<HostEvent> event;
};

std::atomic<DWORD> nextThreadId{1};
// Empty on threads that CreateThread did not start, such as the main one, so checkpoints never
// stop those.
thread_local std::shared_ptr<HostThread> currentThread;
// Critical sections the calling thread holds: it never stops for a suspension while holding one.
thread_local int sectionsHeld = 0;

HandleBox* Box(HANDLE handle) { return static_cast<HandleBox*>(handle); }

void WaitWhileSuspended(HostThread& self) {
  std::unique_lock lock(self.mutex);
  self.changed.wait(lock, [&] { return self.suspendCount == 0; });
}

}  // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* outThreadId) {
  if (!start) return nullptr;
  auto record = std::make_shared<HostThread>();
  record->id = nextThreadId++;
  // A suspended start is just a count of 1: the new thread exists but blocks before calling
  // `start` until ResumeThread brings the count to 0.
  record->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  if (outThreadId) *outThreadId = record->id;
  try {
    record->thread = std::thread([record, start, parameter] {
      currentThread = record;
      WaitWhileSuspended(*record);
      DWORD code = start(parameter);
      {
        std::lock_guard lock(record->mutex);
        // Stored under the same lock as `finished`, so whoever sees the thread finished also sees
        // its final code.
        record->exitCode = code;
        record->finished = true;
      }
      record->changed.notify_all();
      currentThread.reset();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return new HandleBox{record, nullptr};
}

DWORD SuspendThread(HANDLE handle) {
  if (!handle || !Box(handle)->thread) return 0xFFFFFFFFu;
  HostThread& t = *Box(handle)->thread;
  std::lock_guard lock(t.mutex);
  return t.suspendCount++;
}

DWORD ResumeThread(HANDLE handle) {
  if (!handle || !Box(handle)->thread) return 0xFFFFFFFFu;
  HostThread& t = *Box(handle)->thread;
  DWORD before;
  {
    std::lock_guard lock(t.mutex);
    before = t.suspendCount;
    // Suspensions nest: after two SuspendThread calls the first resume returns 2 and leaves 1, so
    // the thread stays stopped. A count of 0 is left alone, as the unsigned value would wrap.
    if (t.suspendCount > 0) --t.suspendCount;
  }
  t.changed.notify_all();
  return before;
}

BOOL TerminateThread(HANDLE, DWORD) { return FALSE; }

BOOL GetExitCodeThread(HANDLE handle, DWORD* outCode) {
  if (!handle || !Box(handle)->thread || !outCode) return FALSE;
  HostThread& t = *Box(handle)->thread;
  std::lock_guard lock(t.mutex);
  *outCode = t.finished ? t.exitCode : 259;  // STILL_ACTIVE
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (currentThread) return currentThread->id;
  static const DWORD mainId = 0x7FFF0000u;
  return mainId;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
  auto event = std::make_shared<HostEvent>();
  event->manualReset = manualReset != 0;
  event->signalled = initialState != 0;
  return new HandleBox{nullptr, event};
}

BOOL SetEvent(HANDLE handle) {
  if (!handle || !Box(handle)->event) return FALSE;
  HostEvent& e = *Box(handle)->event;
  {
    std::lock_guard lock(e.mutex);
    e.signalled = true;
  }
  e.changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  if (!handle || !Box(handle)->event) return FALSE;
  HostEvent& e = *Box(handle)->event;
  std::lock_guard lock(e.mutex);
  e.signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) return WAIT_FAILED;
  HostThreadCheckpoint();
  // The condition is tested before sleeping, so an already finished thread or signalled event
  // returns at once, and a timeout of 0 only polls.
  auto until = [&](auto& mutex, auto& cv, auto ready) {
    std::unique_lock lock(mutex);
    if (milliseconds == INFINITE) {
      cv.wait(lock, ready);
      return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
  };
  HandleBox* box = Box(handle);
  if (box->thread) {
    HostThread& t = *box->thread;
    return until(t.mutex, t.changed, [&] { return t.finished; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  if (box->event) {
    HostEvent& e = *box->event;
    bool got = until(e.mutex, e.changed, [&] { return e.signalled; });
    if (!got) return WAIT_TIMEOUT;
    if (!e.manualReset) {
      std::lock_guard lock(e.mutex);
      e.signalled = false;
    }
    return WAIT_OBJECT_0;
  }
  return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return FALSE;
  HandleBox* box = Box(handle);
  if (box->thread) {
    HostThread& t = *box->thread;
    bool finished;
    {
      std::lock_guard lock(t.mutex);
      finished = t.finished;
    }
    // Destroying a joinable std::thread ends the program, so it is joined or detached before the
    // box goes. Joining waits for `finished`, which keeps the close from blocking on running code.
    if (t.thread.joinable()) {
      if (finished && t.thread.get_id() != std::this_thread::get_id())
        t.thread.join();
      else
        t.thread.detach();
    }
  }
  delete box;
  return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->lock) return;
  delete static_cast<std::recursive_mutex*>(section->lock);
  // With the pointer cleared, a second delete returns early, and later enters and leaves neither
  // lock nor count.
  section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  HostThreadCheckpoint();
  if (!section || !section->lock) return;
  static_cast<std::recursive_mutex*>(section->lock)->lock();
  ++sectionsHeld;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  if (!section || !section->lock) return;
  --sectionsHeld;
  static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

void HostThreadCheckpoint() {
  // Re-entry counts too: after two enters, two leaves are needed before a checkpoint can stop the
  // thread.
  if (currentThread && sectionsHeld == 0) WaitWhileSuspended(*currentThread);
}
