/*
 * Tests the double-buffered drawing state of a race and the counters driven by the tick callback.
 * SetupRaceViews lays out both views and frame blocks, ClearFrameTables chains the depth tables,
 * packets are then taken from the current block and linked in, and SwapFrameBlocks moves on to the
 * other block and rewinds its packet area. Everything lives in globals, so each test starts from
 * the reset in SetUp.
 */
#include "game/world/race_views.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"

namespace {
class RaceViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRaceViewsState();
    promptHalt = 0;
    demoTimer = 0;
    raceClock = raceClockRunning = 0;
    for (VoiceState& v : voiceStates) v = {0, 0};
  }
};

TEST_F(RaceViewsTest, SetupRaceViewsForOneAndTwoViews) {
  struct Case {
    int32_t split;
    int32_t map;
    int16_t view0Height;
    int32_t centreY;
    int32_t hud0[6];
    int32_t hud1[6];
    int32_t heightLimit;
    int32_t distance;
    uint8_t clear[3];
  } cases[] = {
      {0, 0, 256, 128, {12, 128, 244, 52, 204, 255}, {0, 0, 0, 0, 0, 0}, 256, 16384, {0, 0, 0}},
      {1, 4, 127, 64, {12, 66, 120, 32, 100, 127}, {136, 188, 244, 156, 224, 255}, 127, 20480, {25, 14, 0}},
      {0, 16, 256, 128, {12, 128, 244, 52, 204, 255}, {0, 0, 0, 0, 0, 0}, 256, 16384, {40, 40, 40}},
  };
  for (const Case& c : cases) {
    // The state isn't reset between cases. The third case follows a split one, so its zeros for
    // view 1 show that old split values don't linger.
    SetupRaceViews(c.split, c.map);
    const RaceView& v0 = raceArena.views[0];
    const RaceView& v1 = raceArena.views[1];
    const DrawEnv& b0 = v0.drawBlocks[0].drawEnv;
    const DrawEnv& b1 = v0.drawBlocks[1].drawEnv;
    // The two buffers lie one above the other, 256 lines apart. Block 0 draws at 256 while it
    // displays from 0, and block 1 does the reverse, so drawing stays off the visible half.
    EXPECT_EQ(b0.clipY, 256);
    EXPECT_EQ(b0.clipHeight, c.view0Height);
    EXPECT_EQ(b1.clipY, 0);
    EXPECT_EQ(b1.clipHeight, c.view0Height);
    EXPECT_EQ(b0.clear, 1);
    EXPECT_EQ(b0.dither, 1);
    EXPECT_EQ(b0.clearRed, c.clear[0]);
    EXPECT_EQ(b0.clearGreen, c.clear[1]);
    EXPECT_EQ(b0.clearBlue, c.clear[2]);
    // View 1 is set up even with one view.
    EXPECT_EQ(v1.drawBlocks[0].drawEnv.clipY, 385);
    EXPECT_EQ(v1.drawBlocks[1].drawEnv.clipY, 129);
    EXPECT_EQ(v1.drawBlocks[1].drawEnv.clipHeight, 127);
    const int32_t hud0[6] = {v0.hudTop, v0.hudMiddle, v0.hudBottom, v0.hudUpper, v0.hudLower, v0.hudEdge};
    const int32_t hud1[6] = {v1.hudTop, v1.hudMiddle, v1.hudBottom, v1.hudUpper, v1.hudLower, v1.hudEdge};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(hud0[i], c.hud0[i]);
      EXPECT_EQ(hud1[i], c.hud1[i]);
    }
    EXPECT_EQ(v0.screenCentre[1], c.centreY);
    EXPECT_EQ(v1.screenCentre[1], 64);
    EXPECT_EQ(v0.coneHalfDiagonal, 200);
    EXPECT_EQ(screenHeightLimit, c.heightLimit << 16);
    EXPECT_EQ(viewDistanceBase, c.distance);
    EXPECT_EQ(landscapeDepthLimit, c.distance / 4);
    EXPECT_EQ(depthSortTableLast, 4352);
    EXPECT_EQ(raceArena.frameBlocks[0].overlayDrawEnv.clipY, 256);
    EXPECT_EQ(raceArena.frameBlocks[1].overlayDrawEnv.clipY, 0);
    EXPECT_EQ(raceArena.frameBlocks[0].overlayDrawEnv.clear, 0);
    EXPECT_EQ(raceArena.frameBlocks[0].displayEnv.displayY, 0);
    EXPECT_EQ(raceArena.frameBlocks[1].displayEnv.displayY, 256);
    EXPECT_EQ(raceArena.frameBlocks[1].displayEnv.screenWidth, 256);
    EXPECT_EQ(raceArena.frameIndex, 0);
  }
}

