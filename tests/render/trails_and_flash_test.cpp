#include <gtest/gtest.h>

#include "game/render/power_up_flash.h"
#include "game/render/trails.h"
#include "tests/render/effects_fixture.h"

namespace {
using TrailsTest = EffectsFrame;
using FlashTest = EffectsFrame;

int Length(const RibbonPool& pool, int k) {
  int n = 0;
  for (const RibbonPoint* p = pool.oldest[k]; p; p = p->next) ++n;
  return n;
}

ParticleShape FlashRecord(int16_t x, int16_t y, int16_t grey) {
  ParticleShape r{};
  r.screenPos[0] = x, r.screenPos[1] = y;
  r.colour[0] = r.colour[1] = r.colour[2] = grey;
  return r;
}

TEST_F(TrailsTest, StreakPointsKeepTheirDistanceAndShareTheirEdge) {
  ParticleShape a = FlashRecord(100, 100, 100), near = FlashRecord(106, 105, 100), b = FlashRecord(130, 100, 100);
  StreakPoint* first = AddStreakPoint(&a, 2048, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->edge[0], 0);
  EXPECT_EQ(AddStreakPoint(&near, 2048, 0), nullptr);  // within 8 pixels
  StreakPoint* second = AddStreakPoint(&b, 2048, 0);
  ASSERT_NE(second, nullptr);
  // Edge (((dy 64) / len) 256) / depth and -(((dx 64) / len) 256) / depth.
  EXPECT_EQ(second->edge[0], 0);
  EXPECT_EQ(second->edge[1], -((64 * 256) / 2048));
  EXPECT_EQ(first->edge[1], second->edge[1]);
  // Colour: the record's at depth 2048, twice it near by (held at 255), half it at 6144.
  struct Case {
    int32_t depth;
    int16_t colour;
  } cases[] = {{2048, 100}, {8, 199}, {6144, 50}};
  int16_t x = 200;
  for (const Case& c : cases) {
    ParticleShape r = FlashRecord(x, 10, 100);
    x = static_cast<int16_t>(x + 20);
    EXPECT_EQ(AddStreakPoint(&r, c.depth, 1)->colour[0], c.colour) << c.depth;
  }
  effectsEnabled = 0;
  EXPECT_EQ(AddStreakPoint(&b, 2048, 2), nullptr);
}

TEST_F(TrailsTest, StreakEdgesTakeTheThreeStepRootOfTheirLength) {
  // dx^2 + dy^2 one below a square: three root steps give 33 and 35 where the floor root is 32 and 34.
  struct Case {
    int16_t dx, dy;
    int16_t edge0, edge1;
  } cases[] = {
      {32, 8, (512 / 33) * 256 / 8, -((2048 / 33) * 256 / 8)},    // 480, -1984
      {30, 18, (1152 / 35) * 256 / 8, -((1920 / 35) * 256 / 8)},  // 1024, -1728
  };
  int k = 0;
  for (const Case& c : cases) {
    ParticleShape a = FlashRecord(100, 100, 100), b = FlashRecord(100 + c.dx, 100 + c.dy, 100);
    ASSERT_NE(AddStreakPoint(&a, 8, k), nullptr);
    StreakPoint* p = AddStreakPoint(&b, 8, k++);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->edge[0], c.edge0) << c.dx;
    EXPECT_EQ(p->edge[1], c.edge1) << c.dx;
  }
}

