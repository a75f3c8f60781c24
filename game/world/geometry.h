#pragma once

// The shell's small geometry helpers shared by drawing and simulation: rotation matrices built
// from three angles, vectors scaled to unit length (4096, or 2^28 for 4.28 values), a screen test
// for quads, a matrix transpose and a division by w.

#include <cstdint>

#include "port/console_maths.h"
#include "port/wrapping_arithmetic.h"

// matrix := identity, then turned about x by angleX, about y by angleY, about z by angleZ (each
// through RotateMatrixAboutX/Y/Z, in this order); returns the matrix.
Matrix* BuildRotationMatrix(int32_t angleX, Matrix* matrix, int32_t angleY, int32_t angleZ);
// The same with the angles x, y, z taken from three int16.
Matrix* BuildRotationMatrixFromVector(const int16_t angles[3], Matrix* matrix);

// length := VectorLength(source), 1 when it is 0; each destination component := source component
// x 4096 / length (64-bit product, truncating). Returns the length. source may be destination.
uint32_t NormalizeVectorTo(const Vector* source, Vector* destination);
// The same in place.
uint32_t NormalizeVector(Vector* vector);
// The same in place with 2^28 (1.0 in 4.28) instead of 4096.
uint32_t NormalizeVectorPrecise(Vector* vector);

// 0 when the quad lies wholly beyond one side of the view (all x < 0, all y < 0, all x at least
// the width, or all y at least the height); else 1. Points: y in the high, x in the low 16 bits.
int32_t IsQuadOnScreen(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3);
// destination row r, column c := source row c, column r; source may be destination.
void TransposeMatrix(const Matrix* source, Matrix* destination);
// x, y, z divided by the fourth value (truncating); a fourth value of 0 leaves the vector as it is.
void DivideVectorByW(int32_t vector[4]);

// a x b as the coprocessor multiplies matrices (each column of b transformed by a): each element
// the 32-bit sum of a row's products shifted right by 12 (arithmetic), its low 16 bits kept.
inline Matrix MatrixProduct12(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.m[r][c] =
          static_cast<int16_t>(WrapDot3(a.m[r][0], a.m[r][1], a.m[r][2], b.m[0][c], b.m[1][c], b.m[2][c]) >> 12);
  return out;
}
