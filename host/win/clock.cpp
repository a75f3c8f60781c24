/*
 * Answers every time query from one of two sources, the steady clock counted from program start or
 * a virtual millisecond count. Sleep either really waits or just moves the virtual count on, and
 * in both cases then lets the input script act.
 */
#include "host/win/clock.h"

#include "host/win/input_script.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> virtualClock{false};
std::atomic<uint64_t> virtualNowMs{0};
const auto realStart = std::chrono::steady_clock::now();
thread_local uint64_t threadSleptUs = 0;
std::atomic<void (*)()> sleepHook{nullptr};

uint64_t RealNowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - realStart).count());
}
}  // namespace

void HostClockUseVirtual(bool useVirtual, DWORD startMs) {
  // The time is set before the switch, so a thread that finds the virtual clock newly on reads
  // startMs or later.
  virtualNowMs = startMs;
  virtualClock = useVirtual;
}

bool HostClockIsVirtual() { return virtualClock; }

void HostClockAdvance(DWORD milliseconds) { virtualNowMs += milliseconds; }

uint64_t HostClockThreadSleptUs() { return threadSleptUs; }

uint64_t HostClockNowMs() { return virtualClock ? virtualNowMs.load() : RealNowUs() / 1000; }

// Wraps to 0 after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(HostClockNowMs()); }

DWORD timeGetTime() { return static_cast<DWORD>(HostClockNowMs()); }

void HostSetSleepHook(void (*hook)()) { sleepHook = hook; }

void Sleep(DWORD milliseconds) {
  if (void (*hook)() = sleepHook.load()) hook();
  if (virtualClock)
    virtualNowMs += milliseconds;
  else {
    // Measured, not assumed, as a sleep may last longer than asked.
    const uint64_t before = RealNowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    threadSleptUs += RealNowUs() - before;
  }
  // A scripted user acts as time passes.
  HostInputScriptPoll(0, 0);
}

// Counts microseconds on both clocks, to match the fixed frequency of 1000000: 5 virtual ms read
// as 5000.
BOOL QueryPerformanceCounter(int64_t* count) {
  if (!count) return FALSE;
  *count = virtualClock ? static_cast<int64_t>(virtualNowMs.load() * 1000) : static_cast<int64_t>(RealNowUs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return FALSE;
  *frequency = 1000000;
  return TRUE;
}
