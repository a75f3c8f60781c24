#include "port/input_mapping.h"

#include "host/keys/scan_codes.h"

#include <cstring>

#include "host/win/clock.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/video_memory.h"
#include "port/renderer.h"

const uint16_t controlPadBits[8] = {0x8000, 0x2000, 0x1000, 0x4000, 0x0010, 0x0040, 0x0020, 0x0080};
uint16_t padWords[2];
PadAnalog padAnalog[2];
int32_t joystickInputs[kJoystickInputCount];
int32_t joystickAxisX = 0, joystickAxisY = 0;
int32_t joystickIndex[2] = {-1, -1};
FixedKeyState fixedKeys;
ExMouseReport mouseState;
int32_t mouseX = 0, mouseY = 0, mouseLeftClick = 0, mouseRightClick = 0;
char textEntryBuffer[16];
int32_t textEntryCursor = 0;

namespace {
constexpr uint16_t PAD_LEFT = 0x8000, PAD_RIGHT = 0x2000, PAD_FORWARD = 0x1000, PAD_REVERSE = 0x4000;
constexpr int32_t kJoystickBase[2] = {256, 326};
constexpr int32_t kAxisXLow = 64, kAxisXHigh = 65, kAxisYLow = 66, kAxisYHigh = 67;

DIJOYSTATE joystickStates[2];
// Hot keys whose release wait gave up; they act again once they were seen up.
bool hotKeyLatched[256];

bool KeyDown(uint8_t code) { return keyState[code] != 0; }

void MapPlayer(int player) {
  uint16_t& word = padWords[player];
  for (int slot = 0; slot < 7; ++slot) {
    int32_t code = controlBindings[player * 7 + slot];
    uint16_t bit = controlPadBits[slot];
    bool held;
    if (!IsValidBindingCode(code)) {
      held = false;  // not a binding: never an index
    } else if (code > 255) {
      held = joystickInputs[code] != 0;
      if (held && (bit == PAD_LEFT || bit == PAD_RIGHT)) padAnalog[player].x = joystickAxisX;
      if (held && (bit == PAD_FORWARD || bit == PAD_REVERSE)) padAnalog[player].y = joystickAxisY;
    } else {
      held = KeyDown(static_cast<uint8_t>(code));
    }
    word = static_cast<uint16_t>(held ? word | bit : word & ~bit);
  }
}

// The game holds while the key stays down, so that one press makes one change; a key still down
// after the wait (a keyboard that stopped answering, or a long press) is latched instead.
void WaitHotKeyRelease(uint8_t code) {
  const DWORD start = GetTickCount();
  while (KeyDown(code)) {
    ExPumpMessages();
    if (!KeyDown(code)) break;
    if (GetTickCount() - start >= kHotKeyReleaseWaitMs) {
      hotKeyLatched[code] = true;
      return;
    }
    Sleep(1);
  }
}

// True when the hot key is pressed and not latched from an earlier press.
bool HotKeyPressed(uint8_t code) {
  if (!KeyDown(code)) {
    hotKeyLatched[code] = false;
    return false;
  }
  return !hotKeyLatched[code];
}

// The dead-zone keys keep it within 5..95, also when config.dat held a value outside.
// The step is taken in 64 bits: the stored word may be any value.
int32_t DeadZoneWithin(int64_t d) { return static_cast<int32_t>(d < 5 ? 5 : d > 95 ? 95 : d); }

void HotKeys() {
  const bool inRace = frontEndMode == 0;
  if (HotKeyPressed(SCAN_F6)) {
    joystickDeadZone = DeadZoneWithin(int64_t{joystickDeadZone} + 5);
    WaitHotKeyRelease(SCAN_F6);
  }
  if (HotKeyPressed(SCAN_F5)) {
    joystickDeadZone = DeadZoneWithin(int64_t{joystickDeadZone} - 5);
    WaitHotKeyRelease(SCAN_F5);
  }
  if (!inRace) return;
  if (HotKeyPressed(SCAN_EQUALS)) {
    if (detailLevel < 6) ++detailLevel;
    WaitHotKeyRelease(SCAN_EQUALS);
  }
  if (HotKeyPressed(SCAN_MINUS)) {
    if (detailLevel > 0) --detailLevel;
    WaitHotKeyRelease(SCAN_MINUS);
  }
  if (HotKeyPressed(SCAN_F10)) {
    effectsEnabled = !effectsEnabled;
    WaitHotKeyRelease(SCAN_F10);
  }
  if (HotKeyPressed(SCAN_F9)) {
    gouraudEnabled = !gouraudEnabled;
    rendererEntryPoints.InitGouraud(blendingEnabled, gouraudEnabled);
    WaitHotKeyRelease(SCAN_F9);
  }
  if (HotKeyPressed(SCAN_F8)) {
    blendingEnabled = !blendingEnabled;
    rendererEntryPoints.InitGouraud(blendingEnabled, gouraudEnabled);
    WaitHotKeyRelease(SCAN_F8);
  }
}

// The characters of the accepted keys come from the scan-code table Settings names keys with.
char CharacterOfKey(uint8_t k) { return ScanCodeCharacter(k); }
}  // namespace

