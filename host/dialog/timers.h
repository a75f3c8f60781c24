// Window timers: SetTimer makes a window receive WM_TIMER (wParam the timer id) every period on
// the host clock. As on the platform, at most one WM_TIMER of a timer waits at a time, and it
// comes only when no posted message and no paint waits. Both calls can fail:
// HostFailCall("SetTimer") and HostFailCall("KillTimer").
#pragma once
#include "host/win/types.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Starts (or restarts) timer `id` of `window`; returns `id`, or 0 when it could not be started.
// `proc` must be null: timers here are delivered as messages only.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// Stops it; false when there is no such timer or the call failed (the timer then runs on).
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Host controls (drivers and tests) ----
bool HostTimerRunning(HWND window, UINT_PTR id);
// The timer's period, 0 when it does not run.
UINT HostTimerPeriod(HWND window, UINT_PTR id);
// Milliseconds until the next timer of any window falls due (0 when one is due), or -1 when none
// runs: a live driver waits at most this long for events.
long long HostTimerNextDueMs();
