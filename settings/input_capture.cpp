/*
 * Finds the one input a user gives during a capture and turns it into a binding code.
 * CaptureJoystickCentres has to run first, since axis movement is judged against the rest
 * positions it stores. After that each PollInputCode takes a fresh probe, tries joystick 1, the
 * keyboard and joystick 2 in that order, and filters what it found. Results travel through the
 * globals capturedCode and inputCaptured. The keyboard takes part only between InitKeyboardInput
 * and ReleaseKeyboardInput.
 */
#include "settings/input_capture.h"

#include <bit>
#include <cstring>

#include "host/dialog/dialog.h"
#include "host/dinput3/keyboard_type.h"

JOYCAPSA joystickCaps[2];
JOYINFO joystickPositions[2];
bool inputCaptured = false;
BindingCode capturedCode = -1;
JoystickCentre joystickCentres[2];
bool joystickPresentAtCapture[2];
dinput3::IDirectInputA* directInput = nullptr;
dinput3::IDirectInputDeviceA* keyboardDevice = nullptr;
bool keyboardAcquired = false;
bool specialKeyboard = false;

namespace {
constexpr UINT kJoystickIds[2] = {JOYSTICKID1, JOYSTICKID2};
constexpr uint32_t kSpecialKeyboardSubtype = 3329;

// Result of looking at one joystick: an input found, nothing, or several buttons at once (which
// ends the poll with nothing).
enum class JoystickResult { Found, Nothing, SeveralButtons };

JoystickResult PollJoystick(const JoystickProbe& probe, int j, BindingCode buttonBase, BindingCode axisBase) {
  const JOYINFO& pos = joystickPositions[j];
  const JOYCAPSA& caps = joystickCaps[j];
  if (pos.wButtons != 0) {
    // An absent joystick never gets here, because the probe clears its record and wButtons is then
    // 0. A single button gives its bit number: wButtons 4 has bit 2 set, so on joystick 1 the code
    // is 256 + 2 = 258.
    if (std::popcount(pos.wButtons) > 1) return JoystickResult::SeveralButtons;
    capturedCode = buttonBase + std::countr_zero(pos.wButtons);
    inputCaptured = true;
    return JoystickResult::Found;
  }
  // A joystick that is not there now, or was not there when the capture took its rest position,
  // has no position to compare with that rest position.
  if (!probe.present[j] || !joystickPresentAtCapture[j]) return JoystickResult::Nothing;
  // A tenth of the range on either side of rest counts as no movement. With a range of 0 to 65535
  // that is 6553, so a stick resting at 32767 must go below 26214 or above 39320.
  uint32_t deadX = (caps.wXmax - caps.wXmin) * 10u / 100u;
  uint32_t deadY = (caps.wYmax - caps.wYmin) * 10u / 100u;
  // The bounds are compared without unsigned wrap-around: a rest position inside the dead zone of
  // the range's end has no movement beyond that end.
  int64_t x = pos.wXpos, y = pos.wYpos;
  int64_t cx = joystickCentres[j].x, cy = joystickCentres[j].y;
  BindingCode code;
  // The order settles diagonals: both low directions are tested before the high ones, so a stick
  // pushed to high X and low Y gives axisBase + 2.
  if (x < cx - deadX)
    code = axisBase + 0;
  else if (y < cy - deadY)
    code = axisBase + 2;
  else if (x > cx + deadX)
    code = axisBase + 1;
  else if (y > cy + deadY)
    code = axisBase + 3;
  else
    return JoystickResult::Nothing;
  capturedCode = code;
  inputCaptured = true;
  return JoystickResult::Found;
}

// A refused key leaves 0, not the -1 of an idle poll, and clears inputCaptured. Three codes are
// folded onto others, so 156 is stored as 28. Joystick codes start at 256 and pass through
// unchanged.
void FilterCapturedCode() {
  BindingCode code = capturedCode;
  if (code >= 1 && code <= 184) {
    bool refused = code == 1 || (code >= 58 && code <= 70) || code == 87 || code == 88 ||
                   (code >= 100 && code <= 102) || code == 183;
    if (refused) {
      capturedCode = 0;
      inputCaptured = false;
    } else if (code == 156) {
      capturedCode = 28;
    } else if (code == 157) {
      capturedCode = 29;
    } else if (code == 184) {
      capturedCode = 56;
    }
  }
  if (specialKeyboard && (capturedCode == 112 || capturedCode == 149 || capturedCode == 210)) {
    capturedCode = 0;
    inputCaptured = false;
  }
}
}  // namespace

