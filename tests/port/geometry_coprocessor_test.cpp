/*
 * Pins down the arithmetic of a software geometry coprocessor: matrix products, projection, depth
 * sorting, lighting, and the loads and stores around them. The operations take their inputs from
 * one global register set and leave their results there, so a test fills registers, runs an
 * operation and reads registers back. Several operations overwrite the interim vector that a
 * following one reads, which makes the order of calls matter. The expected numbers fix each
 * rounding direction, clamp and 32-bit wrap.
 */
#include "port/geometry_coprocessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Matrix entries have 12 fraction bits, so 4096 stands for 1.0.
constexpr Matrix kIdentity{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

GeometryRegisterSet& G = GeometryRegisters;

// Resets the shared registers before and after each case, so no test sees values left by another;
// anything a test does not set is zero.
class CoprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGeometryRegisters(); }
  void TearDown() override { ResetGeometryRegisters(); }

  // Identity rotation, no translation, projection 256, screen centre (160, 128).
  static void StandardView() {
    G.rotation = kIdentity;
    G.projection = 256;
    G.screenOffset = {160, 128};
  }
  static void ExpectSlot(int slot, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(G.screenX[slot], x) << "slot " << slot;
    EXPECT_EQ(G.screenY[slot], y) << "slot " << slot;
    EXPECT_EQ(G.screenZ[slot], z) << "slot " << slot;
  }
  static void ExpectVector(const Vector& v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
  }
};

TEST_F(CoprocessorTest, RegistersStartAtZeroAndReset) {
  G.projection = 5;
  G.colourQueue[1].code = 3;
  ResetGeometryRegisters();
  GeometryRegisterSet zero{};
  // Comparing the whole set byte by byte also covers registers that the test does not name.
  EXPECT_EQ(std::memcmp(&G, &zero, sizeof zero), 0);
}

TEST_F(CoprocessorTest, MatrixTimesVectorShiftsTowardMinusInfinity) {
  // Entries of 1 mean 1/4096, so each product equals the vector component and only the 12-bit
  // shift shows: -4097 >> 12 is -2.
  G.rotation = Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  G.vector[0] = {-1, -4097, 4095};
  CopMultiply(CopMatrix::Rotation, CopInput::Vector0, CopAddend::None);
  ExpectVector(G.accum, -1, -2, 0);  // the maths library's division gives 0, -1, 0
  ExpectVector(G.interim, -1, -2, 0);
}

TEST_F(CoprocessorTest, MatrixTimesVectorForms) {
  G.rotation = kIdentity;
  G.lightMatrix = Matrix{{{0, 4096, 0}, {0, 0, 4096}, {4096, 0, 0}}};
  G.colourMatrix = Matrix{{{2048, 0, 0}, {0, 2048, 0}, {0, 0, 2048}}};
  G.translation = {1, 2, 3};
  G.ambientColour = {10, 20, 30};
  G.fogColour = {-5, -6, -7};
  G.vector[2] = {100, 200, 300};
  G.inputColour = {64, 128, 255, 0x30};

  CopMultiply(CopMatrix::Rotation, CopInput::Vector2, CopAddend::Translation);
  ExpectVector(G.accum, 101, 202, 303);
  // Works on the interim (101, 202, 303) left by the call above. The light matrix reorders it to
  // (202, 303, 101) before the ambient colour is added.
  CopMultiply(CopMatrix::Light, CopInput::Interim, CopAddend::Ambient);
  ExpectVector(G.interim, 212, 323, 131);
  CopMultiply(CopMatrix::Colour, CopInput::InputColour, CopAddend::Fog);
  ExpectVector(G.interim, 27, 58, 120);  // 255 / 2 = 127.5 shifts down to 127

  // The unshifted form of rotation x interim.
  G.rotation = Matrix{{{2, 0, 0}, {0, -1, 0}, {0, 0, 0}}};
  // With the usual shift, 2 x 2^20 would come out as 512; here the full product is kept.
  G.interim = {1 << 20, 7, 9};
  CopMultiplyRotationInterimUnshifted();
  ExpectVector(G.accum, 1 << 21, -7, 0);
  ExpectVector(G.interim, 1 << 21, -7, 0);
}

