// The race view walk: the view box and grid rectangle from the view cone, the landscape passes
// over the rectangle, and the packets of one view over a made track.
#include "game/sim/race_progress.h"
#include "game/world/vehicle_records.h"
#include "tests/render/world_test_support.h"

namespace {

class RaceViewDrawingTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    PrepareRaceModels();
  }
};

TEST_F(RaceViewDrawingTest, TheViewBoxReachesTheConesCornersWithItsMargins) {
  SetFar(16384);
  const ViewBox box = ComputeViewBox(view);
  EXPECT_EQ(view->coneEdgeLength, 256);
  // The four edge rays at a quarter length (sy = cy = 2899, sx 2457), the shifts rounding down:
  // x -3710..3709, y -3931..3930, z up to 3709.
  EXPECT_EQ(box.min[0], -4 * 3710 - 8192);
  EXPECT_EQ(box.max[0], 4 * 3709 + 4096);
  EXPECT_EQ(box.min[1], -4 * 3931 - 16384);
  EXPECT_EQ(box.max[1], 4 * 3930 + 8192);
  EXPECT_EQ(box.min[2], -8192);
  EXPECT_EQ(box.max[2], 4 * 3709 + 4096);
  EXPECT_EQ(box.fixedMax[2], int64_t{box.max[2]} * 4096);
  EXPECT_EQ(box.firstColumn, -23032 / 4096 + 64);
  EXPECT_EQ(box.columns, 18932 / 4096 - (-23032 / 4096) + 1);
}

TEST_F(RaceViewDrawingTest, TheGridRectangleStaysInsideTheGridAtItsEdges) {
  struct Case {
    int32_t x, z, heading;
    int32_t firstColumn, lastColumn;  // -1: no column
  } cases[] = {
      {-262000, -262000, 0, 0, -262000 / 4096 + 64 + 4},
      {262000, 262000, 0, 262000 / 4096 + 64 - 6, 127},
      {262000, 0, 1024, 262000 / 4096 + 64 - 2, 127},
      {300000, 0, 0, -1, -1},
      {-300000, 0, 2048, -1, -1},
  };
  for (const Case& c : cases) {
    PlaceCamera(c.x, 0, c.z, c.heading, 0);
    const ViewBox box = ComputeViewBox(view);
    if (c.firstColumn < 0) {
      EXPECT_TRUE(box.columns <= 0 || box.firstColumn > 127 || box.firstColumn + box.columns <= 0) << c.x;
      continue;
    }
    EXPECT_GE(box.firstColumn, 0);
    EXPECT_GE(box.firstRow, 0);
    EXPECT_LE(box.firstColumn + box.columns - 1, 127) << c.x;
    EXPECT_LE(box.firstRow + box.rows - 1, 127) << c.z;
    if (c.firstColumn == 0) EXPECT_EQ(box.firstColumn, 0) << c.x;
    if (c.lastColumn == 127) EXPECT_EQ(box.firstColumn + box.columns - 1, 127) << c.x;
  }
}

// A field of flat grid blocks around the origin and a mesh block.
TrackLayoutPlan Field(int32_t meshBase = 0) {
  std::vector<TerrainTile> tiles;
  for (int8_t bz = -3; bz < 3; ++bz)
    for (int8_t bx = -3; bx < 3; ++bx)
      if (bx != 2 || bz != 2) tiles.push_back(FlatTile(bx, bz, kTileFlat));
  TerrainMeshBlock mesh{};
  mesh.baseHeight = meshBase;
  mesh.blockX = 2, mesh.blockZ = 2;
  for (int k = 0; k < 25; ++k) {
    mesh.points[k] = static_cast<uint32_t>((k % 5) * 8) << 16 | static_cast<uint32_t>((k / 5) * 8) << 24;
    mesh.colours[k] = 0x3C406080;
  }
  for (int j = 0; j < 16; ++j) mesh.textures[j][1] = kTileFlat >> 8;
  return LayoutOf(tiles, {mesh});
}

