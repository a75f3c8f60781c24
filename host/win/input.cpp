/*
 * Keeps one process-wide picture of the keyboard, mouse and joysticks, written by the event
 * functions and read by the device code. A key event goes into a table of held keys and a ring of
 * recent events, and then, when asked, out as a window message. The mouse keeps its position apart
 * from the motion gathered since the last take, so a reader of either does not disturb the other.
 * Mouse and joystick readers get copies made under the same lock that the writers hold.
 */
#include "host/win/input.h"

#include "host/win/input_script.h"

#include <array>
#include <cstring>
#include <mutex>

#include "host/win/clock.h"
#include "host/win/window.h"

namespace {
std::recursive_mutex inputLock;
uint8_t keyState[256];
// An event's slot is its sequence number modulo 256, so event 257 overwrites event 1 in slot 1.
std::array<HostKeyEvent, 256> keyRing;
uint64_t nextSequence = 1;
HostMouseState mouse;
HostJoystick joysticks[kHostMaxJoysticks];

// Virtual-key codes of the main keys of scan-code set 1.
UINT VirtualKey(uint8_t scan) {
  // Indexed by the scan code itself, so the order of the entries matters: row[0x1E] is 'A'. A 0
  // marks a code without a virtual key.
  static const UINT row[0x59] = {
      0,    0x1B, '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  0xBD, 0xBB, 0x08, 0x09,
      'Q',  'W',  'E',  'R',  'T',  'Y',  'U',  'I',  'O',  'P',  0xDB, 0xDD, 0x0D, 0x11, 'A',  'S',
      'D',  'F',  'G',  'H',  'J',  'K',  'L',  0xBA, 0xDE, 0xC0, 0x10, 0xDC, 'Z',  'X',  'C',  'V',
      'B',  'N',  'M',  0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74,
      0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x67, 0x68, 0x69, 0x6D, 0x64, 0x65, 0x66, 0x6B, 0x61,
      0x62, 0x63, 0x60, 0x6E, 0,    0,    0,    0x7A, 0x7B};
  if (scan < sizeof row / sizeof row[0]) return row[scan];
  switch (scan) {
    case 0x9C: return 0x0D;  // keypad Enter
    case 0x9D: return 0x11;  // right Ctrl
    case 0xB5: return 0x6F;  // keypad /
    case 0xB8: return 0x12;  // right Alt
    case 0xC7: return 0x24;  // Home
    case 0xC8: return 0x26;  // Up
    case 0xC9: return 0x21;  // Page Up
    case 0xCB: return 0x25;  // Left
    case 0xCD: return 0x27;  // Right
    case 0xCF: return 0x23;  // End
    case 0xD0: return 0x28;  // Down
    case 0xD1: return 0x22;  // Page Down
    case 0xD2: return 0x2D;  // Insert
    case 0xD3: return 0x2E;  // Delete
  }
  return 0;
}
}  // namespace

UINT HostScanToVirtualKey(uint8_t scanCode) { return VirtualKey(scanCode); }

void HostKeyboardEvent(uint8_t scanCode, bool down, bool postMessages) {
  bool altHeld;
  {
    // The lock covers the state and the ring alone; it is released before the window calls below.
    std::lock_guard<std::recursive_mutex> guard(inputLock);
    keyState[scanCode] = down ? 0x80 : 0;
    HostKeyEvent& event = keyRing[nextSequence % keyRing.size()];
    event = HostKeyEvent{scanCode, down, GetTickCount(), nextSequence};
    ++nextSequence;
    // Read after the update, so a press of Alt already counts as held and its release no longer
    // does. That is why isAlt is tested separately below.
    altHeld = (keyState[0x38] | keyState[0xB8]) != 0;
  }
  if (!postMessages || scanCode == 0) return;
  bool isAlt = scanCode == 0x38 || scanCode == 0xB8;
  UINT message;
  if (altHeld || isAlt)
    message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  else
    message = down ? WM_KEYDOWN : WM_KEYUP;
  // Bits as in a Windows key message: repeat count 1, scan code from bit 16, bit 24 for an
  // extended key, bit 29 for Alt, bits 30 and 31 on release. Releasing Left (0xCB) without Alt
  // gives 0xC14B0001.
  LPARAM lParam = 1 | (static_cast<LPARAM>(scanCode & 0x7F) << 16);
  if (scanCode & 0x80) lParam |= LPARAM{1} << 24;
  if (altHeld) lParam |= LPARAM{1} << 29;
  if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  HWND target = GetFocus();
  // With neither a focus nor an active window no message is posted, but the state and the event
  // stand.
  if (!target) target = GetActiveWindow();
  if (target) PostMessageA(target, message, VirtualKey(scanCode), lParam);
}

