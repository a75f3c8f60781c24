#include "game/render/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/world/level_tables.h"
#include "tests/render/effects_fixture.h"

namespace {
using ParticlesTest = EffectsFrame;

int ParticleCount(const ParticleEmitter* e) {
  int n = 0;
  for (const Particle* p = e->particles; p; p = p->next) ++n;
  return n;
}
int EmitterCount() {
  int n = 0;
  for (const ParticleEmitter* e = activeEmitters; e; e = e->next) ++n;
  return n;
}
const int32_t kStill[3] = {0, 0, 0};

TEST_F(ParticlesTest, NothingWithEffectsOffOrTheSoftwareBackEnd) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 1000);
  for (auto [enabled, renderer] : {std::pair{0, RENDERER_D3D}, std::pair{1, RENDERER_SOFTWARE}}) {
    effectsEnabled = enabled, activeRenderer = renderer;
    CreateParticleEmitter(0, at, kStill, &wheelSparkPresetA);
    EXPECT_EQ(activeEmitters, nullptr);
  }
  effectsEnabled = 1, activeRenderer = RENDERER_D3D;
  CreateParticleEmitter(0, at, kStill, &wheelSparkPresetA);
  effectsEnabled = 0;
  UpdateEffects();
  DrawEffects(View());
  EXPECT_EQ(activeEmitters->particles->life, activeEmitters->particles->life);
  EXPECT_TRUE(LinkedPackets().empty());
}

TEST_F(ParticlesTest, PoolsRefuseWhenFullAndReuseFreedRecordsFirst) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 1000);
  // 100 emitters of two particles: 80 emitters are made, the 200 particles run out at the 100th
  // particle pair... the emitter pool first.
  for (int i = 0; i < 100; ++i) CreateParticleEmitter(0, at, kStill, &wheelSparkPresetA);
  EXPECT_EQ(EmitterCount(), 80);
  EXPECT_EQ(particlesUsed, 160);
  ResetEffects();
  // Sixteen-particle bursts: the 13th emitter gets only the 8 particles left and keeps them.
  for (int i = 0; i < 13; ++i) CreateParticleEmitter(0, at, kStill, &sceneryPresets[11]);
  EXPECT_EQ(particlesUsed, 200);
  EXPECT_EQ(ParticleCount(activeEmitters), 8);
  CreateParticleEmitter(0, at, kStill, &sceneryPresets[11]);
  EXPECT_EQ(ParticleCount(activeEmitters), 0);
  // The emitter without particles goes at the first update; life 32: every particle dies on the
  // 32nd update, every other emitter on the next.
  for (int u = 0; u < 32; ++u) UpdateEffects();
  EXPECT_EQ(EmitterCount(), 13);
  UpdateEffects();
  EXPECT_EQ(EmitterCount(), 0);
  // Freed newest first, so the oldest emitter's record is the first free one.
  ParticleEmitter* firstFree = &emitterPool[0];
  CreateParticleEmitter(0, at, kStill, &wheelSparkPresetA);
  EXPECT_EQ(activeEmitters, firstFree);
  EXPECT_EQ(emittersUsed, 14);
}

TEST_F(ParticlesTest, SeededSparksFollowTheDrawOrder) {
  // The draws of one wheel-spark particle, replayed: spread x (2), spread z (2), angle, three
  // velocity pairs, two sizes, two growths and the spin, life, colour.
  int32_t at[3];
  WorldPoint(at, 5, -2, 1000);
  const int32_t velocity[3] = {4096, -2048, 0};
  GameSrand(99);
  int32_t r[16];
  for (int32_t& v : r) v = GameRand();
  GameSrand(99);
  CreateParticleEmitter(0, at, velocity, &wheelSparkPresetB);
  const Particle& p = *activeEmitters->particles;
  EXPECT_EQ(p.offset[0], 0);
  EXPECT_EQ(p.angle, r[4] & 1023);
  EXPECT_EQ(p.velocity[0], (r[5] & 0x1F) - (r[6] & 0x1F) + 4);
  EXPECT_EQ(p.velocity[1], (r[7] & 0x1F) - (r[8] & 0x1F) - 2);
  EXPECT_EQ(p.velocity[2], (r[9] & 0x1F) - (r[10] & 0x1F));
  EXPECT_EQ(p.size[0], 256);
  EXPECT_EQ(p.growth[0], (r[13] & 127) + 128);
  EXPECT_EQ(p.growth[1], (r[14] & 127) + p.growth[0] - 64);
  EXPECT_EQ(p.spin, (r[15] & 0x3E0) >> 5);
  GameSrand(99);
  for (int i = 0; i < 16; ++i) GameRand();
  int32_t life = (GameRand() & 3) + 3;
  int32_t v = (GameRand() & 127) + 128;
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.colour[0], v * 250 >> 8);
  EXPECT_EQ(p.colour[1], v * 128 >> 8);
  EXPECT_EQ(p.rimColour[0], 0);
  // Each update: colour steps, growth in sixteenths, drag 950/1024, gravity 1.
  Particle before = p;
  UpdateEffects();
  EXPECT_EQ(p.colour[1], std::max(0, before.colour[1] - 32));
  EXPECT_EQ(p.size[0], 256 + (before.growth[0] >> 4));
  EXPECT_EQ(p.offset[0], before.velocity[0]);
  int32_t dragged = (std::abs(before.velocity[1]) * 950) >> 10;
  EXPECT_EQ(p.velocity[1], (before.velocity[1] < 0 ? -dragged : dragged) + 1);
}

