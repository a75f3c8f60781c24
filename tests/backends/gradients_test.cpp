/*
 * Pins the exact low bits of the fixed-point gradient arithmetic: a 16.16 difference times a
 * reciprocal scaled to 2^32, keeping the upper 32 bits. The later cases carry the same reciprocals
 * into an attribute set and an edge walk, so a rounding change shows up in both.
 */
#include <gtest/gtest.h>

#include "backends/software/gradients.h"

TEST(Gradients, ReciprocalFixedTable) {
  struct Case {
    int n;
    // Roughly 2^32 / n; for n = 2 that would be 0x80000000, one more than int32_t can hold.
    uint32_t expected;
  } cases[] = {
      {0, 0},
      {-5, 0},
      {1, 0},
      {2, 0x7FFFFFFF},
      {3, 0x55555555},
      {255, uint32_t((uint64_t{1} << 32) / 255)},
      {256, 0x1000000},
      {300, uint32_t((uint64_t{1} << 32) / 150) >> 1},
      {1024, 0x400000},
  };
  for (const Case& c : cases) EXPECT_EQ(ReciprocalFixed(c.n), c.expected) << c.n;
}

TEST(Gradients, MultiplyRule) {
  struct Case {
    int32_t difference;
    int rows;
    // Negative products are floored, then raised by one: -21845.33 becomes -21846, then -21845.
    int32_t expected;
  } cases[] = {
      {10 * 65536, 4, 163840},   // 2.5 exactly
      {-65536, 3, -21845},       // toward zero
      {-4 * 65536, 4, -65535},   // a whole negative quotient comes out one unit high
      {123456, 1, 0},            // one row or pixel: no increment
  };
  for (const Case& c : cases) EXPECT_EQ(MulReciprocal(c.difference, ReciprocalFixed(c.rows)), c.expected);
  EXPECT_EQ(MulReciprocalPlain(-4 * 65536, ReciprocalFixed(4)), -65536);
}

TEST(Gradients, ReciprocalFloatIsSixDecimalsInTheTable) {
  EXPECT_EQ(ReciprocalFloat(7), 0.142857f);
  // Fails if the rounded table entry is replaced by a computed quotient.
  EXPECT_NE(ReciprocalFloat(7), 1.0f / 7.0f);
  EXPECT_EQ(ReciprocalFloat(300), float(1.0 / 300));
  EXPECT_EQ(ReciprocalFloat(0), 0.0f);
}

TEST(Gradients, UprightSetKeepsTheEdgeX) {
  RasterVertex d{};
  d.x = 10 * 65536;
  d.u = -4 * 65536;
  d.v = 8 * 65536;
  AttributeSet<ATTR_UV | ATTR_UPRIGHT>::Multiply(d, ReciprocalFixed(4));
  // A zero x increment keeps the side vertical while u and v still advance.
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.u, -65536);  // plain upper bits, no +1
  EXPECT_EQ(d.v, 2 * 65536);
}

TEST(Gradients, AdvanceEdgeOverThreeRows) {
  RasterVertex chain[2] = {};
  chain[0].x = 0;
  chain[0].y = 2 * 65536;
  chain[0].r = 0;
  chain[1].x = 6 * 65536;
  chain[1].y = 5 * 65536;
  chain[1].r = 3 * 65536;
  const RasterVertex* cursor = chain;
  EdgeState e{};
  EdgeStep d{};
  AdvanceEdge<ATTR_RGB>(cursor, e, d);
  EXPECT_EQ(cursor, chain + 1);
  EXPECT_EQ(e.y, 2);
  // The end row, not an increment.
  EXPECT_EQ(d.y, 5);
  EXPECT_EQ(d.x, 131071);  // 2.0 minus the reciprocal's shortfall
  EXPECT_EQ(d.r, 65535);
  EXPECT_EQ(AttributeSet<ATTR_RGB>::Step(e, d), 3);
  EXPECT_EQ(e.x, 131071);
}