TEST_F(CoprocessorTest, ProjectOnePoint) {
  StandardView();
  G.translation = {0, 0, 256};
  // A point is divided only when its depth exceeds the projection distance. In the fifth case 2^18
  // x 256 / (2^18 + 256) is 255.75, truncated to 255, which gives 160 - 255 = -95 and 128 + 255 =
  // 383. The limits apply after the screen centre is added: 4096 + 160 ends at 1024, not 1184.
  struct Case { Vector v; int32_t x, y, z; };
  const Case cases[] = {
      {{10, 20, 0}, 170, 148, 0},         // exactly at the projection plane: not divided, depth 0
      {{100, -50, 256}, 210, 103, 512},   // 256 x 100 / 512
      {{-3, 3, 256}, 159, 129, 512},      // -768 / 512 truncates to -1
      {{4096, -4096, -256}, 1024, -1024, 0},  // behind: clamped to the screen limits
      {{-1 << 18, 1 << 18, 1 << 18}, -95, 383, (1 << 18) + 256},
      {{1 << 20, 0, 0}, 160, 128, 0},     // 4096 x 2^20 wraps to 0 in 32 bits
  };
  for (const Case& c : cases) {
    G.vector[0] = c.v;
    // The 7s and the 99 are marks that show which registers the projection leaves alone.
    G.interim = {7, 7, 7};
    G.screenZ[0] = 99;
    CopProjectPoint();
    ExpectSlot(1, c.x, c.y, c.z);
    EXPECT_EQ(G.screenX[0], c.x);
    EXPECT_EQ(G.screenY[0], c.y);
    EXPECT_EQ(G.screenZ[0], 99);    // slot 0 takes x and y only
    ExpectVector(G.interim, 7, 7, 7);  // not written
  }
}

TEST_F(CoprocessorTest, ProjectedCoordinatesClampBothWays) {
  StandardView();
  // With no offset and depth 0 the coordinates pass through undivided, so 1024 is seen to be the
  // last value kept and 1025 the first one clamped.
  G.screenOffset = {0, 0};
  G.vector[0] = {4 * 1024, -4 * 1024, 0};
  CopProjectPoint();
  ExpectSlot(1, 1024, -1024, 0);
  G.vector[0] = {1024, -1024, 0};
  CopProjectPoint();
  ExpectSlot(1, 1024, -1024, 0);
  G.vector[0] = {1025, -1025, 0};
  CopProjectPoint();
  ExpectSlot(1, 1024, -1024, 0);
}

TEST_F(CoprocessorTest, ProjectTriangleFillsSlotsTwoThreeZero) {
  StandardView();
  G.vector[0] = {10, 10, 100};   // in front of the plane: depth 0
  G.vector[1] = {64, 0, 512};
  G.vector[2] = {0, -64, 1024};
  // Vectors 0, 1 and 2 go to slots 2, 3 and 0. The second gives 160 + 64 x 256 / 512 = 192, the
  // third 128 - 64 x 256 / 1024 = 112. The accumulator is left with the last vector transformed.
  CopProjectTriangle();
  ExpectSlot(2, 170, 138, 0);
  ExpectSlot(3, 192, 128, 512);
  ExpectSlot(0, 160, 112, 1024);
  ExpectSlot(1, 160, 112, 1024);  // slot 1 keeps the third point
  ExpectVector(G.accum, 0, -64, 1024);
}

TEST_F(CoprocessorTest, SignedAreaReadsSignedLowHalves) {
  // Packed loads zero-extend; the area takes the low 16 bits as signed values.
  const auto pack = [](int16_t x, int16_t y) {
    return static_cast<uint32_t>(static_cast<uint16_t>(x)) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  };
  CopLoadScreenPoints(pack(-10, -10), pack(10, -10), pack(-10, 10));
  // The slots hold -10 as 65536 - 10 = 65526, so the area must sign-extend the low half itself.
  EXPECT_EQ(G.screenX[2], 65526);
  EXPECT_EQ(G.screenY[0], 10);
  CopSignedArea();
  // The result is the cross product of two edges, 20 x 20, twice the triangle's area. Swapping two
  // points reverses the winding and so the sign.
  EXPECT_EQ(G.signedArea, 400);
  CopLoadScreenPoints(pack(-10, -10), pack(-10, 10), pack(10, -10));
  CopSignedArea();
  EXPECT_EQ(G.signedArea, -400);
  CopLoadScreenPoints(pack(5, 5), pack(5, 5), pack(5, 5));
  CopSignedArea();
  EXPECT_EQ(G.signedArea, 0);
}

TEST_F(CoprocessorTest, SortDepthIsTheLargestDepthQuartered) {
  CopLoadScreenDepths4(100, 400, 200, 1000);
  // Looks at the first three depths only, so the 1000 counts just in the four-depth form below.
  CopSortDepth3();
  EXPECT_EQ(G.sortDepth, 100);  // 400 >> 2, not the mean
  CopSortDepth4();
  EXPECT_EQ(G.sortDepth, 250);
  CopLoadScreenDepths4(-5, -8, -9, -100);
  CopSortDepth3();
  EXPECT_EQ(G.sortDepth, -2);  // -5 >> 2
  EXPECT_EQ(CopSortDepth(), -2);
}

