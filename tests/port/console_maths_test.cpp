/*
 * Pins down the exact integer results of the fixed-point maths, in which 4096 stands for 1.0 and a
 * full turn has 4096 steps. Results are compared without tolerance, so a change in rounding, word
 * width or number of steps fails even when it is off by one. The sine, root and arctangent cases
 * are tables of arguments and answers. The matrix tests reset the shared coprocessor registers
 * around themselves, because ApplyRotation and RotateMatrixRows read their rotation from there
 * instead of taking it as an argument.
 */
#include "port/console_maths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "port/geometry_coprocessor.h"

namespace {

constexpr Matrix kIdentity{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

void ExpectMatrix(const Matrix& got, const Matrix& want) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.m[r][c], want.m[r][c]) << "element " << r << "," << c;
}

// A rotation left in the registers by one test would change the result of the next, so they are
// reset both before and after.
class ConsoleMathsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGeometryRegisters(); }
  void TearDown() override { ResetGeometryRegisters(); }
};

TEST(SineTableTest, EveryEntryIsTheTruncatedSine) {
  const long double pi = 3.14159265358979323846264338327950288L;
  for (int i = 0; i < 4096; ++i) {
    long double exact = 4096.0L * std::sin(2.0L * pi * i / 4096.0L);
    // The exact sine is a whole number only at the quadrant edges; snap those past rounding noise.
    if (std::fabs(exact - std::round(exact)) < 1e-9L) exact = std::round(exact);
    // The table rounds toward zero on both sides: entry 1 is 6.28 cut to 6, and entry 4095 is -6,
    // not -7.
    EXPECT_EQ(SineTable[i], static_cast<int16_t>(std::trunc(exact))) << i;
  }
}

// Angles wrap modulo 4096, also for negative ones: INT_MIN is a multiple of 4096 and acts as 0,
// while INT_MAX acts as 4095, one step before a full turn.
TEST(SineTableTest, QuadrantEdgesAndWrap) {
  struct Case { int32_t angle, sin, cos; };
  const Case cases[] = {
      {0, 0, 4096},        {1024, 4096, 0},      {2048, 0, -4096},   {3072, -4096, 0},
      {-1024, -4096, 0},   {4096 + 1, 6, 4095},  {1, 6, 4095},       {512, 2896, 2896},
      {-4096, 0, 4096},    {INT_MIN, 0, 4096},   {INT_MAX, -6, 4095},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedSin(c.angle), c.sin) << c.angle;
    EXPECT_EQ(FixedCos(c.angle), c.cos) << c.angle;
  }
}

// The seed is a power of two with half the exponent of the argument's top bit, and three averaging
// steps follow. For 1000000 the seed is 512, then 1232, 1021, 1000. Stopping after three steps can
// leave the answer above the floor root, as 15 giving 4 shows. Zero and negative arguments give 0.
TEST(FixedSqrtTest, ThreeStepsFromTheSeed) {
  struct Case { int32_t x, root; };
  const Case cases[] = {
      {0, 0}, {-5, 0}, {INT_MIN, 0}, {1, 1}, {2, 1}, {3, 2}, {15, 4}, {4096, 64},
      {65535, 256}, {1000000, 1000}, {(1 << 30) - 1, 32777}, {INT_MAX, 46341},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedSqrt(c.x), c.root) << c.x;
}

TEST(FixedSqrtTest, SixtyFourBitFormKeepsTheThreeStepsPastTheInt32Range) {
  struct Case { int64_t x, root; };
  const Case cases[] = {
      {0, 0}, {-7, 0},
      {53357, 231},             // 146^2 + 179^2: seed 128, then 272, 234, 231 (the floor root is 230)
      {2500000000, 50000},      // seed 2^15: 54530, 50188, 50000
      {6400000000, 80000},      // seed 2^16: 81596, 80015, 80000
      {int64_t{1} << 62, int64_t{1} << 31},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedSqrt64(c.x), c.root) << c.x;
  // Within the 32-bit range both forms must agree, including where the third step has not settled
  // on the floor root.
  for (int32_t x : {1, 3, 15, 65535, 1000000, (1 << 30) - 1, INT_MAX}) EXPECT_EQ(FixedSqrt64(x), FixedSqrt(x)) << x;
}

TEST(FixedSqrtTest, TwelveBitFormShiftsInThirtyTwoBits) {
  EXPECT_EQ(FixedSqrt12(4096), 4096);       // root of 1.0
  EXPECT_EQ(FixedSqrt12(4 * 4096), 8192);   // root of 4.0
  EXPECT_EQ(FixedSqrt12(0), 0);
  // 2^19 shifted by 12 is 2^31, which becomes negative in 32 bits, and the root of a negative
  // number is 0.
  EXPECT_EQ(FixedSqrt12(1 << 19), 0);       // 128.0 << 12 is negative in 32 bits
}