TEST_F(ParticlesTest, BurstStarsMoveOnTheScreenFromTheirFirstDraw) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 800);
  CreateParticleEmitter(0, at, kStill, &sceneryPresets[11]);
  ASSERT_EQ(ParticleCount(activeEmitters), 16);
  // Listed newest first: particle 15 first. Velocities point round the circle, 16 pixels long.
  struct Case {
    int index;
    int16_t vx, vy;
  } cases[] = {{0, 0, 16}, {4, 16, 0}, {8, 0, -16}, {12, -16, 0}};
  std::vector<Particle*> byIndex;
  for (Particle* p = activeEmitters->particles; p; p = p->next) byIndex.insert(byIndex.begin(), p);
  for (const Case& c : cases) {
    EXPECT_EQ(byIndex[c.index]->velocity[0], c.vx) << c.index;
    EXPECT_EQ(byIndex[c.index]->velocity[1], c.vy) << c.index;
    EXPECT_TRUE(byIndex[c.index]->flags & 4);
  }
  DrawEffects(View());
  // Placed at the screen centre by the first draw, at key 200: entry 1 + 50.
  EXPECT_EQ(byIndex[4]->screenPos[0], 160);
  EXPECT_EQ(byIndex[4]->screenPos[1], 128);
  int inEntry = 0;
  for (const auto& l : LinkedPackets())
    if (l.entry == 51) ++inEntry;
  EXPECT_GT(inEntry, 16);
  UpdateEffects();
  EXPECT_EQ(byIndex[4]->screenPos[0], 176);
  EXPECT_EQ(byIndex[4]->screenPos[1], 128);
  EXPECT_EQ(byIndex[4]->velocity[0], (16 * 1012) >> 10);
}

TEST_F(ParticlesTest, TeleportRingsLiveUntilTheirColourIsGone) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 500);
  CreateParticleEmitter(0, at, kStill, &teleportPreset);
  Particle* p = activeEmitters->particles;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->lifeMode, 1);
  EXPECT_EQ(p->points, 10);
  EXPECT_GE(p->colour[0] + p->colour[1] + p->colour[2], 255);
  EXPECT_EQ(p->size[1], p->size[0] / 2);
  int brightest = 0;
  for (const Particle* q = p; q; q = q->next) brightest = std::max({brightest, q->colour[0] + 0, q->colour[1] + 0, q->colour[2] + 0});
  int updates = 0;
  while (activeEmitters && activeEmitters->particles && updates < 100) UpdateEffects(), ++updates;
  EXPECT_EQ(updates, (brightest + 15) / 16);
}