const uint8_t* HostKeyboardState() { return keyState; }

bool HostKeyboardEventFrom(uint64_t sequence, HostKeyEvent* event) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  if (!event || sequence >= nextSequence) return false;
  // After 300 events nextSequence is 301 and the oldest kept is 45, so asking for 10 returns event
  // 45. A reader should go on from event->sequence + 1, not from the number it asked for.
  uint64_t oldest = nextSequence > keyRing.size() ? nextSequence - keyRing.size() : 1;
  if (sequence < oldest) sequence = oldest;
  *event = keyRing[sequence % keyRing.size()];
  return true;
}

uint64_t HostKeyboardNextSequence() {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  return nextSequence;
}

void HostMouseMove(LONG screenX, LONG screenY) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  // The difference must be taken before the position is overwritten. Moves add up until taken:
  // (100,50) to (110,45) adds 10 and -5.
  mouse.moveX += screenX - mouse.x;
  mouse.moveY += screenY - mouse.y;
  mouse.x = screenX;
  mouse.y = screenY;
}

void HostMouseMotion(LONG dx, LONG dy) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  mouse.moveX += dx;
  mouse.moveY += dy;
  mouse.x += dx;
  mouse.y += dy;
}

void HostMouseWarp(LONG screenX, LONG screenY) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  mouse.x = screenX;
  mouse.y = screenY;
}

void HostMouseButton(int button, bool down) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  if (button >= 0 && button < 4) mouse.buttons[button] = down ? 0x80 : 0;
}

HostMouseState HostMouseGet() {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  return mouse;
}

void HostMouseTakeMotion(LONG* dx, LONG* dy) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  // A null pointer discards that axis, since both are cleared below.
  if (dx) *dx = mouse.moveX;
  if (dy) *dy = mouse.moveY;
  mouse.moveX = mouse.moveY = 0;
}

void HostJoystickSet(int index, const HostJoystick& joystick) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  if (index < 0 || index >= kHostMaxJoysticks) return;
  joysticks[index] = joystick;
  // Ends the name even when the caller filled all 64 bytes.
  joysticks[index].name[sizeof joysticks[index].name - 1] = 0;
}

bool HostJoystickGet(int index, HostJoystick* joystick) {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  if (!joystick) return false;
  if (index < 0 || index >= kHostMaxJoysticks) {
    *joystick = HostJoystick{};
    return false;
  }
  *joystick = joysticks[index];
  // True means that the index is valid; whether a device is there is told by `connected`.
  return true;
}

int HostJoystickCount() {
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  int count = 0;
  for (const HostJoystick& j : joysticks) count += j.connected ? 1 : 0;
  return count;
}

void HostInputReset() {
  HostInputScriptReset();
  std::lock_guard<std::recursive_mutex> guard(inputLock);
  std::memset(keyState, 0, sizeof keyState);
  keyRing = {};
  // A reader still holding a higher number gets nothing until the new count passes it.
  nextSequence = 1;
  mouse = HostMouseState{};
  for (HostJoystick& j : joysticks) j = HostJoystick{};
}
