/*
 * Exercises the pool of screen particles, the star drawn for a particle, the arc gauge and the
 * bevel panel. Particles pass from the free list to the head of the live list, are moved and aged
 * by the update, and go back when freed. The drawing calls write packets into the current frame
 * block, and ProbeOverlay reads them back in drawing order, which is the reverse of building
 * order. Tests that draw several times therefore clear the frame tables between draws, and those
 * that count particles start the pool afresh.
 */
#include "game/frontend/screen_particles.h"

#include <gtest/gtest.h>

#include "tests/frontend/hud_fixture.h"

namespace {
using ScreenParticlesTest = HudFrame;

int LiveCount() {
  int n = 0;
  for (ScreenParticle* p = screenParticleLive; p; p = p->next) ++n;
  return n;
}

TEST_F(ScreenParticlesTest, PoolHoldsSixtyThreeNewestFirstAndReusesFreedRecords) {
  // Positions go in as pixels and are stored in sixteenths, so the 63rd spawn, i = 62, has x =
  // 992. The differing x values tell the records apart.
  for (int i = 0; i < 64; ++i) SpawnScreenParticle(i, 0);
  EXPECT_EQ(LiveCount(), 63);
  EXPECT_EQ(screenParticleFree, nullptr);
  // The 64th spawn is dropped: the newest is the 63rd, the oldest the first.
  EXPECT_EQ(screenParticleLive->x, 62 * 16);
  // The third record from the head has neighbours on both sides, so freeing it tests unlinking
  // from inside the list.
  ScreenParticle* middle = screenParticleLive->next->next;
  FreeScreenParticle(middle);
  EXPECT_EQ(LiveCount(), 62);
  SpawnScreenParticle(200, 100);
  // The free list was empty before the release, so the freed record is the one a new spawn can
  // get, and it moves to the head.
  EXPECT_EQ(screenParticleLive, middle);
  EXPECT_EQ(screenParticleLive->y, 1600);
  InitScreenParticles();
  EXPECT_EQ(LiveCount(), 0);
  int free = 0;
  for (ScreenParticle* p = screenParticleFree; p; p = p->next) ++free;
  EXPECT_EQ(free, 63);
}

TEST_F(ScreenParticlesTest, SpawnTemplateFollowsTheSevenDrawsInOrder) {
  GameSrand(1234);
  int32_t r[7];
  // Takes the seven draws first; seeding again with the same value then makes the spawn see the
  // same numbers, so a swapped or extra draw shows up as a wrong field.
  for (int32_t& v : r) v = GameRand();
  GameSrand(1234);
  SpawnScreenParticle(10, 20);
  const ScreenParticle& p = *screenParticleLive;
  EXPECT_EQ(p.x, 160);
  EXPECT_EQ(p.y, 320);
  // The masked draw less 63 runs from -63 to 64, and halving rounds towards zero, giving
  // velocities from -31 to 32.
  EXPECT_EQ(p.vx, ((r[0] & 127) - 63) / 2);
  EXPECT_EQ(p.vy, ((r[1] & 127) - 63) / 2);
  EXPECT_EQ(p.red, r[2] & 255);
  EXPECT_EQ(p.green, r[3] & 255);
  EXPECT_EQ(p.blue, r[4] & 255);
  // Life starts between 255 and 510, so it can exceed a byte.
  EXPECT_EQ(p.life, (r[5] & 255) + 255);
  EXPECT_EQ(p.size, (r[6] & 3) + 1);
  EXPECT_EQ(p.gravity, 1);
  EXPECT_EQ(p.blend, 1);
}

TEST_F(ScreenParticlesTest, AgeingMovesFallsAndFreesAfterLifeOverSixTicks) {
  // The counts fit a loss of 6 life per tick, with the test for expiry made before the loss. Life
  // 255 at one tick is 3 after 42 updates and -3 after 43, still listed; the 44th update frees it.
  // At four ticks the loss is 24, so 11 updates leave -9.
  struct Case {
    int16_t life;
    int32_t ticks;
    int updatesAlive;  // updates after which the particle is still listed
  } cases[] = {{255, 1, 43}, {510, 1, 85}, {255, 4, 11}, {6, 1, 1}};
  for (const Case& c : cases) {
    InitScreenParticles();
    ticksElapsed = c.ticks;
    ScreenParticle t{};
    t.x = 100, t.y = 100, t.vx = 3, t.vy = -5, t.gravity = 1, t.life = c.life;
    AddScreenParticle(&t);
    UpdateScreenParticles();
    EXPECT_EQ(screenParticleLive->x, 100 + 3 * c.ticks);
    // The move uses the velocity from before gravity is added: at four ticks y goes from 100 to
    // 80, while vy goes from -5 to 3.
    EXPECT_EQ(screenParticleLive->y, 100 - 5 * c.ticks);
    EXPECT_EQ(screenParticleLive->vy, -5 + 2 * c.ticks);
    // Starts at 1 for the update already made above. The limit of 1000 ends the loop if the
    // particle is never freed.
    int updates = 1;
    while (screenParticleLive && updates < 1000) UpdateScreenParticles(), ++updates;
    EXPECT_EQ(updates, c.updatesAlive + 1) << c.life << " at " << c.ticks;
  }
}

TEST_F(ScreenParticlesTest, StarOfFourTrianglesAfterItsBlendTriangle) {
  struct Case {
    int32_t renderer, alpha, colour;
    bool dimmed;
  } cases[] = {{RENDERER_D3D, 1, 0, true}, {RENDERER_D3D, 1, 1, false}, {RENDERER_D3D, 0, 0, false},
               {RENDERER_PVR, 0, 1, true}};
  for (const Case& c : cases) {
    activeRenderer = c.renderer, alphaBlendSupported = c.alpha, colourBlendSupported = c.colour;
    InitScreenParticles();
    ClearFrameTables(0);
    ScreenParticle t{};
    t.x = 50 * 16, t.y = 40 * 16, t.red = 200, t.green = 100, t.blue = 40, t.life = 128, t.size = 3, t.blend = 1;
    AddScreenParticle(&t);
    DrawScreenParticles();
    std::vector<ProbedPacket> p = ProbeOverlay();
    ASSERT_EQ(p.size(), 5u);
    // The blend triangle is linked last, so it is drawn first, at (-1, -1) with mode 1.
    EXPECT_EQ(p[0].code, 0x26);
    EXPECT_EQ(p[0].points[0], std::make_pair(-1, -1));
    EXPECT_EQ((p[0].PageWord() >> 5) & 3, 1);
    // Channels are scaled by life / 256, so life 128 halves 200, 100, 40 to 100, 50, 20. Red sits
    // in the low byte.
    uint32_t centre = 100u | 50u << 8 | 20u << 16;
    // A dimmed tip has a quarter of the centre's colour, 50 / 4 giving 12; otherwise the tips are
    // black.
    uint32_t tip = c.dimmed ? 25u | 12u << 8 | 5u << 16 : 0u;
    for (size_t i = 1; i < 5; ++i) {
      EXPECT_EQ(p[i].code, 0x32);
      EXPECT_EQ(p[i].points[0], std::make_pair(50, 40));
      EXPECT_EQ(p[i].colours, (std::vector<uint32_t>{centre, tip, tip}));
    }
    // The first triangle built spans the right and the lower tip.
    EXPECT_EQ(p[4].points[1], std::make_pair(53, 40));
    EXPECT_EQ(p[4].points[2], std::make_pair(50, 43));
  }
}

TEST_F(ScreenParticlesTest, ColourWrapsEarlyInALongLife) {
  ScreenParticle t{};
  // 510 * 255 >> 8 is 508, which wraps to 252 in the byte. The negative blend leaves out the blend
  // triangle, hence four packets.
  t.red = 255, t.life = 510, t.blend = -1;
  AddScreenParticle(&t);
  DrawScreenParticles();
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].code, 0x30);
  EXPECT_EQ(p[0].colours[0] & 0xFF, (510u * 255 >> 8) & 255);
}

