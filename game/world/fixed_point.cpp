/*
 * Does the fixed-point arithmetic for scalars, vectors and 4.28 matrices on top of one shifted
 * 64-bit product. Matrix products and vector transforms share a sum that shifts each term before
 * adding, so regrouping the terms can change the low bits. Orthonormalise28 combines the cross
 * product with the normalising code of geometry.cpp, which in turn takes its lengths from
 * VectorLength here.
 */
#include "game/world/fixed_point.h"

#include <bit>
#include <cstdint>

#include "game/world/geometry.h"
#include "port/wrapping_arithmetic.h"

namespace {

// The shift rounds down, so MulFix12(-1, 1) is -1, not 0.
int32_t ShiftedProduct(int32_t a, int32_t b, int shift) {
  return static_cast<int32_t>((int64_t{a} * b) >> shift);
}

// The sum of three products shifted one by one, added with 32-bit wrap.
int32_t SumOfShifted28(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
  // Three products of 2^27 each shift to 0 and sum to 0, where shifting their total would give 1.
  return WrapAdd(WrapAdd(ShiftedProduct(a0, b0, 28), ShiftedProduct(a1, b1, 28)), ShiftedProduct(a2, b2, 28));
}

Vector Row(const Matrix28& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

void SetRow(Matrix28& m, int r, const Vector& v) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
}

}  // namespace

int32_t MulFix12(int32_t a, int32_t b) { return ShiftedProduct(a, b, 12); }

int32_t MulFix28(int32_t a, int32_t b) { return ShiftedProduct(a, b, 28); }

int32_t DivFix12(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // Truncating the reciprocal loses precision even for equal operands: DivFix12(12288, 12288) is
  // (12288 * 1365) >> 12 = 4095.
  const int32_t reciprocal = (int32_t{1} << 24) / b;
  return ShiftedProduct(a, reciprocal, 12);
}

int32_t MulDiv64(uint32_t low, int32_t high, int32_t d) {
  if (d == 0) return 0;
  const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
  const int64_t value = static_cast<int64_t>(bits);
  // INT64_MIN / -1 does not fit; its low 32 bits are those of the wrapped negation.
  if (d == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(bits));
  return static_cast<int32_t>(value / d);
}

uint64_t Sqrt64(uint64_t x) {
  // Without this exit the steps would halve g down to 0 and then divide by it.
  if (x == 0) return 0;
  uint64_t g;
  if (x >= (uint64_t{1} << 31)) {
    g = uint64_t{1} << 15;
  } else {
    const int b = 63 - std::countl_zero(x);
    g = uint64_t{1} << (8 + b / 4);
  }
  // The step count is part of the result: just below a perfect square the steps can alternate
  // between two values. Sqrt64(3) ends on 2, and 16 steps would end on 1.
  for (int step = 0; step < 17; ++step) g = (x / g + g) / 2;
  return g;
}

uint32_t VectorLength(const Vector* v) {
  const auto square = [](int32_t c) { return static_cast<uint64_t>(int64_t{c} * c); };
  // Three squares reach at most 3 * 2^62, which fits unsigned 64 bits but not signed.
  const uint64_t root = Sqrt64(square(v->x) + square(v->y) + square(v->z));
  return root > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(root);
}

void MatMul28(const Matrix28* a, const Matrix28* b, Matrix28* out) {
  Matrix28 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result.m[r][c] = SumOfShifted28(b->m[r][0], a->m[0][c], b->m[r][1], a->m[1][c], b->m[r][2], a->m[2][c]);
  *out = result;
}

// The two matrices must be distinct, since row 0 is stored before a is read for rows 1 and 2.
void MatMulInPlace28(const Matrix28* a, Matrix28* b) {
  for (int r = 0; r < 3; ++r) {
    const Vector row = Row(*b, r);
    Vector product;
    MatVec28(a, &row, &product);
    SetRow(*b, r, product);
  }
}

void Cross28(const Vector* a, const Vector* b, Vector* out) {
  const Vector r{WrapSub(ShiftedProduct(a->y, b->z, 28), ShiftedProduct(b->y, a->z, 28)),
                 WrapSub(ShiftedProduct(a->z, b->x, 28), ShiftedProduct(b->z, a->x, 28)),
                 WrapSub(ShiftedProduct(b->y, a->x, 28), ShiftedProduct(a->y, b->x, 28))};
  *out = r;
}

// Row 1 keeps its direction and the others are rebuilt around it. If rows 0 and 1 have a zero
// cross product, rows 2 and 0 come out zero and the return value is 1.
uint32_t Orthonormalise28(Matrix28* m) {
  Vector r0 = Row(*m, 0), r1 = Row(*m, 1), r2;
  NormalizeVectorPrecise(&r1);
  Cross28(&r0, &r1, &r2);
  NormalizeVectorPrecise(&r2);
  Cross28(&r1, &r2, &r0);
  const uint32_t length = NormalizeVectorPrecise(&r0);
  SetRow(*m, 0, r0);
  SetRow(*m, 1, r1);
  SetRow(*m, 2, r2);
  return length;
}

void Transpose28(const Matrix28* in, Matrix28* out) {
  Matrix28 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result.m[r][c] = in->m[c][r];
  *out = result;
}

void MatVec28(const Matrix28* m, const Vector* v, Vector* out) {
  const auto column = [&](int c) {
    return SumOfShifted28(v->x, m->m[0][c], v->y, m->m[1][c], v->z, m->m[2][c]);
  };
  const Vector r{column(0), column(1), column(2)};
  *out = r;
}

void MatrixFromAngles28(int16_t angleX, Matrix28* out, int16_t angleY, int16_t angleZ) {
  Matrix m16;
  BuildRotationMatrix(angleX, &m16, angleY, angleZ);
  // 4096 * 65536 is 2^28, so 1.0 stays 1.0 in the finer format.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out->m[r][c] = int32_t{m16.m[c][r]} * 65536;
}
