/*
 * Checks how controller packets, key states and fixed keys become control bits on a player's
 * vehicle. ParsePad turns a packet into a PadInput and ApplyPlayerControls acts on it for one race
 * view; the tests enter this path by packet, by a filled PadInput, or by keyState through the
 * whole host chain. The state is global and carries over between calls, and several results depend
 * on a bit being new since the frame before, so the order of calls within a test matters.
 */
#include "game/sim/pad_controls.h"

#include <gtest/gtest.h>

#include "game/frontend/front_end.h"
#include "game/shell/race_loop.h"
#include "game/sim/pad_queries.h"
#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "tests/shell/game_state_fixture.h"

namespace {

// The console controller packet of a digital pad with these held bits (PadInput order).
void DigitalPacket(uint8_t packet[8], uint32_t held) {
  packet[0] = 0;
  packet[1] = 0x41;
  // Buttons are low while pressed, high byte first: held 0x2000 gives 0xDF, 0xFF and held 0x10
  // gives 0xFF, 0xEF.
  packet[2] = static_cast<uint8_t>(~(held >> 8));
  packet[3] = static_cast<uint8_t>(~held);
  packet[4] = packet[5] = packet[6] = packet[7] = 128;
}

class PadControlsTest : public RaceFrameFixture {
 protected:
  void SetUp() override {
    RaceFrameFixture::SetUp();
    raceState = 7;
    ticksElapsed = 1;
    for (int s = 0; s < 2; ++s) {
      racerSlots[s].vehicle->controlWord = 0;
      racerSlots[s].vehicle->powerUpFlags = 0;
    }
  }
  Vehicle& Player(int p) { return *racerSlots[p].vehicle; }
  // One call is one frame for player p. padInputs[p] keeps the earlier frame's bits, so a press
  // shows only against the call before; view p must already have its padInput pointing at
  // padInputs[p].
  void Drive(int p, uint32_t held) {
    uint8_t packet[8];
    DigitalPacket(packet, held);
    ParsePad(packet, &padInputs[p], &axisSetups[2 + p]);
    ApplyPlayerControls(&raceArena.views[p]);
  }
};

TEST_F(PadControlsTest, DigitalPadBitsBecomeVehicleControls) {
  struct Case {
    const char* name;
    uint32_t before, held;  // held the frame before, held now
    uint32_t controls;
    // Analogue is expected whenever none of the four driving bits (0x10, 0x20, 0x40, 0x80) is
    // held, so the clear button alone does not make the type digital.
    uint8_t type;
  } cases[] = {
      {"nothing held: analogue type", 0, 0, 0, CONTROLLER_ANALOGUE},
      {"forward", 0, 0x10, CONTROL_ACCELERATE, CONTROLLER_DIGITAL},
      {"reverse", 0, 0x40, CONTROL_BRAKE, CONTROLLER_DIGITAL},
      {"forward and reverse", 0x10, 0x50, CONTROL_ACCELERATE | CONTROL_BRAKE, CONTROLLER_DIGITAL},
      {"left", 0, 0x80, CONTROL_LEFT, CONTROLLER_DIGITAL},
      {"right", 0, 0x20, CONTROL_RIGHT, CONTROLLER_DIGITAL},
      {"clear on its press", 0, 0x2000, CONTROL_CLEAR_GATES, CONTROLLER_ANALOGUE},
      {"clear held on", 0x2000, 0x2000, 0, CONTROLLER_ANALOGUE},
      {"spin: forward held, reverse pressed with left held", 0x90, 0xD0,
       CONTROL_ACCELERATE | CONTROL_BRAKE | CONTROL_LEFT | CONTROL_SPIN_REQUEST, CONTROLLER_DIGITAL},
      {"spin: reverse held, right pressed", 0x50, 0x70,
       CONTROL_ACCELERATE | CONTROL_BRAKE | CONTROL_RIGHT | CONTROL_SPIN_REQUEST, CONTROLLER_DIGITAL},
      {"no spin without forward", 0x40, 0xC0, CONTROL_BRAKE | CONTROL_LEFT, CONTROLLER_DIGITAL},
      {"no spin when nothing new", 0xD0, 0xD0, CONTROL_ACCELERATE | CONTROL_BRAKE | CONTROL_LEFT, CONTROLLER_DIGITAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both one-shot bits start set, so a case that expects neither also proves that a frame
    // without a request clears them.
    Player(0).controlWord = CONTROL_SPIN_REQUEST | CONTROL_CLEAR_GATES;
    Drive(0, c.before);
    Drive(0, c.held);
    // A spin needs forward, reverse and a side down together, with something new among them: 0x90
    // then 0xD0 adds 0x40 and spins, 0xD0 twice adds nothing, and 0x40 then 0xC0 lacks forward.
    EXPECT_EQ(Player(0).controlWord & (CONTROL_DRIVING | CONTROL_CLEAR_GATES | CONTROL_SPIN_REQUEST), c.controls);
    EXPECT_EQ(Player(0).controllerType, c.type);
  }
}

TEST_F(PadControlsTest, AnalogueAndTwistPacketsScaleTheirAxesWithDeadZones) {
  // Analogue pad: byte 7 axis 1 (throttle), byte 4 axis 2 (steering); setup {0, 32, 95}.
  struct Axis {
    uint8_t raw;
    // The expected values are twice the distance past the dead zone of 32, clamped to the int8_t
    // range: 161 is 33 off centre and gives 2, 88 is 40 off and gives -16, 255 would give 190 and
    // stops at 127.
    int8_t scaled;
  } axes[] = {{128, 0}, {128 + 32, 0}, {128 + 33, 2}, {255, 127}, {0, -128}, {128 - 40, -16}};
  for (const Axis& a : axes) {
    uint8_t packet[8] = {0, 0x73, 0xFF, 0xFF, a.raw, 128, 128, a.raw};
    PadInput pad{};
    ParsePad(packet, &pad, &axisSetups[2]);
    EXPECT_EQ(pad.type, 7);
    EXPECT_EQ(pad.axes[1], a.scaled) << int(a.raw);
    EXPECT_EQ(pad.axes[2], a.scaled);
    EXPECT_EQ((pad.held & 0x30000) != 0, a.scaled != 0);
  }
  // Analogue controls: throttle forward accelerates, back brakes, zero clears all three; -128 is
  // stored as -127.
  padInputs[0] = PadInput{};
  padInputs[0].type = 7;
  padInputs[0].axes[1] = -128;
  padInputs[0].held = 0x10000 | 0x40000;
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(Player(0).controlWord & CONTROL_DRIVING, CONTROL_ACCELERATE | CONTROL_LEFT);
  EXPECT_EQ(Player(0).throttleInput, -127);
  padInputs[0].held = 0x20000;
  padInputs[0].axes[1] = 90;
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(Player(0).controlWord & CONTROL_DRIVING, CONTROL_BRAKE);
  // held still carries 0x20000 from the step before, so the zero axis has to win over the
  // direction bit.
  padInputs[0].axes[1] = 0;
  Player(0).controlWord |= CONTROL_SPIN_REQUEST;
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(Player(0).controlWord & (CONTROL_DRIVING | CONTROL_SPIN_REQUEST), 0u);
  // Twist pad: three words, buttons levels and the twist axis; setup {0, 8, 120}.
  uint8_t twist[8] = {0, 0x23, 0xFF, 0xFF, 128 + 100, 200, 0, 0};
  PadInput pad{};
  ParsePad(twist, &pad, &axisSetups[0]);
  EXPECT_EQ(pad.type, 2);
  // Both button bytes are 0xFF, nothing pressed, so 0x40 must come from the level 200 in byte 5,
  // and 0x20000 from byte 4, which is 100 above the centre.
  EXPECT_EQ(pad.held & 0x30040, 0x20040u);  // twisted right, throttle button pressed
  EXPECT_EQ(pad.buttonLevels[0], 200);
  // Nothing connected or an unknown kind: type -1 and no control changes.
  uint8_t none[8] = {255, 0x41, 0, 0, 0, 0, 0, 0};
  // The first byte outranks the rest: 0x41 would otherwise mean a digital pad, and zero button
  // bytes would mean every button held.
  ParsePad(none, &padInputs[0], &axisSetups[2]);
  EXPECT_EQ(padInputs[0].type, -1);
  Player(0).controlWord = CONTROL_ACCELERATE;
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(Player(0).controlWord, CONTROL_ACCELERATE);
}

TEST_F(PadControlsTest, HeldVehiclesKeepTheirControlsAndComputerViewsOnlyEndTheDemo) {
  Drive(0, 0x10);
  Player(0).controlWord |= CONTROL_HELD;
  Drive(0, 0x80);
  EXPECT_EQ(Player(0).controlWord & CONTROL_DRIVING, CONTROL_ACCELERATE);
  // The camera choice still works while held, under the third typed code.
  typedCodes[2] = 0x01000000;
  raceArena.views[0].chosenCameraMode = 3;
  // A press is the current flag set with the previous one clear. From mode 3 the step wraps to 0,
  // and cameraMode follows in the same call.
  fixedKeys.up = 1;
  fixedKeys.previousUp = 0;
  Drive(0, 0);
  EXPECT_EQ(raceArena.views[0].chosenCameraMode, 0);
  EXPECT_EQ(raceArena.views[0].cameraMode, 0);
  // A computer-driven view: nothing outside the demo; in the demo a press ends it.
  Player(0).controlWord = CONTROL_COMPUTER;
  menuExitCode = 0;
  Drive(0, 0x10);
  EXPECT_EQ(Player(0).controlWord, CONTROL_COMPUTER);
  EXPECT_EQ(raceExitRequest, 0);
  menuExitCode = -1;
  savedSplitScreen = 0;
  splitScreen = 1;
  // 0x20 was up in the previous packet, which makes it a fresh press; 0x10 was already down there.
  Drive(0, 0x20);
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(raceState, 0);
  EXPECT_EQ(splitScreen, 0);
}

TEST_F(PadControlsTest, BoundKeysAndJoystickAxesDriveBothPlayersThroughTheHost) {
  // Player 1: cursor keys; player 2: W, S, A, D (Forward, Reverse, Left, Right) and Q (Clear).
  const int32_t player1[7] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, 0, 0, 57};
  const int32_t player2[7] = {30, 32, 17, 31, 0, 0, 16};
  // Each player has seven bindings, in the order left, right, forward, reverse, two left empty
  // here, and clear; player 2's start at index 7.
  for (int k = 0; k < 7; ++k) controlBindings[k] = player1[k], controlBindings[7 + k] = player2[k];
  raceArena.views[1].padInput = &padInputs[1];
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> keys;
    uint32_t player1, player2;
  } cases[] = {
      {"player 1 forward and left", {SCAN_UP, SCAN_LEFT}, CONTROL_ACCELERATE | CONTROL_LEFT, 0},
      {"player 2 reverse and right", {31, 32}, 0, CONTROL_BRAKE | CONTROL_RIGHT},
      {"both accelerate", {SCAN_UP, 17}, CONTROL_ACCELERATE, CONTROL_ACCELERATE},
      {"player 1 spin: forward held, reverse and right", {SCAN_UP, SCAN_DOWN, SCAN_RIGHT},
       CONTROL_ACCELERATE | CONTROL_BRAKE | CONTROL_RIGHT | CONTROL_SPIN_REQUEST, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame with nothing held, then the frame with the keys down.
    for (int frame = 0; frame < 2; ++frame) {
      for (int code = 0; code < 256; ++code) keyState[code] = 0;
      if (frame == 1)
        for (uint8_t k : c.keys) keyState[k] = 0x80;
      // Each stage works on what the one before left, from key state through pad packets to the
      // vehicles, so a changed order would act on the previous frame's keys.
      ReadControls();
      FillPadBuffers(0);
      ReadPads();
      ApplyPlayerControls(&raceArena.views[0]);
      ApplyPlayerControls(&raceArena.views[1]);
    }
    EXPECT_EQ(Player(0).controlWord & (CONTROL_DRIVING | CONTROL_SPIN_REQUEST), c.player1);
    EXPECT_EQ(Player(1).controlWord & (CONTROL_DRIVING | CONTROL_SPIN_REQUEST), c.player2);
  }
  // A joystick bound to player 1's steering gives its x axis as the steering byte.
  padAnalog[0].x = 0;
  padAnalog[0].y = -100;
  FillPadBuffers(0);
  ReadPads();
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(Player(0).steeringInput, -100);
}

TEST_F(PadControlsTest, TheTurntableWalksTheRosterRingSkippingTakenVehicles) {
  raceState = 1;
  for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = static_cast<int8_t>(p), vehicleRosterIndex[p] = static_cast<int8_t>(p);
  racerSlots[0].vehicleIndex = 0;
  racerSlots[1].vehicleIndex = 2;  // taken by another racer
  racerSlots[2].vehicleIndex = racerSlots[3].vehicleIndex = -1;
  vehicleRoster[4] = -1;            // an empty place
  // The ring is not in number order: left from 0 leads to 6 and then 8, right leads back over 6
  // and 0 to 1. With both keys down left wins, so the last step goes from 1 to 0.
  struct Step {
    bool left, right;
    int32_t vehicle;
  } steps[] = {{true, false, 6}, {true, false, 8}, {false, true, 6}, {false, true, 0}, {false, true, 1}, {true, true, 0}};
  for (const Step& s : steps) {
    // Clearing the previous flags makes each step a fresh press, even when the same key comes
    // twice in a row.
    fixedKeys.previousLeft = fixedKeys.previousRight = 0;
    fixedKeys.left = s.left;
    fixedKeys.right = s.right;
    ApplyPlayerControls(&raceArena.views[0]);
    EXPECT_EQ(racerSlots[0].vehicleIndex, s.vehicle);
    EXPECT_EQ(racerSlots[0].vehicle, &vehicles[s.vehicle]);
  }
  fixedKeys.left = fixedKeys.right = 0;
  // Spin and zoom keys; the spin decays to three quarters each frame.
  turntableSpin = 0;
  fixedKeys.f1 = 1;
  fixedKeys.down = 1;
  const int32_t zoom = turntableZoom;
  ApplyPlayerControls(&raceArena.views[0]);
  // 192 is three quarters of 256, so the key's push is already decayed once in the frame that adds
  // it.
  EXPECT_EQ(turntableSpin, 192);
  EXPECT_EQ(turntableZoom, zoom + 64);
  fixedKeys.f1 = fixedKeys.down = 0;
  fixedKeys.enter = 1;
  fixedKeys.previousEnter = 0;
  ApplyPlayerControls(&raceArena.views[0]);
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(raceState, 1);
}

}  // namespace
