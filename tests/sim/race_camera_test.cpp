#include "game/sim/race_camera.h"

#include <gtest/gtest.h>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/pad_controls.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

class RaceCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ticksElapsed = 1;
    twoViews = 0;
    level = SimLevel{};
    view = RaceView{};
    view.slotNumber = 0;
    view.cameraSphere[0] = 400;
    view.cameraSphere[1] = 160000;
    racerSlots[0].vehicleIndex = 0;
    racerSlots[0].vehicle = &vehicles[0];
  }
  void TearDown() override { levelTables = LevelTables{}; }
  // Vehicle 0 at (x, y, z) whole units, facing +z.
  Vehicle& At(int32_t x, int32_t y, int32_t z) {
    Vehicle& v = vehicles[0];
    v.body.position[0] = x * 4096, v.body.position[1] = y * 4096, v.body.position[2] = z * 4096;
    IdentityMatrix(v.body.matrix);
    IdentityMatrix(v.worldToLocal);
    return v;
  }
  void Place(int mode, bool cut) {
    view.cameraMode = static_cast<uint16_t>(mode);
    view.cameraCut = cut ? 1 : 0;
    UpdateCamera(&view);
  }
  SimLevel level;
  RaceView view;
};

TEST_F(RaceCameraTest, EachModePlacesTheCameraAtItsOffsetAndEasesTowardIt) {
  MakeFlatLevel(level);
  level.Bind();
  struct Case {
    int mode;
    bool two;
    int32_t height, distance;  // whole units from the vehicle
  } cases[] = {{1, false, -1240, -1850}, {2, false, -1440, -1000}, {3, false, -1240, -2450},
               {1, true, -400, -1550},   {2, true, -400, -1250},   {3, true, -400, -2450}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    level.Bind();
    twoViews = c.two;
    At(0, -300, 0);
    Place(c.mode, true);
    EXPECT_EQ(view.cameraKind, 1);
    EXPECT_EQ(view.cameraPosition[0], 0);
    EXPECT_EQ(view.cameraPosition[1], (-300 + c.height) * 4096);
    EXPECT_EQ(view.cameraPosition[2], c.distance * 4096);
    EXPECT_EQ(view.cameraCut, 0);
    // The viewing axis (third column) looks at the vehicle: forward and down.
    EXPECT_GT(view.cameraMatrix[8], 0);
    EXPECT_GT(view.cameraMatrix[5], 0);
    EXPECT_EQ(view.viewMatrix[3], view.cameraTranspose[3] * 4369 / 4096);
  }
  // Easing with four ticks: mode 1 moves x and z by 4/11 and y by 4/24; mode 3 by 4/32.
  struct Ease {
    int mode;
    int32_t kx, ky;
  } eases[] = {{1, 11, 24}, {2, 8, 64}, {3, 32, 32}};
  for (const Ease& e : eases) {
    SetUp();
    level.Bind();
    At(0, -300, 0);
    Place(e.mode, true);
    const int32_t before[3] = {view.cameraPosition[0], view.cameraPosition[1], view.cameraPosition[2]};
    At(4000, -300, 4000);
    ticksElapsed = 4;
    Place(e.mode, false);
    const int32_t tx = 4000 * 4096, tz = before[2] + 4000 * 4096;
    EXPECT_EQ(view.cameraPosition[0], before[0] + (int64_t{tx} - before[0]) * 4 / e.kx) << e.mode;
    EXPECT_EQ(view.cameraPosition[2], before[2] + (int64_t{tz} - before[2]) * 4 / e.kx) << e.mode;
  }
  // In the vehicle: the eye point turned by the body matrix.
  SetUp();
  level.Bind();
  At(10, -300, 20);
  Place(0, false);
  EXPECT_EQ(view.cameraKind, 0);
  EXPECT_EQ(view.cameraPosition[1], (-300 - 140) * 4096);
  EXPECT_EQ(view.cameraPosition[2], (20 - 20) * 4096);
}

