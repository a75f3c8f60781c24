/*
 * Checks texture animation, gate set-up and level lighting against small hand-built level tables.
 * The fixture owns the lights, gates, scenery and carriers as vectors, and levelTables points the
 * code under test at them. A test fills its vectors, calls Bind and then runs the code, which
 * writes its results into the same records, so the expectations read the vectors back directly.
 * SetUp gives the shared globals known values before each test, because the tick count, game type
 * and race state also steer the results.
 */
#include "game/sim/gates_and_lights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle_state.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/packet_arena.h"

namespace {

// One world unit in fixed-point positions, so 10 * 128 * kUnit lies ten of the lighting code's
// 128-unit steps away.
constexpr int32_t kUnit = 4096;

// Builds a light on the x axis. The colour fills the middle column of the 3 x 3 colour matrix
// (entries 1, 4 and 7). reachSquared is compared with a squared distance in 128-unit steps, so 400
// reaches 20 steps.
LevelLight PointLight(int32_t x, int32_t reachSquared, int16_t colour) {
  LevelLight l{};
  l.position[0] = x;
  l.range = 100;  // 100 x 128 units
  l.reachSquared = reachSquared;
  l.intensity = 4096;
  for (int r = 0; r < 3; ++r) l.colours[r * 3 + 1] = colour;
  l.ambient[0] = colour;
  return l;
}

class GatesAndLightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    levelTables = LevelTables{};
    global = {{0, -4096, 0}, {0, 0}};
    levelTables.globalLight = reinterpret_cast<uint8_t*>(&global);
    ticksElapsed = 1;
    timeStopActive = 0;
    gameType = 0;
    raceState = 6;
  }
  void TearDown() override {
    // Drops the raw pointers before the fixture's vectors are destroyed.
    levelTables = LevelTables{};
    gameType = 0;
    raceState = 0;
    ResetGatesAndLightsState();
  }
  // The tables hold addresses and counts, so this must run again after a vector is assigned,
  // resized or cleared. Editing an element in place needs no new Bind.
  void Bind() {
    levelTables.levelLights = {static_cast<int32_t>(lights.size()), reinterpret_cast<uint8_t*>(lights.data())};
    levelTables.gates = {static_cast<int32_t>(gates.size()), reinterpret_cast<uint8_t*>(gates.data())};
    levelTables.sceneryInstances = {static_cast<int32_t>(scenery.size()), reinterpret_cast<uint8_t*>(scenery.data())};
    levelTables.animatedObjects = {static_cast<int32_t>(objects.size()), reinterpret_cast<uint8_t*>(objects.data())};
  }
  GlobalLight global;
  std::vector<LevelLight> lights;
  std::vector<Gate> gates;
  std::vector<SceneryInstance> scenery;
  std::vector<AnimatedObject> objects;
};

TEST_F(GatesAndLightsTest, TextureSlotsStepByTheirPeriods) {
  currentFrameBlock = &raceArena.frameBlocks[0];
  InitTextureAnimations(3);
  ticksElapsed = 4;
  struct Expect {
    int frame2;   // slot 2: 12 ticks a frame on map 3
    int frame0;   // slot 0: 3 ticks a frame
    int elapsed0;
  } expected[] = {{0, 1, 4096}, {0, 2, 8192}, {1, 4, 0}};
  // Elapsed time is kept at 4096 per tick. Slot 0 needs 3 ticks a frame: 4 ticks give frame 1 with
  // 1 left over, 5 give frame 2 with 2 left, and 6 give two frames at once, to frame 4 with
  // nothing left.
  for (const Expect& e : expected) {
    // The chain's head must be cleared for each pass, or packets linked by the pass before would
    // be counted again.
    std::memset(currentFrameBlock->overlayTable, 0, sizeof currentFrameBlock->overlayTable);
    uint16_t before[kTextureAnimationSlots];
    for (int k = 0; k < kTextureAnimationSlots; ++k) before[k] = textureAnimations[k].frame;
    UpdateTextureAnimations();
    // Only the slots that stepped link their move packets (none of map 3's has a single frame).
    std::set<const uint8_t*> linked;
    // Follows the chain from packet to packet: the first word of each packet is the link to the
    // next, and a word without kPrimitiveLinkBit ends it.
    for (uint32_t link = currentFrameBlock->overlayTable[32]; link & kPrimitiveLinkBit;) {
      const uint8_t* p = LinkTarget(link);
      linked.insert(p);
      std::memcpy(&link, p, 4);
    }
    for (int k = 0; k < kTextureAnimationSlots; ++k)
      EXPECT_EQ(linked.count(currentFrameBlock->movePackets[k]), textureAnimations[k].frame != before[k] ? 1u : 0u) << k;
    EXPECT_EQ(linked.count(currentFrameBlock->movePackets[0]), 1u);
    EXPECT_EQ(linked.count(currentFrameBlock->movePackets[2]), e.frame2 == 1 ? 1u : 0u);
    EXPECT_EQ(textureAnimations[2].frame, e.frame2);
    EXPECT_EQ(textureAnimations[0].frame, e.frame0);
    EXPECT_EQ(textureAnimations[0].elapsed, e.elapsed0);
  }
  // The move packet of each slot copies its frame to its place and is linked into overlay entry 32.
  const uint8_t* packet = currentFrameBlock->movePackets[9];
  uint32_t source, destination;
  std::memcpy(&source, packet + 12, 4);
  std::memcpy(&destination, packet + 8, 4);
  // Both words hold y in the high half and x in the low half. A frame step moves x by 8, so frame
  // 4 starts at 384 + 32 = 416.
  EXPECT_EQ(source, (288u << 16) | (384u + 8 * 4)) << "slot 9: frame 4 of the row at y 288";
  EXPECT_EQ(destination, (480u << 16) | 392u);
  EXPECT_EQ(packet[7], 0x10);
  EXPECT_NE(currentFrameBlock->overlayTable[32], 0u);

  // Three ticks from an elapsed time of 0 make exactly one step for slot 0, and the packet's
  // source x returns to the start of its row.
  textureAnimations[0].frame = 7;
  textureAnimations[0].elapsed = 0;
  ticksElapsed = 3;
  UpdateTextureAnimations();
  EXPECT_EQ(textureAnimations[0].frame, 0) << "frame 7 wraps to 0";
  std::memcpy(&source, currentFrameBlock->movePackets[0] + 12, 4);
  EXPECT_EQ(source & 0xFFFF, 320u);

  timeStopActive = 1;
  UpdateTextureAnimations();
  EXPECT_EQ(textureAnimations[0].frame, 0) << "frozen in a time stop";
  EXPECT_EQ(textureAnimations[0].elapsed, 0);
  // TearDown leaves this pointer alone, so the test clears it itself.
  currentFrameBlock = nullptr;
}