TEST_F(CoprocessorTest, SquaresAndOuterProduct) {
  // Only the low 16 bits are squared, as signed values: 3 x 3 = 9 shifts down to 0, and 32768 x
  // 32768 = 2^30 shifts down to 262144. Unlike the outer product, squaring leaves the interim
  // vector as it was.
  G.interim = {0x10003, -4096, 0x8000};  // low halves 3, -4096, -32768
  CopSquare();
  ExpectVector(G.accum, 0, 4096, 262144);
  ExpectVector(G.interim, 0x10003, -4096, 0x8000);
  CopSquareUnshifted();
  ExpectVector(G.accum, 9, 1 << 24, 1 << 30);

  // interim x (row 0 of the rotation): y x x = -z.
  CopLoadRotationRow0(4096, 0x10000, 0);  // low 16 bits kept
  EXPECT_EQ(G.rotation.m[0][1], 0);
  G.interim = {0, 4096, 0};
  CopOuterProduct();
  ExpectVector(G.accum, 0, 0, -4096);
  ExpectVector(G.interim, 0, 0, -4096);
  // Loaded again because the outer product above wrote its result over the interim vector. Against
  // the row (4096, 0, 0) this gives y = -1 x 4096 and z = -(4096 x 4096).
  G.interim = {0, 4096, -1};
  CopOuterProductUnshifted();
  ExpectVector(G.accum, 0, -4096, -(1 << 24));
}

TEST_F(CoprocessorTest, TranslationAndRotationSmallOperations) {
  G.interim = {1, -2, 3};
  CopTranslationFromInterim();
  ExpectVector(G.translation, 1, -2, 3);
  CopNegateTranslationX();
  EXPECT_EQ(G.translation.x, -1);
  // The lowest value has no positive counterpart, so negation wraps back to it; -32768 in the
  // 16-bit matrix row below behaves alike.
  G.translation.x = INT32_MIN;
  CopNegateTranslationX();
  EXPECT_EQ(G.translation.x, INT32_MIN);
  G.rotation = Matrix{{{5, -6, -32768}, {1, 1, 1}, {0, 0, 0}}};
  CopNegateRotationRow0();
  EXPECT_EQ(G.rotation.m[0][0], -5);
  EXPECT_EQ(G.rotation.m[0][1], 6);
  EXPECT_EQ(G.rotation.m[0][2], -32768);
  EXPECT_EQ(G.rotation.m[1][0], 1);
}

// Sets up unit light and colour matrices with an ambient colour large enough to push red over the
// cap and green below zero. Vector 0 goes beyond 4096 in two components so that the light clamp
// shows, and 0x77 marks the code words.
class CoprocessorLightingTest : public CoprocessorTest {
 protected:
  void SetUp() override {
    CoprocessorTest::SetUp();
    G.lightMatrix = kIdentity;
    G.colourMatrix = kIdentity;
    G.ambientColour = {3000, -3000, 0};
    G.inputColour = {100, 200, 50, 0x30};
    G.vector[0] = {8192, -9000, 100};
    G.vector[1] = {1, 2, 3};
    G.vector[2] = {-1, -2, -3};
    for (auto& q : G.colourQueue) q.code = 0x77;
  }
};

TEST_F(CoprocessorLightingTest, ModulatedColourCapsAt128WithoutLowerBound) {
  // Red is 100 x 3100 / 2048 = 151, capped at 128. Green is 200 x -2800 / 2048 = -273.4, which
  // truncates to -273 where a shift would give -274. Only queue entry 2 is written.
  CopLight();
  // col = input colour + ambient = (3100, -2800, 50); out = input x col / 2048.
  ExpectVector(G.accum, 128, -273, 1);
  EXPECT_EQ(G.colourQueue[2].red, 128);
  EXPECT_EQ(G.colourQueue[2].green, -273);
  EXPECT_EQ(G.colourQueue[2].blue, 1);
  EXPECT_EQ(G.colourQueue[2].code, 0x77);  // the code word is not written
  ExpectVector(G.interim, 3100, -2800, 50);
  EXPECT_EQ(G.colourQueue[0].red, 0);
}

