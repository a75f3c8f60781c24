/*
 * Runs single race frames against global game state and checks what each frame leaves behind. A
 * test sets raceState, timers and switches on top of the fixture, calls RunRaceFrame, and reads
 * the same globals back. The ticks that pass while a frame waits become the input of the next
 * frame, so tests that need an exact count write frameTickCounter before the call. Loops over
 * several cases call SetUp again where leftovers would disturb the next case.
 */
#include "game/shell/race_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/world/fixed_point.h"
#include "host/win/clock.h"
#include "tests/shell/game_state_fixture.h"

namespace {
using RaceLoopTest = RaceFrameFixture;

// Measures by the clock how long one frame waits. The tick base is reset first so that ticks left
// from an earlier frame don't shorten the wait; callers compare the result for equality, with no
// tolerance.
DWORD FrameMs() {
  ResetTickBase();
  DWORD before = GetTickCount();
  RunRaceFrame();
  return GetTickCount() - before;
}

TEST_F(RaceLoopTest, FrameTicksAreClampedAndTheFrameAsksTwoFourOrSixTicks) {
  struct Case {
    // The tick count is held to 1..4, so 0 becomes 1 and 10 becomes 4, while slow motion turns 10
    // into 1. The waits of 28, 56 and 84 ms are two, four and six ticks of 14 ms. In a network
    // game a count of 10 drops the detail level from 3 to 0, but 8 leaves it; the far distance
    // follows at 4096 per level.
    int32_t frameTicks, slow, net;
    int32_t ticksElapsed;
    DWORD waitMs;
    int32_t detail;
  } cases[] = {
      {0, 0, 0, 1, 28, 3},  {1, 0, 0, 1, 28, 3}, {3, 0, 0, 3, 28, 3}, {4, 0, 0, 4, 28, 3},
      {10, 0, 0, 4, 28, 3}, {10, 1, 0, 1, 56, 3}, {10, 0, 1, 4, 84, 0}, {8, 0, 1, 4, 84, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frameTicks) + " slow " + std::to_string(c.slow) + " net " + std::to_string(c.net));
    raceState = 2;
    slowMotionFlag = c.slow;
    netGameActive = c.net;
    detailLevel = 3;
    frameTickCounter = c.frameTicks;
    EXPECT_EQ(FrameMs(), c.waitMs);
    EXPECT_EQ(ticksElapsed, c.ticksElapsed);
    EXPECT_EQ(detailLevel, c.detail);
    EXPECT_EQ(farDistance, viewDistanceBase + c.detail * 4096);
    // The ticks of this frame's wait are the next frame's count.
    EXPECT_EQ(frameTickCounter, static_cast<int32_t>(c.waitMs / kTickMs));
  }
}

TEST_F(RaceLoopTest, FadeLevels) {
  // Exit fades run 4096 - (t - 6) / 44 in 20.12; the last 6 ticks are black.
  struct Case {
    // Timer 7 gives 1/44 in 20.12, which is 93, so the level is 4003. Timers 50 and 28 expect 1
    // and 2049 and not the round 0 and 2048, because the fixed-point quotient comes out one short,
    // at 4095 and 2047.
    int32_t timer, level;
  } fades[] = {{50, 1}, {28, 2049}, {7, 4003}, {6, 4096}, {0, 4096}, {-3, 4096}};
  for (const Case& c : fades) EXPECT_EQ(FadeOutLevel(c.timer, 44), c.level) << c.timer;

  raceState = 6;
  raceFadeTimer = 25;
  frameTickCounter = 1;
  RunRaceFrame();
  EXPECT_EQ(raceFadeTimer, 24);
  // In state 6 the level falls with the timer, as the picture comes up from black: 24 / 25 * 4096
  // is 3932 after truncation.
  EXPECT_EQ(screenFade, 3932);
  frameTickCounter = 30;  // the ticks of the frame's own wait are replaced: a long frame
  RunRaceFrame();
  // The 30 ticks count as 4 after clamping, so the timer goes from 24 to 20.
  EXPECT_EQ(raceFadeTimer, 20);
  EXPECT_EQ(screenFade, DivFix12(20, 25));
}

