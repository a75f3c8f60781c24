#pragma once

// The console system library's fixed-point maths: sine and cosine from a table, integer square
// roots, arc tangents, and 3 x 3 matrix and 3-vector operations. 4096 = 1.0 for matrix elements
// and for sines; 4096 angle units make a full turn. Every division by 4096 here truncates toward
// zero (-1 / 4096 is 0), unlike the arithmetic shifts of the geometry coprocessor.

#include <cstddef>
#include <cstdint>

// 3 x 3 int16 matrix, row by row: element [r][c] is the 16-bit value at index 3r + c.
struct Matrix {
  int16_t m[3][3];
};
static_assert(sizeof(Matrix) == 18);

struct Vector {
  int32_t x, y, z;
};
static_assert(sizeof(Vector) == 12);

// A matrix, two spare bytes, then the translation in words 5, 6 and 7 of the 32-byte record.
struct Transform {
  Matrix matrix;
  int16_t spare;
  Vector translation;
};
static_assert(sizeof(Transform) == 32);
static_assert(offsetof(Transform, translation) == 20);

// Entry i = 4096 x sin(2 pi i / 4096), truncated toward zero.
extern const int16_t SineTable[4096];

int32_t FixedSin(int32_t angle);
int32_t FixedCos(int32_t angle);

// Integer square root by three fixed Newton steps; not always the exact floor root. 0 for x <= 0.
int32_t FixedSqrt(int32_t x);
// FixedSqrt's seed and three steps over a 64-bit value: a sum of squares past INT32_MAX keeps the
// same rounding instead of wrapping. Equal to FixedSqrt for every int32 x.
int64_t FixedSqrt64(int64_t x);
// FixedSqrt(x << 12) with a 32-bit shift: the root of a 4.12 value in 4.12 (x below 128.0).
int32_t FixedSqrt12(int32_t x);

// Angle of (x, y) in units of 4096 per turn, truncated toward zero (a quarter turn gives 1023).
int32_t FixedAtan2(int32_t y, int32_t x);
// Arc tangent of x / 4096 in the same units.
int32_t FixedAtan(int32_t x);

// out := m x in / 4096 with 32-bit products and sums that wrap around; returns out.
Vector* TransformVector(const Matrix* m, const Vector* in, Vector* out);
// out := rotation registers x in / 4096 with 64-bit products and sums; in may be out; returns out.
Vector* ApplyRotation(const Vector* in, Vector* out);
// out := a x b, each element (32-bit sum) / 4096 stored as int16; out may be a or b.
void MultiplyMatrices(const Matrix* a, const Matrix* b, Matrix* out);
// out := transpose of in; writes the nine int16 elements and nothing beyond them.
void TransposeMatrixCopy(const Matrix* in, Matrix* out);
// Each row replaced in place by the transposed rotation registers times the row, each element
// computed from the already replaced ones before it; returns m.
Matrix* RotateMatrixRows(Matrix* m);
void CopyTransform(const Transform* in, Transform* out);

// m := R(angle) x m about the named axis; angle 0 leaves m untouched; returns m.
Matrix* RotateMatrixAboutX(int32_t angle, Matrix* m);
Matrix* RotateMatrixAboutY(int32_t angle, Matrix* m);
Matrix* RotateMatrixAboutZ(int32_t angle, Matrix* m);

// out = a x b with 32-bit wrap-around; out may be a or b.
Vector* CrossProduct(const Vector* a, const Vector* b, Vector* out);
// Applies RotateMatrixAboutY with angles[1], RotateMatrixAboutX with angles[0], then
// RotateMatrixAboutZ with angles[2]; returns the matrix.
Matrix* RotateMatrixByAngles(const int16_t angles[3], Matrix* m);
