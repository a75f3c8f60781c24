// The landscape block drawers: the whole-block culls, the near and far thresholds, the depth rule,
// the far tiles' facing cases on the software and hardware back-ends, and a full packet area.
#include "tests/render/world_test_support.h"

namespace {

constexpr int32_t kHardware = 102;

class LandscapeBlockTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    for (int k = 0; k < 25; ++k) {
      blockPoints[k].x = gridPointXZ[k][0];
      blockPoints[k].z = gridPointXZ[k][1];
    }
    PrepareRaceModels();
  }
  // A block at the origin seen from 300 units above, with its origin `depth` units ahead.
  void LookFrom(int32_t depth, int32_t height = -300) {
    PlaceCamera(512, height, -depth, 0, 0);
    CopLoadScreenOffset(160, 128);
    CopLoadProjection(160);
  }
  // Tile 0 of shape `shape`, every other tile empty; `heights` of corners 0-3 (points 5, 6, 0, 1).
  TerrainTile OneTile(uint16_t shape, std::array<int16_t, 4> heights = {0, 0, 0, 0}) {
    TerrainTile t = FlatTile(0, 0, 0);
    t.textures[0][0] = static_cast<uint8_t>(shape);
    t.textures[0][1] = static_cast<uint8_t>(shape >> 8);
    const int points[4] = {5, 6, 0, 1};
    for (int c = 0; c < 4; ++c) t.heights[points[c]] = heights[c];
    return t;
  }
  TerrainMeshBlock MeshOf(const TerrainTile& t) {
    TerrainMeshBlock m{};
    m.baseHeight = t.baseHeight;
    m.blockX = t.blockX, m.blockZ = t.blockZ;
    for (int k = 0; k < 25; ++k) {
      const uint32_t x = static_cast<uint8_t>((k % 5) * 8), z = static_cast<uint8_t>((k / 5) * 8);
      m.points[k] = static_cast<uint16_t>(t.heights[k]) | x << 16 | z << 24;
    }
    std::memcpy(m.colours, t.colours, sizeof m.colours);
    std::memcpy(m.textures, t.textures, sizeof m.textures);
    return m;
  }
  uint32_t CornerAt(int corner) {
    static constexpr int kPoints[4] = {5, 6, 0, 1};
    const BlockPoint& p = blockPoints[kPoints[corner]];
    return PackScreenPoint(ProjectVertex(p.x, p.y, p.z));
  }
  ScreenPoint CornerPoint(int corner) {
    static constexpr int kPoints[4] = {5, 6, 0, 1};
    const BlockPoint& p = blockPoints[kPoints[corner]];
    return ProjectVertex(p.x, p.y, p.z);
  }
};

TEST_F(LandscapeBlockTest, TilesUpToTheNearKeyAreCutIntoSixteenAndLinkAtTheMeanDepth) {
  Load(LayoutOf({OneTile(kTileFlat)}));
  struct Case {
    bool mesh;
    int32_t depth;     // of the block origin
    int32_t key;       // a quarter of the mean of the three first corners' depths
    size_t packets;
  } cases[] = {
      // Grid tile 0: corners at depths origin + 1024 (twice) and origin - 2 (0 when not beyond 160).
      {false, 220, 134, 16},
      {false, 214, 135, 1},
      {false, -300, 245, 1},
      // Mesh tile 0: corners at origin + 1024 (twice) and origin.
      {true, -2390, 768, 16},
      {true, -2394, 769, 1},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    LookFrom(-c.depth);
    TerrainTile tile = OneTile(kTileFlat);
    if (c.mesh)
      DrawMeshBlock(view, MeshOf(tile));
    else
      DrawGridBlock(view, tile);
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_EQ(packets.size(), c.packets) << c.depth;
    for (const WalkedPacket& p : packets) {
      EXPECT_EQ(p.entry, kLandscapeEntry + c.key / 4) << c.depth;
      EXPECT_EQ(p.code(), 0x3C);
    }
  }
}

TEST_F(LandscapeBlockTest, TheDepthLimitAndTheDistanceAndConeCullsDropTiles) {
  Load(LayoutOf({OneTile(kTileFlat)}));
  LookFrom(300);  // key 245
  landscapeDepthLimit = 245;
  DrawGridBlock(view, OneTile(kTileFlat));
  EXPECT_TRUE(Walk().empty()) << "a key equal to the limit is not drawn";
  landscapeDepthLimit = 246;
  DrawGridBlock(view, OneTile(kTileFlat));
  EXPECT_EQ(Walk().size(), 1u);

  // Culled blocks leave blockPoints alone; drawn ones load their heights.
  struct Cull {
    bool mesh;
    int32_t z, x;  // block origin in view space
    bool drawn;
  } culls[] = {
      {false, 16384 + 8192, 0, true}, {false, 16384 + 8193, 0, false},
      {true, 16384 + 16384, 0, true}, {true, 16384 + 16385, 0, false},
      {false, 8192, -40000, false},   {false, -12000, 0, false},
      {false, -7000, 0, true},  // the cone's apex lies 10485 units behind the camera for a grid block
  };
  for (const Cull& c : culls) {
    TerrainTile tile = OneTile(kTileFlat);
    tile.heights[12] = 77;
    blockPoints[12].y = 0;
    PlaceCamera(-c.x, -300, -c.z, 0, 0);
    if (c.mesh)
      DrawMeshBlock(view, MeshOf(tile));
    else
      DrawGridBlock(view, tile);
    EXPECT_EQ(blockPoints[12].y == 77, c.drawn) << c.mesh << " " << c.z << " " << c.x;
  }
}

