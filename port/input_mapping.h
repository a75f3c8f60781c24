// Input mapping: the keyboard, two joysticks and the mouse turned into the console's pad words, the
// fixed PC keys, the in-race hot keys and the front end's mouse copy, once per vertical-blank wait;
// joystick detection and polling; the text entry of save and player names.
#pragma once
#include <cstdint>

#include "platform/input_devices.h"

// Pad bits of the seven slots of a player: Left, Right, Forward, Reverse, Up, Down, Clear (and an
// eighth that belongs to no slot).
extern const uint16_t controlPadBits[8];
// One console pad word per player, 1 = held.
extern uint16_t padWords[2];
struct PadAnalog {
  int32_t x;
  int32_t y;
};
// The joystick axes while a joystick input bound to the player's Left/Right (x) or Forward/Reverse
// (y) is held, else 0.
extern PadAnalog padAnalog[2];

// 128 while the joystick input of that binding code is held, else 0.
constexpr int kJoystickInputCount = 394;
extern int32_t joystickInputs[kJoystickInputCount];
extern int32_t joystickAxisX, joystickAxisY;
// The platform joystick record of player 1 and player 2, or -1.
extern int32_t joystickIndex[2];

// The PC keys menus and dialogs read directly (1 = down): F1, F2, Up, Down, Left, Right, Enter,
// Escape, then the previous wait's Up, Down, Left, Right, Enter, Escape.
struct FixedKeyState {
  int32_t f1, f2, up, down, left, right, enter, escape;
  int32_t previousUp, previousDown, previousLeft, previousRight, previousEnter, previousEscape;
};
extern FixedKeyState fixedKeys;

extern ExMouseReport mouseState;
extern int32_t mouseX, mouseY, mouseLeftClick, mouseRightClick;

// Up to 14 characters, then the cursor mark or the terminating zero.
extern char textEntryBuffer[16];
extern int32_t textEntryCursor;

// Scan codes the mapping reads.
constexpr uint8_t SCAN_ESCAPE = 1, SCAN_MINUS = 12, SCAN_EQUALS = 13, SCAN_BACKSPACE = 14, SCAN_ENTER = 28,
                  SCAN_SPACE = 57, SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F5 = 63, SCAN_F6 = 64, SCAN_F8 = 66,
                  SCAN_F9 = 67, SCAN_F10 = 68, SCAN_UP = 200, SCAN_LEFT = 203, SCAN_RIGHT = 205,
                  SCAN_DOWN = 208, SCAN_DELETE = 211;

// A hot key held longer than this stops holding the game; it acts again only after a release.
constexpr uint32_t kHotKeyReleaseWaitMs = 1000;

int32_t ReadControls();
void PollJoystick(int32_t player);
int32_t ScaleJoystickAxis(int32_t raw, int32_t min, int32_t max);
void DetectJoysticks();
// 1 go on, 2 Enter finished a non-empty text, 3 Escape.
int32_t EditTextKey();

// Back to the values at load (tests start clean).
void ResetInputMappingState();
