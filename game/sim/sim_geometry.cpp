/*
 * Converts and multiplies 16-bit matrices, where 4096 is one, and 4.28 matrices, where 1 << 28 is
 * one. The matrix-times-vector functions load the coprocessor's rotation and leave it loaded, so a
 * caller relying on an earlier rotation must set it again.
 */
#include "game/sim/sim_geometry.h"

#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

void Identity16(int16_t m[9]) {
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 4096 : 0;
}

Matrix Identity16() {
  Matrix m;
  Identity16(&m.m[0][0]);
  return m;
}

Matrix28 Identity28() {
  Matrix28 m{};
  for (int i = 0; i < 3; ++i) m.m[i][i] = 1 << 28;
  return m;
}

void Transpose16(const int16_t in[9], int16_t out[9]) {
  Matrix a = ToMatrix(in), t;
  TransposeMatrixCopy(&a, &t);
  StoreMatrix(t, out);
}

void MatVec16(const int16_t m[9], const int32_t v[3], int32_t out[3]) {
  CopLoadMatrix(CopMatrix::Rotation, m);
  CopLoadInterim(v);
  CopMultiply(CopMatrix::Rotation, CopInput::Interim, CopAddend::None);
  CopStoreInterim(out);
}

Vector MatVec16(const Matrix& m, const Vector& v) {
  int32_t in[3] = {v.x, v.y, v.z}, out[3];
  MatVec16(&m.m[0][0], in, out);
  return Vector{out[0], out[1], out[2]};
}

Vector Rotate64(const Matrix& m, const Vector& v) {
  GeometryRegisters.rotation = m;
  Vector out;
  ApplyRotation(&v, &out);
  return out;
}

int32_t Dot16(const Vector& a, const Vector& b) {
  // The narrowing wraps a component outside the int16 range: 40000 becomes -25536. Dot64 takes
  // such vectors whole.
  const int16_t x = static_cast<int16_t>(a.x), y = static_cast<int16_t>(a.y), z = static_cast<int16_t>(a.z);
  return WrapDot3(x, y, z, b.x, b.y, b.z) >> 12;
}

int32_t Dot64(const Vector& a, const Vector& b) {
  const int64_t sum = int64_t{a.x} * b.x + int64_t{a.y} * b.y + int64_t{a.z} * b.z;
  return static_cast<int32_t>(static_cast<uint64_t>(sum >> 12));
}

void NarrowTransposed28(const Matrix28& in, int16_t out[9]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = static_cast<int16_t>(in.m[c][r] / 65536);
}

Matrix28 WidenTransposed16(const int16_t in[9]) {
  Matrix28 m;
  // The shift is done unsigned so that negative elements keep their bits; 4096 becomes 1 << 28.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = static_cast<int32_t>(static_cast<uint32_t>(in[3 * c + r]) << 16);
  return m;
}
