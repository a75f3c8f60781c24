// What the shell asks of the console pads: which kinds of controller are plugged in, and the
// scaling of an analogue axis by its calibration.
#pragma once
#include <cstdint>

int32_t IsSupportedPadType(int32_t type);
int32_t GetPad1Type();
int32_t GetPad2Type();

struct AxisSetup {
  int32_t centre;
  int32_t deadZone;
  int32_t fullScale;
};
extern AxisSetup axisSetups[4];
// -128..127 from a raw signed byte. A full scale equal to the dead zone gives full deflection
// beyond the dead zone instead of a division by zero.
int32_t ScaleAnalogAxis(int32_t raw, const AxisSetup* calibration);
// 1 when a set-up would break the scaling's 32-bit arithmetic for some reading: a division by
// zero (full scale equal to the dead zone) or a step past 32 bits (values far out of any stick's
// range). Anything else, however odd, only bends the stick's response.
int32_t AxisSetupFaults(const AxisSetup* calibration);
