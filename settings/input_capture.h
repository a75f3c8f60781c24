// Input capture: at each tick of a capture, the first input the user gives, as a binding code:
// a button of joystick 1, a direction of its X or Y axis, a key, then joystick 2 the same way.
// Also the keyboard device the capture reads and the keyboard-type check made at start.
#pragma once
#include <cstdint>

#include "host/dinput3/dinput3.h"
#include "host/joystick/joystick.h"
#include "settings/binding_table.h"

// Presence, ranges and positions of joysticks 1 and 2, read afresh at every use.
struct JoystickProbe {
  JoystickProbe();
  int32_t present[2];
};
// The records each probe rewrites, program-wide.
extern JOYCAPSA joystickCaps[2];
extern JOYINFO joystickPositions[2];

struct JoystickCentre {
  uint32_t x, y;
};

extern bool inputCaptured;
extern BindingCode capturedCode;
extern JoystickCentre joystickCentres[2];
// Whether each joystick was there when the capture started; only such a joystick's axes count.
extern bool joystickPresentAtCapture[2];

extern dinput3::IDirectInputA* directInput;
extern dinput3::IDirectInputDeviceA* keyboardDevice;
extern bool keyboardAcquired;
extern bool specialKeyboard;

void CaptureJoystickCentres();
BindingCode PollInputCode();
void PollKeyboard();
int InitKeyboardInput(HWND dialogWindow);
void ReleaseKeyboardInput();
int ReacquireKeyboard();
int CheckKeyboardType();

// Back to the state at program start (tests).
void ResetInputCapture();
