// The sky: heading and pitch of the viewing direction, the band's scroll, wrap and roll, and its
// packets in the farthest entry.
#include "game/render/sky.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/world_test_support.h"

namespace {

// Checks BuildSky and the angle helper by reading back what they leave in the frame's tables. The
// fixture prepares the sky cell tables; a test then picks a skyId, may place the camera, calls
// BuildSky, and collects the linked packets with Walk. Expected texture words come from
// skyCellTables, so the checks follow the loaded models instead of fixed numbers. A second
// BuildSky in one test needs ClearFrameTables first, or Walk would also return the earlier
// packets.
class SkyTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Load(LayoutOf({}), MakeWorldTrackModels(0));
    PrepareRaceModels();
  }
};

// A full turn is 4096 units, so +x gives 1024 and straight back gives -2048. out[0] holds the
// pitch negated: y = 4096 with z = 4096 gives -512. A vertical direction has no heading of its own
// and is expected to give 0.
TEST_F(SkyTest, DirectionsGiveTheirHeadingAndPitch) {
  struct Case {
    int32_t x, y, z;
    int16_t heading, minusPitch;
  } cases[] = {
      {0, 0, 4096, 0, 0},           {4096, 0, 0, 1024, 0},          {-4096, 0, 0, -1024, 0},
      {0, 0, -4096, -2048, 0},      {4096, 0, 4096, 512, 0},        {4096, 0, -4096, 1536, 0},
      {-4096, 0, -4096, -1536, 0},  {0, 4096, 4096, 0, -512},       {0, 100, 0, 0, -1024},
      {0, -100, 0, 0, 1024},
  };
  for (const Case& c : cases) {
    int16_t out[2];
    DirectionToAngles(c.x, c.y, c.z, out);
    EXPECT_NEAR(out[1], c.heading, 1) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(out[0], c.minusPitch, 1) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(SkyTest, NoSkyClearsTheViewAndASkyFillsEntry4351) {
  view->skyId = 2;
  BuildSky(view);
  EXPECT_TRUE(Walk().empty());
  EXPECT_EQ(view->drawBlocks[0].drawEnv.clear, 1);
  EXPECT_EQ(view->drawBlocks[1].drawEnv.clear, 1);
  for (int32_t sky : {0, 1}) {
    ClearFrameTables(0);
    // Rewinding the cursor makes PacketBytesUsed count this sky alone; a packet is 40 bytes, so a
    // cell's eight take 320.
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    view->skyId = sky;
    BuildSky(view);
    EXPECT_EQ(view->drawBlocks[0].drawEnv.clear, 0);
    EXPECT_EQ(view->skyCells, skyCellTables[sky]);
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_FALSE(packets.empty());
    for (const WalkedPacket& p : packets) {
      EXPECT_EQ(p.entry, kSkyEntry);
      EXPECT_EQ(p.word(1), 0x2D000000u);
    }
    EXPECT_EQ(PacketBytesUsed() % 320, 0u) << "eight packets for every cell on the screen";
    EXPECT_LE(packets.size(), PacketBytesUsed() / 40);
  }
}

TEST_F(SkyTest, TheBandScrollsWithTheHeadingAndItsCellsCarryTheirWords) {
  view->skyId = 0;
  // The offset touches only the high half of the word, where c1 keeps its palette; the texture
  // coordinates below stay unchanged.
  view->paletteOffset = 0xE0000;
  BuildSky(view);
  const std::vector<WalkedPacket> level = Walk();
  ASSERT_FALSE(level.empty());
  // Packet 0 of a cell takes the texture words c1 + palette offset, c9, c6, c15.
  int found = 0;
  for (const WalkedPacket& p : level)
    for (int c = 0; c < kSkyCells; ++c) {
      const uint32_t* cell = skyCellTables[0][c];
      found += p.word(3) == cell[1] + 0xE0000 && p.word(5) == cell[9] && p.word(7) == cell[6] && p.word(9) == cell[15];
    }
  EXPECT_GT(found, 0);
  // A turn of heading moves the band by a quarter of it in pixels (400 units: the heading comes
  // out as 399, so 99 pixels).
  ClearFrameTables(0);
  PlaceCamera(0, 0, 0, 400, 0);
  int16_t angles[2];
  DirectionToAngles(view->cameraMatrix[2], view->cameraMatrix[5], view->cameraMatrix[8], angles);
  const int shift = angles[1] >> 2;
  EXPECT_EQ(shift, 99);
  BuildSky(view);
  const std::vector<WalkedPacket> turned = Walk();
  std::set<int> levelX, turnedX;
  for (const WalkedPacket& p : level) levelX.insert(p.x(8));
  for (const WalkedPacket& p : turned) turnedX.insert(p.x(8));
  int shared = 0, unshifted = 0;
  // A larger heading moves the band left, so a corner now at x stood at x + 99 before.
  for (int x : turnedX) shared += levelX.count(x + shift), unshifted += levelX.count(x);
  EXPECT_GE(shared, 3);
  EXPECT_GT(shared, unshifted);
}

TEST_F(SkyTest, LookingStraightDownPutsEverySkyPointOnTheCentre) {
  PlaceCamera(0, 0, 0, 0, -1024);
  view->skyId = 1;
  BuildSky(view);
  for (const WalkedPacket& p : Walk())
    for (int v = 0; v < 4; ++v) {
      // A packet's corners lie 8 bytes apart from byte 8, each followed by its texture word.
      EXPECT_EQ(p.x(8 + 8 * v), 160);
      EXPECT_EQ(p.y(8 + 8 * v), 128);
    }
}

}  // namespace
