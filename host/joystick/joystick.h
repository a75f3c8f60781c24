// The multimedia joystick functions: the number of joystick ids, a joystick's capabilities and its
// position, read from the host's joystick state (host/win/input.h). Joystick id n is host joystick n.
// Failure injection: HostFailCall("joyGetPos") reports the joystick unplugged,
// HostFailCall("joyGetDevCapsA") and HostFailCall("joyGetNumDevs") fail their calls.
#pragma once
#include "host/win/types.h"

using MMRESULT = UINT;

constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;

constexpr UINT JOYSTICKID1 = 0;
constexpr UINT JOYSTICKID2 = 1;

// Buttons 1-4 of the position record.
constexpr UINT JOY_BUTTON1 = 0x0001;
constexpr UINT JOY_BUTTON2 = 0x0002;
constexpr UINT JOY_BUTTON3 = 0x0004;
constexpr UINT JOY_BUTTON4 = 0x0008;

constexpr int MAXPNAMELEN = 32;
constexpr int MAX_JOYSTICKOEMVXDNAME = 260;

// A joystick's position: X, Y and Z on the range its capabilities give, and buttons 1-4 as bits.
struct JOYINFO {
  UINT wXpos;
  UINT wYpos;
  UINT wZpos;
  UINT wButtons;
};
static_assert(sizeof(JOYINFO) == 16);

// A joystick's capabilities, 404 bytes.
struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  char szPname[MAXPNAMELEN];
  UINT wXmin, wXmax;
  UINT wYmin, wYmax;
  UINT wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax;
  UINT wUmin, wUmax;
  UINT wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  char szRegKey[MAXPNAMELEN];
  char szOEMVxD[MAX_JOYSTICKOEMVXDNAME];
};
static_assert(sizeof(JOYCAPSA) == 404);

// The number of joystick ids the system supports (connected or not).
UINT joyGetNumDevs();
// Position of a joystick: JOYERR_NOERROR, JOYERR_UNPLUGGED when none is connected on that id,
// JOYERR_PARMS for an id out of range or no record.
MMRESULT joyGetPos(UINT joystickId, JOYINFO* info);
// Capabilities of a connected joystick; `size` must be sizeof(JOYCAPSA).
MMRESULT joyGetDevCapsA(UINT_PTR joystickId, JOYCAPSA* caps, UINT size);