TEST_F(LandscapeBlockTest, EmptyTilesKeepTheirTextureEntryAndBackFacingFlatTilesAreDropped) {
  TrackLayoutPlan plan = LayoutOf({});
  TileTexture second = SquareTexture();
  second.corners[0] = 0x78100000u | 5;
  plan.tileTextures.push_back(second);
  Load(plan);
  LookFrom(300);
  TerrainTile tile = OneTile(0);
  const uint16_t word = kTileFlat | 1;  // tile 1 flat, texture 1
  tile.textures[1][0] = static_cast<uint8_t>(word), tile.textures[1][1] = static_cast<uint8_t>(word >> 8);
  DrawGridBlock(view, tile);
  std::vector<WalkedPacket> packets = Walk();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].word(3), second.corners[0]);
  ClearFrameTables(0);
  LookFrom(300, 300);  // from below the ground
  DrawGridBlock(view, tile);
  EXPECT_TRUE(Walk().empty());
}

// Far folded tiles with one half facing away: which corners the four vertices take.
TEST_F(LandscapeBlockTest, FarFoldedTilesDropTheirBackHalfAsTheBackEndAsks) {
  Load(LayoutOf({}));
  struct Case {
    bool mesh;
    uint16_t shape;
    int32_t renderer;
    int corner;       // the corner raised (-3000) or sunk (+3000)
    int16_t height;
    bool firstFacing, secondFacing;
    std::array<int, 4> at;  // corners at vertices 0-3
  } cases[] = {
      {false, kTileFoldA, kHardware, 0, 3000, false, true, {2, 1, 2, 3}},
      {false, kTileFoldA, RENDERER_SOFTWARE, 0, 3000, false, true, {0, 1, 2, 3}},
      {false, kTileFoldA, kHardware, 3, -3000, true, false, {0, 1, 2, 2}},
      {false, kTileFoldA, RENDERER_SOFTWARE, 3, -3000, true, false, {0, 1, 2, 3}},
      {true, kTileFoldA, RENDERER_SOFTWARE, 3, -3000, true, false, {0, 1, 2, 2}},
      {true, kTileFoldA, kHardware, 0, 3000, false, true, {0, 1, 2, 3}},
      {false, kTileFoldB, kHardware, 1, 3000, false, true, {2, 0, 3, 3}},
      {false, kTileFoldB, kHardware, 2, -3000, true, false, {3, 0, 3, 1}},
      {false, kTileFoldB, RENDERER_SOFTWARE, 1, 3000, false, true, {2, 0, 3, 1}},
      {true, kTileFoldB, RENDERER_SOFTWARE, 1, 3000, false, true, {2, 0, 3, 3}},
      {true, kTileFoldB, kHardware, 2, -3000, true, false, {2, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    activeRenderer = c.renderer;
    LookFrom(c.mesh ? 3000 : 300);
    std::array<int16_t, 4> heights = {0, 0, 0, 0};
    heights[c.corner] = c.height;
    const TerrainTile tile = OneTile(c.shape, heights);
    if (c.mesh)
      DrawMeshBlock(view, MeshOf(tile));
    else
      DrawGridBlock(view, tile);
    // The test's own premise: which halves face the camera.
    ScreenPoint s[4];
    for (int k = 0; k < 4; ++k) s[k] = CornerPoint(k);
    const bool foldB = c.shape == kTileFoldB;
    const int32_t first = foldB ? BandArea(s[0], s[1], s[3]) : BandArea(s[0], s[1], s[2]);
    const int32_t second = foldB ? BandArea(s[2], s[0], s[3]) : BandArea(s[3], s[2], s[1]);
    ASSERT_EQ(first >= 0, c.firstFacing) << c.corner;
    ASSERT_EQ(second >= 0, c.secondFacing) << c.corner;
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_EQ(packets.size(), 1u);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(packets[0].word(2 + 3 * v), CornerAt(c.at[v])) << "vertex " << v;
    // Colours and texture words are those of the whole quad of the kind.
    const TileTexture T = SquareTexture();
    const uint32_t words[4] = {foldB ? ((T.corners[0] & 0xFFFF0000u) | (T.corners[2] & 0xFFFF)) : T.corners[0],
                               foldB ? ((T.corners[1] & 0xFFFF0000u) | (T.corners[0] & 0xFFFF)) : T.corners[1],
                               foldB ? T.corners[3] : T.corners[2], foldB ? T.corners[1] : T.corners[3]};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(packets[0].word(3 + 3 * v), words[v]) << "vertex " << v;
  }
}

TEST_F(LandscapeBlockTest, AFullPacketAreaDropsTheRestAndWritesNothingPastIt) {
  Load(LayoutOf({}));
  LookFrom(-220);  // tile 0 near: 16 packets of 52 bytes
  uint8_t* end = currentFrameBlock->packetArea + kPacketAreaSize;
  currentFrameBlock->packetCursor = end - 3 * 52 - 12;
  const uint8_t guard = currentFrameBlock->dividerPacket[0];
  DrawGridBlock(view, OneTile(kTileFlat));
  EXPECT_EQ(Walk().size(), 3u);
  EXPECT_LE(currentFrameBlock->packetCursor, end);
  EXPECT_EQ(currentFrameBlock->dividerPacket[0], guard);
}

}  // namespace
