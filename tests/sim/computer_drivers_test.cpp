#include "game/sim/computer_drivers.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/world/vehicle_records.h"

namespace {

constexpr int32_t kUnit = 4096;
const int16_t kIdentity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

class ComputerDriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ResetGameRandom();
    ticksElapsed = 1;
    gameType = 0;
    // Node 0 across the way at z = 1000 (x -500..500), forking to nodes 1 and 2; node 3 has no
    // way on.
    nodes.assign(4, RouteNode{});
    for (RouteNode& n : nodes) {
      n.pointA[0] = -500 * kUnit, n.pointB[0] = 500 * kUnit;
      n.pointA[2] = n.pointB[2] = 1000 * kUnit;
      n.lateralAim = 128;
      n.next[0] = n.next[1] = 0xFFFF;
    }
    nodes[0].branchCount = 1;
    nodes[0].next[0] = 1, nodes[0].next[1] = 2;
    nodes[2].startFlag = 1;
    levelTables = LevelTables{};
    levelTables.routeNodes = {4, reinterpret_cast<uint8_t*>(nodes.data())};
    for (int s = 0; s < 4; ++s) {
      racerSlots[s].vehicle = &vehicles[s];
      vehicles[s].slotNumber = s;
      vehicles[s].controlWord = CONTROL_COMPUTER;
      vehicles[s].racePosition = static_cast<int16_t>(s);
      std::copy(kIdentity, kIdentity + 9, vehicles[s].worldToLocal);
      std::copy(kIdentity, kIdentity + 9, vehicles[s].frontWheelFrameT);
      vehicles[s].stuckTimer = 25;
      // Far apart: nobody reacts to anybody.
      vehicles[s].body.position[0] = s * 30000 * kUnit;
      std::copy(vehicles[s].body.position, vehicles[s].body.position + 3, vehicles[s].stuckSample);
    }
  }
  void TearDown() override {
    levelTables = LevelTables{};
    ResetVehicleState();
    ResetGameRandom();
  }
  std::vector<RouteNode> nodes;
};

TEST_F(ComputerDriversTest, TargetSidesAreSixteenSectors) {
  Vehicle& v = vehicles[0];
  v.body.position[0] = 0;
  struct Case {
    int32_t x, z;
    int32_t side;
  } cases[] = {{0, 4096, 8}, {1000, 4096, 8}, {-1000, 4096, -8}, {2000, 3000, 7}, {3000, 2000, 6}, {4000, 100, 5},
               {4000, -100, 4}, {3000, -2000, 3}, {2000, -3000, 2}, {100, -4000, 1}, {-100, -4000, -1}, {-4000, -100, -4}};
  for (const Case& c : cases) {
    const int32_t point[3] = {c.x * kUnit, 0, c.z * kUnit};
    EXPECT_EQ(GetTargetSide(&v, point, kIdentity), c.side) << c.x << ", " << c.z;
  }
}

