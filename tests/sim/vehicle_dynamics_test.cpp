#include "game/sim/vehicle_dynamics.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/shell/race_loop.h"
#include "game/sim/vehicle.h"
#include "game/sim/wheel_contact.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

class VehicleDynamicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ticksElapsed = 1;
    level = SimLevel{};
  }
  void TearDown() override { levelTables = LevelTables{}; }
  // Vehicle 0 on start slot 0 at (x, y, z) whole units, facing +z.
  Vehicle& Place(int32_t x, int32_t y, int32_t z) {
    level.Bind();
    startSlots[0] = StartSlot{};
    startSlots[0].position[0] = x * 4096;
    startSlots[0].position[1] = y * 4096;
    startSlots[0].position[2] = z * 4096;
    IdentityMatrix(startSlots[0].matrix);
    Vehicle& v = vehicles[0];
    ResetVehicle(&v, 0);
    v.controllerType = CONTROLLER_DIGITAL;
    return v;
  }
  static void Run(Vehicle& v, int frames) {
    for (int f = 0; f < frames; ++f) UpdateVehicle(&v);
  }
  SimLevel level;
};

TEST_F(VehicleDynamicsTest, InTheAirGravityAddsTheWeightOnceAFrameWhateverTheTicks) {
  for (int32_t ticks : {1, 4}) {
    SetUp();
    ticksElapsed = ticks;
    Vehicle& v = Place(0, -0x8000, 0);  // far above the invisible floor at y = 0
    v.controlWord = CONTROL_LEFT;
    int32_t y = v.body.position[1];
    for (int f = 1; f <= 4; ++f) {
      const int32_t before = v.momentum[1];
      UpdateVehicle(&v);
      EXPECT_EQ(v.momentum[1], f * v.weight) << "frame " << f;
      EXPECT_EQ(v.body.position[1] - y, DivFix12(before, v.mass) * ticks);
      y = v.body.position[1];
      EXPECT_NE(v.controlWord & CONTROL_AIRBORNE, 0u);
      for (const WheelState& w : v.wheels) EXPECT_EQ(w.compression, 0);
    }
    // Steering moves with the control but does not return at rest (f = 0).
    EXPECT_EQ(v.steering, std::max(-4 * ticks * v.steeringRate, -v.steeringLimit));
  }
}

TEST_F(VehicleDynamicsTest, FirstDriveStepOnTheFlatIsTheHandlingOfTheDrive) {
  MakeFlatLevel(level);
  // The slot lies 20 units below the ground, so the body stands at -380 with every wheel down.
  Vehicle& v = Place(0, 20, 0);
  for (WheelState& w : v.wheels) w.flags = WHEEL_ON_GROUND;
  v.controlWord = CONTROL_ACCELERATE;
  StepVehicleDynamics(&v);
  // At rest each wheel drives at its traction floor 3 x weight x grip (grip = grip scale 3072):
  // F = P x DivFix12(floor, P) with 2^24 / 992000 = 16; the four give D, k = 4096 - 3312 x 4000 /
  // 4096 = 862, and along D the momentum keeps 3312 / 4096 of (k D) >> 12.
  const int64_t floor = (3LL * 373104 * 3072) >> 12;
  const int64_t force = (992000LL * ((floor * 16) >> 12)) >> 12;
  EXPECT_EQ(v.momentum[2], (3312 * ((862 * 4 * force) >> 12)) >> 12);
  EXPECT_EQ(v.momentum[0], 0);
  EXPECT_NE(v.controlWord & CONTROL_TRACTION_FLOOR, 0u);
  for (const WheelState& w : v.wheels) EXPECT_NE(w.flags & WHEEL_ON_GROUND, 0u);
    // Mount y 190 below the body, travel 100 and radius 144 below the mount.
  EXPECT_EQ(v.wheels[0].compression, (-380 + 190 + 100 + 144) * 4096);
  EXPECT_EQ(v.wheels[2].compression, (-380 + 180 + 100 + 170) * 4096);
}