TEST_F(RaceCameraTest, TheChaseCameraKeepsAboveGroundAndBoxesAndOffWalls) {
  struct Case {
    const char* name;
    int32_t groundHeight;  // -1: no terrain
    bool box;
    int walls;
    int32_t startY;        // whole units
    int32_t expectedY;     // whole units, or INT32_MIN to keep the start height
  } cases[] = {
      {"a camera inside a hill is lifted 1024 above the ground", -2000, false, 0, 0, -2000 - 1024},
      {"above a box higher than the ground: 1024 above the box", 0, true, 0, -2700, -2500 - 1024},
      {"high enough already: it stays", -2000, false, 0, -5000, INT32_MAX},
      {"no ground: the height is kept", -1, false, 0, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.groundHeight != -1) {
      const int t = level.AddTile([](int, int) { return 0; }, 0x1000, 12, c.groundHeight);
      level.Cover(t, -20000, 20000, -20000, 20000);
    }
    if (c.box) level.boxes.push_back(MakeBox(0, -2500, -1500, 1500));
    level.Bind();
    At(0, 0, 0);
    view.cameraPosition[1] = c.startY * 4096;
    view.cameraPosition[2] = -2000 * 4096;
    view.cameraMode = 1;
    const int32_t startY = view.cameraPosition[1];
    Place(1, false);  // cameraBox is the previous frame's, so one frame first
    view.cameraPosition[1] = startY;
    Place(1, false);
    if (c.expectedY == INT32_MIN) {
      EXPECT_EQ(view.cameraPosition[1], startY);
    } else if (c.expectedY == INT32_MAX) {
      EXPECT_LT(view.cameraPosition[1], (-2000 - 1024) * 4096);
    } else {
      EXPECT_EQ(view.cameraPosition[1], c.expectedY * 4096);
    }
  }
  // A wall between the camera and its target, its face toward the camera: the camera stops short
  // of it; touching two at once it stays where it was.
  for (int count : {1, 2}) {
    SetUp();
    MakeFlatLevel(level);
    for (int k = 0; k < count; ++k) level.walls.push_back(MakeWallAcrossZ(1900, 3000, 6000));
    level.Bind();
    Vehicle& v = At(0, 0, 0);
    const int16_t back[9] = {-4096, 0, 0, 0, 4096, 0, 0, 0, -4096};  // facing -z: the camera goes to +z
    std::memcpy(v.body.matrix, back, sizeof back);
    std::memcpy(v.worldToLocal, back, sizeof back);
    view.cameraPosition[1] = -1240 * 4096;
    view.cameraPosition[2] = 1000 * 4096;
    view.cameraMode = 3;
    Place(3, false);
    const int32_t first = view.cameraPosition[2];
    for (int f = 0; f < 60; ++f) Place(3, false);
    const int32_t settled = view.cameraPosition[2];
    Place(3, false);
    EXPECT_EQ(view.cameraPosition[2], settled) << count << " walls hold it";
    EXPECT_GT(settled, first);
    EXPECT_LE(settled, (1900 - 400) * 4096) << "never within the camera sphere of the wall";
  }
}

TEST_F(RaceCameraTest, LookAtMatrixAndTheOrbitCamera) {
  int16_t m[9];
  const int32_t down[3] = {0, -1000, 0};
  LookAtMatrix(down, m);  // straight above: h = 1, cy = sy = 0
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[2], 0);
  const int32_t ahead[3] = {0, 0, 1000};
  LookAtMatrix(ahead, m);
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
  // Orbit: around the vehicle's start slot, zoomed.
  level.Bind();
  for (int p = 0; p < kRosterSize; ++p) vehicleRosterIndex[p] = static_cast<int8_t>(p);
  startSlots[0] = StartSlot{};
  IdentityMatrix(startSlots[0].matrix);
  At(0, 0, 0);
  turntableZoom = 2048;
  Place(8, true);
  EXPECT_EQ(view.cameraKind, 2);
  EXPECT_EQ(view.cameraPosition[1], -1500 * 4096);
  EXPECT_EQ(view.cameraPosition[2], 3000 * 4096);
  EXPECT_EQ(view.cameraRoll, 0);
}

}  // namespace