TEST_F(GatesAndLightsTest, GatesTakeTheModelsOfTheirTypesAndHideInRacesWithoutBonusGates) {
  // Types 0 and 99 have no model of their own and take the one of the gate before them, here 66
  // from type 8. The check on gates[0] below covers an unknown type with no gate before it.
  const uint16_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 99, 8};
  const int32_t models[] = {54, 58, 52, 56, 60, 62, 64, 66, 66, 66, 66};
  for (uint16_t type : types) {
    Gate g{};
    g.type = type;
    // Starts hidden so that InitGates is also seen to clear the flag, not just to set it.
    g.hidden = 1;
    gates.push_back(g);
  }
  Bind();
  struct Case {
    int32_t type, state;
    bool bonusHidden;
  } cases[] = {{0, 6, false}, {4, 6, true}, {4, 7, true}, {4, 2, false}, {4, 1, false}, {4, 11, false}};
  // The cases share the same gates, so each InitGates call must undo what the previous case left
  // in hidden.
  for (const Case& c : cases) {
    SCOPED_TRACE("game type " + std::to_string(c.type) + " state " + std::to_string(c.state));
    gameType = c.type;
    raceState = c.state;
    InitGates();
    for (size_t i = 0; i < gates.size(); ++i) {
      EXPECT_EQ(gates[i].part1.model, models[i]) << i;
      EXPECT_EQ(gates[i].part2.model, models[i]) << i;
      EXPECT_EQ(gates[i].part3.model, models[i] + 1) << i;
      EXPECT_EQ(gates[i].hidden, c.bonusHidden && gates[i].type != 8 ? 1 : 0) << i;
    }
  }
  gates[0].type = 0;
  InitGates();
  EXPECT_EQ(gates[0].part1.model, 0) << "an unknown first type shows model 0";
  // The last InitGates left all gates visible, so the flag on gates[6], of type 7, comes from this
  // call, while type 6 beside it is untouched.
  HideSpecialGates();
  EXPECT_EQ(gates[6].hidden, 1);
  EXPECT_EQ(gates[5].hidden, 0);
}

