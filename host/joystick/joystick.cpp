/*
 * Answers the Windows joystick calls from the host's joystick state, fetched anew for each
 * position or capability query through one shared connection test. Arguments are checked first,
 * then the connection, then injected failure, and the caller's record is written only after all
 * three pass.
 */
#include "host/joystick/joystick.h"

#include <algorithm>
#include <cstring>

#include "host/win/faults.h"
#include "host/win/input.h"

namespace {
// The host keeps axes on 0..65535; a reading outside it (a driver's fault) is clamped, so the
// records keep the range their capabilities report.
UINT AxisValue(LONG raw) { return static_cast<UINT>(std::clamp<LONG>(raw, 0, 65535)); }

// The id is range-checked at full width before the cast to int, so a large 64-bit id cannot be
// narrowed into a valid one.
bool Connected(UINT_PTR joystickId, HostJoystick* joystick) {
  if (joystickId >= static_cast<UINT_PTR>(kHostMaxJoysticks)) return false;
  return HostJoystickGet(static_cast<int>(joystickId), joystick) && joystick->connected;
}
}  // namespace

UINT joyGetNumDevs() {
  if (HostCallFails("joyGetNumDevs")) return 0;
  return static_cast<UINT>(kHostMaxJoysticks);
}

MMRESULT joyGetPos(UINT joystickId, JOYINFO* info) {
  if (!info || joystickId >= static_cast<UINT>(kHostMaxJoysticks)) return JOYERR_PARMS;
  HostJoystick joystick;
  if (!Connected(joystickId, &joystick) || HostCallFails("joyGetPos")) return JOYERR_UNPLUGGED;
  info->wXpos = AxisValue(joystick.axes[0]);
  info->wYpos = AxisValue(joystick.axes[1]);
  info->wZpos = joystick.axisCount >= 3 ? AxisValue(joystick.axes[2]) : 0;
  // This call reports the first four buttons only.
  info->wButtons = joystick.buttons & 0x0Fu;
  return JOYERR_NOERROR;
}

MMRESULT joyGetDevCapsA(UINT_PTR joystickId, JOYCAPSA* caps, UINT size) {
  if (!caps || size != sizeof(JOYCAPSA) || joystickId >= static_cast<UINT_PTR>(kHostMaxJoysticks))
    return JOYERR_PARMS;
  HostJoystick joystick;
  if (!Connected(joystickId, &joystick) || HostCallFails("joyGetDevCapsA")) return MMSYSERR_NODRIVER;
  std::memset(caps, 0, sizeof *caps);
  // At most 31 characters are copied; the zeroed record supplies the terminator.
  size_t nameLength = strnlen(joystick.name, sizeof caps->szPname - 1);
  std::memcpy(caps->szPname, joystick.name, nameLength);
  // X and Y are reported even for a device with fewer axes, and the upper bound keeps the loop
  // inside `ranges`. Minimums stay 0 from the memset: with three axes, X, Y and Z get a maximum of
  // 65535 while R, U and V keep 0.
  int axes = std::clamp(joystick.axisCount, 2, kHostJoystickAxes);
  UINT* ranges[kHostJoystickAxes][2] = {{&caps->wXmin, &caps->wXmax}, {&caps->wYmin, &caps->wYmax},
                                        {&caps->wZmin, &caps->wZmax}, {&caps->wRmin, &caps->wRmax},
                                        {&caps->wUmin, &caps->wUmax}, {&caps->wVmin, &caps->wVmax}};
  for (int a = 0; a < axes; ++a) *ranges[a][1] = 65535;
  caps->wNumButtons = static_cast<UINT>(std::clamp(joystick.buttonCount, 0, kHostJoystickButtons));
  caps->wMaxButtons = static_cast<UINT>(kHostJoystickButtons);
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  caps->wMaxAxes = static_cast<UINT>(kHostJoystickAxes);
  caps->wNumAxes = static_cast<UINT>(axes);
  return JOYERR_NOERROR;
}