TEST_F(TrailsTest, FadingFreesBlackPointsAndAFullPoolRecyclesTheListsOldest) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 500);
  AddTrailPoint(at, 255, 255, 255, 2);
  AddTrailPoint(at, 255, 255, 255, 2);
  ParticleShape s = FlashRecord(0, 0, 255);
  AddStreakPoint(&s, 1024, 0);
  for (int u = 0; u < 31; ++u) FadeRibbons();
  EXPECT_EQ(Length(trailPool, 2), 2);
  EXPECT_EQ(Length(streakPool, 0), 1);  // white to black within 32 fades (blue first)
  FadeRibbons();
  // The newest is black and alone at its end: freed. The oldest still saw its neighbour lit.
  EXPECT_EQ(Length(trailPool, 2), 1);
  EXPECT_EQ(Length(streakPool, 0), 0);
  FadeRibbons();
  EXPECT_EQ(Length(trailPool, 2), 0);
  // 150 points in use: a further point for slot 1 takes back slot 1's oldest; slot 3, empty,
  // gets none.
  ResetTrails();
  for (int i = 0; i < 150; ++i) AddTrailPoint(at, i, 0, 0, i < 100 ? 0 : 1);
  AddTrailPoint(at, 7, 7, 7, 1);
  EXPECT_EQ(Length(trailPool, 1), 50);
  EXPECT_EQ(trailPool.oldest[1]->colour[0], 101);
  EXPECT_EQ(trailPool.newest[1]->colour[0], 7);
  AddTrailPoint(at, 7, 7, 7, 3);
  EXPECT_EQ(Length(trailPool, 3), 0);
  AddTrailPoint(at, 7, 7, 7, 9);  // no such list
  EXPECT_EQ(Length(trailPool, 0), 100);
}

TEST_F(TrailsTest, TrailRunsStartAtTheNearPlaneAndEndBehindIt) {
  // Points along x at view z: behind the camera, then in view; the newest is drawn black.
  struct Case {
    std::vector<int32_t> zs;
    size_t segments;
    bool clippedStart;
  } cases[] = {
      {{500, 500}, 1, false},
      {{500, 500, 500}, 2, false},
      {{-200, 500, 500}, 2, true},   // the first drawn segment starts at the z = 64 crossing
      {{500, 500, 30, 500, 500}, 2, false},  // a point nearer than 64 ends the run; the next starts after it
  };
  for (const Case& c : cases) {
    ResetTrails();
    ClearFrameTables(1);
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    int32_t x = -60;
    for (int32_t z : c.zs) {
      int32_t at[3];
      WorldPoint(at, x, 0, z);
      AddTrailPoint(at, 200, 100, 50, 0);
      x += 40;
    }
    effectsView = View();
    effectsTable = &Table()[1];
    GeometryRegisters.projection = 160;
    GeometryRegisters.screenOffset = {160, 128};
    DrawTrails(View());
    size_t quads = 0, triangles = 0;
    for (const auto& l : LinkedPackets()) {
      if ((l.packet[7] & 0xFC) == 0x38) ++quads;
      if (l.packet[7] == 0x25) ++triangles;
    }
    EXPECT_EQ(quads, 2 * c.segments) << c.zs.size();
    EXPECT_EQ(triangles, c.segments) << c.zs.size();
    if (c.clippedStart) {
      // The clipped start lies where the segment crosses z = 64, pulled within 512 pixels.
      const RibbonPoint* start = trailPool.oldest[0];
      EXPECT_LE(std::abs(start->screenPos[0] - start->next->screenPos[0]), 513);
      EXPECT_NE(start->edge[1], 0);
    }
  }
}

TEST_F(TrailsTest, FarApartPointsDoNotOverflowTheNearPlaneCut) {
  int32_t behind[3], ahead[3];
  WorldPoint(behind, -30000, 20000, -100);
  WorldPoint(ahead, 30000, -20000, 16000);
  AddTrailPoint(behind, 255, 255, 255, 0);
  AddTrailPoint(ahead, 255, 255, 255, 0);
  AddTrailPoint(ahead, 255, 255, 255, 0);
  effectsView = View();
  effectsTable = &Table()[1];
  farDistance = 20000;
  landscapeDepthLimit = 5000;
  DrawTrails(View());
  SUCCEED();
}

