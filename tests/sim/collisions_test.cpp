/*
 * Runs the collision code on small hand-built levels: vehicles against walls and solid scenery,
 * gates with the colour queue they fill, pairs of vehicles, and a vehicle driven at a wall. A test
 * fills the level, binds it so that the shared level tables refer to it, places vehicles and calls
 * the function concerned. Contacts are cleared before each collision call or pair of calls,
 * because vehicles are reused from case to case. Outcomes are read from momentum, contact counts,
 * power-up flags and the control word. Positions use 4096 to the whole unit.
 */
#include "game/sim/collisions.h"

#include <gtest/gtest.h>

#include "game/frontend/race_hud.h"
#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/world/geometry.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

class CollisionsTest : public ::testing::Test {
 protected:
  // Also called by hand between the vehicle pair cases, so it has to restore everything a case can
  // change. The racer slots are refilled because that test empties two of them.
  void SetUp() override {
    ResetVehicleState();
    ResetRaceProgressState();
    saveOfferOpen = 0;
    ticksElapsed = 1;
    level = SimLevel{};
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].vehicleIndex = s;
      racerSlots[s].vehicle = &vehicles[s];
      vehicles[s].slotNumber = s;
    }
  }
  // The bound tables refer to records inside the level member, which is destroyed with the
  // fixture, so they are emptied first.
  void TearDown() override { levelTables = LevelTables{}; }
  // Vehicle s at (x, y, z) whole units with momentum m, bounds around it.
  Vehicle& At(int s, int32_t x, int32_t y, int32_t z, Vector m = {0, 0, 0}) {
    Vehicle& v = vehicles[s];
    const int32_t p[3] = {x * 4096, y * 4096, z * 4096};
    for (int a = 0; a < 3; ++a) {
      // Both positions are the same, as if the vehicle had not moved; a test that needs a crossing
      // overwrites the previous one afterwards.
      v.body.position[a] = v.previousPosition[a] = p[a];
      // 0x2000000 is 8192 whole units, so the bounds reach far beyond the distances used in the
      // wall, scenery and pair cases.
      v.boundsMin[a] = p[a] - 0x2000000;
      v.boundsMax[a] = p[a] + 0x2000000;
    }
    SetMomentum(v, m);
    return v;
  }
  // Keeps the three stored forms of the momentum in step. Normalizing works on a copy, since it
  // overwrites its argument; zero momentum gives size 1 and a zero direction.
  static void SetMomentum(Vehicle& v, Vector m) {
    StoreVector(m, v.momentum);
    Vector d = m;
    v.momentumSize = static_cast<int32_t>(NormalizeVector(&d));
    StoreVector(d, v.momentumDirection);
  }
  SimLevel level;
};

TEST_F(CollisionsTest, WallsStopMotionIntoThemAndKeepItAlongThem) {
  level.walls.push_back(MakeWallAcrossZ(1000, 2000, 2000));
  level.Bind();
  struct Case {
    const char* name;
    int32_t z;
    Vector momentum;
    bool contact;
    // Driving in leaves 1048576 - 1467904 = -419328, because 5734 / 4096 is about 1.4.
    int32_t momentumZ;
  } cases[] = {
      // Into the wall: the part into it comes back at 0.4 (k = impact x 1.4).
      {"driving into it", 700, {0, 0, 0x100000}, true, 0x100000 - MulFix12(MulFix12(0x100000, 4096), 5734)},
      {"sliding along it", 700, {0x100000, 0, 0}, false, 0},
      {"moving away from its face", 700, {0, 0, -0x100000}, false, -0x100000},
      {"out of reach", 300, {0, 0, 0x100000}, false, 0x100000},
  };
  // The first three cases stand 300 units from the wall, within reach, so only the direction of
  // the momentum decides whether a contact counts. The last stands 700 away.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle& v = At(0, 0, 0, c.z, c.momentum);
    ClearContacts(&racerSlots[0]);
    CollideVehicleWithScene(&racerSlots[0]);
    EXPECT_EQ((v.controlWord & CONTROL_SCENE_CONTACT) != 0, c.contact);
    EXPECT_EQ(v.momentum[2], c.momentumZ);
    EXPECT_EQ(v.contactCount, c.contact ? 1 : 0);
  }
  // The wall test itself: the contact point lies the sphere radius along the normal.
  int32_t out[6];
  const Wall w = MakeWallAcrossZ(1000, 2000, 2000);
  const int32_t point[3] = {0, 0, 700 * 4096};
  ASSERT_EQ(TestWall(w.position, w.extents, w.worldToWall, point, CollisionSphere{610, 610, 610 * 610}, out), 1);
  // The third output is the contact point's z in whole units, here 90; the sixth is the normal's z
  // with 4096 for 1.0, so the wall faces toward negative z.
  EXPECT_EQ(out[2], 700 - 610);
  EXPECT_EQ(out[5], -4096);
  // The wall's extent of 2000 grown by the radius of 610 ends at 2610, short of 2700.
  const int32_t beside[3] = {2700 * 4096, 0, 700 * 4096};  // beyond the extent plus the growth
  EXPECT_EQ(TestWall(w.position, w.extents, w.worldToWall, beside, CollisionSphere{610, 610, 610 * 610}, out), 0);
}