TEST_F(VehicleDynamicsTest, ADroppedVehicleSettlesAndStaysAtRest) {
  MakeFlatLevel(level);
  Vehicle& v = Place(0, 0, 0);
  Run(v, 400);
  const int32_t y = v.body.position[1];
  Run(v, 100);
  EXPECT_LE(std::abs(v.body.position[1] - y), 4096);
  EXPECT_LE(std::abs(v.body.position[0]), 4096);
  EXPECT_LE(std::abs(v.body.position[2]), 4096);
  EXPECT_LT(v.speed, 0x1000);
  EXPECT_EQ(v.controlWord & (CONTROL_AIRBORNE | CONTROL_TIPPED), 0u);
  for (const WheelState& w : v.wheels) {
    EXPECT_NE(w.flags & WHEEL_ON_GROUND, 0u);
    EXPECT_GT(w.compression, 0);
    EXPECT_LT(w.compression, w.travel);
  }
  // The body stands level: its y axis points down.
  EXPECT_GT(v.orientation.m[1][1], 0xFD00000);
}

TEST_F(VehicleDynamicsTest, FullThrottleOnTheFlatReachesTopSpeedAndNoMore) {
  MakeFlatLevel(level);
  Vehicle& v = Place(0, 0, -15000);
  Run(v, 200);
  v.controlWord = CONTROL_ACCELERATE;
  int32_t highest = 0;
  for (int f = 0; f < 700; ++f) {
    UpdateVehicle(&v);
    highest = std::max(highest, v.momentum[2]);
  }
  const int32_t top = v.momentum[2];
  Run(v, 50);
  // Along the drive the momentum settles where the handling decay takes what the drive adds: each
  // frame every wheel keeps its quarter less its least side friction (499 / 4096 of its grip limit
  // wheel load x grip scale), the drive at its peak 4 P adds k D, and the handling keeps h / 4096
  // of the sum. The balance of that frame is the top; the body's slight nose-down stance (its rear
  // wheels are the larger) turns a sliver of the momentum into the suspension, a little below it.
  const int64_t kd = (862LL * 4 * 992000) >> 12;
  const int64_t friction = (((93276LL * 3072) >> 12) * 499) >> 12;
  int64_t bound = 0;
  for (int f = 0; f < 400; ++f) bound = (3312 * (4 * (bound / 4 - friction) + kd)) >> 12;
  EXPECT_EQ(bound, (3312 * (4 * (bound / 4 - friction) + kd)) >> 12) << "the balance is reached";
  EXPECT_LE(top, bound);
  EXPECT_GE(top, bound * 997 / 1000);
  EXPECT_NEAR(v.momentum[2], top, top / 200);
  EXPECT_LE(highest, top + top / 200);
  EXPECT_EQ(v.speed, DivFix12(v.momentumSize, v.mass));
  EXPECT_GT(v.body.position[2], -15000 * 4096 + 1000 * 4096);
}

