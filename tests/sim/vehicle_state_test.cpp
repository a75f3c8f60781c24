/*
 * Drives the power-up state of the four racers one tick at a time and checks the flags, timers,
 * display values and loop lists it leaves on the vehicles. A power-up begins as a request bit in
 * powerUpFlags; the next state update swaps it for an active bit and loads a three-part timer, and
 * the bit goes when the timer runs out. A time stop reaches across racers, so UpdateTimeStop has
 * to run before the per-racer updates of a frame. The later tests call the loop list, target
 * search and attached effect functions directly. The state is global, so the fixture resets it
 * around each test.
 */
#include "game/sim/vehicle_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_sound.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"

namespace {

// Binds racer slot s to vehicle s, so slot and vehicle numbers are interchangeable here. One tick
// per frame lets the tests count calls to Frame as ticks; a test that needs larger steps sets
// ticksElapsed itself.
class VehicleStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].vehicle = &vehicles[s];
      racerSlots[s].vehicleIndex = s;
      vehicles[s].slotNumber = s;
      // Odd voice numbers 1, 3, 5 and 7, so no two racers share a power-up voice.
      vehicles[s].powerUpVoice = 2 * s + 1;
    }
    ticksElapsed = 1;
    timeStopActive = 0;
    // State 7 is the running race, which the start teleport switches to from 6. A teleport test
    // that wants the start behaviour must set 6 first.
    raceState = 7;
  }
  void TearDown() override {
    ResetVehicleState();
    raceState = 0;
    timeStopActive = 0;
    raceArena.views[0].paletteOffset = raceArena.views[1].paletteOffset = 0;
  }
  static Vehicle& V(int s) { return vehicles[s]; }
  static void Frame(int s) { UpdateVehicleState(&racerSlots[s]); }
};

