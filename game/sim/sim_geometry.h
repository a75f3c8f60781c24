// Small vector and matrix steps of the race simulation over the records' int16 x 9 matrices and
// int32 x 3 vectors, done through the geometry coprocessor's operations so the rounding is theirs.
#pragma once
#include <cstdint>
#include <cstring>

#include "game/world/fixed_point.h"
#include "port/console_maths.h"

inline Matrix ToMatrix(const int16_t e[9]) {
  Matrix m;
  std::memcpy(&m, e, sizeof m);
  return m;
}
inline void StoreMatrix(const Matrix& m, int16_t e[9]) { std::memcpy(e, &m, sizeof m); }
inline Vector ToVector(const int32_t v[3]) { return Vector{v[0], v[1], v[2]}; }
inline void StoreVector(const Vector& v, int32_t out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

void Identity16(int16_t m[9]);
Matrix Identity16();
Matrix28 Identity28();
void Transpose16(const int16_t in[9], int16_t out[9]);
// out := (M x v) >> 12, the coprocessor's matrix times vector (32-bit products and sums).
void MatVec16(const int16_t m[9], const int32_t v[3], int32_t out[3]);
Vector MatVec16(const Matrix& m, const Vector& v);
// out := M x v / 4096 with 64-bit products (ApplyRotation with M as the rotation).
Vector Rotate64(const Matrix& m, const Vector& v);
// a . b as the coprocessor forms it: a loaded as the first row of a work matrix (its low 16 bits),
// the three 32-bit products summed in 32 bits, then the sum shifted right by 12 (once, arithmetic).
int32_t Dot16(const Vector& a, const Vector& b);
// a . b with 64-bit products summed in 64 bits and the sum shifted right by 12 once (arithmetic),
// the low 32 bits kept: the coprocessor's rounding for vectors too long for its 32-bit products.
int32_t Dot64(const Vector& a, const Vector& b);
// 16-bit matrix (r, c) = 4.28 matrix (c, r) / 65536 toward zero: the transpose narrowed.
void NarrowTransposed28(const Matrix28& in, int16_t out[9]);
// 4.28 matrix (r, c) = 16-bit matrix (c, r) << 16.
Matrix28 WidenTransposed16(const int16_t in[9]);