TEST_F(ScreenParticlesTest, ArcGaugeSegmentsAndColourModes) {
  // The radius 46 rows fit one triangle per 512 of sweep counted from -8192: 8192 / 512 = 16 and
  // 10240 / 512 = 20. The larger radius is cut finer.
  struct Case {
    int32_t radius, sweep, blend;
    size_t triangles;
  } cases[] = {{46, 2048, -1, 20}, {46, 0, -1, 16}, {100, 4096, 2, 40}, {46, -8192, -1, 0}};
  for (const Case& c : cases) {
    ClearFrameTables(0);
    DrawArcGauge(160, 128, c.sweep, 0, c.radius, 200, 100, 40, GAUGE_PLAIN, c.blend);
    std::vector<ProbedPacket> p = ProbeOverlay();
    size_t blendTriangles = c.blend >= 0 && c.triangles ? 1 : c.blend >= 0 ? 1 : 0;
    ASSERT_EQ(p.size(), c.triangles + blendTriangles) << c.radius << " " << c.sweep;
    // This row has no packets at all, so back() below would be undefined.
    if (c.triangles == 0) continue;
    ProbedPacket first = p.back();
    EXPECT_EQ(first.code, c.blend >= 0 ? 0x32 : 0x30);
    EXPECT_EQ(first.points[0], std::make_pair(160 + c.radius, 128));
    EXPECT_EQ(first.points[1], std::make_pair(160, 128));
  }
  ClearFrameTables(0);
  DrawArcGauge(0, 0, 1024, 0, 32, 200, 100, 40, GAUGE_DIM, -1);
  EXPECT_EQ(ProbeOverlay().back().colours[0], 50u | 25u << 8 | 10u << 16);
  // Cycling colours at frame 0 and angle 0: s1 = s2 = 0, so half of each channel.
  ClearFrameTables(0);
  menuFrameCount = 0;
  DrawArcGauge(0, 0, 1024, 0, 32, 200, 100, 40, GAUGE_CYCLING, -1);
  EXPECT_EQ(ProbeOverlay().back().colours[0], 100u | 50u << 8 | 20u << 16);
}

