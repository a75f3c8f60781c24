/*
 * Reads the controller type of each port from the packet buffers and scales stick readings to a
 * signed byte. The fault check repeats the scaling's steps at the extreme readings, so the two
 * must change together.
 */
#include "game/sim/pad_queries.h"

#include <algorithm>
#include <climits>

#include "port/console_pads.h"

AxisSetup axisSetups[4] = {{0, 8, 120}, {0, 8, 120}, {0, 32, 95}, {0, 32, 95}};

int32_t IsSupportedPadType(int32_t type) { return type == 2 || type == 4 || type == 7 ? 1 : 0; }

namespace {
// Status 255 means no controller and gives 0; any other type is returned even if unsupported.
int32_t PadType(int port) { return padBuffers[port].status == 255 ? 0 : padBuffers[port].kind >> 4; }
}  // namespace

int32_t GetPad1Type() { return PadType(0); }
int32_t GetPad2Type() { return PadType(1); }

int32_t ScaleAnalogAxis(int32_t raw, const AxisSetup* calibration) {
  int64_t deadZone = calibration->deadZone;
  int64_t range = calibration->fullScale;
  // A full scale below the dead zone is replaced by one 16 steps beyond it.
  if (range < deadZone) range = deadZone + 16;
  int64_t v = static_cast<int8_t>(raw & 0xFF) - static_cast<int64_t>(calibration->centre);
  int64_t span = std::max<int64_t>(range - deadZone, 1);
  int64_t result = 0;
  // With {0, 8, 120}, 64 gives 56 * 127 / 112 = 63, and -128 gives -137, clamped to -128.
  if (v < -deadZone)
    result = (v + deadZone) * 128 / span;
  else if (v > deadZone)
    result = (v - deadZone) * 127 / span;
  return static_cast<int32_t>(std::clamp<int64_t>(result, -128, 127));
}

int32_t AxisSetupFaults(const AxisSetup* calibration) {
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  const int64_t c = calibration->centre, d = calibration->deadZone;
  const int64_t f = calibration->fullScale < calibration->deadZone ? d + 16 : calibration->fullScale;
  // The readings run from -128 to 127: x = v - c lies between these two.
  const int64_t lowest = -128 - c, highest = 127 - c;
  if (!fits(f) || !fits(-d) || !fits(f - d) || f == d || !fits(lowest) || !fits(highest)) return 1;
  if (lowest < -d && !fits((lowest + d) * 128)) return 1;
  if (highest > d && !fits((highest - d) * 127)) return 1;
  return 0;
}
