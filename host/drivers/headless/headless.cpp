/*
 * Carries out scripted user actions by feeding the host's own entry points: keys go in as keyboard
 * events, window commands as posted messages, focus changes as app activity. HeadlessReset puts
 * the host back to a clean start between runs.
 */
#include "host/drivers/headless/headless.h"

#include "host/win/files.h"
#include "host/win/frame_times.h"
#include "host/win/process.h"
#include "host/win/reset_hooks.h"
#include "host/win/settings.h"

void HeadlessReset(DWORD startMs) {
  HostWindowsReset();
  HostInputReset();
  HostClearFailures();
  HostClearDrives();
  HostClockUseVirtual(true, startMs);
  HostFrameTimesReset();
  // Runs last, so registered hooks find the core already reset and the virtual clock at startMs.
  HostRunResetHooks();
}

void HeadlessActivate(bool active) { HostSetAppActive(active); }

// Posted, not sent, so the window acts on it only when the program next handles its messages.
void HeadlessClose(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

void HeadlessAltF4(HWND window) {
  HostKeyboardEvent(0x38, true);
  HostKeyboardEvent(0x3E, true);
  HostKeyboardEvent(0x3E, false);
  HostKeyboardEvent(0x38, false);
  (void)window;
}

void HeadlessDisplayChange(int width, int height, int bitsPerPixel) {
  // The size is set before the broadcast, so a window that asks for it on getting the message
  // finds the new one. For 800 by 600 the low word is 800 and the high word 600.
  HostSetScreenSize(width, height);
  HostBroadcast(WM_DISPLAYCHANGE, static_cast<WPARAM>(bitsPerPixel),
                MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void HeadlessMinimise(HWND window) {
  ShowWindow(window, 6);
  HostSetAppActive(false);
}

void HeadlessRestore(HWND window) {
  ShowWindow(window, SW_RESTORE);
  HostSetAppActive(true);
}

void HeadlessSysCommand(HWND window, WPARAM command) { PostMessageA(window, WM_SYSCOMMAND, command, 0); }

void HeadlessKey(uint8_t scanCode, bool down) { HostKeyboardEvent(scanCode, down); }

void HeadlessTapKey(uint8_t scanCode) {
  HostKeyboardEvent(scanCode, true);
  HostKeyboardEvent(scanCode, false);
}

// The exception unwinds the program's stack up to the test, which must catch HeadlessExit; passing
// false removes the hook.
void HeadlessCatchExit(bool catchIt) {
  if (catchIt)
    HostSetExitHook([](int status) { throw HeadlessExit{status}; });
  else
    HostSetExitHook(nullptr);
}