int32_t ReadControls() {
  PollJoystick(1);
  padAnalog[0] = padAnalog[1] = PadAnalog{0, 0};
  MapPlayer(0);
  PollJoystick(2);
  MapPlayer(1);

  FixedKeyState& k = fixedKeys;
  k.previousEscape = k.escape;
  k.previousEnter = k.enter;
  k.previousUp = k.up;
  k.previousDown = k.down;
  k.previousLeft = k.left;
  k.previousRight = k.right;
  k.escape = KeyDown(SCAN_ESCAPE);
  k.enter = KeyDown(SCAN_ENTER);
  k.up = KeyDown(SCAN_UP);
  k.down = KeyDown(SCAN_DOWN);
  k.left = KeyDown(SCAN_LEFT);
  k.right = KeyDown(SCAN_RIGHT);
  k.f1 = KeyDown(SCAN_F1);
  k.f2 = KeyDown(SCAN_F2);

  HotKeys();

  ExGetMouse(&mouseState);
  mouseX = mouseState.x;
  mouseY = mouseState.y;
  mouseLeftClick = (mouseState.buttons[0] & 0x80) ? 1 : 0;
  mouseRightClick = (mouseState.buttons[1] & 0x80) ? 1 : 0;

  FillPadBuffers(0);
  return 0;
}

void PollJoystick(int32_t player) {
  if (player != 1 && player != 2) return;
  const int p = player - 1;
  const int32_t index = joystickIndex[p];
  if (index == -1) return;
  DIJOYSTATE& state = joystickStates[p];
  int32_t* inputs = joystickInputs + kJoystickBase[p];
  if (!ExReadJoystick(index, &state)) {
    // A stick that cannot be read holds nothing: its zeroed state would read as full left and up.
    for (int i = 0; i <= kAxisYHigh; ++i) inputs[i] = 0;
    joystickAxisX = joystickAxisY = 0;
    return;
  }
  joystickAxisX = ScaleJoystickAxis(state.lX, 0, 65535);
  joystickAxisY = ScaleJoystickAxis(state.lY, 0, 65535);
  const int32_t x = joystickAxisX, y = joystickAxisY;
  if (x > 0) {
    inputs[kAxisXLow] = 0;
    inputs[kAxisXHigh] = 128;
  } else if (x < 0) {
    inputs[kAxisXLow] = 128;
    inputs[kAxisXHigh] = 0;
  }
  if (y > 0) {
    inputs[kAxisYLow] = 0;
    inputs[kAxisYHigh] = 128;
  } else if (y < 0) {
    inputs[kAxisYLow] = 128;
    inputs[kAxisYHigh] = 0;
  }
  if (x == 0 && y == 0) inputs[kAxisXLow] = inputs[kAxisXHigh] = inputs[kAxisYLow] = inputs[kAxisYHigh] = 0;
  for (int b = 0; b < 32; ++b) inputs[b] = (state.rgbButtons[b] & 0x80) ? 128 : 0;
}

