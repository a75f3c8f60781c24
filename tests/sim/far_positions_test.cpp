// Positions far apart: the race forms differences, midpoints and sums of positions in 32 bits,
// and they wrap as the console's registers do (the expected values are worked out by hand from
// the wrapped words; the true differences would give the other answer).
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/sim/computer_drivers.h"
#include "game/sim/lap_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/level_tables.h"
#include "game/world/vehicle_records.h"

namespace {

const int16_t kIdentity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

class FarPositionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVehicleState(); }
  void TearDown() override {
    levelTables = LevelTables{};
    ResetVehicleState();
  }
};

TEST_F(FarPositionsTest, ATargetAcrossTheWrapLiesOnTheShortSide) {
  Vehicle& v = vehicles[0];
  struct Case {
    int32_t vehicleX, pointX;
    int32_t side;
  } cases[] = {
      // 0x7FFFFFFF - 0x80000000 wraps to -1: just to the left, sector 4 (l.z = 0), negative.
      {INT32_MIN, INT32_MAX, -4},
      // (INT32_MIN + 409600) - (INT32_MAX - 409600) wraps to 819201: to the right, +4.
      {INT32_MAX - 409600, INT32_MIN + 409600, 4},
      // Near each other without a wrap the sides are as ever.
      {-409600, 409600, 4},
      {409600, -409600, -4},
  };
  for (const Case& c : cases) {
    v.body.position[0] = c.vehicleX;
    const int32_t point[3] = {c.pointX, 0, 0};
    EXPECT_EQ(GetTargetSide(&v, point, kIdentity), c.side) << c.vehicleX << " to " << c.pointX;
  }
}

TEST_F(FarPositionsTest, ARouteLineAcrossTheWrap) {
  Vehicle& v = vehicles[0];
  int16_t frame[9];
  {
    // B - A = -0x7FFFF000 - 0x7FFFF000 wraps to 0x2000: two whole units along +x, so the line's
    // frame is the identity and row 2 points along +z: 10 units of z lie beyond it.
    const int32_t a[3] = {0x7FFFF000, 0, 0}, b[3] = {-0x7FFFF000, 0, 0};
    v.body.position[0] = 0x7FFFF000, v.body.position[2] = 10 * 4096;
    EXPECT_EQ(ProjectOnRouteNode(&v, a, b, frame, 0), 1);
    EXPECT_EQ(frame[0], 4096);
    EXPECT_EQ(frame[8], 4096);
  }
  {
    // A line along +z: row 2 is (-4096, 0, 0). A vehicle at x = INT32_MIN is -524288 whole units
    // from A; -4096 x -524288 = 2^31 wraps to INT32_MIN, >> 12 gives -524288: not beyond.
    const int32_t a[3] = {0, 0, 0}, b[3] = {0, 0, 4096 * 100};
    v.body.position[0] = INT32_MIN, v.body.position[2] = 0;
    EXPECT_EQ(ProjectOnRouteNode(&v, a, b, frame, 0), 0);
    EXPECT_EQ(frame[6], -4096);
    // One unit less far (x = INT32_MIN + 4096, -524287 whole units) it does not wrap: beyond.
    v.body.position[0] = INT32_MIN + 4096;
    EXPECT_EQ(ProjectOnRouteNode(&v, a, b, frame, 0), 1);
  }
}

TEST_F(FarPositionsTest, LapNodeMidpointsAndLengthsWrap) {
  std::vector<LapNode> nodes(3, LapNode{});
  for (int i = 0; i < 3; ++i)
    nodes[i].next = static_cast<uint16_t>((i + 1) % 3), nodes[i].previous = static_cast<uint16_t>((i + 2) % 3);
  // Node 1: B - A = 0x7FFFFFFF - -0x7FFFFFFF wraps to -2, the midpoint is A + -1 = INT32_MIN.
  nodes[1].endA[0] = -0x7FFFFFFF, nodes[1].endB[0] = 0x7FFFFFFF;
  // Node 2: the midpoint of 0x40000000 and 0x40002000 is 0x40001000.
  nodes[2].endA[0] = 0x40000000, nodes[2].endB[0] = 0x40002000;
  levelTables = LevelTables{};
  levelTables.lapNodes = {3, reinterpret_cast<uint8_t*>(nodes.data())};
  // The lengths are Sqrt64's, which for squares this large has not settled after its 17 steps
  // and lies above the root: 2^62 gives 2227616400 (543851 whole units), 0x3FFFF000^2 gives
  // 1074458345 (262318), 0x40001000^2 gives 1074466586 (262320).
  struct Case {
    int32_t a, b;
    uint32_t length;
  } cases[] = {
      // 0 - INT32_MIN wraps to INT32_MIN, 2^31 long either way (unwrapped the midpoint would be 0).
      {0, 1, 543851},
      {1, 0, 543851},
      // INT32_MIN - 0x40001000 wraps to 0x3FFFF000.
      {2, 1, 262318},
      {0, 2, 262320},
  };
  for (const Case& c : cases) EXPECT_EQ(LapNodeLength(c.a, c.b), c.length) << c.a << " to " << c.b;
}

TEST_F(FarPositionsTest, AVehicleStartsFourHundredAboveASlotAtTheTopOfTheRange) {
  // 0x80100000 - 0x190000 wraps to 0x7FF70000.
  startSlots[0] = StartSlot{};
  startSlots[0].position[1] = INT32_MIN + 0x100000;
  std::copy(kIdentity, kIdentity + 9, startSlots[0].matrix);
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(vehicles[0].body.position[1], 0x7FF70000);
  startSlots[0].position[1] = 0x7FF70000;
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(vehicles[0].body.position[1], 0x7FDE0000);
}

}  // namespace