// A timer holds the half-cycles left, the phase within the current one and the phase's direction.
// The ghost starts at phase 50 and counts down, while the others start at 0 and count up. Either
// way the total length is count times period: 30 x 25 = 750 ticks for the speed-up, 15 x 50 = 750
// for the ghost, 10 x 12 = 120 for the time stop.
TEST_F(VehicleStateTest, EachPowerUpStartsWithItsTimerAndEndsAfterItsHalfCycles) {
  struct Case {
    const char* name;
    uint32_t request, active;
    int32_t (Vehicle::*timer)[3];
    int32_t count, phase, direction, period;
  } cases[] = {
      {"speed-up", 0x1, 0x2, &Vehicle::speedUpTimer, 30, 0, 1, 25},
      {"time stop", 0x40, 0x80, &Vehicle::timeStopTimer, 10, 0, 1, 12},
      {"aggression", 0x400, 0x800, &Vehicle::aggressionTimer, 30, 0, 1, 25},
      {"mega grip", 0x1000, 0x2000, &Vehicle::megaGripTimer, 80, 0, 1, 12},
      {"ghost", 0x4000, 0x8000, &Vehicle::ghostTimer, 15, 50, -1, 50},
      {"glide", 0x10000, 0x20000, &Vehicle::glideTimer, 25, 0, 1, 25},
      {"special", 0x40000, 0x80000, &Vehicle::specialTimer, 5, 0, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle& v = V(0);
    // Clears the timers and loop list of the previous case. This also wipes the voice given by the
    // fixture, so it is set again.
    v = Vehicle{};
    v.powerUpVoice = 1;
    v.powerUpFlags = c.request;
    // The frame that accepts the request loads the timer without using up a tick, which is why the
    // full count is still there below and the loop afterwards needs exactly count x period frames.
    Frame(0);
    EXPECT_EQ(v.powerUpFlags, c.active);
    EXPECT_EQ(v.flashLevel, 4096);
    EXPECT_EQ((v.*c.timer)[0], c.count);
    EXPECT_EQ((v.*c.timer)[1], c.phase);
    EXPECT_EQ((v.*c.timer)[2], c.direction);
    // The speed-up has one request bit but a separate bit for each level, so its list entry is the
    // level alone; the other entries hold the request and active bits together.
    EXPECT_EQ(v.activePowerUps[0], c.request == 1 ? 0x2u : c.request | c.active) << "its loop is wanted";
    // count x period ticks later it has ended.
    ticksElapsed = 1;
    int ticks = 0;
    // The 5000 limit lies well above the longest case, 80 x 12 = 960, and only keeps a power-up
    // that never ends from hanging the test.
    while (v.powerUpFlags && ticks < 5000) {
      Frame(0);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.count * c.period);
    EXPECT_EQ(v.activePowerUps[0], 0u);
  }
}

// Repeated requests climb from 0x2 to 0x8 to 0x20 and then stay at the top. The mask 0x2B covers
// the three levels and the request bit, so equality also proves that the old level and the request
// are gone. The timer is lowered to 3 first to make the refill visible.
TEST_F(VehicleStateTest, SpeedUpRequestsStepTheLevel) {
  Vehicle& v = V(0);
  const uint32_t levels[] = {0x2, 0x8, 0x20, 0x20};
  for (uint32_t level : levels) {
    v.speedUpTimer[0] = 3;
    v.powerUpFlags |= 0x1;
    Frame(0);
    EXPECT_EQ(v.powerUpFlags & 0x2B, level);
    EXPECT_EQ(v.speedUpTimer[0], 30) << "each request gives a fresh timer";
    EXPECT_EQ(v.activePowerUps[0], level);
    EXPECT_EQ(v.activePowerUps[1], 0u) << "one entry for the speed-up";
  }
}

TEST_F(VehicleStateTest, DisplayFlagsAndValuesFollowThePhases) {
  Vehicle& v = V(0);
  v.powerUpFlags = 0x4000 | 0x400;
  Frame(0);
  EXPECT_EQ(v.displayFlags, DISPLAY_GHOST_FADE | DISPLAY_AGGRESSION) << "first half-cycle of the ghost";
  EXPECT_EQ(v.aggressionPalette, 2 << 16);
  for (int t = 0; t < 50; ++t) Frame(0);
  EXPECT_EQ(v.ghostTimer[0], 14);
  EXPECT_EQ(v.displayFlags & (DISPLAY_GHOST | DISPLAY_GHOST_FADE), DISPLAY_GHOST);
  // The grey level runs from 16 at phase 0 to 64 at phase 50, and the multiplication copies it
  // into all three colour bytes.
  EXPECT_EQ(v.ghostColour, ((v.ghostTimer[1] * 48) / 50 + 16) * 0x010101u);
  v.ghostTimer[0] = 1;
  Frame(0);
  EXPECT_EQ(v.displayFlags & (DISPLAY_GHOST | DISPLAY_GHOST_FADE), DISPLAY_GHOST_FADE) << "and its last";
  // Overwriting the flags drops the ghost and aggression without letting them run out. The exact
  // match on displayFlags below then shows that the display bits are rebuilt from the active
  // power-ups each frame.
  v.powerUpFlags = 0x20000;
  v.glideTimer[0] = 10;
  v.glideTimer[1] = 5;
  v.glideTimer[2] = 1;
  Frame(0);
  EXPECT_EQ(v.displayFlags, DISPLAY_GLIDE);
  // The scale is 4096 - 2458 = 1638, about 0.4. It uses the full 25 rather than the phase of 5,
  // because count 10 is neither the first nor the last half-cycle.
  EXPECT_EQ(v.glideWheelScale[0], (25 * -0x99A) / 25 + 4096) << "full fold between the first and last half-cycle";
  EXPECT_EQ(v.rightWheelFold[0], 0) << "a quarter-turn roll";
  EXPECT_EQ(v.leftWheelFold[1], -v.rightWheelFold[1]);
}

TEST_F(VehicleStateTest, ATimeStopFreezesTheOthersButNotMegaGrip) {
  V(2).powerUpFlags = 0x40;
  V(3).powerUpFlags = 0x2000;  // mega grip
  // Only the request is posted here: the others get 0x100, and their own update in the next loop
  // turns it into the active 0x200, just as the owner's 0x40 becomes 0x80.
  UpdateTimeStop();
  EXPECT_EQ(V(0).powerUpFlags, 0x100u);
  EXPECT_EQ(V(1).powerUpFlags, 0x100u);
  EXPECT_EQ(V(2).powerUpFlags, 0x40u);
  EXPECT_EQ(V(3).powerUpFlags, 0x2000u);
  EXPECT_EQ(timeStopActive, 1);
  EXPECT_EQ(raceArena.views[0].paletteOffset, 0xE0000);
  for (int s = 0; s < 4; ++s) Frame(s);
  EXPECT_EQ(V(0).powerUpFlags, 0x200u);
  EXPECT_EQ(V(0).activePowerUps[0], 0x300u) << "the frozen loop";
  EXPECT_EQ(V(2).powerUpFlags, 0x80u);

  // The mega-grip racer stops time too: the first owner is frozen with the others.
  V(3).powerUpFlags |= 0x40;
  UpdateTimeStop();
  // Exact equality shows that the former owner also loses its own active bit 0x80, so two time
  // stops never run side by side.
  EXPECT_EQ(V(2).powerUpFlags, 0x100u);
  EXPECT_EQ(V(0).powerUpFlags, 0x200u) << "already frozen";
  for (int s = 0; s < 4; ++s) Frame(s);
  // Frozen racers' own timers stand; the owner's run to the end.
  const int32_t frozenAt = V(2).timeStopTimer[0];
  while (V(3).powerUpFlags & 0xC0) {
    UpdateTimeStop();
    for (int s = 0; s < 4; ++s) Frame(s);
    EXPECT_EQ(V(2).timeStopTimer[0], frozenAt);
    EXPECT_EQ(timeStopActive, 1);
  }
  // The owner's bits went in the last Frame, after that round's UpdateTimeStop, so one more call
  // is needed to see that no owner is left and release the frozen racers.
  UpdateTimeStop();
  EXPECT_EQ(timeStopActive, 0);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(V(s).powerUpFlags & 0x300, 0u) << s;
  EXPECT_EQ(raceArena.views[1].paletteOffset, 0);
}

TEST_F(VehicleStateTest, TheStartTeleportFadesWithoutAMoveAndStartsTheRace) {
  raceState = 6;
  Vehicle& v = V(0);
  v.body.position[0] = 12345;
  v.powerUpFlags = POWERUP_TELEPORT_REQUEST;
  Frame(0);
  EXPECT_EQ(v.powerUpFlags, POWERUP_TELEPORTING);
  EXPECT_EQ(v.teleportTimer[0], 2);
  EXPECT_EQ(v.teleportTimer[1], 25);
  EXPECT_EQ(v.teleportTimer[2], -1);
  EXPECT_EQ(v.displayFlags, DISPLAY_TELEPORT);
  EXPECT_EQ(v.teleportColour, 0u) << "dark while fading out at the start";
  int frames = 0;
  while (raceState == 6 && frames < 100) {
    Frame(0);
    ++frames;
  }
  // Two half-cycles of 25 ticks, counted after the frame that accepted the request.
  EXPECT_EQ(frames, 50);
  EXPECT_EQ(raceState, 7);
  EXPECT_EQ(v.powerUpFlags, 0u);
  EXPECT_EQ(v.body.position[0], 12345);
}

TEST_F(VehicleStateTest, ARaceTeleportComesOutOfTheTargetGateTurned) {
  Gate source{}, target{};
  // Source faces +z; the target, at x = 100000 units, faces +x (a quarter turn about y).
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  const int16_t quarter[9] = {0, 0, 4096, 0, 4096, 0, -4096, 0, 0};
  std::copy(identity, identity + 9, source.inverse);
  std::copy(quarter, quarter + 9, target.part1.matrix);
  target.part1.position[0] = 100000 * 4096;
  target.part2.position[0] = 100000 * 4096;
  target.part2.position[2] = 1000 * 4096;
  target.routeNode = 7;
  target.lapNode = 255;
  source.switchIndex = 0xFFFF;
  Vehicle& v = V(1);
  v.controlWord = CONTROL_COMPUTER;
  std::copy(identity, identity + 9, v.localToWorld);
  v.momentum[2] = 5000;
  v.teleportSource = &source;
  v.teleportTarget = &target;
  v.teleportSide = 1;
  v.lapNode = 3;
  v.powerUpFlags = POWERUP_TELEPORT_REQUEST;
  // The target's route node is 7, so the table needs eight entries for that index to exist.
  std::vector<RouteNode> nodes(8);
  levelTables.routeNodes = {8, reinterpret_cast<uint8_t*>(nodes.data())};
  Frame(1);
  // 512 up and 512 along the gate's z (here world +x) from the middle of its posts.
  EXPECT_EQ(v.teleportDestination[0], (100000 + 512) * 4096);
  EXPECT_EQ(v.teleportDestination[1], -512 * 4096);
  EXPECT_EQ(v.teleportDestination[2], 500 * 4096);
  // The destination is fixed when the teleport starts, but the body moves only when the first
  // half-cycle ends and the count drops from 2 to 1.
  for (int f = 0; f < 25 && v.teleportTimer[0] == 2; ++f) Frame(1);
  EXPECT_EQ(v.teleportTimer[0], 1);
  EXPECT_EQ(v.body.position[0], v.teleportDestination[0]);
  EXPECT_EQ(v.routeTarget, 7u);
  EXPECT_EQ(v.lapNode, 3u) << "no lap node on the target";
  EXPECT_EQ(v.momentum[0], 5000) << "the momentum turns with the vehicle";
  EXPECT_EQ(v.momentum[2], 0);
  EXPECT_EQ(v.localToWorld[2], 4096);
  // The orientation is the transpose of localToWorld with 16 more fraction bits, so element [0][2]
  // of one appears as [2][0] of the other.
  EXPECT_EQ(v.orientation.m[2][0], 4096 << 16);
  // The table points into the local vector, and TearDown does not clear it, so it must be reset
  // before the vector goes.
  levelTables = LevelTables{};
}

TEST_F(VehicleStateTest, WantedLoopsKeepTheNewestFirst) {
  Vehicle& v = V(0);
  AddPowerUpLoopSound(&v, 0x30000, 7);
  AddPowerUpLoopSound(&v, 0x3000, 9);
  AddPowerUpLoopSound(&v, 0x2, 11);
  AddPowerUpLoopSound(&v, 0x8, 11);
  EXPECT_EQ(v.activePowerUps[0], 0x8u) << "a new level replaces the old one's entry";
  EXPECT_EQ(v.activePowerUps[1], 0x3000u);
  EXPECT_EQ(v.activePowerUps[2], 0x30000u);
  EXPECT_EQ(v.activePowerUps[3], 0u);
  const uint32_t more[] = {0xC0, 0xC00, 0xC000, 0xC0000, 0x300};
  for (uint32_t bits : more) AddPowerUpLoopSound(&v, bits, 1);
  EXPECT_EQ(v.activePowerUps[0], 0x300u);
  // The list holds seven entries. The nine calls make eight distinct ones, since 0x8 replaced 0x2,
  // and 0x30000 falls off the end.
  EXPECT_EQ(v.activePowerUps[6], 0x3000u) << "the eighth drops the oldest";

  // Two ending in the same frame: the next wanted one is the head at once.
  v.powerUpFlags = 0xC00 | 0x3000 | 0x8;
  // Pruning returns the new head when the old head has ended, and 0 when the head stands, as the
  // last of the three calls shows.
  EXPECT_EQ(PrunePowerUpLoopSounds(&v), 0xC00u);
  EXPECT_EQ(v.activePowerUps[1], 0x8u);
  EXPECT_EQ(v.activePowerUps[2], 0x3000u);
  EXPECT_EQ(v.activePowerUps[3], 0u);
  v.powerUpFlags = 0x20 | 0x3000;
  EXPECT_EQ(PrunePowerUpLoopSounds(&v), 0x8u) << "the speed-up entry stays while a level is on";
  EXPECT_EQ(PrunePowerUpLoopSounds(&v), 0u);
  const struct {
    uint32_t bits;
    int32_t sample;
  } loops[] = {{0x2, 11}, {0x20, 11}, {0xC0, 16}, {0xC00, 13}, {0x3000, 9}, {0xC000, 5}, {0x30000, 7}, {0xC0000, 17}, {0x300, 14}};
  for (const auto& l : loops) EXPECT_EQ(PowerUpLoopSample(l.bits), l.sample) << l.bits;
}

// With an identity camera, depth is simply z. The shift by 19 makes one table step 128 whole
// units, so racers 2, 3 and 1 stand at 2560, 3840 and 5120, and racer 0 is behind.
TEST_F(VehicleStateTest, TheFlashAimsAtTheNearestPoweredRacerInFront) {
  RaceView view{};
  const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  std::copy(identity, identity + 9, view.cameraTranspose);
  EXPECT_EQ(FindTargetVehicle(&view), -1);
  struct Place {
    int32_t z;
    uint32_t flags;
  } places[] = {{-50, 0x2}, {40, 0x800}, {20, 0x200 | 0x800}, {30, 0x2000}};
  for (int s = 0; s < 4; ++s) {
    // Without attached effects the flash aims at the body.
    V(s).effects = nullptr;
    V(s).body.position[2] = places[s].z << 19;
    V(s).powerUpFlags = places[s].flags;
  }
  EXPECT_EQ(FindTargetVehicle(&view), 3) << "behind, frozen and farther ones lose";
  V(3).powerUpFlags = 0;
  EXPECT_EQ(FindTargetVehicle(&view), 1);
}

TEST_F(VehicleStateTest, AttachedEffectsLaunchAndSway) {
  AttachedEffect e{};
  e.mode = 1;
  e.bendZ = 100;
  LaunchAttachedEffect(&e);
  EXPECT_EQ(e.launchStepX, (288 << 12) / 32) << "a short bend launches along the first axis";
  EXPECT_EQ(e.launchStepZ, 0);
  EXPECT_EQ(e.launchStepsLeft, 32);
  EXPECT_EQ(e.spinRate, 160);
  ticksElapsed = 4;
  UpdateAttachedEffect(&e);
  EXPECT_EQ(e.launchStepsLeft, 28);
  EXPECT_EQ(e.spinAngle, 640);

  AttachedEffect sway{};
  sway.bendZ = 1000;
  sway.springFactor = 1000;
  sway.damping = 4000;
  ticksElapsed = 1;
  UpdateAttachedEffect(&sway);
  // The bend feeds the swing, the swing is damped, and the bend then loses the new swing: 1000 x
  // 1000 >> 12 = 244, 244 x 4000 >> 12 = 238, leaving a bend of 762.
  EXPECT_EQ(sway.swingZ, ((1000 * 1000) >> 12) * 4000 >> 12);
  EXPECT_EQ(sway.bendZ, 1000 - sway.swingZ);
  // A hard knock: bend and swing whose products pass 32 bits (seen in a race of the made track).
  AttachedEffect knocked{};
  knocked.bendZ = 552941;
  knocked.swingX = 552941;
  knocked.springFactor = 4000;
  knocked.damping = 4000;
  UpdateAttachedEffect(&knocked);
  // 552941 x 4000 = 2211764000 exceeds the signed 32-bit limit of 2147483647, so the products need
  // 64 bits. The swing comes to 527325 and the bend to 25616.
  const int64_t swing = (int64_t{552941} * 4000 >> 12) * 4000 >> 12;
  EXPECT_EQ(knocked.swingZ, swing);
  EXPECT_EQ(knocked.bendZ, 552941 - swing);
  EXPECT_EQ(knocked.swingX, int64_t{552941} * 4000 >> 12);

  Vehicle& v = V(0);
  v.markerLevel = 4000;
  v.markerRate = 1;
  ticksElapsed = 2;
  StepVehiclePhase(&v);
  EXPECT_EQ(v.markerLevel, 4096);
  EXPECT_EQ(v.markerRate, -1);
  EXPECT_EQ(v.idlePhase, 82);
}

}  // namespace
