#pragma once

// The race code's integer arithmetic: 20.12 scalars (4096 = 1.0) and 4.28 orientation matrices
// (2^28 = 1.0). Products are exact 64-bit products; a shifted product is shifted arithmetically
// (toward minus infinity) and keeps its low 32 bits; sums of shifted products are 32-bit sums that
// wrap. Vehicles integrate these every tick, so the rounding is part of the behaviour.

#include <cstdint>

#include "port/console_maths.h"

// 3 x 3 matrix of 4.28 values, row by row: element (r, c) at index 3r + c.
struct Matrix28 {
  int32_t m[3][3];
};
static_assert(sizeof(Matrix28) == 36);

// (a x b) >> 12.
int32_t MulFix12(int32_t a, int32_t b);
// (a x b) >> 28.
int32_t MulFix28(int32_t a, int32_t b);
// a / b in 20.12 through the truncated reciprocal 2^24 / b: (a x (2^24 / b)) >> 12. So
// DivFix12(4096, 12288) is 1365 and any |b| > 2^24 gives 0. A zero divisor gives 0, as the
// reciprocal of a very large divisor does.
int32_t DivFix12(int32_t a, int32_t b);
// The signed 64-bit value high:low divided by d, truncated toward zero; the low 32 bits of the
// quotient. The caller forms the exact product a x b itself, so a x b / d does not overflow.
// A zero divisor gives 0.
int32_t MulDiv64(uint32_t low, int32_t high, int32_t d);
// Integer square root by 17 fixed Newton steps from a stated seed; no end test, so from about
// 2^56 up the result lies above the root.
uint64_t Sqrt64(uint64_t x);
// Sqrt64 of the exact sum of squares. A result that does not fit 32 bits (only vectors with
// components near the int32 limits) gives 0xFFFFFFFF.
uint32_t VectorLength(const Vector* v);

// out = B x A: out(r, c) = sum over k of (B(r, k) A(k, c)) >> 28, each product shifted on its own.
void MatMul28(const Matrix28* a, const Matrix28* b, Matrix28* out);
// B := B x A, each row of B read whole before it is replaced.
void MatMulInPlace28(const Matrix28* a, Matrix28* b);
// out = a x b with each product shifted on its own.
void Cross28(const Vector* a, const Vector* b, Vector* out);
// Row 1 scaled to length 2^28, row 2 := row 0 x row 1 and row 0 := row 1 x row 2, each scaled to
// length 2^28. Returns the length of the rebuilt row 0 before its scaling.
uint32_t Orthonormalise28(Matrix28* m);
void Transpose28(const Matrix28* in, Matrix28* out);
// out = v x M with v as a row: out(c) = sum over k of (v(k) M(k, c)) >> 28.
void MatVec28(const Matrix28* m, const Vector* v, Vector* out);
// out = the transpose of the 16-bit rotation matrix built from the three angles (about x, then y,
// then z), each element << 16.
void MatrixFromAngles28(int16_t angleX, Matrix28* out, int16_t angleY, int16_t angleZ);
