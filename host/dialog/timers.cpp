/*
 * Keeps the running window timers in one list and makes WM_TIMER messages from those that are due.
 * No message is stored: SetTimer installs NextTimerMessage as the window system's message source,
 * which builds one from the list when asked. Timers of destroyed windows are dropped when the list
 * is next asked for a message or a due time.
 */
#include "host/dialog/timers.h"

#include <algorithm>
#include <vector>

#include "host/win/clock.h"
#include "host/win/faults.h"
#include "host/win/reset_hooks.h"
#include "host/win/window.h"

namespace {
struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  uint64_t dueMs;
};
std::vector<Timer> timers;

void ResetTimers() { timers.clear(); }

void DropDeadWindows() {
  timers.erase(std::remove_if(timers.begin(), timers.end(), [](const Timer& t) { return !IsWindow(t.window); }),
               timers.end());
}

bool NextTimerMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  // A filter of 0, 0 means no filter; otherwise WM_TIMER must lie within the range.
  if (!(filterMin == 0 && filterMax == 0) && (WM_TIMER < filterMin || WM_TIMER > filterMax)) return false;
  DropDeadWindows();
  uint64_t now = HostClockNowMs();
  // List order decides between due timers, not how long each is overdue. Without `remove` dueMs
  // stays as it is, so the same timer is found again.
  for (Timer& t : timers) {
    if (t.dueMs > now || (window && t.window != window)) continue;
    if (msg) *msg = MSG{t.window, WM_TIMER, t.id, 0, GetTickCount(), {0, 0}};
    // The next tick counts from this one's delivery; ticks missed while the program was busy are
    // not made up.
    if (remove) t.dueMs = now + t.period;
    return true;
  }
  return false;
}

Timer* Find(HWND window, UINT_PTR id) {
  for (Timer& t : timers)
    if (t.window == window && t.id == id) return &t;
  return nullptr;
}
}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  // Id 0 is refused because 0 is the failure result.
  if (!IsWindow(window) || id == 0 || proc || HostCallFails("SetTimer")) return 0;
  // The window system forgets the source on reset, so it is handed over on every start.
  HostAddResetHook(ResetTimers);
  HostSetMessageSource(NextTimerMessage);
  // A period of 0 would leave the timer due again at once after each delivery.
  UINT period = std::max<UINT>(elapseMs, 10);
  uint64_t due = HostClockNowMs() + period;
  // A restart changes the timer in place, so a window never has two with one id.
  if (Timer* t = Find(window, id)) {
    t->period = period;
    t->dueMs = due;
  } else {
    timers.push_back(Timer{window, id, period, due});
  }
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  if (HostCallFails("KillTimer")) return FALSE;
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (it->window == window && it->id == id) {
      timers.erase(it);
      return TRUE;
    }
  return FALSE;
}

bool HostTimerRunning(HWND window, UINT_PTR id) { return IsWindow(window) && Find(window, id) != nullptr; }

UINT HostTimerPeriod(HWND window, UINT_PTR id) {
  Timer* t = IsWindow(window) ? Find(window, id) : nullptr;
  return t ? t->period : 0;
}

long long HostTimerNextDueMs() {
  DropDeadWindows();
  if (timers.empty()) return -1;
  uint64_t now = HostClockNowMs(), next = UINT64_MAX;
  for (const Timer& t : timers) next = std::min(next, t.dueMs);
  // At 1000, a timer due at 1250 gives 250 and one due at 990 gives 0; the test also keeps the
  // unsigned subtraction from wrapping.
  return next <= now ? 0 : static_cast<long long>(next - now);
}