TEST_F(RaceLoopTest, AnExitFadeEndsTheRaceInBlackAndReturnsToTheScene) {
  raceState = 7;
  raceExitFadeTimer = 5;
  frameTickCounter = 3;
  RunRaceFrame();
  EXPECT_EQ(raceExitFadeTimer, 2);
  // Two ticks remain, which is within the black end of the fade, yet the race isn't left until the
  // timer runs out in the next frame.
  EXPECT_EQ(screenFade, 4096);
  EXPECT_EQ(raceExitRequest, 0);
  RunRaceFrame();  // two ticks of wait came in
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(raceState, 2);
  EXPECT_EQ(trackIndex, 16);
}

TEST_F(RaceLoopTest, StateChangesAtTheEndOfTheFrame) {
  struct Case {
    const char* name;
    int32_t state;
    std::function<void(RaceLoopTest&)> setUp;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"2: switch 26 places the vehicle on its showcase spot", 2,
       [](RaceLoopTest& t) {
         t.Switch(26, kSwitchOn);
         // The place is found in two steps: the slot's vehicle 2 has roster index 3, and
         // startSlots[3] holds the 777 that must turn up as the teleport destination.
         racerSlots[0].vehicleIndex = 2;
         vehicleRosterIndex[2] = 3;
         startSlots[3].position[0] = 777;
       },
       [] {
         EXPECT_EQ(raceState, 3);
         EXPECT_EQ(raceExitRequest, 0);
         EXPECT_EQ(vehicles[0].teleportDestination[0], 777);
         EXPECT_EQ(vehicles[0].powerUpFlags & 0x300000u, 0x100000u);
         EXPECT_EQ(racerSlots[1].vehicleIndex, -1);
         EXPECT_EQ(racerSlots[3].vehicleIndex, -1);
         EXPECT_EQ(playersToChoose, 1);
       }},
      {"2: a track switch chooses the track", 2, [](RaceLoopTest& t) { t.Switch(29 + 5, kSwitchOn); },
       [] {
         EXPECT_EQ(raceState, 4);
         EXPECT_EQ(trackIndex, 5);
         EXPECT_EQ(sceneTrackIndex, 5);
         // After the track is taken, the low 16 bits of the switch survive and the upper half is
         // cleared.
         EXPECT_EQ(LevelSwitch(34), kSwitchOn & 0xFFFF);
       }},
      {"2: nothing fired", 2, [](RaceLoopTest&) {}, [] { EXPECT_EQ(raceState, 2); }},
      {"5: the fade-out starts", 5, [](RaceLoopTest&) { raceFadeTimer = 0; },
       [] {
         EXPECT_EQ(raceFadeTimer, 50);
         EXPECT_EQ(raceState, 5);
       }},
      {"5: the fade-out ends in the race", 5,
       [](RaceLoopTest&) {
         // A frame counts at least one tick, so a timer of 1 is sure to run out in this frame; a
         // timer of 0 would start the fade at 50 instead.
         raceFadeTimer = 1;
         // The frame reads the gate through teleportSource after this lambda has returned, so the
         // gate must be static; a plain local would leave a dangling pointer.
         static Gate gate{};
         gate.type = 8;
         vehicles[0].teleportSource = &gate;
       },
       [] {
         EXPECT_EQ(raceState, 6);
         EXPECT_EQ(raceExitRequest, 1);
         EXPECT_EQ(sceneGateCopy.type, 8);
       }},
      {"7: game completed goes to the end sequence", 7,
       [](RaceLoopTest&) {
         raceExitFadeTimer = 1;
         gameCompletion = 1;
       },
       [] { EXPECT_EQ(raceState, 13); }},
      {"7: the outro", 7,
       [](RaceLoopTest&) {
         raceExitFadeTimer = 1;
         gameCompletion = 2;
       },
       [] { EXPECT_EQ(raceState, 12); }},
      {"8: the fade starts at 200", 8, [](RaceLoopTest&) { raceFadeTimer = 0; },
       [] {
         EXPECT_EQ(raceFadeTimer, 200);
         EXPECT_EQ(screenFade, 4096) << "set-up black, not yet below 50";
       }},
      {"9: the fade ends in the vehicle choice", 9, [](RaceLoopTest&) { raceFadeTimer = 1; },
       [] {
         EXPECT_EQ(raceState, 1);
         EXPECT_EQ(raceExitRequest, 1);
       }},
      {"10: the fade ends and holds at 0", 10, [](RaceLoopTest&) { raceFadeTimer = 1; },
       [] {
         EXPECT_EQ(raceState, 10);
         EXPECT_EQ(raceExitRequest, 1);
         EXPECT_EQ(raceFadeTimer, 0);
       }},
      {"1: player 1 chose, player 2 chooses next", 1,
       [](RaceLoopTest& t) {
         splitScreen = 1;
         playersToChoose = 2;
         // In state 1 the exit request stands for a choice made. With a second player still to
         // choose, the frame takes it back to 0 and hands view 0 and its pad to slot 1.
         raceExitRequest = 1;
         racerSlots[1].vehicleIndex = -1;
         t.UnlockRosterVehicles();
       },
       [] {
         EXPECT_EQ(playersToChoose, 1);
         EXPECT_EQ(raceExitRequest, 0);
         EXPECT_EQ(raceArena.views[0].slotNumber, 1);
         EXPECT_EQ(raceArena.views[0].padInput, &padInputs[1]);
         EXPECT_EQ(racerSlots[1].vehicleIndex, 1) << "the first vehicle no other slot drives";
       }},
      {"1: the last choice sends the vehicle to the scene", 1,
       [](RaceLoopTest& t) {
         playersToChoose = 1;
         raceExitRequest = 1;
         racerSlots[0].vehicleIndex = 2;
         // The emptied slots are filled in order with the lowest vehicles not yet driven. Slot 0
         // has vehicle 2, so slots 1, 2 and 3 get 0, 1 and 3.
         racerSlots[1].vehicleIndex = racerSlots[2].vehicleIndex = racerSlots[3].vehicleIndex = -1;
         startSlots[16].position[2] = 4242;
         t.UnlockRosterVehicles();
       },
       [] {
         EXPECT_EQ(playersToChoose, 0);
         EXPECT_EQ(raceArena.views[0].slotNumber, 0);
         EXPECT_EQ(racerSlots[1].vehicleIndex, 0);
         EXPECT_EQ(racerSlots[2].vehicleIndex, 1);
         EXPECT_EQ(racerSlots[3].vehicleIndex, 3);
         EXPECT_EQ(racerSlots[0].vehicle, &vehicles[2]);
         EXPECT_EQ(vehicles[3].slotNumber, 3);
         EXPECT_EQ(vehicles[2].teleportDestination[2], 4242);
         EXPECT_EQ(voiceStates[0].looping, 1);
         EXPECT_EQ(voiceStates[1].looping, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has run SetUp once for the whole test, so it is repeated here to keep one
    // case's state out of the next. The common values come before c.setUp so that a case can
    // override them.
    SetUp();
    raceState = c.state;
    raceFadeTimer = 0;
    screenFade = 4096;
    c.setUp(*this);
    RunRaceFrame();
    c.check();
  }
}

TEST_F(RaceLoopTest, AnUnlockedVehicleJoinsTheRoster) {
  struct Case {
    // The new vehicle goes to the first free place, which equals the number offered before. Having
    // 9 offered makes it the tenth and turns on switch 116; having 15 makes it the sixteenth and
    // turns on 115 as well. In that last case the roster already lists vehicle 12, and it is still
    // added at place 15.
    int32_t state, offered, expectState;
    bool switch116, switch115;
  } cases[] = {{7, 4, 9, false, false}, {2, 4, 8, false, false}, {7, 9, 9, true, false}, {2, 15, 8, true, true}};
  for (const Case& c : cases) {
    SetUp();
    for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = static_cast<int8_t>(p < c.offered ? p : -1);
    raceState = c.state;
    Switch(99 + 12, kSwitchOn);  // vehicle 12's switch went on in this level
    RunRaceFrame();
    EXPECT_EQ(chosenVehicle, 12);
    EXPECT_EQ(vehicleRoster[c.offered], 12);
    EXPECT_EQ(vehicleRosterIndex[12], c.offered);
    EXPECT_EQ(raceState, c.expectState);
    EXPECT_EQ(racerSlots[1].vehicleIndex, -1);
    EXPECT_EQ(LevelSwitch(116) == kSwitchOn, c.switch116);
    EXPECT_EQ(LevelSwitch(115) == kSwitchOn, c.switch115);
  }
  // A roster that offers every vehicle already takes nothing more.
  SetUp();
  for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = static_cast<int8_t>(p);
  raceState = 7;
  Switch(99 + 3, kSwitchOn);
  RunRaceFrame();
  EXPECT_EQ(chosenVehicle, 3);
  EXPECT_EQ(raceState, 9);
}

TEST_F(RaceLoopTest, AMissingControllerHaltsTheRaceButTheFrameIsDrawn) {
  raceState = 7;
  raceExitFadeTimer = 20;
  screenFade = 123;
  padBuffers[0].status = 255;  // the pad is unplugged: its packet says nothing is connected
  RunRaceFrame();
  EXPECT_EQ(padInputs[0].type, -1);
  EXPECT_EQ(promptHalt, 1);
  EXPECT_EQ(raceExitFadeTimer, 20) << "nothing moves";
  EXPECT_EQ(screenFade, 123);
  // The halt stops timers and fades, not the swap of the frame blocks, so the prompt can still be
  // drawn.
  EXPECT_EQ(currentFrameBlock, &raceArena.frameBlocks[1]) << "the frame still swapped and was drawn";
  FillPadBuffers(0);
  RunRaceFrame();
  EXPECT_EQ(promptHalt, 0);
  EXPECT_LT(raceExitFadeTimer, 20);
}

TEST_F(RaceLoopTest, SkyAndPlayerSwitches) {
  raceState = 7;
  // Touched by the racers; the frame's switch ageing turns the touches into the fired-by bits.
  Switch(97, kSwitchOn | 0x00100000u);  // by racer slot 0
  Switch(98, kSwitchOn | 0x00200000u);  // by racer slot 1: not view 0's
  Switch(94, 0x00100000u);              // player 0: laps suspended
  Switch(95, 0x00200000u);              // player 1: laps resumed
  // Vehicle 1 starts with the bit set, since otherwise the later check that switch 95 clears it
  // would pass without anything happening.
  vehicles[1].controlWord = CONTROL_LAPS_SUSPENDED;
  RunRaceFrame();
  EXPECT_EQ(raceArena.views[0].skyId, 1);
  EXPECT_NE(vehicles[0].controlWord & CONTROL_LAPS_SUSPENDED, 0u);
  EXPECT_EQ(vehicles[1].controlWord & CONTROL_LAPS_SUSPENDED, 0u);
  // The fired-by bits are the top four of the switch word. They must be gone once the switch has
  // acted.
  EXPECT_EQ(LevelSwitch(94) >> 28, 0u);
  EXPECT_EQ(LevelSwitch(95) >> 28, 0u);
}

TEST_F(RaceLoopTest, TheAttractDemoFadesOutAndEndsAtItsTimeOut) {
  menuExitCode = -1;
  raceState = 7;
  savedSplitScreen = 0;
  splitScreen = 1;
  for (Vehicle& v : vehicles) v.controlWord = CONTROL_COMPUTER;
  demoTimer = 50;
  RunRaceFrame();
  // The subtracted 1917 is 44 / 94 in 20.12, the value the exit-fade formula gives for timer 50
  // over a span of 94.
  EXPECT_EQ(screenFade, 4096 - 1917);
  EXPECT_EQ(raceState, 7);
  demoTimer = 0;
  RunRaceFrame();
  EXPECT_EQ(raceState, 0);
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(splitScreen, 0);
}

TEST_F(RaceLoopTest, NetworkSeriesTracksStopAtTheLastRace) {
  netTracks[0] = 5;
  netTracks[1] = 1;
  netTracks[2] = 9;
  netTracks[3] = 2;
  netTracks[4] = 7;
  struct Case {
    int32_t count;
    std::vector<int32_t> tracks;
  } cases[] = {{3, {5, 1, 9}}, {5, {5, 1, 9, 2, 7}}, {1, {5}}};
  for (const Case& c : cases) {
    netRaceCount = c.count;
    netRaceNumber = 0;
    for (int32_t expected : c.tracks) {
      raceState = 6;
      NextSeriesTrack();
      EXPECT_EQ(trackIndex, expected);
      EXPECT_EQ(raceState, 6);
    }
    // An impossible track number serves as a marker: if the call past the end still read
    // netTracks, 99 would be overwritten.
    trackIndex = 99;
    NextSeriesTrack();  // past the last race: the series ends and nothing is read
    EXPECT_EQ(raceState, 0);
    EXPECT_EQ(trackIndex, 99);
  }
}

TEST_F(RaceLoopTest, ALeaveRequestEndsANetworkRaceBeforeTheFrame) {
  netGameActive = 1;
  netLeaveRequest = 1;
  netRaceCount = 3;
  raceState = 7;
  EXPECT_FALSE(RunRaceFrame());
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(raceState, 0);
  // The race number jumps to one past the count of 3, so the series is over too. The first frame
  // block is still current, which shows that the frame was left before the swap.
  EXPECT_EQ(netRaceNumber, 4);
  EXPECT_EQ(currentFrameBlock, &raceArena.frameBlocks[0]);
}
}  // namespace