TEST_F(RaceViewsTest, TwoPacketsLinkedIntoOneEntry) {
  SetupRaceViews(0, 0);
  ClearFrameTables(0);
  uint32_t* table = raceArena.views[0].currentDrawBlock->depthSortTable;
  uint32_t* entry = &table[100];
  uint32_t before = *entry;
  EXPECT_EQ(before, PlainLinkTo(&table[99])) << "a cleared reverse table links each entry to the one below";
  uint8_t* first = TakePacketSpace(20);
  uint8_t* second = TakePacketSpace(20);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The packet of 20 bytes is a 4-byte tag and four more words, matching the 4 in the top byte.
  // Linking puts a packet in front: the entry points to it and its tag takes the entry's old
  // value, so the chain ends up as entry, second, first, table[99].
  EXPECT_EQ(LinkPrimitiveWithLength(entry, first, 4u << 24), before);
  LinkPacket(entry, second);
  EXPECT_EQ(*entry, PrimitiveLinkTo(second));
  // The packets are plain byte pointers, so the tags are copied out instead of being read through
  // a cast pointer.
  uint32_t secondTag, firstTag;
  std::memcpy(&secondTag, second, 4);
  std::memcpy(&firstTag, first, 4);
  EXPECT_EQ(secondTag, PrimitiveLinkTo(first));
  EXPECT_EQ(firstTag, before);
  EXPECT_EQ(LinkTarget(*entry), second) << "the packet linked last is walked first";
}

TEST_F(RaceViewsTest, FrameBlocksSwapAndThePacketAreaIsBounded) {
  SetupRaceViews(1, 0);
  EXPECT_EQ(currentFrameBlock, &raceArena.frameBlocks[0]);
  EXPECT_EQ(raceArena.views[1].currentDrawBlock, &raceArena.views[1].drawBlocks[0]);
  // Taking all but 8 bytes and then exactly 8 checks that the area can be filled to its last byte
  // before a request is refused.
  ASSERT_NE(TakePacketSpace(kPacketAreaSize - 8), nullptr);
  EXPECT_NE(TakePacketSpace(8), nullptr);
  EXPECT_EQ(TakePacketSpace(4), nullptr) << "a full area drops the packet";
  SwapFrameBlocks();
  EXPECT_EQ(raceArena.frameIndex, 1);
  EXPECT_EQ(currentFrameBlock, &raceArena.frameBlocks[1]);
  EXPECT_EQ(raceArena.views[0].currentDrawBlock, &raceArena.views[0].drawBlocks[1]);
  EXPECT_EQ(currentFrameBlock->packetCursor, currentFrameBlock->packetArea);
  // Marker values are written first, so the later checks can't pass on links that were there
  // before the clearing.
  raceArena.views[1].drawBlocks[1].depthSortTable[7] = 0xDEAD;
  currentFrameBlock->overlayTable[32] = 0xBEEF;
  ClearFrameTables(1);
  EXPECT_EQ(raceArena.views[1].drawBlocks[1].depthSortTable[7],
            PlainLinkTo(&raceArena.views[1].drawBlocks[1].depthSortTable[6]));
  EXPECT_EQ(currentFrameBlock->overlayTable[0], 0u);
  EXPECT_EQ(currentFrameBlock->overlayTable[32], PlainLinkTo(&currentFrameBlock->overlayTable[31]));
  SwapFrameBlocks();
  EXPECT_EQ(currentFrameBlock, &raceArena.frameBlocks[0]);
  EXPECT_EQ(currentFrameBlock->packetCursor, currentFrameBlock->packetArea);
}

TEST_F(RaceViewsTest, TickCallbackAdvancesTheCounters) {
  raceClockRunning = 1;
  demoTimer = 2;
  voiceStates[0] = {3, 0};
  voiceStates[1] = {3, 1};
  // hudCycle50 has 51 values and is back at 0 after 51 ticks. hudCycle25 has 26, so 51 - 26 leaves
  // 25. The demo timer starts at 2 and would go far below 0 without its stop.
  for (int t = 0; t < 51; ++t) TickCallback();
  EXPECT_EQ(frameTickCounter, 51);
  EXPECT_EQ(hudCycle50, 0) << "0..50 wraps after 51 ticks";
  EXPECT_EQ(hudCycle25, 25) << "wrapped once at tick 26";
  EXPECT_EQ(promptCycle50, 0);
  EXPECT_EQ(raceClock, 51);
  EXPECT_EQ(demoTimer, 0) << "not below 0";
  EXPECT_EQ(voiceStates[0].ticksLeft, 0) << "a one-shot voice counts down to 0";
  EXPECT_EQ(voiceStates[1].ticksLeft, 3) << "a looping voice is left alone";

  promptHalt = 1;
  TickCallback();
  EXPECT_EQ(hudCycle50, 0);
  EXPECT_EQ(hudCycle25, 25);
  EXPECT_EQ(raceClock, 51);
  EXPECT_EQ(promptCycle50, 1) << "the prompt cycle runs while the race is held";
  promptHalt = 0;
  // The HUD cycles and the race clock are held separately: a halt stops both, whereas clearing
  // raceClockRunning stops the clock and lets the HUD cycles go on.
  raceClockRunning = 0;
  TickCallback();
  EXPECT_EQ(raceClock, 51);
  EXPECT_EQ(hudCycle50, 1);
  EXPECT_EQ(InstallTickCallback(), 0);
  EXPECT_EQ(RemoveTickCallback(), 0);
}
}  // namespace
