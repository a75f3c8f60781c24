#include "game/world/vehicle_records.h"

#include <gtest/gtest.h>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/wheel_contact.h"
#include "game/world/geometry.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

class VehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ResetRaceProgressState();
    ticksElapsed = 1;
    gameType = 0;
    mapNumber = 0;
    for (RacerSlot& r : racerSlots) r.vehicleIndex = -1;
  }
  void TearDown() override { levelTables = LevelTables{}; }
  SimLevel level;
};

TEST_F(VehicleTest, PickBestFreeVehicleTakesTheHighestRatingThatIsUnlockedAndFree) {
  struct Case {
    const char* name;
    int unlocked;  // -1 all, else only vehicles up to this number
    int taken[3];
    int32_t expected;
  } cases[] = {
      {"all free: vehicle 7 (13)", -1, {-1, -1, -1}, 7},
      {"7 taken: 9 (12)", -1, {7, -1, -1}, 9},
      {"7, 9 and 5 taken: 10", -1, {7, 9, 5}, 10},
      {"only 0-4 unlocked: 1 (3), never 4", 4, {-1, -1, -1}, 1},
      {"0-4 unlocked, 1, 0, 3 taken: 2 (rating 0)", 4, {1, 0, 3}, 2},
      {"nothing unlocked", 0, {-1, -1, -1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level = SimLevel{};
    if (c.unlocked < 0) level.UnlockAllVehicles();
    for (int v = 0; v < c.unlocked; ++v) level.switches[static_cast<size_t>(99 + v)] = kSwitchOn;
    level.Bind();
    for (int s = 1; s < 4; ++s) racerSlots[s].vehicleIndex = c.taken[s - 1];
    EXPECT_EQ(PickBestFreeVehicle(0), c.expected);
  }
  // 4 and 8 (rating -1) are never chosen even when they are all that is left.
  level = SimLevel{};
  level.switches[99 + 4] = level.switches[99 + 8] = kSwitchOn;
  level.Bind();
  EXPECT_EQ(PickBestFreeVehicle(0), -1);
  EXPECT_EQ(IsVehicleTaken(0, 4), 0);
}

TEST_F(VehicleTest, StartLineSlotsLieAtFifthsOfTheLineAndFaceAlongTheCourse) {
  MakeFlatLevel(level);
  RouteNode node{};
  node.pointA[1] = -77;
  node.pointB[0] = 1000 * 4096;
  level.routeNodes.push_back(node);
  level.Bind();
  PlaceStartLineSlots();
  const int32_t xs[4] = {200, 400, 600, 800};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(startSlots[k].position[0], xs[k] * 4096) << k;
    EXPECT_EQ(startSlots[k].position[1], 0);
    EXPECT_EQ(startSlots[k].position[2], 0);
    const int16_t expected[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    for (int e = 0; e < 9; ++e) EXPECT_EQ(startSlots[k].matrix[e], expected[e]) << k << " " << e;
  }
  // Off the terrain the slot keeps the line's height and stands level.
  level.grid.assign(level.grid.size(), kTerrainEmpty);
  PlaceStartLineSlots();
  EXPECT_EQ(startSlots[0].position[1], -77);
  EXPECT_EQ(startSlots[0].matrix[4], 4096);
}

TEST_F(VehicleTest, ResetVehiclePutsTheVehicleAboveItsSlotWithAFreshState) {
  startSlots[1].position[0] = 12345;
  startSlots[1].position[1] = 0x40000;
  const int16_t m[9] = {0, 0, 4096, 0, 4096, 0, -4096, 0, 0};  // turned a quarter about y
  std::memcpy(startSlots[1].matrix, m, sizeof m);
  Vehicle& v = vehicles[7];
  v.controlWord = 0xFFFF;
  v.wheels[2].grip = 99;
  ResetVehicle(&v, 1);
  EXPECT_EQ(v.body.position[0], 12345);
  EXPECT_EQ(v.body.position[1], 0x40000 - 0x190000);
  EXPECT_EQ(v.controlWord, 0u);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v.orientation.m[r][c], m[3 * c + r] * 65536);
  for (const WheelState& w : v.wheels) EXPECT_EQ(w.grip, 4096);
  EXPECT_EQ(v.comboIndex, -1);
  EXPECT_EQ(v.comboGatesLeft, 4);
  EXPECT_EQ(v.idlePhase, 2560);
  EXPECT_EQ(v.markerLevel, 2816);
  EXPECT_EQ(v.spinVoice, -1);
  ASSERT_NE(v.effects, nullptr);
  ASSERT_NE(v.effects->next, nullptr);
  EXPECT_EQ(v.effects->next->raiseRate, -74);
  ASSERT_NE(v.effects->next->next, nullptr);
  EXPECT_EQ(v.effects->next->next->next, nullptr);
  // The wheel model stands at the mount turned into the world: front left (-290, 140, 290).
  EXPECT_EQ(v.wheels[0].model.position[0], (12345 / 4096 + 290) * 4096);
  EXPECT_EQ(v.wheels[0].model.position[1], (0x40000 - 0x190000) / 4096 * 4096 + 140 * 4096);
  EXPECT_EQ(v.wheels[0].model.position[2], 290 * 4096);
}

TEST_F(VehicleTest, InitVehicleGivesComputerHandlingAndSprings) {
  struct Case {
    int32_t type, map, row;
    int32_t handling, power, mass;
  } cases[] = {
      {0, 0, 0, 3375, 992000, 21040}, {1, 16, 1, 3250, 1740800, 20728}, {3, 9, 1, 3875, 1078400, 20728},
      {1, 12, 2, 3375, 819200, 15728}, {0, 0, -1, 3312, 992000, 20728},
  };
  for (const Case& c : cases) {
    ResetVehicleState();
    gameType = c.type;
    mapNumber = c.map;
    Vehicle& v = vehicles[0];
    ResetVehicle(&v, 0);
    InitVehicle(&v, c.row);
    EXPECT_EQ(v.handling, c.handling) << c.type << " " << c.map << " " << c.row;
    EXPECT_EQ(v.enginePower, c.power);
    EXPECT_EQ(v.mass, c.mass);
    EXPECT_EQ(v.gripScale, 4096);
    EXPECT_EQ(v.tiltInertia, 0x500);
    EXPECT_EQ(v.steeringLimit, 0x200000);
    EXPECT_EQ(v.controllerType, CONTROLLER_DIGITAL);
    EXPECT_NE(v.controlWord & CONTROL_COMPUTER, 0u);
  }
  // Vehicle 0's own mass: weight 373104, wheel load 93276, springs 159179.
  ResetVehicleState();
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(vehicles[0].weight, 373104);
  EXPECT_EQ(vehicles[0].wheelLoad, 93276);
  EXPECT_EQ(vehicles[0].wheels[3].springRate, 159179);
}

TEST_F(VehicleTest, GroundHeightInterpolatesEachCellShape) {
  // Corners a = h(0,0) = 0, b = h(0,1) = -100, d = h(1,0) = -200, e = h(1,1) = -400.
  const auto corners = [](int i, int j) { return i == 0 ? (j == 0 ? 0 : -100) : (j == 0 ? -200 : -400); };
  const int flat = level.AddTile(corners, 0x1000), foldA = level.AddTile(corners, 0x800);
  const int foldB = level.AddTile(corners, 0x1800), none = level.AddTile(corners, 0, 12, 0, 0x5A);
  level.Cover(flat, 0, 0, 0, 0);
  level.Cover(foldA, 4096, 4096, 0, 0);
  level.Cover(foldB, 8192, 8192, 0, 0);
  level.Cover(none, 12288, 12288, 0, 0);
  level.Bind();
  struct Case {
    int32_t x, z;  // whole units
    int32_t result, y, sx, sz;
  } cases[] = {
      // flat: y = a + (d - a) v + (e - d) u; slopes b - a, d - a
      {256, 512, 0, -100 - 100, -100, -200},
      // fold A, u < v: slopes e - d, d - a; u >= v: y = a + (e - b) v + (b - a) u
      {4096 + 256, 512, 0, -100 - 100, -200, -200},
      {4096 + 512, 256, 0, -75 - 50, -100, -300},
      // fold B: u + v = 1024 is the first triangle, 1025 the second
      {8192 + 512, 512, 0, -100 - 50, -100, -200},
      {8192 + 513, 512, 0, -400 + 200 - 100 - 100 + 0, -200, -300},
  };
  for (const Case& c : cases) {
    int32_t point[3] = {c.x * 4096, 0, c.z * 4096}, y = 1, normal[3] = {0, 0, 0};
    uint32_t flags = 9;
    ASSERT_EQ(GetGroundHeight(point, &y, normal, &flags), c.result) << c.x;
    Vector n{c.sx * 1024, -0x100000, c.sz * 1024};
    NormalizeVector(&n);
    EXPECT_EQ(normal[0], n.x) << c.x;
    EXPECT_EQ(normal[1], n.y) << c.x;
    EXPECT_EQ(normal[2], n.z) << c.x;
    EXPECT_EQ(flags, 0u);
  }
  // A cell of shape 0 gives the flag byte and leaves height and normal; no tile leaves all three.
  int32_t y = 7, normal[3] = {1, 2, 3};
  uint32_t flags = 0;
  int32_t point[3] = {(12288 + 10) * 4096, 0, 10 * 4096};
  EXPECT_EQ(GetGroundHeight(point, &y, normal, &flags), 1);
  EXPECT_EQ(flags, 0x5Au);
  EXPECT_EQ(y, 7);
  point[0] = -1 * 4096;  // column 63, cell 3: no tile there
  flags = 0;
  EXPECT_EQ(GetGroundHeight(point, &y, normal, &flags), 1);
  EXPECT_EQ(flags, 0u);
  // Points beyond the grid find no ground and read nothing outside it.
  for (int32_t far : {0x40000 * 4096 - 1, -0x40001 * 4096, INT32_MAX, INT32_MIN}) {
    int32_t p[3] = {far, 0, 0};
    EXPECT_EQ(GetGroundHeight(p, &y, normal, &flags), 1);
    int32_t q[3] = {0, 0, far};
    EXPECT_EQ(GetGroundHeight(q, &y, normal, &flags), 1);
  }
}

}  // namespace