TEST_F(ScreenParticlesTest, BevelPanelQuadsInOrderWithTheirRimColours) {
  DrawBevelPanel(10, 20, 100, 60, 200, 100, 40);
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 5u);
  const uint32_t half = 100 | 50 << 8 | 20 << 16, quarter = 50 | 25 << 8 | 10 << 16, white = 0xFFFFFF,
                 grey = 191 | 191 << 8 | 191 << 16, full = 200 | 100 << 8 | 40 << 16;
  const std::vector<uint32_t> colours[5] = {{half, half, white, half},
                                            {half, white, half, half},
                                            {grey, full, full, half},
                                            {half, quarter, half, quarter},
                                            {half, half, quarter, quarter}};
  // Corners run top left, top right, bottom left, bottom right, matching the colours by index. The
  // rim is 12 pixels wide: 10 + 12 = 22 and 110 - 12 = 98.
  const std::vector<std::pair<int, int>> corners[5] = {{{10, 20}, {110, 20}, {22, 32}, {98, 32}},
                                                       {{10, 20}, {22, 32}, {10, 80}, {22, 68}},
                                                       {{22, 32}, {98, 32}, {22, 68}, {98, 68}},
                                                       {{98, 32}, {110, 20}, {98, 68}, {110, 80}},
                                                       {{22, 68}, {98, 68}, {10, 80}, {110, 80}}};
  for (int q = 0; q < 5; ++q) {
    const ProbedPacket& packet = p[4 - static_cast<size_t>(q)];
    EXPECT_EQ(packet.code, 0x38);
    EXPECT_EQ(packet.colours, colours[q]) << q;
    EXPECT_EQ(packet.points, corners[q]) << q;
  }
}

TEST_F(ScreenParticlesTest, KitsStopBeforeTheEndOfTheArea) {
  // Room for a little less than the whole shape: nothing is written past the end, and the
  // last byte of the area stays untouched.
  uint8_t* end = currentFrameBlock->packetArea + kPacketAreaSize;
  // The star is drawn whole or not at all: 140 bytes give nothing, 144 all five packets. The gauge
  // and the panel stop part way; three quads of 36 bytes leave 32, too few for a fourth.
  const struct {
    size_t room;
    int kit;
    size_t packets;
  } cases[] = {{140, 0, 0}, {144, 0, 5}, {100, 1, 3}, {36 * 3 + 32, 2, 3}};
  for (const auto& c : cases) {
    ClearFrameTables(0);
    InitScreenParticles();
    currentFrameBlock->packetCursor = end - c.room;
    end[-1] = 0xA5;
    ScreenParticle t{};
    t.life = 100, t.blend = 1, t.size = 2;
    if (c.kit == 0) AddScreenParticle(&t), DrawScreenParticles();
    if (c.kit == 1) DrawArcGauge(100, 100, 4096, 0, 64, 255, 255, 255, GAUGE_PLAIN, 1);
    if (c.kit == 2) DrawBevelPanel(0, 0, 50, 50, 255, 255, 255);
    EXPECT_EQ(ProbeOverlay().size(), c.packets) << c.kit;
    EXPECT_LE(currentFrameBlock->packetCursor, end);
    // A star that fits exactly fills the area to its last byte, so the marker is not checked for
    // it.
    if (c.kit != 0 || c.packets == 0) EXPECT_EQ(end[-1], 0xA5) << c.kit;
  }
}
}  // namespace
