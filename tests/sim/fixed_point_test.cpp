/*
 * Pins down the exact integer results of the 20.12 and 4.28 fixed-point routines: scalar multiply
 * and divide, square root and vector length, then matrix products, cross product, orthonormalising
 * and matrices built from angles. The scalar tests run tables of inputs against exact expected
 * words, so rounding direction, wrapping and overshoot are part of the contract, and a
 * mathematically better answer fails. MatMul28 is first checked by hand-worked cases and then
 * serves as the reference for the in-place and row-vector products. Only the sheared frame given
 * to Orthonormalise28 is judged with tolerances.
 */
#include "game/world/fixed_point.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

constexpr int32_t kOne28 = 1 << 28;
// In 4.28 the value 1.0 is 1 << 28, which leaves a signed 32-bit word the range from -8.0 to just
// under 8.0.
constexpr Matrix28 kIdentity28{{{kOne28, 0, 0}, {0, kOne28, 0}, {0, 0, kOne28}}};

void ExpectMatrix28(const Matrix28& got, const Matrix28& want) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.m[r][c], want.m[r][c]) << "element " << r << "," << c;
}

// The shift is arithmetic, so -1 x 1 gives -1 >> 12 = -1 where a truncating division would give 0.
// For INT_MAX squared the shifted product is 2^50 - 2^20, whose low 32 bits are -2^20 = -1048576.
TEST(FixedPointTest, MulFix12RoundsTowardMinusInfinityAndKeepsLow32Bits) {
  struct Case { int32_t a, b, result; };
  const Case cases[] = {
      {-1, 1, -1},         {1, 1, 0},          {4096, 12345, 12345}, {4096, -7, -7},
      {-4097, 4096, -4097}, {6144, 6144, 9216}, {-1, -1, 0},          {1 << 20, 1 << 20, 1 << 28},
      {INT_MAX, INT_MAX, -1048576},  // the shifted product's low 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(MulFix12(c.a, c.b), c.result) << c.a << " x " << c.b;
  EXPECT_EQ(MulFix28(-1, 1), -1);
  EXPECT_EQ(MulFix28(kOne28, -12345), -12345);
}

// The quotient is a x (2^24 / b) >> 12, with the reciprocal truncated first. For b = 3 * 4096 the
// reciprocal is 1365, so 4096 gives 1365. Once |b| passes 2^24 the reciprocal is 0 and so is the
// result, whatever a is.
TEST(FixedPointTest, DivFix12GoesThroughTheTruncatedReciprocal) {
  struct Case { int32_t a, b, result; };
  const Case cases[] = {
      {12345, 4096, 12345}, {-12345, 4096, -12345}, {INT_MAX, 4096, INT_MAX},
      {4096, 3 * 4096, 1365}, {-4096, 3 * 4096, -1365}, {4096, -3 * 4096, -1365},
      {-1, 3 * 4096, -1},    // -1365 >> 12 rounds down
      {1, 3 * 4096, 0},
      {INT_MAX, (1 << 24) + 1, 0}, {INT_MIN, -(1 << 24) - 1, 0}, {5, 1 << 24, 0},
      {4096, 1, 1 << 24},
      {12345, 0, 0}, {INT_MIN, 0, 0},  // a zero divisor gives 0, like the largest divisors
  };
  for (const Case& c : cases) EXPECT_EQ(DivFix12(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(FixedPointTest, MulDiv64DividesTheWholeProduct) {
  // MulDiv64 takes its dividend as two words: the low one unsigned, the high one carrying the
  // sign. -7 becomes 0xFFFFFFF9 and -1.
  const auto split = [](int64_t v, uint32_t& low, int32_t& high) {
    low = static_cast<uint32_t>(v);
    high = static_cast<int32_t>(v >> 32);
  };
  struct Case { int64_t value; int32_t d, result; };
  const Case cases[] = {
      {int64_t{INT_MAX} * INT_MAX, INT_MAX, INT_MAX},
      {int64_t{-300000} * 4096, 250000, -4915},  // -4915.2 truncates toward zero
      {-7, 2, -3},
      {int64_t{1} << 40, -(1 << 10), -(1 << 30)},
      {int64_t{1} << 40, 1, 0},                  // the low 32 bits of the quotient
      {INT64_MIN, -1, 0},                        // wraps instead of trapping
      {12345, 0, 0},                             // a zero divisor gives 0
  };
  for (const Case& c : cases) {
    uint32_t low;
    int32_t high;
    split(c.value, low, high);
    EXPECT_EQ(MulDiv64(low, high, c.d), c.result) << c.value << " / " << c.d;
  }
}

// The iteration runs a fixed number of steps and its last value is the contract, neither a floor
// nor a nearest root: 3 gives 2, yet 15 gives 3. For 2^58 it stops 120 above the true root
// 536870912. Replacing it with an exact square root would break these cases.
TEST(FixedPointTest, Sqrt64FixedIteration) {
  struct Case { uint64_t x, root; };
  const Case cases[] = {
      {0, 0}, {1, 1}, {3, 2}, {8, 3}, {15, 3}, {24, 5},
      {1u << 24, 4096}, {(1u << 24) - 1, 4095}, {uint64_t{1} << 31, 46340}, {uint64_t{1} << 32, 65536},
      {uint64_t{1} << 56, 268435456}, {uint64_t{1} << 58, 536871032},  // not settled: above the root
      {UINT64_MAX, 5639443609}, {3 * (uint64_t{1} << 62), 4539883766},
  };
  for (const Case& c : cases) EXPECT_EQ(Sqrt64(c.x), c.root) << c.x;
}

// Inherits the overshoot of Sqrt64: three INT_MIN components sum to 3 * 2^62, whose root there is
// 4539883766, more than 32 bits hold, so the length is clamped instead of wrapping to a small
// number.
TEST(FixedPointTest, VectorLength) {
  struct Case { Vector v; uint32_t length; };
  const Case cases[] = {
      {{4096, 0, 0}, 4096}, {{3, 4, 0}, 5}, {{-3, 0, -4}, 5}, {{0, 0, 0}, 0},
      {{INT_MAX, 0, 0}, 2227616399u},
      {{INT_MIN, INT_MIN, INT_MIN}, UINT32_MAX},  // the iteration overshoots 32 bits: saturated
      {{INT_MAX, INT_MAX, INT_MAX}, UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(VectorLength(&c.v), c.length) << c.v.x << "," << c.v.y << "," << c.v.z;
}

TEST(FixedPointTest, MatMul28ShiftsEachProductOnItsOwn) {
  // Three products of -1 x 1 each shift to -1: the sum is -3, where the shifted exact sum is -1.
  Matrix28 a{}, b{}, out;
  // Filling column 0 of a and row 0 of b also tests the operand order: in B x A three products
  // meet in element (0, 0), while A x B would bring only one there.
  for (int k = 0; k < 3; ++k) {
    a.m[k][0] = 1;
    b.m[0][k] = -1;
  }
  MatMul28(&a, &b, &out);
  EXPECT_EQ(out.m[0][0], -3);

  // out = B x A: a quarter turn about z applied after a quarter turn about x.
  const Matrix28 rx{{{kOne28, 0, 0}, {0, 0, -kOne28}, {0, kOne28, 0}}};
  // Swapping the operands would make row 0 of the result (0, -1, 0) instead of (0, 0, 1), so this
  // case catches a reversed order.
  const Matrix28 rz{{{0, -kOne28, 0}, {kOne28, 0, 0}, {0, 0, kOne28}}};
  MatMul28(&rx, &rz, &out);
  ExpectMatrix28(out, Matrix28{{{0, 0, kOne28}, {kOne28, 0, 0}, {0, kOne28, 0}}});
}

class FixedPointMatrixTest : public ::testing::Test {
 protected:
  // A few fixed, untidy 4.28 matrices, some with elements near the range limits.
  static Matrix28 Sample(int n) {
    uint32_t x = 12345u + 977u * static_cast<uint32_t>(n);
    Matrix28 m;
    for (auto& row : m.m)
      for (int32_t& e : row) {
        x = x * 1103515245u + 12345u;
        // The shift is 1, 2 or 3 depending on n, which bounds the elements by 4.0, 2.0 or 1.0 in
        // 4.28. Sums of three such products can leave the 4.28 range, and the routines compared
        // must agree there too.
        e = static_cast<int32_t>(x) >> (n % 3 + 1);
      }
    return m;
  }
};

TEST_F(FixedPointMatrixTest, InPlaceProductAndRowProductsAgreeWithMatMul28) {
  for (int n = 0; n < 6; ++n) {
    // b0 stays untouched because MatMulInPlace28 overwrites its second argument, and the row
    // products below still need the original rows.
    const Matrix28 a = Sample(n), b0 = Sample(n + 7);
    Matrix28 out, b = b0;
    MatMul28(&a, &b0, &out);
    MatMulInPlace28(&a, &b);
    ExpectMatrix28(b, out);
    for (int r = 0; r < 3; ++r) {
      const Vector row{b0.m[r][0], b0.m[r][1], b0.m[r][2]};
      Vector v;
      // MatVec28 multiplies a row vector by the matrix, so row r of b0 times a must equal row r of
      // B x A exactly, rounding included.
      MatVec28(&a, &row, &v);
      EXPECT_EQ(v.x, out.m[r][0]);
      EXPECT_EQ(v.y, out.m[r][1]);
      EXPECT_EQ(v.z, out.m[r][2]);
    }
  }
}

TEST_F(FixedPointMatrixTest, TransposeAndRowVectorProduct) {
  const Matrix28 a = Sample(2);
  Matrix28 t;
  Transpose28(&a, &t);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.m[r][c], a.m[c][r]);

  // A vehicle-frame forward vector times the orientation gives orientation row 2.
  const Vector forward{0, 0, kOne28};
  Vector world;
  // Multiplying by kOne28 and shifting back by 28 returns an element unchanged, and the zero
  // components add nothing, so exact equality is right here.
  MatVec28(&a, &forward, &world);
  EXPECT_EQ(world.x, a.m[2][0]);
  EXPECT_EQ(world.y, a.m[2][1]);
  EXPECT_EQ(world.z, a.m[2][2]);
}

TEST(FixedPointTest, Cross28) {
  const Vector x{kOne28, 0, 0}, y{0, kOne28, 0}, z{0, 0, kOne28};
  Vector out;
  Cross28(&x, &y, &out);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.z, kOne28);
  Cross28(&y, &x, &out);
  EXPECT_EQ(out.z, -kOne28);
  Cross28(&y, &z, &out);
  EXPECT_EQ(out.x, kOne28);
  // Each product shifted on its own: (1 x 1 >> 28) - (-1 x 1 >> 28) = 0 - (-1) = 1.
  const Vector a{0, 1, -1}, b{0, 1, 1};
  // Subtracting first and shifting once would give 2 >> 28 = 0, so this input tells the two ways
  // of rounding apart.
  Cross28(&a, &b, &out);
  EXPECT_EQ(out.x, 1);
}

TEST(FixedPointTest, Orthonormalise28) {
  Matrix28 m = kIdentity28;
  EXPECT_EQ(Orthonormalise28(&m), static_cast<uint32_t>(kOne28));
  ExpectMatrix28(m, kIdentity28);

  // A sheared frame: row 1 keeps its direction, rows 2 and 0 are rebuilt square to it.
  m = Matrix28{{{kOne28, 0, kOne28 / 8}, {kOne28 / 2, kOne28, 0}, {0, kOne28 / 4, kOne28}}};
  Orthonormalise28(&m);
  // Uses double because a product of two elements near 1.0 is about 2^56. Dividing by kOne28
  // brings it back to 4.28 units, so a unit row gives about kOne28 and the tolerances below count
  // units of 2^-28.
  const auto dot = [](const int32_t* a, const int32_t* b) {
    return (static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2]) /
           kOne28;
  };
  // Row 1 started as (0.5, 1, 0), so after scaling x must still be half of y; dividing by 1000
  // drops the low digits where rounding differs.
  EXPECT_EQ(m.m[1][0] * 2 / 1000, m.m[1][1] / 1000);  // still along (1, 2, 0)
  EXPECT_EQ(m.m[1][2], 0);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(dot(m.m[r], m.m[r]), kOne28, 64) << r;
  EXPECT_NEAR(dot(m.m[0], m.m[1]), 0, 8);
  EXPECT_NEAR(dot(m.m[0], m.m[2]), 0, 8);
  EXPECT_NEAR(dot(m.m[1], m.m[2]), 0, 8);
}

TEST(FixedPointTest, MatrixFromAnglesIsTheWidenedTranspose) {
  Matrix28 m;
  MatrixFromAngles28(0, &m, 0, 0);
  ExpectMatrix28(m, kIdentity28);
  // The 16-bit matrix of a quarter turn about x is [[1,0,0],[0,0,-1],[0,1,0]]; its transpose << 16.
  MatrixFromAngles28(1024, &m, 0, 0);
  ExpectMatrix28(m, Matrix28{{{kOne28, 0, 0}, {0, 0, kOne28}, {0, -kOne28, 0}}});
  // A full turn is 4096 angle units, so -512 is an eighth of a turn backwards. 4096 x cos 45
  // degrees is 2896 in the 16-bit matrix, and widening by 16 bits multiplies it by 65536.
  MatrixFromAngles28(0, &m, 0, -512);
  EXPECT_EQ(m.m[0][0], 2896 * 65536);
  EXPECT_EQ(m.m[0][1], -2896 * 65536);
  EXPECT_EQ(m.m[1][0], 2896 * 65536);
}

}  // namespace
