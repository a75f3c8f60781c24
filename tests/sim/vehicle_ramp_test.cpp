// A vehicle driven up a ramp and off its lip, steering right: every frame moves the body by the
// momentum over the mass, and the front wheels' frame and the wheels' matrices are products as the
// coprocessor forms them (each element a 32-bit sum shifted down once). The positions of the run
// are pinned frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "game/shell/race_loop.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

// Every tile rises 200 units per cell along z, 800 over the tile, and the next tile starts again at
// 0: a ramp with an 800-unit drop at each tile's far edge (z a multiple of 4096).
void MakeRamps(SimLevel& level) {
  level.Cover(level.AddTile([](int i, int) { return -200 * i; }), -20000, 20000, -20000, 20000);
  level.Bind();
}

// a x b by hand, column by column: column c of b transformed by a, the three products of a row
// summed in 32 bits and shifted right by 12 (down), the low 16 bits kept.
void ExpectProduct(const int16_t a[9], const Matrix& b, const int16_t got[9], const char* what) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      int32_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[3 * r + k] * b.m[k][c];
      EXPECT_EQ(got[3 * r + c], static_cast<int16_t>(sum >> 12)) << what << " " << r << "," << c;
    }
}

// The front wheels' frame is localToWorld times the steering turn; each wheel's model matrix is
// that frame (front wheels) or the body's (rear wheels) times the wheel's rolling turn.
void ExpectWheelFrames(const Vehicle& v) {
  Matrix turn;
  BuildRotationMatrix(0, &turn, v.steeringAngle, 0);
  ExpectProduct(v.localToWorld, turn, v.frontWheelFrame, "front wheel frame");
  for (int i = 0; i < 4; ++i) {
    Matrix roll;
    BuildRotationMatrixFromVector(v.wheels[i].spinAngles, &roll);
    ExpectProduct(i < 2 ? v.frontWheelFrame : v.body.matrix, roll, v.wheels[i].model.matrix, "wheel");
  }
}

struct Pin {
  int frame;
  int32_t position[3];
};

TEST(VehicleRampTest, DrivenOffARampTheBodyFliesByItsMomentumAndLands) {
  ResetVehicleState();
  ticksElapsed = 1;
  SimLevel level;
  MakeRamps(level);
  startSlots[0] = StartSlot{};
  startSlots[0].position[0] = 2048 * 4096;
  startSlots[0].position[1] = -120 * 4096;
  startSlots[0].position[2] = 600 * 4096;
  IdentityMatrix(startSlots[0].matrix);
  Vehicle& v = vehicles[0];
  ResetVehicle(&v, 0);
  v.controllerType = CONTROLLER_DIGITAL;

  // Up the ramp (frames 1-30), over the lip at z = 4096 steering right, in the air from frame 36
  // to 40 (the body falls past the next ramp's foot), and on along the next ramp.
  const Pin pins[] = {
      {10, {8388608, -2612888, 4896060}},   {20, {8386024, -3595430, 10378693}},  {30, {8955163, -4687850, 16198809}},
      {36, {10085895, -4664920, 19709069}}, {38, {10516058, -4221440, 20867173}}, {40, {10945010, -3484296, 22022746}},
      {45, {12441924, -3323153, 24328687}}, {50, {14539575, -3803299, 26475978}},
  };
  int airborneFrames = 0;
  bool landed = false;
  int frame = 0;
  for (const Pin& pin : pins) {
    for (; frame < pin.frame; ++frame) {
      // Full throttle; from frame 20 on, steering right as well.
      v.controlWord = (v.controlWord & ~CONTROL_DRIVING) | CONTROL_ACCELERATE | (frame >= 20 ? CONTROL_RIGHT : 0);
      const bool wasAirborne = (v.controlWord & CONTROL_AIRBORNE) != 0;
      // Step 3 moves the body by the momentum of the step before (no carrier under it).
      int32_t expected[3];
      for (int a = 0; a < 3; ++a) expected[a] = v.body.position[a] + DivFix12(v.momentum[a], v.mass);
      UpdateVehicle(&v);
      SCOPED_TRACE("frame " + std::to_string(frame + 1));
      ExpectWheelFrames(v);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(v.body.position[a], expected[a]) << a;
      if (wasAirborne) ++airborneFrames;
      if (airborneFrames > 0 && !(v.controlWord & CONTROL_AIRBORNE)) landed = true;
    }
    SCOPED_TRACE("pinned frame " + std::to_string(pin.frame));
    for (int a = 0; a < 3; ++a) EXPECT_EQ(v.body.position[a], pin.position[a]) << a;
  }
  EXPECT_GT(airborneFrames, 0) << "the vehicle leaves the ramp";
  EXPECT_TRUE(landed) << "and comes down on the next one";
  EXPECT_NE(v.steeringAngle, 0);
  levelTables = LevelTables{};
}

}  // namespace
