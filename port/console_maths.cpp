#include "port/console_maths.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

namespace {

// Just below 4096 / 2 pi, as the library has it; the reason a quarter turn comes out as 1023.
constexpr double kRadiansToAngle = std::bit_cast<double>(uint64_t{0x40845F306DC9C709});

int32_t RadiansToAngle(double radians) { return static_cast<int32_t>(radians * kRadiansToAngle); }

int HighestSetBit(uint64_t x) { return 63 - std::countl_zero(x); }

// Seed 2^(n/2), n the highest set bit, then exactly three steps g := (x / g + g) / 2.
template <typename T>
T ThreeStepRoot(T x) {
  if (x <= 0) return 0;
  T g = T{1} << (HighestSetBit(static_cast<uint64_t>(x)) / 2);
  for (int step = 0; step < 3; ++step) g = (x / g + g) / 2;
  return g;
}

}  // namespace

int32_t FixedSin(int32_t angle) { return SineTable[angle & 4095]; }

int32_t FixedCos(int32_t angle) { return SineTable[WrapAdd(angle, 1024) & 4095]; }

int32_t FixedSqrt(int32_t x) { return ThreeStepRoot(x); }

int64_t FixedSqrt64(int64_t x) { return ThreeStepRoot(x); }

int32_t FixedSqrt12(int32_t x) { return FixedSqrt(static_cast<int32_t>(static_cast<uint32_t>(x) << 12)); }

int32_t FixedAtan2(int32_t y, int32_t x) { return RadiansToAngle(std::atan2(y / 4096.0, x / 4096.0)); }

int32_t FixedAtan(int32_t x) { return RadiansToAngle(std::atan2(x / 4096.0, 1.0)); }

Vector* TransformVector(const Matrix* m, const Vector* in, Vector* out) {
  const Vector v = *in;
  const auto row = [&](int r) { return WrapDot3(m->m[r][0], m->m[r][1], m->m[r][2], v.x, v.y, v.z) / 4096; };
  out->x = row(0);
  out->y = row(1);
  out->z = row(2);
  return out;
}

Vector* ApplyRotation(const Vector* in, Vector* out) {
  const Matrix& r = GeometryRegisters.rotation;
  const Vector v = *in;
  const auto row = [&](int i) {
    const int64_t sum = int64_t{r.m[i][0]} * v.x + int64_t{r.m[i][1]} * v.y + int64_t{r.m[i][2]} * v.z;
    return static_cast<int32_t>(sum / 4096);
  };
  out->x = row(0);
  out->y = row(1);
  out->z = row(2);
  return out;
}

void MultiplyMatrices(const Matrix* a, const Matrix* b, Matrix* out) {
  Matrix result;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int32_t sum = WrapDot3(a->m[r][0], a->m[r][1], a->m[r][2], b->m[0][c], b->m[1][c], b->m[2][c]);
      result.m[r][c] = static_cast<int16_t>(sum / 4096);
    }
  }
  *out = result;
}

void TransposeMatrixCopy(const Matrix* in, Matrix* out) {
  Matrix result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.m[r][c] = in->m[c][r];
  *out = result;
}

Matrix* RotateMatrixRows(Matrix* m) {
  const Matrix& R = GeometryRegisters.rotation;
  for (auto& row : m->m) {
    // Each element is stored before the next is computed, and the next reads the stored value.
    row[0] = static_cast<int16_t>(WrapDot3(R.m[0][0], R.m[1][0], R.m[2][0], row[0], row[1], row[2]) / 4096);
    row[1] = static_cast<int16_t>(WrapDot3(R.m[0][1], R.m[1][1], R.m[2][1], row[0], row[1], row[2]) / 4096);
    row[2] = static_cast<int16_t>(WrapDot3(R.m[0][2], R.m[1][2], R.m[2][2], row[0], row[1], row[2]) / 4096);
  }
  return m;
}

void CopyTransform(const Transform* in, Transform* out) { std::memmove(out, in, sizeof(Transform)); }

namespace {

// Rows p and q of m := (ca p - sa q, sa p + ca q) / 4096, element by element from the old values;
// sign = -1 turns the other way round (p := ca p + sa q, q := ca q - sa p).
Matrix* RotateRowPair(int32_t angle, Matrix* m, int p, int q, int sign) {
  if (angle == 0) return m;
  const int32_t sa = FixedSin(angle) * sign;
  const int32_t ca = FixedCos(angle);
  for (int c = 0; c < 3; ++c) {
    const int32_t old_p = m->m[p][c];
    const int32_t old_q = m->m[q][c];
    m->m[p][c] = static_cast<int16_t>(WrapSub(WrapMul(ca, old_p), WrapMul(sa, old_q)) / 4096);
    m->m[q][c] = static_cast<int16_t>(WrapAdd(WrapMul(sa, old_p), WrapMul(ca, old_q)) / 4096);
  }
  return m;
}

}  // namespace

Matrix* RotateMatrixAboutX(int32_t angle, Matrix* m) { return RotateRowPair(angle, m, 1, 2, 1); }

Matrix* RotateMatrixAboutY(int32_t angle, Matrix* m) { return RotateRowPair(angle, m, 0, 2, -1); }

Matrix* RotateMatrixAboutZ(int32_t angle, Matrix* m) { return RotateRowPair(angle, m, 0, 1, 1); }

Vector* CrossProduct(const Vector* a, const Vector* b, Vector* out) {
  Vector r;
  r.x = WrapSub(WrapMul(a->y, b->z), WrapMul(a->z, b->y));
  r.y = WrapSub(WrapMul(a->z, b->x), WrapMul(a->x, b->z));
  r.z = WrapSub(WrapMul(a->x, b->y), WrapMul(a->y, b->x));
  *out = r;
  return out;
}

Matrix* RotateMatrixByAngles(const int16_t angles[3], Matrix* m) {
  RotateMatrixAboutY(angles[1], m);
  RotateMatrixAboutX(angles[0], m);
  RotateMatrixAboutZ(angles[2], m);
  return m;
}