TEST_F(CoprocessorLightingTest, TheNormalDoesNotReachTheColour) {
  CopLight();
  // Copied, since the next CopLight overwrites the entry.
  const CopQueueColour first = G.colourQueue[2];
  G.vector[0] = {-4096, 4096, 0};
  CopLight();
  EXPECT_EQ(G.colourQueue[2].red, first.red);
  EXPECT_EQ(G.colourQueue[2].green, first.green);
  EXPECT_EQ(G.colourQueue[2].blue, first.blue);

  CopLightTriple();
  for (const auto& q : G.colourQueue) {
    EXPECT_EQ(q.red, 128);
    EXPECT_EQ(q.green, -273);
    EXPECT_EQ(q.blue, 1);
  }
  ExpectVector(G.interim, 3100, -2800, 50);
}

TEST_F(CoprocessorLightingTest, UnmodulatedFormsKeepTheLightProduct) {
  // Colour matrix step clamps to -4096..4096 before ambient is added.
  G.colourMatrix = Matrix{{{32767, 32767, 32767}, {0, 4096, 0}, {0, 0, 4096}}};
  G.inputColour = {255, 255, 50, 0x30};
  CopLightUnmodulated();
  ExpectVector(G.interim, 4096, -4096, 100);  // clamped light product of vector 0
  EXPECT_EQ(G.colourQueue[2].red, 4096 + 3000);
  EXPECT_EQ(G.colourQueue[2].green, 255 - 3000);
  EXPECT_EQ(G.colourQueue[2].blue, 50);

  CopLightTripleUnmodulated();
  ExpectVector(G.interim, -1, -2, -3);  // the light product of vector 2
  EXPECT_EQ(G.colourQueue[0].red, 7096);
  EXPECT_EQ(G.colourQueue[1].red, 7096);
}

TEST_F(CoprocessorLightingTest, ColourStepAloneIgnoresTheLightMatrix) {
  // A zero light matrix and a junk interim vector still give the same colour as CopLight, because
  // the step starts from the input colour.
  G.lightMatrix = Matrix{};
  G.interim = {9, 9, 9};
  CopColourStep();
  ExpectVector(G.accum, 128, -273, 1);
  ExpectVector(G.interim, 3100, -2800, 50);
}

TEST_F(CoprocessorTest, ColourLoads) {
  const uint8_t c0[4] = {1, 2, 3, 4}, c1[4] = {5, 6, 7, 8}, c2[4] = {250, 251, 252, 0x34};
  // The third colour also becomes the input colour, code included.
  CopLoadColourQueue(c0, c1, c2);
  EXPECT_EQ(G.colourQueue[1].green, 6);
  EXPECT_EQ(G.inputColour.red, 250);
  EXPECT_EQ(G.inputColour.code, 0x34);

  // The shift is four bits: 1 becomes 16 and -3 becomes -48.
  CopLoadAmbientColourShifted(1, 2, -3);
  EXPECT_EQ(G.ambientColour.red, 16);
  EXPECT_EQ(G.ambientColour.blue, -48);
  CopLoadFogColour(7, 8, 9);
  const uint8_t rg[2] = {200, 201};
  // Replaces red and green only; blue keeps the 9 loaded before.
  CopLoadFogColourRedGreen(rg);
  EXPECT_EQ(G.fogColour.red, 200);
  EXPECT_EQ(G.fogColour.green, 201);
  EXPECT_EQ(G.fogColour.blue, 9);
}

TEST_F(CoprocessorTest, VectorAndMatrixLoads) {
  // Each vector takes four shorts, and the fourth, 99 here, is skipped.
  const int16_t record[12] = {1, 2, 3, 99, -4, -5, -6, 99, 7, 8, 9, 99};
  CopLoadVectorsFromRecord(record);
  ExpectVector(G.vector[1], -4, -5, -6);
  ExpectVector(G.vector[2], 7, 8, 9);

  G.interim = {0, 0, 55};
  const uint8_t xy[2] = {0xFF, 3};
  // The bytes are read as unsigned, 0xFF giving 255, and z keeps its 55.
  CopLoadInterimXYBytes(xy);
  ExpectVector(G.interim, 255, 3, 55);

  const Matrix m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  CopLoadInterimColumn(&m);
  ExpectVector(G.interim, 1, 4, 7);
  CopLoadMatrix(CopMatrix::Colour, &m.m[0][0]);
  EXPECT_EQ(G.colourMatrix.m[2][1], 8);
  const int16_t row[3] = {-1, -2, -3};
  CopLoadMatrixRow0(CopMatrix::Light, row);
  EXPECT_EQ(G.lightMatrix.m[0][2], -3);
  EXPECT_EQ(G.lightMatrix.m[1][0], 0);

  const Transform t{m, 0, Vector{10, 20, 30}};
  CopLoadTranslation(&t);
  ExpectVector(G.translation, 10, 20, 30);
}