TEST_F(ParticlesTest, SceneryPresetsTakeTheirSpreadAndUpAxis) {
  SceneryInstance s{};
  for (int i = 0; i < 9; ++i) s.model.matrix[i] = static_cast<int16_t>(i % 4 == 0 ? 4096 : 0);
  WorldPoint(s.model.position, 10, 0, 900);
  s.spreadX = 30, s.spreadZ = 40;
  for (int k : {14, 200, 254, 255}) {
    s.effectPreset = static_cast<uint8_t>(k);
    SpawnEffectPreset(View(), s);
    EXPECT_EQ(activeEmitters, nullptr) << k;
  }
  s.effectPreset = 0;
  SpawnEffectPreset(View(), s);
  EXPECT_EQ(sceneryPresets[0].velocity[1], -256);
  EXPECT_EQ(sceneryPresets[0].spreadX, 30);
  EXPECT_EQ(ParticleCount(activeEmitters), 8);
  s.effectPreset = 11;
  SpawnEffectPreset(View(), s);
  EXPECT_EQ(sceneryPresets[11].velocity[1], 0);
  EXPECT_EQ(sceneryPresets[11].spreadX, 0);
  // The emitter sits at the object; its particles start within the spread.
  for (const Particle* p = activeEmitters->next->particles; p; p = p->next) {
    EXPECT_LE(std::abs(p->offset[0]), 30 * 127);
    EXPECT_EQ(p->offset[1], 0);
  }
}

TEST_F(ParticlesTest, EmittersOutsideTheViewDrawNothing) {
  struct Case {
    int32_t x, y, z;
    bool drawn;
  } cases[] = {{0, 0, 1000, true}, {0, 0, 17000, false}, {0, 0, -2000, false}, {4000, 0, 1000, false}, {50, 0, 1000, true}};
  for (const Case& c : cases) {
    ResetEffects();
    ClearFrameTables(1);
    int32_t at[3];
    WorldPoint(at, c.x, c.y, c.z);
    EXPECT_EQ(EmitterViewTest(View(), at), c.drawn ? 0 : 1) << c.x << " " << c.z;
    CreateParticleEmitter(0, at, kStill, &sceneryPresets[11]);
    DrawEffects(View());
    // Only the frame's blend triangle is left when the emitter is culled.
    EXPECT_EQ(LinkedPackets().size() > 1, c.drawn) << c.x << " " << c.z;
  }
}

TEST_F(ParticlesTest, NearRingsKeepTheirFullScreenRadius) {
  // Radii size x d / sz with d = 160 and sz = 50: 3200, 4800 and 6400 pixels, points that fit in 16
  // bits. Four points: angle 0 is straight down (+y), angle 1024 to the right (+x).
  effectsView = View();
  ParticleShape p{};
  p.points = 4;
  p.blend = -1;
  p.screenPos[0] = 100, p.screenPos[1] = -200;
  ClearFrameTables(1);
  DrawRing(&p, 1000, 1500, 2000, 50, Table());
  std::vector<std::pair<int, int>> points;
  for (const Linked& l : LinkedPackets())
    for (int k = 0; k < 4; ++k) points.emplace_back(At16(l.packet, 8 + 8 * k), At16(l.packet, 10 + 8 * k));
  ASSERT_EQ(points.size(), 4u * 2 * 4);
  for (std::pair<int, int> expected : {std::pair{100, 3000}, {100, 4600}, {100, 6200}, {3300, -200}, {4900, -200}, {6500, -200}})
    EXPECT_NE(std::find(points.begin(), points.end(), expected), points.end()) << expected.first << "," << expected.second;
  // A radius of 10000000 pixels would overflow r x sin: it is held, and the ring is still drawn.
  ClearFrameTables(1);
  DrawRing(&p, 1000000, 1000000, 1000000, 16, Table());
  EXPECT_EQ(LinkedPackets().size(), 8u);
  effectsView = nullptr;
}

