/*
 * Gives fixed answers for the display calls and reads keys, mouse and joysticks straight from the
 * host. Key events are numbered, and nextKeyEvent is the first one not yet used up: ExKeyAvailable
 * looks ahead without moving it, while ExWaitKey moves it past the key it returns.
 */
#include "platform/pending_issue4.h"

#include <cstring>

#include "host/win/input.h"
#include "platform/app_shell.h"

int32_t ExAddMode(int32_t width, int32_t height, int32_t depth) {
  // PLACEHOLDER(ExAddMode)
  (void)width;
  (void)height;
  (void)depth;
  return 1;
}

HRESULT ExCreateObjects() {
  // PLACEHOLDER(ExCreateObjects)
  return S_OK;
}

int32_t ExSuspendSurfaces() {
  // PLACEHOLDER(ExSuspendSurfaces)
  return 1;
}

int32_t ExResumeSurfaces() {
  // PLACEHOLDER(ExResumeSurfaces)
  return 1;
}

// Answers as a failed lock. The description is zeroed so that it holds no stale surface pointer.
int32_t ExLockBackBuffer(DDSURFACEDESC* out) {
  // PLACEHOLDER(ExLockBackBuffer)
  if (out) std::memset(out, 0, sizeof *out);
  return 0;
}

int32_t ExClearBackBuffer(uint32_t colour) {
  // PLACEHOLDER(ExClearBackBuffer)
  (void)colour;
  return 1;
}

bool ExDriverListsD3DDevices(const ExDriver* driver) {
  // PLACEHOLDER(ExDriverListsD3DDevices)
  (void)driver;
  return false;
}

namespace {
// Until the key ring exists, the keys pressed are read from the host's keyboard events.
uint64_t nextKeyEvent = 1;

// Finds the next key press, skipping releases and events without a scan code. If event 4 is a
// release and 5 a press, a look from 4 finds the press and leaves 4, while a take moves on to 6.
bool TakeKey(uint8_t* code, bool take) {
  HostKeyEvent event;
  // A host reset starts the numbering again.
  if (nextKeyEvent > HostKeyboardNextSequence()) nextKeyEvent = 1;
  uint64_t sequence = nextKeyEvent;
  while (HostKeyboardEventFrom(sequence, &event)) {
    sequence = event.sequence + 1;
    if (event.down && event.scanCode) {
      if (take) nextKeyEvent = sequence;
      if (code) *code = event.scanCode;
      return true;
    }
    if (take) nextKeyEvent = sequence;
  }
  return false;
}
}  // namespace

int32_t ExKeyAvailable() {
  // PLACEHOLDER(ExKeyAvailable)
  return TakeKey(nullptr, false) ? 1 : 0;
}

uint8_t ExWaitKey() {
  // PLACEHOLDER(ExWaitKey)
  uint8_t code = 0;
  while (!TakeKey(&code, true)) ExPumpMessages();
  return code;
}

int32_t ExGetMouse(ExMouseState* out) {
  // PLACEHOLDER(ExGetMouse)
  if (!out) return 0;
  HostMouseState mouse = HostMouseGet();
  out->x = mouse.x;
  out->y = mouse.y;
  for (int b = 0; b < 3; ++b) out->buttons[b] = mouse.buttons[b];
  return 1;
}

int32_t ExJoystickPresent(int32_t index) {
  // PLACEHOLDER(ExJoystickPresent)
  HostJoystick joystick;
  return HostJoystickGet(index, &joystick) && joystick.connected ? 1 : 0;
}

int32_t ExAcquireJoystick(int32_t index) {
  // PLACEHOLDER(ExAcquireJoystick)
  return ExJoystickPresent(index);
}

int32_t ExReadJoystick(int32_t index, DIJOYSTATE* state) {
  // PLACEHOLDER(ExReadJoystick)
  if (!state) return 0;
  // Cleared before the joystick is looked up, so a failure leaves zeros, as do the members not
  // filled below.
  std::memset(state, 0, sizeof *state);
  HostJoystick joystick;
  if (!HostJoystickGet(index, &joystick) || !joystick.connected) return 0;
  state->lX = joystick.axes[0];
  state->lY = joystick.axes[1];
  // Bit b becomes byte b with its high bit set, DirectInput's mark for a held button: a mask of 5
  // holds buttons 0 and 2.
  for (int b = 0; b < 32; ++b) state->rgbButtons[b] = (joystick.buttons >> b) & 1 ? 0x80 : 0;
  return 1;
}

// Starts behind the events already recorded, so earlier key presses are not seen.
void ResetPendingIssue4Platform() { nextKeyEvent = HostKeyboardNextSequence(); }
