// Small routines of the game shell shared by the race and the menus: a screen test for quads, a
// matrix transpose, a division by w, controller-type queries, analogue-axis scaling and the
// music volume.
#pragma once
#include <cstdint>

#include "port/console_maths.h"

// 0 when the quad lies wholly beyond one side of the view (all x < 0, all y < 0, all x at least
// the width, or all y at least the height); else 1. Points: y in the high, x in the low 16 bits.
int32_t IsQuadOnScreen(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
// destination row r, column c := source row c, column r; source may be destination.
void TransposeMatrix(const Matrix* source, Matrix* destination);
// x, y, z divided by the fourth value (truncating); a fourth value of 0 leaves the vector as it is.
void DivideVectorByW(int32_t vector[4]);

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

// CD volume of both channels := ((musicVolume x scale) >> 8) x 128.
void ApplyMusicVolume(int32_t scale);

// While the mouse button is held, pumps the window messages and reads the mouse again; then
// clears mouseLeftClick / mouseRightClick.
void WaitLeftButtonUp();
void WaitRightButtonUp();