TEST_F(ComputerDriversTest, CrossingALineBetweenItsEnds) {
  Vehicle& v = vehicles[0];
  const int32_t a[3] = {-500 * kUnit, 0, 1000 * kUnit}, b[3] = {500 * kUnit, 0, 1000 * kUnit};
  int16_t frame[9];
  struct Case {
    int32_t fromX, fromZ, toX, toZ;
    int32_t beyond, crossing;
  } cases[] = {{0, 990, 0, 1010, 1, 1},      {0, 1010, 0, 990, 0, -1},   {0, 900, 0, 950, 0, 0},
               {600, 990, 600, 1010, 1, 0}, {-499, 990, -499, 1010, 1, 1}, {0, 1000, 0, 1001, 1, 1}};
  for (const Case& c : cases) {
    v.previousPosition[0] = c.fromX * kUnit, v.previousPosition[2] = c.fromZ * kUnit;
    v.body.position[0] = c.toX * kUnit, v.body.position[2] = c.toZ * kUnit;
    EXPECT_EQ(ProjectOnRouteNode(&v, a, b, frame, 0), c.beyond) << c.toX << ", " << c.toZ;
    EXPECT_EQ(ProjectOnRouteNode(&v, a, b, frame, 1), c.crossing) << c.toX << ", " << c.toZ;
  }
  EXPECT_EQ(frame[6], 0);
  EXPECT_EQ(frame[8], 4096) << "row 2 points the way of travel";
  // The ends' test shifts each product: on the line from (0, 0) to (1, 4000) the position (-1, 1),
  // crossed from (5, 1), gives 1 * -1 >> 12 = -1 and 4000 * 1 >> 12 = 0, so it lies before A (a
  // sum shifted once, 3999 >> 12 = 0, would count it between the ends).
  {
    const int32_t slantA[3] = {0, 0, 0}, slantB[3] = {1 * kUnit, 0, 4000 * kUnit};
    v.previousPosition[0] = 5 * kUnit, v.previousPosition[2] = 1 * kUnit;
    v.body.position[0] = -1 * kUnit, v.body.position[2] = 1 * kUnit;
    EXPECT_EQ(ProjectOnRouteNode(&v, slantA, slantB, frame, 0), 1) << "beyond the line";
    EXPECT_EQ(ProjectOnRouteNode(&v, slantA, slantB, frame, 1), 0) << "crossed, but not between the ends";
    v.body.position[2] = 2 * kUnit;  // 4000 * 2 >> 12 = 1: between them
    EXPECT_EQ(ProjectOnRouteNode(&v, slantA, slantB, frame, 1), 1);
  }
  EXPECT_EQ(FindStartNode(), 2u);
  nodes[2].startFlag = 0;
  EXPECT_EQ(FindStartNode(), 0u) << "no start flag: node 0";
}

TEST_F(ComputerDriversTest, BranchesBySkill) {
  struct Case {
    uint8_t skill;
    int16_t position;
    uint32_t expected;  // 0: either branch
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {1, 3, 2} /* catch-up: player 1 far ahead */, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    int taken[3] = {0, 0, 0};
    for (int run = 0; run < 40; ++run) {
      Vehicle& v = vehicles[1];
      v.computerSkill = c.skill;
      v.racePosition = c.position;
      v.routeTarget = 0;
      v.body.position[0] = 0;
      v.body.position[2] = 1010 * kUnit;  // beyond node 0
      v.controlWord = CONTROL_COMPUTER;
      vehicles[0].body.position[2] = c.position == 3 ? 20000 * kUnit : 1010 * kUnit;
      vehicles[0].body.position[0] = 0;
      DriveComputerRacer(&racerSlots[1]);
      ASSERT_TRUE(v.routeTarget == 1 || v.routeTarget == 2);
      taken[v.routeTarget] += 1;
      if (c.position == 3) {
        EXPECT_NE(v.controlWord & CONTROL_BOOST, 0u);
      }
    }
    if (c.expected)
      EXPECT_EQ(taken[c.expected], 40);
    else
      EXPECT_TRUE(taken[1] > 0 && taken[2] > 0);
  }
}

// How many random values were drawn between two states of the generator.
int DrawsBetween(uint32_t before, uint32_t after) {
  GameSrand(before);
  for (int n = 0; n < 8; ++n) {
    if (GameRandState() == after) return n;
    GameRand();
  }
  return -1;
}

