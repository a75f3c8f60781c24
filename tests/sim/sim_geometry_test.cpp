// The coprocessor's shapes of arithmetic that the race code uses, on negative values where the
// rounding shows: a sum shifted once (toward minus infinity) against each product shifted, or a
// division by 4096 (toward zero). Every expected value is worked out by hand from the operation's
// own words.
#include "game/sim/sim_geometry.h"

#include <gtest/gtest.h>

#include "game/render/world_projection.h"
#include "game/sim/race_camera.h"

namespace {

struct DotCase {
  Vector a, b;
  int32_t expected;
};

TEST(SimGeometryTest, Dot16ShiftsTheThirtyTwoBitSumOnce) {
  const DotCase cases[] = {
      {{1, 0, 0}, {-1, 0, 0}, -1},                   // -1 >> 12 is -1; toward zero it would be 0
      {{-1, -1, -1}, {1, 1, 1}, -1},                 // -3 >> 12; each product shifted gives -3
      {{2048, 2048, 2048}, {3, 3, -1}, 2},           // 10240 >> 12; each product shifted: 1 + 1 - 1
      {{1, 1, 0}, {-2048, -2048, 0}, -1},            // -4096 >> 12; each product shifted: -2
      {{-4096, 0, 0}, {5, 0, 0}, -5},                // a whole multiple: all rules agree
      {{-2896, 0, 2896}, {2896, -4096, -1}, -2049},  // -8389712 >> 12 = -2048.28 down to -2049
      // The first vector is a row of the coprocessor's 16-bit work matrix: 65536 + 4096 is 4096.
      {{65536 + 4096, 0, 0}, {-3, 0, 0}, -3},
  };
  for (const DotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z);
    EXPECT_EQ(Dot16(c.a, c.b), c.expected);
  }
}

TEST(SimGeometryTest, Dot64SumsWideProductsAndShiftsOnce) {
  const DotCase cases[] = {
      {{1, 0, 0}, {-1, 0, 0}, -1},
      {{3, 3, 0}, {-2048, -2048, 0}, -3},  // -12288 >> 12; each product shifted: -2 - 2
      // Products past 32 bits: 2^36 >> 12.
      {{1 << 24, 0, 0}, {4096, 0, 0}, 1 << 24},
      // -(2^32 + 4096) >> 12 = -(2^20 + 1); each product shifted: 2 x -524289.
      {{(1 << 20) + 1, (1 << 20) + 1, 0}, {-2048, -2048, 0}, -1048577},
      // 1737602896 - 2027200000 - 12288 = -289609392, / 4096 = -70705.42, down to -70706.
      {{600001, -700000, 3}, {2896, 2896, -4096}, -70706},
  };
  for (const DotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z);
    EXPECT_EQ(Dot64(c.a, c.b), c.expected);
  }
}

TEST(SimGeometryTest, MatrixProductShiftsEachElementsSumOnce) {
  struct Case {
    Matrix a, b, expected;
  } cases[] = {
      // (0,0): 6144 + 6144 = 12288 >> 12 = 3 (each product shifted: 2); (1,0): -3 >> 12 = -1
      // (toward zero: 0); (2,2): -6000 - 4096 = -10096 >> 12 = -3 (toward zero: -2).
      {{{{2048, 2048, 0}, {-1, 0, 0}, {3000, -3000, 1}}},
       {{{3, -1, 0}, {3, -1, 2}, {0, 5, -4096}}},
       {{{3, -1, 1}, {-1, 0, 0}, {0, 0, -3}}}},
      // 163840000 >> 12 = 40000, of which the low 16 bits are kept: -25536.
      {{{{4096, 4096, 0}, {0, 0, 0}, {0, 0, 0}}},
       {{{20000, 0, 0}, {20000, 0, 0}, {0, 0, 0}}},
       {{{-25536, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    const Matrix out = MatrixProduct12(c.a, c.b);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) EXPECT_EQ(out.m[r][col], c.expected.m[r][col]) << r << "," << col;
  }
}

TEST(SimGeometryTest, LookAtMatrixShiftsItsProductsDown) {
  // d = (-300, 500, -700): L = FixedSqrt(830000) = 911, h = FixedSqrt(580000) = 761; cp = 3421,
  // sp = -2248, cy = -3767, sy = -1614. Y x X then has (0,2) = sy cp = -5521494 >> 12 = -1349
  // (toward zero: -1348) and (2,2) = cy cp = -12886907 >> 12 = -3147 (toward zero: -3146).
  const int32_t d[3] = {-300, 500, -700};
  int16_t m[9];
  LookAtMatrix(d, m);
  const int16_t expected[9] = {-3767, 885, -1349, 0, 3421, 2248, 1614, 2067, -3147};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << i;
}

}  // namespace