// The axes fall one step short of the round figures: 1023 for a quarter turn and 2047 for a half.
// The other octants follow from the first: a slope of 1/2 gives 302, a slope of 2 gives 1023 - 302
// = 721, and a negative x gives 2047 - 302 = 1745 or 2047 - 721 = 1326. A negative y turns the
// sign, and 0,0 gives 0.
TEST(FixedAtanTest, EveryOctantAndTheAxes) {
  struct Case { int32_t y, x, angle; };
  const Case cases[] = {
      {4096, 0, 1023},      {0, -4096, 2047},      {4096, 4096, 511},    {0, 0, 0},
      {-4096, 0, -1023},    {-1, -4096, -2047},    {0, 4096, 0},
      {4096, 8192, 302},    {8192, 4096, 721},     {8192, -4096, 1326},  {4096, -8192, 1745},
      {-4096, -8192, -1745}, {-8192, -4096, -1326}, {-8192, 4096, -721}, {-4096, 8192, -302},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedAtan2(c.y, c.x), c.angle) << c.y << "," << c.x;

  // Here the argument is the slope itself in 4096ths, so 4096 is 45 degrees and large slopes
  // approach 1023.
  const int32_t atans[][2] = {{4096, 511}, {-4096, -511}, {0, 0}, {2048, 302}, {40960, 959}, {INT_MAX, 1023}};
  for (const auto& a : atans) EXPECT_EQ(FixedAtan(a[0]), a[1]) << a[0];
}

TEST_F(ConsoleMathsTest, TransformVectorTruncatesAndWrapsInThirtyTwoBits) {
  // Raw ones, not 4096: each product is then the component itself, and only the division by 4096
  // shows in the result.
  const Matrix ones{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vector v{-1, -4097, 4095};
  Vector out;
  EXPECT_EQ(TransformVector(&ones, &v, &out), &out);
  EXPECT_EQ(out.x, 0);  // -1 / 4096 truncates to 0 (the coprocessor's shift gives -1)
  EXPECT_EQ(out.y, -1);
  EXPECT_EQ(out.z, 0);

  // 4096 x 2^20 is 2^32, which wraps to 0; 4096 x (2^19 + 1) wraps negative.
  v = {1 << 20, (1 << 19) + 1, -(1 << 19)};
  // The y product is 2^31 + 4096, which wraps to -2147479552 and divides to -524287. The z product
  // is exactly -2^31, which still fits.
  TransformVector(&kIdentity, &v, &out);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, -524287);
  EXPECT_EQ(out.z, -(1 << 19));

  TransformVector(&kIdentity, &v, &v);  // in and out may be one vector
  EXPECT_EQ(v.y, -524287);
}

TEST_F(ConsoleMathsTest, ApplyRotationUsesSixtyFourBitsAndTruncates) {
  GeometryRegisters.rotation = kIdentity;
  // 2^30 times 4096 is 2^42, so these values come back unchanged only if the products are kept in
  // 64 bits.
  Vector v{1 << 30, -3, -(1 << 30)};
  EXPECT_EQ(ApplyRotation(&v, &v), &v);
  EXPECT_EQ(v.x, 1 << 30);
  EXPECT_EQ(v.y, -3);
  EXPECT_EQ(v.z, -(1 << 30));

  GeometryRegisters.rotation = Matrix{{{0, 4096, 0}, {1, 0, 0}, {0, 0, -1}}};
  const Vector in{-1, 7, 4097};
  Vector out;
  ApplyRotation(&in, &out);
  EXPECT_EQ(out.x, 7);
  EXPECT_EQ(out.y, 0);   // -1 / 4096
  EXPECT_EQ(out.z, -1);  // -4097 / 4096
}

