// The race drawing set-up: the tile corner table, the quarter turn of the quad-only models'
// texture coordinates, the sky cells and the frame blocks' fixed packets.
#include "tests/render/world_test_support.h"

namespace {

class RaceDrawingSetupTest : public WorldTest {};

uint32_t QuadWord(int model, int quad, int k) {
  uint32_t w;
  std::memcpy(&w, modelTable[model].primitives + 28 + 28 * quad + 4 * k, 4);
  return w;
}

TEST_F(RaceDrawingSetupTest, TileCornersAreTheByteOffsetsOfEachTilesFourPoints) {
  PrepareRaceModels();
  EXPECT_EQ(tileCorners[0], 0x08003028u);
  for (int t = 0; t < 16; ++t) {
    const int r = t / 4, c = t % 4;
    const int points[4] = {5 * (r + 1) + c, 5 * (r + 1) + c + 1, 5 * r + c, 5 * r + c + 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ((tileCorners[t] >> (8 * k)) & 0xFF, static_cast<uint32_t>(points[k] * 8)) << t;
  }
  EXPECT_EQ(texturedFaceColour[0] + texturedFaceColour[1] + texturedFaceColour[2], 3 * 127);
}

TEST_F(RaceDrawingSetupTest, QuadOnlyModelsTurnTheirTextureOnceForEveryLoad) {
  Load(LayoutOf({}), SharedModels());
  PrepareRaceModels();
  // new uv0..uv3 = old uv1, uv3, uv0, uv2; the high halves stay.
  for (int model : {50, 51, 68, 71}) {
    EXPECT_EQ(QuadWord(model, 0, 0), (0x7800u << 16) | 1 | (101 << 8)) << model;
    EXPECT_EQ(QuadWord(model, 0, 1), (0x0105u << 16) | 3 | (103 << 8)) << model;
    EXPECT_EQ(QuadWord(model, 0, 2), (0x2CAAu << 16) | 0 | (100 << 8)) << model;
    EXPECT_EQ(QuadWord(model, 0, 3), (0xBBCCu << 16) | 2 | (102 << 8)) << model;
  }
  EXPECT_EQ(QuadWord(49, 0, 0), (0x7800u << 16) | 0 | (100 << 8)) << "the shadow is not turned";
  // A second race loads the models again: the turn does not build up.
  Load(LayoutOf({}), SharedModels());
  PrepareRaceModels();
  EXPECT_EQ(QuadWord(50, 5, 0), ((0x7800u + 5) << 16) | 21 | (101 << 8));
}

TEST_F(RaceDrawingSetupTest, SkyCellsComeFromTheQuadsInReverseWithMidpointsAndTheirHalves) {
  std::vector<ModelPlan> models = SharedModels();
  // Quad 31 (cell 0): T0 = (0, 0) palette P, T1 = (64, 0) page G, T2 = (0, 32), T3 = (64, 32) once
  // turned; stored in the order the turn undoes.
  PrimitiveListBuilder list;
  for (int q = 0; q < 32; ++q) {
    Bytes e;
    const bool last = q == 31;
    Put8(e, 0), Put8(e, last ? 32 : 0), Put16(e, 0x7801);   // old uv0 -> new uv2 (0, 32)
    Put8(e, 0), Put8(e, 0), Put16(e, 0x0109);              // old uv1 -> new uv0 (0, 0)
    Put8(e, 64), Put8(e, last ? 32 : 0), Put8(e, 0x11), Put8(e, 0x2C);  // old uv2 -> new uv3
    Put8(e, 64), Put8(e, 0), Put16(e, 0x2233);             // old uv3 -> new uv1 (64, 0)
    for (int i = 0; i < 6; ++i) Put16(e, 0);
    list.Add(7, e);
  }
  models[50] = {list.Words(), PackPoints({0, 0, 0}), PackPoints({0, -4096, 0})};
  Load(LayoutOf({}), models);
  PrepareRaceModels();
  const uint32_t* c = skyCellTables[0][0];
  const uint32_t P = 0x7801u << 16, G = 0x0109u << 16;
  auto uv = [](uint32_t u, uint32_t v) { return u | v << 8; };
  const uint32_t expected[21] = {
      (0x2C11u << 16) | uv(0, 32),  // c0 = T2 with its own high half
      P | uv(0, 0),                 // c1 = T0
      (0x2233u << 16) | uv(64, 32), // c2 = T3 with its own high half
      G | uv(64, 0),                // c3 = T1
      G | uv(32, 0),  P | uv(32, 0),  P | uv(0, 16),  G | uv(64, 16), uv(32, 32),
      G | uv(16, 0),  P | uv(16, 0),  G | uv(48, 0),  P | uv(48, 0),  uv(16, 32), uv(48, 32),
      G | uv(16, 16), P | uv(16, 16), G | uv(32, 16), P | uv(32, 16), G | uv(48, 16), P | uv(48, 16),
  };
  for (int k = 0; k < 21; ++k) EXPECT_EQ(c[k], expected[k]) << "c" << k;
}

TEST_F(RaceDrawingSetupTest, FrameBlocksHoldTheTextureMovesAndTheDivider) {
  InitFramePackets();
  for (const FrameBlock& block : raceArena.frameBlocks) {
    for (int k = 0; k < kTextureMovePackets; ++k) {
      const uint8_t* p = block.movePackets[k];
      const int i = k < 8 ? k : k - 8;
      const uint32_t dest = static_cast<uint32_t>(384 + 8 * i) | static_cast<uint32_t>(k < 8 ? 448 : 480) << 16;
      const uint32_t src = static_cast<uint32_t>(k < 8 ? 320 : 384) | static_cast<uint32_t>(256 + 32 * i) << 16;
      EXPECT_EQ(p[7], 0x10);
      EXPECT_EQ(GetWord(p, 2), dest) << k;
      EXPECT_EQ(GetWord(p, 3), src) << k;
      EXPECT_EQ(GetWord(p, 4), 8u | 32u << 16) << k;
    }
    const uint8_t* d = block.dividerPacket;
    EXPECT_EQ(d[7], 0x60);
    EXPECT_EQ(d[4] | d[5] | d[6], 0);
    EXPECT_EQ(GetWord(d, 2), 0u | 127u << 16);
    EXPECT_EQ(GetWord(d, 3), 320u | 2u << 16);
  }
}

}  // namespace