TEST_F(RaceViewDrawingTest, TheLandscapeOfOneViewFollowsTheDepthRuleAndTheCameraMovesIt) {
  Load(Field());
  PlaceCamera(0, -200, -1000, -512, -512);
  DrawTrack(view);
  std::vector<WalkedPacket> packets = Walk();
  ASSERT_GT(packets.size(), 40u);
  int nearTiles = 0;
  for (const WalkedPacket& p : packets) {
    EXPECT_EQ(p.code(), 0x3C);
    EXPECT_GE(p.entry, kLandscapeEntry);
    EXPECT_LE(p.entry, kLandscapeEntry + landscapeDepthLimit / 4);
    nearTiles += p.entry <= kLandscapeEntry + kGridNearKey / 4;
  }
  EXPECT_GT(nearTiles, 16) << "tiles near the camera are cut into sixteen";
  // The walk hands each packet to DrawGouraudTexture4, far to near, as recorded.
  const std::vector<std::string> recorded = Recorded();
  ASSERT_EQ(recorded.size(), packets.size());
  EXPECT_EQ(recorded.front().substr(0, 20), "DrawGouraudTexture4 ");
  const uint32_t firstPacketWord2 = packets.front().word(2);
  // Turned away, the camera sees other blocks.
  ClearFrameTables(0);
  PlaceCamera(0, -200, -1000, 1536, -512);
  DrawTrack(view);
  packets = Walk();
  ASSERT_FALSE(packets.empty());
  EXPECT_NE(packets.front().word(2), firstPacketWord2);
}

TEST_F(RaceViewDrawingTest, BlocksOutsideTheYBoundsAndCellsOffTheGridDrawNothing) {
  PlaceCamera(9000, -200, 9000, 2048, 0);  // looking back at the mesh block at (2, 2)
  const ViewBox box = ComputeViewBox(view);
  // Only the mesh block in view: the grid blocks lie behind the camera... or are dropped by y.
  auto meshPackets = [&](int32_t base) {
    Load(Field(base));
    ClearFrameTables(0);
    DrawTrack(view);
    return Walk().size();
  };
  EXPECT_GT(meshPackets(0), 0u);
  EXPECT_EQ(meshPackets(box.max[1] + 1), meshPackets(box.min[1] - 1));
  // A camera far off the grid reads no cell at all.
  Load(Field());
  ClearFrameTables(0);
  PlaceCamera(400000, 0, 400000, 0, 0);
  DrawTrack(view);
  EXPECT_TRUE(Walk().empty());
}

}  // namespace

TEST_F(RaceViewDrawingTest, TheRaceStateChoosesTheVehiclesDrawn) {
  TrackLayoutPlan plan = Field();
  for (int v = 0; v < 16; v += 2) plan.switchWords[static_cast<size_t>(99 + v)] = 0x01000000;
  Load(plan);
  struct Case {
    int32_t state, type;
    uint32_t heard;  // bit v: vehicle v was drawn (it is then heard)
  } cases[] = {
      {6, 0, 0xF}, {7, 3, 0xF}, {9, 4, 0xF}, {7, 2, 0x1}, {6, 5, 0x1},
      {0, 0, 0x1}, {2, 0, 0x1}, {4, 1, 0x1}, {8, 0, 0x1}, {10, 0, 0x1},
      {1, 0, 0x5555},  // the turntable: offered vehicles; the rest show the marker
      {5, 0, 0}, {11, 0, 0}, {13, 0, 0},
  };
  for (const Case& c : cases) {
    for (int v = 0; v < kVehicleCount; ++v) {
      vehicles[v] = Vehicle{};
      vehicles[v].body = MakeInstance(-1, 100 * v * 4096, 0, 2000 * 4096, INSTANCE_LIT);
    }
    for (int s = 0; s < kRacerSlotCount; ++s) racerSlots[s].vehicle = &vehicles[s];
    raceState = c.state;
    gameType = c.type;
    DrawTrack(view);
    uint32_t heard = 0;
    for (int v = 0; v < kVehicleCount; ++v) heard |= (vehicles[v].soundLeft > 0 ? 1u : 0u) << v;
    EXPECT_EQ(heard, c.heard) << "state " << c.state << " type " << c.type;
  }
}