TEST_F(ConsoleMathsTest, MultiplyMatricesTruncatesAndMayOverwriteItsInput) {
  const Matrix quarterZ{{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
  Matrix m = quarterZ;
  // The output is also the left input, so the product must be complete before any element is
  // stored. Two quarter turns make a half turn.
  MultiplyMatrices(&m, &quarterZ, &m);
  ExpectMatrix(m, Matrix{{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}});

  const Matrix ones{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Matrix b{{{-4097, -1, 4097}, {8191, -8191, 0}, {-4096, 12288, 32767}}};
  MultiplyMatrices(&ones, &b, &m);
  // Shows rounding toward zero for both signs: 8191 gives 1 and -8191 gives -1, where a shift
  // would give -2.
  ExpectMatrix(m, Matrix{{{-1, 0, 1}, {1, -1, 0}, {-1, 3, 7}}});
}

TEST_F(ConsoleMathsTest, TransposeMatrixCopyWritesOnlyTheNineElements) {
  Transform t{};
  // The marker lies in the same record as the matrix, so a copy of more than the nine elements
  // would overwrite it.
  t.spare = 0x5A5A;
  const Matrix in{{{1, 2, 3}, {4, 5, 6}, {7, 8, -9}}};
  TransposeMatrixCopy(&in, &t.matrix);
  ExpectMatrix(t.matrix, Matrix{{{1, 4, 7}, {2, 5, 8}, {3, 6, -9}}});
  EXPECT_EQ(t.spare, 0x5A5A);

  Matrix m = in;
  // With one matrix as input and output, an element must be saved before its mirror image
  // overwrites it.
  TransposeMatrixCopy(&m, &m);
  ExpectMatrix(m, t.matrix);
}

TEST_F(ConsoleMathsTest, RotateMatrixRowsUsesTheReplacedElements) {
  const Matrix m0{{{100, -200, 300}, {4096, 17, -5}, {0, 0, 4096}}};
  GeometryRegisters.rotation = kIdentity;
  Matrix m = m0;
  EXPECT_EQ(RotateMatrixRows(&m), &m);
  ExpectMatrix(m, m0);

  // A quarter turn about z: x' = y, then y' = -x' (not -x), z' = z.
  GeometryRegisters.rotation = Matrix{{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
  m = kIdentity;
  RotateMatrixRows(&m);
  // Each row is turned as a vector. Row 1, (0, 4096, 0), gets x' = 4096 and then y' = -4096 from
  // that new x'. Row 0 loses its 4096 because x' is already 0 when y' is worked out, so the result
  // is not a true matrix product.
  ExpectMatrix(m, Matrix{{{0, 0, 0}, {4096, -4096, 0}, {0, 0, 4096}}});
}

TEST_F(ConsoleMathsTest, CopyTransformCopiesTheWholeRecord) {
  Transform in{Matrix{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}, 77, Vector{-1, 2, -3}};
  Transform out{};
  CopyTransform(&in, &out);
  ExpectMatrix(out.matrix, in.matrix);
  // Unlike the transposing copy, this one carries the spare field along.
  EXPECT_EQ(out.spare, 77);
  EXPECT_EQ(out.translation.x, -1);
  EXPECT_EQ(out.translation.y, 2);
  EXPECT_EQ(out.translation.z, -3);
}

// A quarter turn of 1024 steps has sine 4096 and cosine 0, so the position of each sign shows the
// direction of the turn.
TEST_F(ConsoleMathsTest, RotationsAboutTheAxes) {
  Matrix m = kIdentity;
  EXPECT_EQ(RotateMatrixAboutZ(1024, &m), &m);
  ExpectMatrix(m, Matrix{{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}});
  m = kIdentity;
  RotateMatrixAboutX(1024, &m);
  ExpectMatrix(m, Matrix{{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}});
  m = kIdentity;
  RotateMatrixAboutY(1024, &m);
  ExpectMatrix(m, Matrix{{{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}}});

  // Each element from the old rows, divided truncating: -2896 / 4096 is 0, not -1.
  m = Matrix{{{1, -1, 3}, {0, 0, 0}, {5, 5, 5}}};
  RotateMatrixAboutZ(512, &m);
  // Sine and cosine are both 2896 here. The old 3 gives 8688 / 4096 = 2 in both rows; had row 1
  // used the new 2, it would hold 1. Row 2 takes no part in a turn about z.
  ExpectMatrix(m, Matrix{{{0, 0, 2}, {0, 0, 2}, {5, 5, 5}}});

  // Angle 0 returns at once, even for a matrix that a turn would change.
  const Matrix odd{{{1, -1, 3}, {-7, 9, 32767}, {-32768, 5, 5}}};
  for (auto rotate : {RotateMatrixAboutX, RotateMatrixAboutY, RotateMatrixAboutZ}) {
    m = odd;
    EXPECT_EQ(rotate(0, &m), &m);
    ExpectMatrix(m, odd);
  }
}

}  // namespace

namespace {
TEST(ConsoleMathsExtrasTest, CrossProductWrapsAndAnglesRotateInTheirOrder) {
  Vector x{4096, 0, 0}, y{0, 4096, 0}, out;
  CrossProduct(&x, &y, &out);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  // The cross product is not scaled back by 4096, so two unit vectors give 2^24.
  EXPECT_EQ(out.z, 4096 * 4096);
  Vector big{0x10000, 0, 0}, big2{0, 0x10000, 0};
  CrossProduct(&big, &big2, &big);  // 2^32 wraps to 0; out may be an input
  EXPECT_EQ(big.z, 0);

  const int16_t angles[3] = {100, 200, 300};
  Matrix a{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
  Matrix b = a;
  // The angles are stored in the order x, y, z but applied as y, x, z. Three different angles make
  // a swapped order or a mixed-up element show, and the separate turns below must match exactly,
  // truncation included.
  RotateMatrixByAngles(angles, &a);
  RotateMatrixAboutY(200, &b);
  RotateMatrixAboutX(100, &b);
  RotateMatrixAboutZ(300, &b);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a.m[r][c], b.m[r][c]);
}
}  // namespace