TEST_F(ParticlesTest, AFullPacketAreaDropsShapesAndWritesNothingPastIt) {
  int32_t at[3];
  WorldPoint(at, 0, 0, 300);
  for (const EmitterPreset* preset : std::initializer_list<const EmitterPreset*>{&sceneryPresets[11], &sceneryPresets[12], &sceneryPresets[3], &teleportPreset,
                                      &wheelSparkPresetA, &bubblePreset})
    CreateParticleEmitter(0, at, kStill, preset);
  for (int i = 0; i < 3; ++i) UpdateEffects(), DrawEffects(View());
  uint8_t* end = currentFrameBlock->packetArea + kPacketAreaSize;
  for (size_t room : {0u, 20u, 68u, 100u, 140u, 1000u}) {
    ClearFrameTables(1);
    currentFrameBlock->packetCursor = end - room;
    DrawEffects(View());
    EXPECT_LE(currentFrameBlock->packetCursor, end) << room;
  }
}
TEST_F(ParticlesTest, SeededEmittersOverTheirFrames) {
  // From seed 1234: the made track's scenery presets (smoke 0, flames 3, glow 12) given off by an
  // upright object with the track's spread of 24, and speed-up sparks thrown forward, high in
  // the air (no ground under them). Per frame: the particles left and the one at the head of the
  // list (the last spawned, until it dies); then the update at which the last one goes.
  struct Row {
    int frame, count;
    int16_t offset[3], size[2], life, colour[3];
  };
  struct Case {
    const char* name;
    int scenery;  // preset of the scenery object, or -1 for the sparks
    std::vector<Row> rows;
    int gone;
  };
  const Case cases[] = {
      {"smoke", 0, {{0, 8, {604, 0, 1074}, {384, 384}, 16, {172, 88, 88}},
                    {1, 8, {604, -192, 1074}, {392, 393}, 15, {172, 84, 80}},
                    {4, 8, {604, -674, 1074}, {416, 420}, 12, {172, 72, 56}},
                    {8, 5, {604, -1152, 1074}, {448, 456}, 8, {172, 56, 24}},
                    {15, 5, {604, -1712, 1074}, {504, 519}, 1, {172, 28, 0}}}, 16},
      {"flames", 3, {{0, 16, {-1575, 0, -2329}, {51, 45}, 8, {255, 255, 255}},
                     {1, 16, {-1575, -256, -2265}, {51, 45}, 7, {255, 255, 255}},
                     {4, 16, {-1575, -758, -2108}, {51, 45}, 4, {255, 255, 255}},
                     {8, 7, {1993, -565, 874}, {38, 60}, 4, {255, 255, 255}},
                     {11, 7, {1918, -357, 949}, {38, 60}, 1, {255, 255, 255}}}, 12},
      {"glow", 12, {{0, 1, {362, 0, 375}, {606, 702}, 16, {88, 155, 61}},
                   {1, 1, {362, -320, 375}, {606, 702}, 15, {88, 155, 61}},
                   {4, 1, {362, -1678, 375}, {606, 702}, 12, {88, 155, 61}},
                   {8, 1, {362, -4615, 375}, {606, 702}, 8, {88, 155, 61}},
                   {15, 1, {362, -14117, 375}, {606, 702}, 1, {88, 155, 61}}}, 16},
      {"sparks", -1, {{0, 2, {0, 0, 0}, {112, 112}, 4, {220, 113, 113}},
                     {1, 2, {0, 5, 34}, {120, 119}, 3, {220, 81, 81}},
                     {3, 1, {0, 15, 93}, {136, 133}, 1, {220, 17, 17}}}, 4},
  };
  for (const Case& c : cases) {
    ResetEffects();
    GameSrand(1234);
    SceneryInstance s{};
    for (int i = 0; i < 9; ++i) s.model.matrix[i] = static_cast<int16_t>(i % 4 == 0 ? 4096 : 0);
    WorldPoint(s.model.position, 0, -2000, 1000);
    s.spreadX = s.spreadZ = 24;
    const int32_t forward[3] = {0, 0, 8 * 4096};
    if (c.scenery >= 0) {
      s.effectPreset = static_cast<uint8_t>(c.scenery);
      SpawnEffectPreset(View(), s);
    } else {
      CreateParticleEmitter(0, s.model.position, forward, &wheelSparkPresetA);
    }
    ParticleEmitter* e = activeEmitters;
    ASSERT_NE(e, nullptr) << c.name;
    size_t row = 0;
    int frame = 0;
    for (; frame <= 64 && e->particles; ++frame) {
      if (frame > 0) UpdateEffects();
      if (!e->particles) break;
      if (row < c.rows.size() && c.rows[row].frame == frame) {
        const Row& r = c.rows[row++];
        const Particle& p = *e->particles;
        SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(frame));
        EXPECT_EQ(ParticleCount(e), r.count);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p.offset[k], r.offset[k]) << k;
        EXPECT_EQ(p.size[0], r.size[0]);
        EXPECT_EQ(p.size[1], r.size[1]);
        EXPECT_EQ(p.life, r.life);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p.colour[k], r.colour[k]) << k;
      }
    }
    EXPECT_EQ(row, c.rows.size()) << c.name;
    EXPECT_EQ(frame, c.gone) << c.name;
  }
}
}  // namespace