TEST_F(ComputerDriversTest, ThePassChanceIsDrawnBeforeHisSideIsLookedAt) {
  // Racer 1 in second place heads straight for its aim (node 0, ahead); the leader is within
  // 4096 units at side s. Without an aggression power-up there is no ram, so the only draw is the
  // pass chance: drawn whenever racer 1 is the faster, whatever s is.
  struct Case {
    int32_t x, z;  // the leader, whole units from racer 1
    int32_t side;
    uint32_t hisPowerUps;
    int draws;
  } cases[] = {
      {0, 1000, 8, 0, 1},                   // straight ahead: the pass
      {2000, 3000, 7, 0, 1},                // beside: normal driving, the chance used up all the same
      {4000, 100, 5, 0, 1},                 // abreast
      {0, 1000, 8, POWERUP_SPEED_UP_3, 0},  // he is the faster: no chance drawn
      {4000, 100, 5, POWERUP_SPEED_UP_3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    Vehicle& v = vehicles[1];
    v.body.position[0] = v.body.position[2] = 0;
    std::copy(v.body.position, v.body.position + 3, v.stuckSample);
    v.stuckTimer = 25;
    v.racePosition = 1;
    v.aggression = 15;
    v.routeTarget = 0;
    v.controlWord = CONTROL_COMPUTER;
    vehicles[0].body.position[0] = c.x * kUnit;
    vehicles[0].body.position[2] = c.z * kUnit;
    vehicles[0].powerUpFlags = c.hisPowerUps;
    ASSERT_EQ(GetTargetSide(&v, vehicles[0].body.position, kIdentity), c.side);
    GameSrand(kGameRandomSeed);
    DriveComputerRacer(&racerSlots[1]);
    EXPECT_EQ(DrawsBetween(kGameRandomSeed, GameRandState()), c.draws);
  }
}

TEST_F(ComputerDriversTest, HeldFrozenReverseAndStuck) {
  Vehicle& v = vehicles[0];
  v.routeTarget = 3;
  v.controlWord = CONTROL_COMPUTER | CONTROL_HELD | CONTROL_LEFT;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.controlWord, CONTROL_COMPUTER | CONTROL_HELD | CONTROL_LEFT) << "held at the start";
  v.controlWord = CONTROL_COMPUTER | CONTROL_LEFT;
  v.powerUpFlags = POWERUP_FROZEN;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.controlWord, CONTROL_COMPUTER | CONTROL_LEFT) << "frozen";
  v.powerUpFlags = 0;

  // The aim lies behind: reverse, steering away; then forwards for 250 ticks before reversing again.
  v.body.position[0] = 0;
  v.body.position[2] = 7000 * kUnit;  // the aim is 4096 units past node 3's line, at z = 5096
  std::copy(v.body.position, v.body.position + 3, v.stuckSample);
  v.stuckTimer = 100;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.controlWord & (CONTROL_BRAKE | CONTROL_ACCELERATE), CONTROL_BRAKE);
  EXPECT_EQ(v.reverseTurn, 1);
  v.body.position[2] = 0;  // the aim is ahead now
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.forwardTimer, 250);
  EXPECT_EQ(v.controlWord & (CONTROL_BRAKE | CONTROL_ACCELERATE | CONTROL_LEFT | CONTROL_RIGHT), CONTROL_ACCELERATE);
  v.body.position[2] = 7000 * kUnit;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.reverseTurn, 0) << "no reversing while the forward lock runs";
  EXPECT_EQ(v.forwardTimer, 249);

  // Moved less than 1024 units in 25 ticks: stuck, turns to one side and accelerates.
  v.body.position[2] = 0;
  std::copy(v.body.position, v.body.position + 3, v.stuckSample);
  v.stuckTimer = 1;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.stuck, 1);
  EXPECT_EQ(v.stuckTimer, 25);
  EXPECT_EQ(v.stuckSteer, 1);
  EXPECT_EQ(v.controlWord & (CONTROL_ACCELERATE | CONTROL_RIGHT), CONTROL_ACCELERATE | CONTROL_RIGHT);

  // Upside down only the route, the stuck state and the boost bit change.
  v.controlWord = CONTROL_COMPUTER | CONTROL_UPSIDE_DOWN | CONTROL_BRAKE;
  DriveComputerRacer(&racerSlots[0]);
  EXPECT_EQ(v.controlWord, CONTROL_COMPUTER | CONTROL_UPSIDE_DOWN | CONTROL_BRAKE);
}

}  // namespace