TEST_F(CollisionsTest, SolidSceneryCountsSlowVehiclesAndTouchOnlySolidsOnlyTouchTheirSwitch) {
  SolidScenery pillar{};
  pillar.kind = 0;
  pillar.switchIndex = 40;
  pillar.shape[0] = 1000;
  // Given as the square of the radius 200. The pillar stands 500 units from the vehicle, near
  // enough for contact in every case of the table.
  pillar.shape[2] = 200 * 200;
  pillar.model.position[2] = 800 * 4096;
  IdentityMatrix(pillar.model.matrix);
  IdentityMatrix(pillar.worldToLocal);
  pillar.animatedObject = -1;
  level.solids.push_back(pillar);
  level.Bind();
  struct Case {
    const char* name;
    uint16_t kind;
    Vector momentum;
    bool counted;
  } cases[] = {
      {"moving into the pillar", 0, {0, 0, 0x400000}, true},
      {"slow and moving away still counts", 0, {0, 0, -0x1000}, true},
      {"fast and moving away", 0, {0, 0, -0x400000}, false},
      {"touch only", 0x8000, {0, 0, 0x400000}, false},
      {"sphere", 1, {0, 0, 0x400000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level.solids[0].kind = c.kind;
    // Cleared for each case, so the touch bits read below come from this case's call.
    level.switches[40] = 0;
    Vehicle& v = At(0, 0, 0, 300, c.momentum);
    ClearContacts(&racerSlots[0]);
    CollideVehicleWithScene(&racerSlots[0]);
    EXPECT_EQ(v.contactCount, c.counted ? 1 : 0);
    EXPECT_NE(level.switches[40] & 0xFF0000u, 0u) << "the switch is touched on any contact";
  }
  // Ghosts pass through solids flagged for them.
  level.solids[0].kind = 0;
  level.solids[0].flags = 1;
  // Same place and momentum as the case that counted above, so the ghost power-up together with
  // the solid's flag accounts for the missing contact.
  Vehicle& v = At(0, 0, 0, 300, {0, 0, 0x400000});
  v.powerUpFlags = POWERUP_GHOST;
  ClearContacts(&racerSlots[0]);
  CollideVehicleWithScene(&racerSlots[0]);
  EXPECT_EQ(v.contactCount, 0);
}

TEST_F(CollisionsTest, GatesRecordTheirColoursAndCompleteCombinations) {
  Gate gate{};
  gate.openingWidth = 1000;
  gate.openingHeight = 500;
  IdentityMatrix(gate.worldToGate);
  gate.switchIndex = 0xFFFF;
  gate.routeNode = gate.lapNode = 255;
  for (int g = 0; g < 8; ++g) {
    gate.type = static_cast<uint16_t>(g == 7 ? 8 : g + 1);
    gate.destination = 0;
    // Gates stand 20000 units apart while an opening is 1000 wide, so one pass can meet only one
    // gate.
    gate.part3.position[0] = g * 20000 * 4096;
    level.gates.push_back(gate);
  }
  level.Bind();
  // Drives vehicle 0 through gate g (its type 1..7), forwards or backwards, at x offset dx.
  const auto pass = [&](int g, bool backwards = false, int32_t dx = 100) {
    // Offsets from 0 to 1000 lie in the opening, which is why -10 and 1001 miss below.
    Vehicle& v = At(0, g * 20000 + dx, -100, backwards ? -50 : 50);
    // A pass is a move from one side of the gate's plane to the other, so the previous z gets the
    // opposite sign. This has to follow At, which sets both positions alike.
    v.previousPosition[2] = (backwards ? 50 : -50) * 4096;
    PassGates(&v);
    return &v;
  };
  constexpr int red = 0, orange = 1, yellow = 2, green = 3, blue = 4, special = 6;
  struct Case {
    const char* name;
    std::vector<int> gates;
    int16_t comboIndex, gatesLeft;
    // Colours enter at the end as gate types: red then blue leaves 0, 0, 1, 5. Green does not
    // continue that row, so the queue starts again with 0, 0, 0, 4. Completing a row empties it.
    uint8_t queue[4];
    uint32_t requests;
  } cases[] = {
      {"yellow, red completes row 0", {yellow, red}, -1, 4, {0, 0, 0, 0}, POWERUP_SPEED_UP_REQUEST},
      {"red, blue is on row 1", {red, blue}, 1, 2, {0, 0, 1, 5}, 0},
      {"red, blue, green starts row 2", {red, blue, green}, 2, 3, {0, 0, 0, 4}, 0},
      {"green, orange completes row 2", {green, orange}, -1, 4, {0, 0, 0, 0}, POWERUP_AGGRESSION_REQUEST},
      {"the special gate completes row 6", {special}, -1, 4, {0, 0, 0, 0}, POWERUP_SPECIAL_REQUEST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetVehicle(&vehicles[0], 0);
    // The special gate hides when passed, so every gate is shown again before each case.
    for (size_t i = 0; i < level.gates.size(); ++i) level.gates[i].hidden = 0;
    Vehicle* v = nullptr;
    for (int g : c.gates) v = pass(g);
    EXPECT_EQ(v->comboIndex, c.comboIndex);
    // With no row in progress the index is -1 and the count of gates left is not compared.
    if (c.comboIndex >= 0) {
      EXPECT_EQ(v->comboGatesLeft, c.gatesLeft);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v->gateColours[i], c.queue[i]) << i;
    EXPECT_EQ(v->powerUpFlags, c.requests);
  }
  // The special gate hides itself: it is passed once per race.
  EXPECT_EQ(level.gates[special].hidden, 1);
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(pass(special)->gateColours[3], 0);
  // Backwards counts; beside the opening or above it does not; the trail is halved off centre.
  ResetVehicle(&vehicles[0], 0);
  Vehicle* v = pass(red, true, 0);
  EXPECT_EQ(v->gateColours[3], 1);
  EXPECT_EQ(v->trailTimer, 150);
  EXPECT_EQ(v->effects->pulseActive, 150);
  EXPECT_EQ(v->effects->pulseColour, 0x0000ffu);
  v = pass(orange, false, 300);
  EXPECT_EQ(v->trailTimer, 75);
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(pass(red, false, -10)->gateColours[3], 0);
  EXPECT_EQ(pass(red, false, 1001)->gateColours[3], 0);
  // With the sixth typed code every colour completes its row at once.
  typedCodes[5] = 0x01000000;
  // Without the code, red alone only enters the queue, as the backward pass above shows.
  ResetVehicle(&vehicles[0], 0);
  EXPECT_EQ(pass(red)->powerUpFlags, POWERUP_TIME_STOP_REQUEST);
  // The typed codes are global; left set, this one would change every later gate pass.
  typedCodes[5] = 0;
  // The teleport gate requests a teleport to its destination.
  ResetVehicle(&vehicles[0], 0);
  v = pass(7, true);
  // The backward pass gives side -1, and destination 0 resolves to the first gate record.
  EXPECT_EQ(v->powerUpFlags, POWERUP_TELEPORT_REQUEST);
  EXPECT_EQ(v->teleportSide, -1);
  EXPECT_EQ(v->teleportTarget, reinterpret_cast<Gate*>(levelTables.gates.records));
}

TEST_F(CollisionsTest, VehiclePairsExchangeKnockOverOrBounce) {
  level.Bind();
  struct Case {
    const char* name;
    uint32_t flagsA, flagsB;
    // The gaps fit a reach taken from the summed squares of the radii: sqrt(630 x 630 + 600 x 600)
    // is about 870, so 800 meets and 900 does not. Aggression raises it to about 1395, so 1300
    // meets.
    int32_t gap;  // whole units between the two
    Vector momentumA, momentumB;
  } cases[] = {
      {"head-on exchange", 0, 0, 800, {0, 0, 0x200000}, {0, 0, -0x200000}},
      {"receding: no exchange", 0, 0, 800, {0, 0, -0x200000}, {0, 0, 0x200000}},
      {"aggression knocks the other over", POWERUP_AGGRESSION, 0, 1300, {0, 0, 0x200000}, {0, 0, 0}},
      {"one frozen: the other bounces", 0, POWERUP_FROZEN, 800, {0, 0, 0x200000}, {0, 0, 0}},
      {"both frozen: nothing", POWERUP_FROZEN, POWERUP_FROZEN, 800, {0, 0, 0x200000}, {0, 0, 0}},
      {"a ghost passes", POWERUP_GHOST, 0, 800, {0, 0, 0x200000}, {0, 0, 0}},
      {"too far apart", 0, 0, 900, {0, 0, 0x200000}, {0, 0, -0x200000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh vehicles, and since this also replaces the level, the tables are bound
    // again.
    SetUp();
    level.Bind();
    // Leaves only the two vehicles of the case to collide with each other.
    for (int s = 2; s < 4; ++s) racerSlots[s].vehicle = nullptr;
    Vehicle& a = At(0, 0, 0, 0, c.momentumA);
    Vehicle& b = At(1, 0, 0, c.gap, c.momentumB);
    a.powerUpFlags = c.flagsA;
    b.powerUpFlags = c.flagsB;
    const Matrix28 before = a.rotationStep, beforeB = b.rotationStep;
    ClearContacts(&racerSlots[0]);
    ClearContacts(&racerSlots[1]);
    // Both vehicles are tested in turn, yet the pair must be resolved only once: a second swap of
    // momenta would give back the first values.
    CollideVehicleWithVehicles(&racerSlots[0]);
    CollideVehicleWithVehicles(&racerSlots[1]);
    const std::string name = c.name;
    // The branch is chosen by the case's name, so a renamed case falls through to the last branch,
    // which expects that nothing happened.
    if (name == "head-on exchange") {
      // J = |mA vA.n - mB vB.n| along n = -z (from b to a): equal masses swap their momenta.
      EXPECT_NE(a.controlWord & CONTROL_VEHICLE_CONTACT, 0u);
      EXPECT_NE(b.controlWord & CONTROL_VEHICLE_CONTACT, 0u);
      EXPECT_EQ(a.bumpImpact, b.bumpImpact);
      // The impact is the closing momentum, 0x200000 from each side. The tolerance allows for
      // fixed-point rounding.
      EXPECT_NEAR(a.bumpImpact, 0x400000, 0x1000);
      EXPECT_NEAR(a.momentum[2], -0x200000, 0x1000);
      EXPECT_NEAR(b.momentum[2], 0x200000, 0x1000);
    } else if (name == "aggression knocks the other over") {
      // Radii 630 and 600: with a's doubled (radius squared x 4) they meet within 1395.
      EXPECT_NE(b.controlWord & CONTROL_KNOCKED, 0u);
      EXPECT_EQ(b.momentum[1], -0xA0000);
      EXPECT_NE(std::memcmp(&b.rotationStep, &beforeB, sizeof beforeB), 0);
      EXPECT_EQ(std::memcmp(&a.rotationStep, &before, sizeof before), 0);
      EXPECT_EQ(a.pairContactCount, 1);
    } else if (name == "one frozen: the other bounces") {
      EXPECT_NE(a.controlWord & CONTROL_VEHICLE_CONTACT, 0u);
      EXPECT_EQ(b.controlWord & CONTROL_VEHICLE_CONTACT, 0u);
      // The part toward the frozen one comes back at 0.4: 0x200000 - 1.4 x 0x200000.
      const int32_t j = MulFix12(MulFix12(0x200000, -4096), 5734);
      // In numbers 2097152 - 2935808 = -838656, about 0.4 of the former momentum turned round,
      // while the frozen vehicle takes none of it.
      EXPECT_EQ(a.momentum[2], 0x200000 - MulFix12(-4096, j));
      EXPECT_EQ(b.momentum[2], 0);
    } else {
      // Receding, both frozen, ghost and too far apart all end here: no contact flags and both
      // momenta untouched.
      EXPECT_EQ(a.controlWord & (CONTROL_VEHICLE_CONTACT | CONTROL_KNOCKED), 0u);
      EXPECT_EQ(b.controlWord & (CONTROL_VEHICLE_CONTACT | CONTROL_KNOCKED), 0u);
      EXPECT_EQ(a.momentum[2], c.momentumA.z);
      EXPECT_EQ(b.momentum[2], c.momentumB.z);
    }
  }
}

TEST_F(CollisionsTest, ADrivenVehicleStopsAtAWallAndDoesNotPassThrough) {
  MakeFlatLevel(level);
  level.walls.push_back(MakeWallAcrossZ(3000, 3000, 3000));
  level.Bind();
  startSlots[0] = StartSlot{};
  IdentityMatrix(startSlots[0].matrix);
  Vehicle& v = vehicles[0];
  ResetVehicle(&v, 0);
  v.controllerType = CONTROLLER_DIGITAL;
  int32_t furthest = 0;
  for (int f = 0; f < 600; ++f) {
    // Replaces just the driving bits, so the flags that the simulation keeps in the same word
    // survive from frame to frame.
    v.controlWord = (v.controlWord & ~CONTROL_DRIVING) | CONTROL_ACCELERATE;
    ClearContacts(&racerSlots[0]);
    // Collision comes before the move, so momentum into the wall is taken away before it can carry
    // the vehicle further.
    CollideVehicleWithScene(&racerSlots[0]);
    UpdateVehicle(&v);
    // The largest z of the whole run is kept, because a vehicle thrown back by the wall could end
    // well short of where it had been.
    furthest = std::max(furthest, v.body.position[2]);
  }
  EXPECT_GT(furthest, 2000 * 4096) << "it drove up to the wall";
  EXPECT_LT(furthest, 3000 * 4096) << "and never through it";
}

}  // namespace
