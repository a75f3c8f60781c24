// The state of the input devices as the drivers report it: the keyboard in the game's scan codes
// (set 1; extended keys have 0x80 added, so right Alt is 0xB8), the mouse, and up to 16 joysticks.
// The device interfaces of the host (keyboard, mouse and joystick devices, the joystick functions)
// read from here; the headless driver scripts it, the live driver fills it from real devices.
#pragma once
#include <cstdint>

#include "host/win/types.h"

constexpr int kHostMaxJoysticks = 16;
constexpr int kHostJoystickAxes = 6;  // X, Y, Z, R, U, V
constexpr int kHostJoystickButtons = 32;

// ---- Keyboard ----
struct HostKeyEvent {
  uint8_t scanCode;
  bool down;
  DWORD timeMs;
  uint64_t sequence;  // 1, 2, 3, ... in the order the events happened
};
// Presses or releases a key: updates the state, appends an event and, when `postMessages` is set,
// posts WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP while Alt is held or for Alt itself) to the focus
// window with the virtual-key code and the scan code in lParam, as the system does.
void HostKeyboardEvent(uint8_t scanCode, bool down, bool postMessages = true);
// 256 bytes, 0x80 for each key held down.
const uint8_t* HostKeyboardState();
// The event with the given sequence number or the first one after it still kept (the last 256
// are kept); false when there is none yet. Each reader keeps its own next sequence number.
bool HostKeyboardEventFrom(uint64_t sequence, HostKeyEvent* event);
uint64_t HostKeyboardNextSequence();
// The virtual-key code of a scan code (0 when it has none).
UINT HostScanToVirtualKey(uint8_t scanCode);

// ---- Mouse ----
struct HostMouseState {
  LONG x, y;            // cursor position on the screen
  LONG moveX, moveY;    // motion not yet taken by a reader
  LONG wheel;
  uint8_t buttons[4];   // 0x80 while held
};
void HostMouseMove(LONG screenX, LONG screenY);
void HostMouseMotion(LONG dx, LONG dy);
// Puts the cursor somewhere without counting it as motion (SetCursorPos).
void HostMouseWarp(LONG screenX, LONG screenY);
void HostMouseButton(int button, bool down);
HostMouseState HostMouseGet();
// Returns the motion since the last call and clears it.
void HostMouseTakeMotion(LONG* dx, LONG* dy);

// ---- Joysticks ----
struct HostJoystick {
  bool connected;
  char name[64];
  int axisCount;       // 2..6
  int buttonCount;     // 0..32
  LONG axes[kHostJoystickAxes];  // 0..65535, centre 32767
  uint32_t buttons;    // bit n = button n + 1
  bool forceFeedback;  // the device takes force-feedback effects
};
void HostJoystickSet(int index, const HostJoystick& joystick);
// False (and a cleared record) for an index out of range.
bool HostJoystickGet(int index, HostJoystick* joystick);
int HostJoystickCount();  // connected ones

// Forgets all input state (tests start clean).
void HostInputReset();
