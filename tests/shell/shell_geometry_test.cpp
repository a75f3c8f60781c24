/*
 * Checks the fixed-point geometry helpers against exact integers: rotation matrices and unit
 * vectors in which 4096 stands for 1.0, and the precise normalizer, in which 2^28 does. Expected
 * components are cut toward zero, so an implementation that rounds to nearest fails here.
 */
#include "game/world/geometry.h"

#include <gtest/gtest.h>

namespace {

void ExpectMatrix(const Matrix& got, const Matrix& want) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.m[r][c], want.m[r][c]) << "element " << r << "," << c;
}

TEST(ShellGeometryTest, RotationMatrixTurnsAboutXThenYThenZ) {
  // The sevens show that all nine elements are written, the zeros included.
  Matrix m{{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}};
  EXPECT_EQ(BuildRotationMatrix(0, &m, 0, 0), &m);
  ExpectMatrix(m, Matrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}});

  // Rx(90) first gives rows (1,0,0), (0,0,-1), (0,1,0); Ry(90) then mixes rows 0 and 2.
  BuildRotationMatrix(1024, &m, 1024, 0);
  ExpectMatrix(m, Matrix{{{0, 4096, 0}, {0, 0, -4096}, {-4096, 0, 0}}});

  // An angle of 1024 is a quarter turn. The vector form must agree with the call that takes the
  // three angles separately.
  const int16_t angles[3] = {1024, 1024, 0};
  Matrix v;
  BuildRotationMatrixFromVector(angles, &v);
  ExpectMatrix(v, m);
}

TEST(ShellGeometryTest, NormalizeScalesTruncatingAndReturnsTheLength) {
  struct Case { Vector in; uint32_t length; Vector out; };
  const Case cases[] = {
      {{3, 4, 0}, 5, {2457, 3276, 0}},
      {{-3, -4, 0}, 5, {-2457, -3276, 0}},
      {{0, 0, 0}, 1, {0, 0, 0}},  // a zero vector stays zero and reports length 1
      {{1 << 20, 0, 0}, 1 << 20, {4096, 0, 0}},
  };
  // For (3, 4, 0) the length is 5 and x becomes 3 x 4096 / 5 = 2457.6, kept as 2457; -3 gives
  // -2457, not -2458.
  for (const Case& c : cases) {
    Vector v = c.in;
    EXPECT_EQ(NormalizeVector(&v), c.length);
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
    Vector to{9, 9, 9};
    EXPECT_EQ(NormalizeVectorTo(&c.in, &to), c.length);
    EXPECT_EQ(to.x, c.out.x);
    EXPECT_EQ(to.y, c.out.y);
  }
}

TEST(ShellGeometryTest, NormalizePreciseScalesTo28Bits) {
  Vector v{0, 1 << 28, 0};
  EXPECT_EQ(NormalizeVectorPrecise(&v), 1u << 28);
  EXPECT_EQ(v.y, 1 << 28);
  v = {3, 0, -4};
  EXPECT_EQ(NormalizeVectorPrecise(&v), 5u);
  EXPECT_EQ(v.x, 161061273);   // 3 x 2^28 / 5, truncated
  EXPECT_EQ(v.z, -214748364);
}

}  // namespace