TEST_F(VehicleDynamicsTest, GroundOfEveryKindCarriesTheVehicle) {
  struct Case {
    const char* name;
    void (*make)(SimLevel&);
    int32_t restY;   // whole units: ground height under the vehicle
    bool onBox;
  } cases[] = {
      {"flat", [](SimLevel& l) { MakeFlatLevel(l); }, 0, false},
      {"raised base", [](SimLevel& l) {
         const int t = l.AddTile([](int, int) { return 0; }, 0x1000, 12, -1000);
         l.Cover(t, -20000, 20000, -20000, 20000);
       }, -1000, false},
      {"slope", [](SimLevel& l) {
         const int t = l.AddTile([](int, int j) { return -j * 64; });
         l.Cover(t, -20000, 20000, -20000, 20000);
       }, 0, false},
      {"fold", [](SimLevel& l) {
         const int t = l.AddTile([](int i, int j) { return (i + j) % 2 ? -80 : 0; }, 0x800);
         l.Cover(t, -20000, 20000, -20000, 20000);
       }, -40, false},
      {"box top", [](SimLevel& l) {
         MakeFlatLevel(l);
         l.boxes.push_back(MakeBox(0, -300, 0, 1500));
       }, -300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(level);
    Vehicle& v = Place(0, c.restY, 0);
    Run(v, 300);
    for (const WheelState& w : v.wheels) {
      EXPECT_NE(w.flags & WHEEL_ON_GROUND, 0u);
      EXPECT_EQ((w.flags & WHEEL_ON_BOX) != 0, c.onBox);
      EXPECT_GT(w.compression, 0);
    }
    // The body rides above its wheels' ground, within the suspension's reach.
    const int32_t above = (c.restY * 4096 - v.body.position[1]) / 4096;
    EXPECT_GT(above, 100) << above;
    EXPECT_LT(above, 1000) << above;
    EXPECT_EQ(v.controlWord & CONTROL_TIPPED, 0u);
  }
}

TEST_F(VehicleDynamicsTest, OnASlopeTheVehicleTiltsWithTheGroundAndRollsDownhill) {
  // Heights fall 64 units per 1024 along +x (y down, so -x is higher... the ground rises to +x).
  const int t = level.AddTile([](int, int j) { return -j * 64; });
  level.Cover(t, -20000, 20000, -20000, 20000);
  Vehicle& v = Place(0, -100, 0);
  Run(v, 200);
  // The ground rises toward +x, so the vehicle drifts toward -x and its right side lies higher.
  EXPECT_LT(v.body.position[0], 0);
  EXPECT_LT(v.orientation.m[1][0], 0);
}

TEST_F(VehicleDynamicsTest, ASpinTurnStartsOnlyOnTheWheelsAtSpeedAndTouchingNothing) {
  struct Case {
    const char* name;
    uint32_t control;
    int32_t speed;
    int8_t cooldown;
    bool inTheAir;
    int16_t timer;  // after the step
    int8_t direction;
  } cases[] = {
      {"at speed", CONTROL_SPIN_REQUEST, 0x64000, 0, false, 100, 1},
      {"at speed, steering left", CONTROL_SPIN_REQUEST | CONTROL_LEFT, 0x64000, 0, false, 100, 0},
      {"below speed", CONTROL_SPIN_REQUEST, 0x63FFF, 0, false, 0, 0},
      {"not asked", 0, 0x64000, 0, false, 0, 0},
      {"touching a vehicle", CONTROL_SPIN_REQUEST | CONTROL_VEHICLE_CONTACT, 0x64000, 0, false, 0, 0},
      {"touching the scenery", CONTROL_SPIN_REQUEST | CONTROL_SCENE_CONTACT, 0x64000, 0, false, 0, 0},
      {"computer driven", CONTROL_SPIN_REQUEST | CONTROL_COMPUTER, 0x64000, 0, false, 0, 0},
      {"in the air", CONTROL_SPIN_REQUEST, 0x64000, 0, true, 0, 0},
      {"cooling down", CONTROL_SPIN_REQUEST, 0x64000, 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeFlatLevel(level);
    Vehicle& v = Place(0, 0, 0);
    Run(v, 300);  // settled on its wheels
    v.controlWord = c.control;
    v.speed = c.speed;
    v.spinCooldown = c.cooldown;
    if (c.inTheAir)
      for (WheelState& w : v.wheels) w.flags = 0;
    StepVehicleDynamics(&v);
    EXPECT_EQ(v.spinTimer, c.timer);
    if (c.timer) {
      EXPECT_EQ(v.spinDirection, c.direction);
      EXPECT_GT(v.spinHeading[2], 4090) << "the heading at the start: the forward axis";
    }
    EXPECT_EQ(v.spinCooldown, c.cooldown ? c.cooldown - 1 : 0);
  }
  // A running spin turn ends as soon as the vehicle touches another.
  for (uint32_t touch : {0u, CONTROL_VEHICLE_CONTACT, CONTROL_SCENE_CONTACT}) {
    SCOPED_TRACE(touch);
    SetUp();
    MakeFlatLevel(level);
    Vehicle& v = Place(0, 0, 0);
    Run(v, 300);
    v.spinTimer = 50;
    v.controlWord = CONTROL_SPIN_REQUEST | CONTROL_ACCELERATE | CONTROL_BRAKE | touch;  // the controls held
    StepVehicleDynamics(&v);
    EXPECT_EQ(v.spinTimer, touch ? 0 : 49);
  }
}

TEST_F(VehicleDynamicsTest, FrozenOrTeleportingVehiclesDoNotStep) {
  for (uint32_t flags : {POWERUP_FROZEN, POWERUP_JUST_FROZEN, POWERUP_TELEPORTING}) {
    SetUp();
    Vehicle& v = Place(0, -0x8000, 0);
    v.powerUpFlags = flags;
    v.soundLeft = 100;
    const int32_t y = v.body.position[1];
    UpdateVehicle(&v);
    EXPECT_EQ(v.body.position[1], y);
    EXPECT_EQ(v.momentum[1], 0);
    EXPECT_EQ(v.soundLeft, 0);
  }
}

}  // namespace