TEST_F(FlashTest, PhasesStayInOneTurnAndSetTheStarSizes) {
  for (int i = 0; i < 100000; ++i) StepFlashPhases();
  EXPECT_EQ(flashPhases[0], (100000 * 450) % 4096);
  EXPECT_EQ(flashPhases[1], static_cast<int32_t>((100000LL * 750) % 4096));
  ResetPowerUpFlash();
  int32_t at[3];
  WorldPoint(at, 0, 0, 600);
  effectsView = View();
  effectsTable = &Table()[1];
  GeometryRegisters.projection = 160;
  GeometryRegisters.screenOffset = {160, 128};
  struct Case {
    int32_t level;
    int16_t s1, s2;
  } cases[] = {{4096, 110, 600}, {2048, 55, 300}, {1, 0, 0}};
  for (const Case& c : cases) {
    DrawOtherFlash(at, c.level);
    EXPECT_EQ(flashStarOuter.size[0], c.s1);
    EXPECT_EQ(flashStarOuter.size[1], c.s2);
    EXPECT_EQ(flashStarInner.size[0], c.s2 >> 1);
  }
}

TEST_F(FlashTest, OwnFlashLeavesAStreakAndTheOtherDoesNot) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 2000);
  effectsView = View(1);
  effectsViewMask = 2;
  effectsTable = &Table(1)[1];
  GeometryRegisters.projection = 160;
  GeometryRegisters.screenOffset = {160, 64};
  DrawOtherFlash(at, 4096);
  EXPECT_EQ(streakPool.newest[1], nullptr);
  DrawOwnFlash(at, 4096);
  ASSERT_NE(streakPool.newest[1], nullptr);
  EXPECT_EQ(streakPool.newest[0], nullptr);
  // Both stars sort 300 keys nearer than the flash: key 500 - 300 = 200, entry 1 + 50.
  std::vector<Linked> linked = LinkedPackets(1);
  ASSERT_FALSE(linked.empty());
  for (const auto& l : linked) EXPECT_EQ(l.entry, 51);
  // Too near (key 1 or less) draws nothing.
  ClearFrameTables(1);
  WorldPoint(at, 0, 0, 5);
  DrawOtherFlash(at, 4096);
  EXPECT_TRUE(LinkedPackets(1).empty());
}

TEST_F(FlashTest, LensFlareRingsAlongTheLineThroughTheCentre) {
  int32_t at[3];
  WorldPoint(at, 100, 0, 512);  // screen x 160 + 160 x 100 / 512 = 191
  effectsView = View();
  effectsTable = &Table()[1];
  GeometryRegisters.projection = 160;
  GeometryRegisters.screenOffset = {160, 128};
  DrawLensFlare(at, 1200);  // 1200 x 1024 / 1024 = 1200: held at 255
  std::vector<Linked> linked = LinkedPackets();
  // Rings of 6, 12, 12 and 6 segments, two quads each, and a blend triangle after each ring.
  ASSERT_EQ(linked.size(), 2u * (6 + 12 + 12 + 6) + 4);
  // Walk order is last-linked first: ring 4 (centre + 3d/4, colour I >> 3, 0, I >> 3) comes first.
  const uint8_t* ring4 = linked[1].packet;  // its outer band: corner 1 on radius r2 in the centre colour
  EXPECT_EQ(ring4[12], 255 >> 3);
  EXPECT_EQ(ring4[13], 0);
  EXPECT_EQ(ring4[14], 255 >> 3);
  const uint8_t* ring1 = linked.back().packet;
  EXPECT_EQ(ring1[20], 0);
  EXPECT_EQ(ring1[21], 255 >> 3);
  EXPECT_EQ(ring1[22], 255 >> 2);
  // Off screen to the side: nothing.
  ClearFrameTables(1);
  WorldPoint(at, 5000, 0, 512);
  DrawLensFlare(at, 1200);
  EXPECT_TRUE(LinkedPackets().empty());
}

TEST_F(FlashTest, NoTargetMeansNoFlashInTheView) {
  racerSlots[0].vehicle = &vehicles[0];
  vehicles[0].flashLevel = 4096;
  WorldPoint(vehicles[0].body.position, 0, 0, 1000);
  raceArena.views[0].racer = &racerSlots[0];
  DrawEffects(View());
  // FindTargetVehicle finds nobody: only the frame's blend triangle is linked.
  EXPECT_EQ(LinkedPackets().size(), 1u);
}
}  // namespace