TEST_F(CoprocessorTest, PacketStores) {
  G.screenX[2] = -5;  G.screenY[2] = 6;
  G.screenX[3] = 700; G.screenY[3] = -1024;
  G.screenX[0] = 0;   G.screenY[0] = 1;
  // y fills the high half and x the low one, so -5 shows as 0xFFFB.
  EXPECT_EQ(CopPackScreenPoint(2), 0x0006FFFBu);

  uint8_t packet[40] = {};
  // The second argument is the spacing in bytes. The points come from slots 2, 3 and 0, and the
  // words between them, such as the one at 12, must stay untouched.
  CopStoreTriangleToPacket(packet, 8);  // Gouraud triangle: points at 8, 16, 24
  int16_t v[2];
  std::memcpy(v, packet + 8, 4);
  EXPECT_EQ(v[0], -5);
  EXPECT_EQ(v[1], 6);
  std::memcpy(v, packet + 16, 4);
  EXPECT_EQ(v[0], 700);
  EXPECT_EQ(v[1], -1024);
  std::memcpy(v, packet + 24, 4);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(packet[12], 0);

  G.inputColour.code = 0x34;
  G.colourQueue[0] = {1, 2, 3, 0x99};
  G.colourQueue[1] = {4, 5, 6, 0x11};
  G.colourQueue[2] = {-1, 128, 300, 0x22};
  std::memset(packet, 0, sizeof packet);
  // The first colour takes its code from the input colour, 0x34 and not its own 0x99; the other
  // two keep theirs. Components are cut to their low byte, so 300 becomes 44 and -1 becomes 0xFF.
  CopStoreColoursToPacket(packet, 12);  // colours at 4, 16, 28
  const uint8_t want0[4] = {1, 2, 3, 0x34}, want1[4] = {4, 5, 6, 0x11}, want2[4] = {0xFF, 128, 44, 0x22};
  EXPECT_EQ(std::memcmp(packet + 4, want0, 4), 0);
  EXPECT_EQ(std::memcmp(packet + 16, want1, 4), 0);
  EXPECT_EQ(std::memcmp(packet + 28, want2, 4), 0);
  uint8_t single[4];
  CopStoreColour(single);
  EXPECT_EQ(single[3], 0x34);
}

TEST_F(CoprocessorTest, ResultStores) {
  G.screenZ[1] = -7;
  // -7 / 4 gives -1, whereas the shift used for the sort depth would give -2.
  EXPECT_EQ(CopDepthQuarter(), -1);  // truncating division, not the shift
  G.flags = 0x40001;
  EXPECT_EQ(CopFlagsBit18(), 0x40000u);
  G.interim = {1, -2, 70000};
  int32_t record[3] = {9, 9, 9};
  CopStoreInterimComponent(2, record);
  EXPECT_EQ(record[0], 9);
  EXPECT_EQ(record[2], 70000);
  int16_t shorts[3];
  CopStoreInterimShort(shorts);
  EXPECT_EQ(shorts[2], static_cast<int16_t>(70000));

  G.rotation = kIdentity;
  G.translation = {4, 5, 6};
  Transform t{};
  t.spare = 3;
  // Writes the translation along with the matrix but leaves the spare word; the colour form below
  // stores the fog colour as the translation.
  CopStoreRotation(&t);
  EXPECT_EQ(t.matrix.m[1][1], 4096);
  EXPECT_EQ(t.translation.z, 6);
  EXPECT_EQ(t.spare, 3);
  G.fogColour = {7, 8, 9};
  CopStoreColourMatrix(&t);
  EXPECT_EQ(t.translation.x, 7);

  CopLoadSparePair(11, 12);
  int32_t a = 0, b = 0;
  CopStoreSparePair(&a, &b);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
}

TEST_F(CoprocessorTest, NegativeProjectionDoesNotTrap) {
  // The game loads positive distances; a negative one lets depth 0 and -1 reach the divide.
  G.rotation = kIdentity;
  // Depth 0 is greater than -10, so the point counts as beyond the plane and reaches the divide
  // with a zero divisor; the result must be 0.
  G.projection = -10;
  G.vector[0] = {100, 100, 0};
  CopProjectPoint();
  ExpectSlot(1, 0, 0, 0);
  // -2 x 2^30 / -1 does not fit 32 bits: it wraps instead of trapping, then clamps.
  G.vector[0] = {0, 0, 0};
  // Depth -1 is greater than -2, so this point is divided too. The quotient 2^31 wraps to the
  // lowest 32-bit value, which is why x ends at the negative limit.
  G.translation = {1 << 30, 0, -1};
  G.projection = -2;
  CopProjectPoint();
  ExpectSlot(1, -1024, 0, -1);
}

}  // namespace