TEST_F(GatesAndLightsTest, InstancesTakeTheGlobalLightAndTheTwoBestLevelLights) {
  ModelInstance at{};
  int16_t out[3][4];
  struct Case {
    const char* name;
    std::vector<LevelLight> lights;
    int32_t best;
    bool vector1, vector2;
  } cases[] = {
      // Distances in units of 128: light 1 at 10 (margin 300), light 2 at 10 (margin 300).
      {"equal margins: the later light leads",
       {PointLight(0, 100, 10), PointLight(10 * 128 * kUnit, 400, 20), PointLight(-10 * 128 * kUnit, 400, 30)},
       2,
       true,
       true},
      {"only the fallback reaches",
       {PointLight(5 * 128 * kUnit, 100, 10), PointLight(90 * 128 * kUnit, 400, 20)},
       0,
       true,
       true},
      {"nothing reaches", {PointLight(50 * 128 * kUnit, 100, 10), PointLight(90 * 128 * kUnit, 400, 20)}, 0, false,
       false},
  };
  // A light's margin is its reachSquared less the squared distance: 400 - 10 x 10 = 300. In the
  // last case light 0 has 100 - 2500, so it fails too; index 0 is still returned, but both level
  // vectors stay zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lights = c.lights;
    Bind();
    EXPECT_EQ(FindNearestLight(&at, out), c.best);
    EXPECT_EQ(out[0][1], -4096) << "vector 0 is the global light";
    EXPECT_EQ(out[1][0] != 0, c.vector1);
    EXPECT_EQ(out[2][0] != 0, c.vector2);
  }
  // Light 2 leads, light 1 second: light 2 takes light 1's colour as its third column.
  lights = {PointLight(0, 100, 10), PointLight(10 * 128 * kUnit, 400, 20), PointLight(-10 * 128 * kUnit, 500, 30)};
  Bind();
  EXPECT_EQ(FindNearestLight(&at, out), 2);
  // FindNearestLight writes into the leading light's own record, so the level data changes with
  // each call. Entries 2 and 5 are the third column of the first two rows.
  EXPECT_EQ(lights[2].colours[2], 20);
  EXPECT_EQ(lights[2].colours[5], 20);
  // Point light at 10 of range 100: fall-off 4096 - 4096 x 10 / 100, toward the light (-x).
  EXPECT_EQ(out[1][0], -3687);
  // Row 2 belongs to the second light, at +x, so the sign is opposite. 4096 x 10 / 100 truncates
  // to 409, which leaves 3687.
  EXPECT_EQ(out[2][0], 3687);
}

TEST_F(GatesAndLightsTest, SpotLightsAndBadRanges) {
  ModelInstance at{};
  int16_t out[3][4];
  LevelLight spot = PointLight(10 * 128 * kUnit, 400, 20);
  // A spot light counts when its axis value s is above the cone, here 4096 against 3000. It then
  // gives its spotVector scaled by the fall-off, not the direction to the light: 2000 x 3687 >> 12
  // = 1800.
  spot.cone = 3000;
  spot.spotVector[1] = 2000;
  spot.spotAxis[0] = 4096;  // along the way to the light: s = 4096
  lights = {PointLight(0, 0, 10), spot};
  Bind();
  EXPECT_EQ(FindNearestLight(&at, out), 1);
  EXPECT_EQ(out[1][1], (2000 * 3687) >> 12);
  lights[1].spotAxis[0] = -4096;  // the other way: outside the cone
  // Being outside the cone does not change the choice: the spot still leads by margin and only its
  // vector becomes zero.
  EXPECT_EQ(FindNearestLight(&at, out), 1);
  EXPECT_EQ(out[1][1], 0);
  lights[1] = PointLight(10 * 128 * kUnit, 400, 20);
  lights[1].range = 0;  // no division by zero; the light gives nothing
  EXPECT_EQ(FindNearestLight(&at, out), 1);
  EXPECT_EQ(out[1][0], 0);
  lights.clear();
  Bind();
  // With no lights the index is -1, yet row 0 must still receive the global light.
  EXPECT_EQ(FindNearestLight(&at, out), -1);
  EXPECT_EQ(out[0][1], -4096);
}

TEST_F(GatesAndLightsTest, ItemsOnTurningCarriersKeepTheirLoadedLighting) {
  lights = {PointLight(0, 100, 10)};
  AnimatedObject turns{}, moves{};
  turns.keyCount = moves.keyCount = 1;
  turns.keys[0].angles[1] = 100;
  moves.keys[0].position[0] = 4096;
  objects = {turns, moves};
  SceneryInstance onTurning{}, onMoving{}, free{};
  onTurning.animatedObject = 0;
  onMoving.animatedObject = 1;
  free.animatedObject = -1;
  // 999 is a marker no light here can produce, so finding it afterwards proves that the instance
  // was skipped.
  for (SceneryInstance* s : {&onTurning, &onMoving, &free}) s->model.lightColours[4] = 999;
  scenery = {onTurning, onMoving, free};
  gates.resize(1);
  Bind();
  // The objects enter with no flags set, so the turning carrier can only be recognised if this
  // call classifies it first. Entry 4 of the colours lies in the column that PointLight fills.
  AssignLevelLights();
  EXPECT_EQ(scenery[0].model.lightColours[4], 999);
  EXPECT_EQ(scenery[0].model.flags & INSTANCE_OWN_LIGHT, 0u);
  EXPECT_EQ(scenery[1].model.lightColours[4], 10);
  EXPECT_EQ(scenery[2].model.lightColours[4], 10);
  EXPECT_EQ(scenery[2].model.ambientColour[0], 10);
  EXPECT_EQ(scenery[2].model.flags & INSTANCE_OWN_LIGHT, INSTANCE_OWN_LIGHT);
  EXPECT_EQ(objects[0].flags, kObjectTurns) << "the carriers are classified on the way";
  EXPECT_EQ(gates[0].part3.lightColours[4], 10);
  EXPECT_EQ(gates[0].part1.flags & INSTANCE_OWN_LIGHT, INSTANCE_OWN_LIGHT);
}

}  // namespace