JoystickProbe::JoystickProbe() {
  std::memset(joystickCaps, 0, sizeof joystickCaps);
  for (int j = 0; j < 2; ++j) {
    JOYINFO info;
    // Present means that a position can be read now. The value in info is thrown away; the second
    // loop reads the one that counts.
    present[j] = joyGetNumDevs() != 0 && joyGetPos(kJoystickIds[j], &info) == JOYERR_NOERROR ? 1 : 0;
    if (present[j]) joyGetDevCapsA(kJoystickIds[j], &joystickCaps[j], sizeof(JOYCAPSA));
  }
  for (int j = 0; j < 2; ++j) {
    std::memset(&joystickPositions[j], 0, sizeof joystickPositions[j]);
    if (present[j] && joyGetPos(kJoystickIds[j], &joystickPositions[j]) != JOYERR_NOERROR)
      std::memset(&joystickPositions[j], 0, sizeof joystickPositions[j]);
  }
}

void CaptureJoystickCentres() {
  // The constructor fills joystickPositions, so the probe must exist before the loop copies them.
  // An absent joystick gets the rest position 0, 0, which its false presence flag keeps out of
  // use.
  JoystickProbe probe;
  for (int j = 0; j < 2; ++j) {
    joystickCentres[j] = JoystickCentre{joystickPositions[j].wXpos, joystickPositions[j].wYpos};
    joystickPresentAtCapture[j] = probe.present[j] != 0;
  }
}

BindingCode PollInputCode() {
  JoystickProbe probe;
  capturedCode = -1;
  // The flag tells of this poll only, so a capture that goes on past a tick whose input was found
  // (its timer would not stop) never takes the "nothing" of a later tick as an input.
  inputCaptured = false;
  JoystickResult first = PollJoystick(probe, 0, 256, 320);
  if (first == JoystickResult::SeveralButtons) return -1;
  if (first == JoystickResult::Nothing) {
    PollKeyboard();
    if (!inputCaptured && PollJoystick(probe, 1, 326, 390) == JoystickResult::SeveralButtons) return -1;
  }
  FilterCapturedCode();
  return capturedCode;
}

void PollKeyboard() {
  if (!keyboardDevice) return;
  BYTE state[256];
  HRESULT result = keyboardDevice->GetDeviceState(sizeof state, state);
  if (SUCCEEDED(result)) {
    // The scan stops at the first set entry, so of several keys held the lowest code wins.
    for (int code = 0; code < 256; ++code)
      if (state[code]) {
        capturedCode = code;
        inputCaptured = true;
        break;
      }
  } else if (result == DIERR_INPUTLOST) {
    // Lost input costs this poll: the device is acquired again but not read, so a held key is
    // found at the next poll at the earliest.
    keyboardAcquired = false;
    if (SUCCEEDED(keyboardDevice->Acquire())) keyboardAcquired = true;
  }
}

// Returns 0 at the first step that fails and leaves what was already created in the globals, for
// ReleaseKeyboardInput to free. A failed Acquire does not count as failure: the result is still 1,
// with keyboardAcquired false.
int InitKeyboardInput(HWND dialogWindow) {
  CWinApp* app = AfxGetApp();
  HINSTANCE instance = app ? app->m_hInstance : nullptr;
  if (FAILED(dinput3::DirectInputCreateA(instance, dinput3::DIRECTINPUT_VERSION_3, &directInput, nullptr))) return 0;
  if (FAILED(directInput->CreateDevice(dinput3::GUID_SysKeyboard, &keyboardDevice, nullptr))) return 0;
  if (FAILED(keyboardDevice->SetDataFormat(&dinput3::c_dfDIKeyboard))) return 0;
  if (FAILED(keyboardDevice->SetCooperativeLevel(dialogWindow, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND)))
    return 0;
  keyboardAcquired = !FAILED(keyboardDevice->Acquire());
  return 1;
}

// Copes with a half-finished InitKeyboardInput and with repeated calls, since each part is tested
// and then cleared.
void ReleaseKeyboardInput() {
  if (keyboardAcquired) {
    keyboardDevice->Unacquire();
    keyboardAcquired = false;
  }
  if (keyboardDevice) {
    keyboardDevice->Release();
    keyboardDevice = nullptr;
  }
  if (directInput) {
    directInput->Release();
    directInput = nullptr;
  }
}

int ReacquireKeyboard() {
  if (!keyboardDevice) {
    keyboardAcquired = false;
    return 0;
  }
  keyboardDevice->Acquire();
  keyboardAcquired = true;
  return 1;
}

int CheckKeyboardType() {
  int subtype = GetKeyboardType(1);
  specialKeyboard = static_cast<uint32_t>(subtype) == kSpecialKeyboardSubtype;
  return subtype;
}

void ResetInputCapture() {
  ReleaseKeyboardInput();
  std::memset(joystickCaps, 0, sizeof joystickCaps);
  std::memset(joystickPositions, 0, sizeof joystickPositions);
  std::memset(joystickCentres, 0, sizeof joystickCentres);
  joystickPresentAtCapture[0] = joystickPresentAtCapture[1] = false;
  inputCaptured = false;
  capturedCode = -1;
  specialKeyboard = false;
}
