// The headless driver: no screen, no sound device, no real input. Tests and scripted runs drive the
// host through these calls: the virtual clock, window events, keys, the mouse and joysticks, and
// the answers of message boxes; what the program showed is read back through the host's records.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/win/clock.h"
#include "host/win/faults.h"
#include "host/win/input.h"
#include "host/win/reset_hooks.h"
#include "host/win/settings.h"
#include "host/win/window.h"

// Starts a clean headless host: virtual clock at `startMs`, no windows, classes, messages, boxes,
// input, failures or settings overrides.
void HeadlessReset(DWORD startMs = 0);

// Advances the virtual clock.
inline void HeadlessAdvanceClock(DWORD ms) { HostClockAdvance(ms); }

// Window events as the user causes them.
void HeadlessActivate(bool active);           // focus comes to or leaves the program
void HeadlessClose(HWND window);              // the close box or the system menu's Close
void HeadlessAltF4(HWND window);              // Alt+F4 pressed in the window
void HeadlessDisplayChange(int width, int height, int bitsPerPixel);  // desktop settings changed
void HeadlessMinimise(HWND window);
void HeadlessRestore(HWND window);
void HeadlessSysCommand(HWND window, WPARAM command);

// Keys (scan codes), held or tapped.
void HeadlessKey(uint8_t scanCode, bool down);
void HeadlessTapKey(uint8_t scanCode);

// Runs `step` whenever the program would wait for a message with none queued; it returns false
// when the script has nothing more to give (the wait then ends the program).
inline void HeadlessOnIdle(std::function<bool()> step) { HostSetIdleHook(std::move(step)); }

// Message boxes shown so far, and the answer the next ones get.
inline const std::vector<HostMessageBox>& HeadlessMessageBoxes() { return HostMessageBoxes(); }
inline void HeadlessAnswerMessageBoxes(int answer) { HostSetMessageBoxAnswer(answer); }

// Makes a named host call fail (for example "CoInitialize", "RegisterClassA", "CreateWindowExA").
inline void HeadlessFailCall(const std::string& callName, int times = -1) { HostFailCall(callName, times); }

// Exit without losing the test process: the exit throws HeadlessExit instead, carrying the status.
struct HeadlessExit {
  int status;
};
void HeadlessCatchExit(bool catchIt = true);

// Host services register their resets with HostAddResetHook (host/win/reset_hooks.h);
// HeadlessReset runs them after the core's own.
inline void HeadlessAddResetHook(void (*hook)()) { HostAddResetHook(hook); }