int32_t ScaleJoystickAxis(int32_t raw, int32_t min, int32_t max) {
  // The dead zone comes from config.dat unchecked. Every value below 100 scales as it is; from 100
  // up 100 - d would divide by zero or turn the axis over, so those are taken as 95, the highest
  // the hot keys reach.
  int32_t d = static_cast<uint16_t>(joystickDeadZone);
  if (d >= 100) d = 95;
  if (max == min) return 0;
  const int64_t t = (static_cast<int64_t>(raw) - min) * 254 / (static_cast<int64_t>(max) - min);
  const int32_t s = static_cast<int32_t>(static_cast<uint8_t>(t)) - 0x80;
  int32_t r;
  if (s < -d)
    r = ((s + d) * 128) / (100 - d);
  else if (s > d)
    r = ((s - d) * 127) / (100 - d);
  else
    return 0;
  return r < -128 ? -128 : r > 127 ? 127 : r;
}

void DetectJoysticks() {
  joystickIndex[0] = joystickIndex[1] = -1;
  for (int32_t i = 0; i < 16; ++i) {
    if (!ExJoystickPresent(i)) continue;
    if (joystickIndex[0] == -1) {
      joystickIndex[0] = i;
    } else {
      joystickIndex[1] = i;
      break;
    }
  }
  for (int32_t& index : joystickIndex)
    if (index != -1 && ExAcquireJoystick(index) <= 0) index = -1;
  for (int32_t& index : joystickIndex) {
    DIJOYSTATE state;
    if (index != -1 && ExReadJoystick(index, &state) == 0) index = -1;
  }
}

int32_t EditTextKey() {
  if (textEntryCursor < 0 || textEntryCursor > 14) textEntryCursor = 0;
  textEntryBuffer[textEntryCursor] = '-';
  if (!ExKeyAvailable()) return 1;
  const uint8_t k = ExWaitKey();
  if (k == SCAN_ENTER && textEntryCursor > 0) {
    textEntryBuffer[textEntryCursor] = 0;
    textEntryCursor = 0;
    return 2;
  }
  // The cursor stays where it is: the caller decides whether the entry goes on (the network
  // page keeps editing) or starts again (the save screens clear it before a new entry).
  if (k == SCAN_ESCAPE) return 3;
  if (k == SCAN_BACKSPACE || k == SCAN_DELETE) {
    if (textEntryCursor > 0) {
      textEntryBuffer[textEntryCursor - 1] = ' ';
      if (textEntryCursor < 14) textEntryBuffer[textEntryCursor] = ' ';
      --textEntryCursor;
    }
    return 1;
  }
  const char c = CharacterOfKey(k);
  if (c && textEntryCursor < 14) textEntryBuffer[textEntryCursor++] = c;
  return 1;
}

void ResetInputMappingState() {
  padWords[0] = padWords[1] = 0;
  padAnalog[0] = padAnalog[1] = PadAnalog{0, 0};
  std::memset(joystickInputs, 0, sizeof joystickInputs);
  joystickAxisX = joystickAxisY = 0;
  joystickIndex[0] = joystickIndex[1] = -1;
  std::memset(&fixedKeys, 0, sizeof fixedKeys);
  std::memset(&mouseState, 0, sizeof mouseState);
  mouseX = mouseY = mouseLeftClick = mouseRightClick = 0;
  std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
  textEntryCursor = 0;
  std::memset(joystickStates, 0, sizeof joystickStates);
  std::memset(hotKeyLatched, 0, sizeof hotKeyLatched);
}
