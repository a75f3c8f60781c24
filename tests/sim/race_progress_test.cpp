/*
 * Checks the course of a race outside the driving: the start countdown, the timed steps after the
 * finish, and the progress kept in the switch table, along with typed codes and the unlock
 * fanfare. The fixture lends its own vector to the level as the switch table and sets ticksElapsed
 * to 1, so that one call of a step function is one tick and the tests can count when each step
 * changes. The game's state is global, so a test that runs several cases has to put back what the
 * case before changed.
 */
#include "game/sim/race_progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/game_sound.h"
#include "game/sim/lap_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"

namespace {

class RaceProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ResetRaceProgressState();
    switches.assign(kSwitchTableMinimum, 0);
    levelTables = LevelTables{};
    // The table holds a bare pointer into the vector. Tests that call switches.assign again ask
    // for the same size, which needs no new storage; a larger size would mean setting this entry
    // again.
    levelTables.switchTable = {static_cast<int32_t>(switches.size()), reinterpret_cast<uint8_t*>(switches.data())};
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].vehicle = &vehicles[s];
      vehicles[s].slotNumber = s;
      vehicles[s].racePosition = static_cast<int16_t>(s);
      vehicles[s].controlWord = CONTROL_HELD;
    }
    ticksElapsed = 1;
    splitScreen = 0;
    trackIndex = 3;
    raceExitFadeTimer = 0;
    currentFrameBlock = &raceArena.frameBlocks[0];
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    // The race-again question answers No at once in a network game.
    netGameActive = 1;
  }
  void TearDown() override {
    // The table points into a member of this fixture, so it has to be emptied before the vector is
    // destroyed.
    levelTables = LevelTables{};
    ResetVehicleState();
    ResetRaceProgressState();
    raceExitFadeTimer = 0;
    musicDuck = musicDuckTotal = 0;
    netGameActive = 0;
    currentFrameBlock = nullptr;
  }
  // An entry is on when its top byte is not zero; a value such as 1, found in entries that were
  // touched but not won, counts as off.
  bool On(int entry) const { return (switches[entry] >> 24) != 0; }
  std::vector<uint32_t> switches;
};

TEST_F(RaceProgressTest, TheCountdownBeepsAndReleasesTheRacers) {
  struct Case {
    int32_t type;
    // Step 5 with a timer of 50 goes down by one every 50 ticks. In types 0 and 3 all racers go at
    // tick 200, when the step becomes 1; in type 2 racer 0 goes at tick 50, the others stay held,
    // and the clock starts at 250 with step 0.
    int releaseRacer0, releaseOthers, clockStart;  // tick of each, 0 never
  } cases[] = {{0, 200, 200, 0}, {2, 50, 0, 250}, {3, 200, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("game type " + std::to_string(c.type));
    gameType = c.type;
    countdownStep = 5;
    countdownTimer = 50;
    raceClockRunning = 0;
    for (Vehicle& v : vehicles) v.controlWord = CONTROL_HELD;
    std::vector<int32_t> steps;
    int released0 = 0, releasedOthers = 0, clock = 0;
    // Ticks count from 1 because 0 stands for "not yet" in the three results, which keep the first
    // tick only.
    for (int tick = 1; tick <= 300; ++tick) {
      int32_t before = countdownStep;
      RunStartCountdown();
      if (countdownStep != before) steps.push_back(tick);
      if (!released0 && !(vehicles[0].controlWord & CONTROL_HELD)) released0 = tick;
      if (!releasedOthers && !(vehicles[3].controlWord & CONTROL_HELD)) releasedOthers = tick;
      if (!clock && raceClockRunning) clock = tick;
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{50, 100, 150, 200, 250}));
    EXPECT_EQ(countdownStep, 0);
    EXPECT_EQ(released0, c.releaseRacer0);
    EXPECT_EQ(releasedOthers, c.releaseOthers);
    EXPECT_EQ(clock, c.clockStart);
  }
}

TEST_F(RaceProgressTest, AChampionshipRaceEndsWithTheJingleProgressAndTheQuestion) {
  gameType = 0;
  RunRaceEnd();
  EXPECT_EQ(raceOver, 0) << "nobody has finished";
  vehicles[0].controlWord = CONTROL_FINISHED;
  vehicles[0].racePosition = 0;
  vehicles[2].markerLevel = 4000;
  RunRaceEnd();
  EXPECT_EQ(raceOver, 1);
  EXPECT_EQ(raceEndStep, 5);
  EXPECT_EQ(musicDuckTotal, 263) << "the winner's jingle";
  // The low half is the full length and the high half what is left to run, which starts 25 lower:
  // 263 - 25 = 238.
  EXPECT_EQ(musicDuck, (238 << 16) | 263);
  EXPECT_EQ(vehicles[2].markerLevel, 0) << "the markers of those still racing go";
  // Steps 5, 4, 3 and 2 wait 100, 200, 200 and 25 ticks; the first win ends without the question.
  std::vector<int32_t> stepTicks;
  for (int tick = 1; tick <= 600 && raceEndStep > 0; ++tick) {
    int32_t before = raceEndStep;
    RunRaceEnd();
    if (raceEndStep != before) stepTicks.push_back(tick);
  }
  // Four changes for five steps: step 2 goes straight to 0 and skips step 1, the question.
  EXPECT_EQ(stepTicks, (std::vector<int32_t>{100, 300, 500, 525}));
  EXPECT_EQ(raceExitFadeTimer, 50);
  // The place records are three blocks of 16 tracks from entry 46, one block per place. Track 3
  // has 49 for first and 65 for second place, and its stored copy for game type 0 is at 193.
  EXPECT_TRUE(On(46 + trackIndex)) << "first place recorded";
  EXPECT_EQ(switches[62 + trackIndex], 1u);
  EXPECT_TRUE(On(190 + trackIndex)) << "and in the stored set of the game type";

  // The same place again: no caption, no progress, straight to the question (No: fade out).
  raceOver = 0;
  raceExitFadeTimer = 0;
  RunRaceEnd();
  stepTicks.clear();
  for (int tick = 1; tick <= 600 && raceEndStep > 0; ++tick) {
    int32_t before = raceEndStep;
    RunRaceEnd();
    if (raceEndStep != before) stepTicks.push_back(tick);
  }
  // One of the 200-tick waits drops out because the first place is already recorded, and the
  // question step is now entered and answered a tick later: 100, + 200, + 25, + 1.
  EXPECT_EQ(stepTicks, (std::vector<int32_t>{100, 300, 325, 326}));
  EXPECT_EQ(raceExitFadeTimer, 50);
}

TEST_F(RaceProgressTest, FourthPlaceReadsOnlyThePlaceRecords) {
  gameType = 0;
  trackIndex = 15;
  vehicles[0].controlWord = CONTROL_FINISHED;
  vehicles[0].racePosition = 3;
  // Fourth place has no block of its own: 46 + 16 * 3 + 15 = 109 is the switch of vehicle 10 (99 +
  // 10). If it were read as a place record, the result would look already known and the caption
  // would be left out.
  switches[46 + 48 + 15] = kSwitchOn;  // a vehicle unlock, beyond the place records
  RunRaceEnd();
  EXPECT_EQ(musicDuckTotal, 189) << "the fourth place's jingle";
  std::vector<int32_t> stepTicks;
  for (int tick = 1; tick <= 600 && raceEndStep > 0; ++tick) {
    int32_t before = raceEndStep;
    RunRaceEnd();
    if (raceEndStep != before) stepTicks.push_back(tick);
  }
  EXPECT_EQ(stepTicks, (std::vector<int32_t>{100, 300, 500, 525, 526})) << "the caption is shown";
  EXPECT_FALSE(On(46 + 15));
}

TEST_F(RaceProgressTest, CupsOpenUnlocksPerGameType) {
  struct Case {
    int32_t type;
    // These are set as won before the call, and the win on winTrack then completes the group: with
    // track 0 won, winning track 1 in game type 0 turns on 20 and 10.
    std::vector<int> firstPlaces;  // tracks already won
    int winTrack;
    std::vector<int> on;
    int32_t completion;
    bool fanfare;
  } cases[] = {
      {0, {0}, 1, {20, 10}, 0, true},
      {0, {3, 4}, 5, {23, 11}, 0, true},
      {0, {10, 11, 12}, 13, {25, 13, 14}, 1, false},
      {1, {0, 1}, 2, {20, 22, 15}, 0, true},
      {1, {10, 11, 12, 13}, 14, {18}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("game type " + std::to_string(c.type) + " track " + std::to_string(c.winTrack));
    switches.assign(kSwitchTableMinimum, 0);
    gameType = c.type;
    gameCompletion = 0;
    unlockFanfareTimer = 0;
    for (int t : c.firstPlaces) switches[46 + t] = kSwitchOn;
    trackIndex = c.winTrack;
    vehicles[0].controlWord = CONTROL_FINISHED;
    vehicles[0].racePosition = 0;
    EXPECT_EQ(UpdateCupProgress(), 1);
    for (int entry : c.on) EXPECT_TRUE(On(entry)) << entry;
    EXPECT_EQ(gameCompletion, c.completion);
    // The fanfare is for the cups along the way; the wins that raise gameCompletion leave the
    // timer at 0.
    EXPECT_EQ(unlockFanfareTimer, c.fanfare ? 50 : 0);
  }
  // An unlock already open gives no fanfare.
  switches.assign(kSwitchTableMinimum, 0);
  gameType = 0;
  unlockFanfareTimer = 0;
  // Entry 10 is the unlock that track 1 would open, as in the first case above. With it already
  // on, entry 20 still comes on but the timer stays at 0.
  switches[46] = switches[10] = kSwitchOn;
  trackIndex = 1;
  EXPECT_EQ(UpdateCupProgress(), 1);
  EXPECT_TRUE(On(20));
  EXPECT_EQ(unlockFanfareTimer, 0);
  // Second place is recorded and wins nothing.
  trackIndex = 2;
  vehicles[0].racePosition = 1;
  EXPECT_EQ(UpdateCupProgress(), 0);
  EXPECT_TRUE(On(46 + 16 + 2));
}

TEST_F(RaceProgressTest, SplitScreenRacesAddPointsAndTuneTheAggression) {
  gameType = 3;
  splitScreen = 1;
  aiAggression = 15;
  vehicles[0].controlWord = vehicles[1].controlWord = CONTROL_FINISHED;
  vehicles[0].racePosition = 1;
  vehicles[1].racePosition = 0;
  RunRaceEnd();
  // A split-screen race starts one step higher than the championship race, which starts at 5.
  EXPECT_EQ(raceEndStep, 6);
  // Player 2 came first and player 1 second, so the length is that of the winner's jingle.
  EXPECT_EQ(musicDuckTotal, 263) << "the jingle of the better player";
  for (int tick = 0; tick < 2000 && raceEndStep > 0; ++tick) RunRaceEnd();
  EXPECT_EQ(aiAggression, 15) << "held at 15";
  EXPECT_EQ(raceExitFadeTimer, 50);
}

TEST_F(RaceProgressTest, InANetworkRaceTheSlotsPastThePlayersCountAsFinished) {
  struct Case {
    const char* name;
    bool linked;
    int32_t players;
    uint32_t finished;  // racer slots with the finished bit, one bit each
    bool over;
    int32_t markers[4];  // the markers after the frame, each 500 before it
  } cases[] = {
      {"two players finished", true, 2, 0x3, true, {500, 500, 500, 500}},
      {"one of two players finished", true, 2, 0x1, false, {500, 500, 500, 500}},
      {"a race of one player ends with that player", true, 1, 0x1, true, {500, 500, 500, 500}},
      {"players 1 and 3 of three", true, 3, 0x5, false, {500, 500, 500, 500}},
      {"all three players", true, 3, 0x7, true, {500, 500, 500, 500}},
      {"not linked: the others still race", false, 1, 0x1, true, {500, 0, 0, 0}},
  };
  gameType = 0;
  const int32_t playersBefore = netPlayerCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raceOver = raceEndStep = 0;
    netPlayerCount = c.players;
    for (int s = 0; s < kRacerSlotCount; ++s) {
      vehicles[s].controlWord = (c.finished >> s & 1) ? CONTROL_FINISHED : 0;
      // The markers tell the two functions apart: the plain one clears those of unfinished racers
      // when the race ends, the linked one leaves them alone, even in the slots past the players.
      vehicles[s].markerLevel = 500;
    }
    c.linked ? RunLinkedRaceEnd() : RunRaceEnd();
    EXPECT_EQ(raceOver, c.over ? 1 : 0);
    for (int s = 0; s < kRacerSlotCount; ++s) EXPECT_EQ(vehicles[s].markerLevel, c.markers[s]) << "racer " << s;
  }
  // The fixture does not reset this count, so the test puts it back. The checks above are all
  // EXPECT, which lets a failing case still reach this line.
  netPlayerCount = playersBefore;
}

TEST_F(RaceProgressTest, RecordingAnUnlockedVehicleDucksTheMusicAndTakesTheFirstFiredSwitch) {
  struct Case {
    std::vector<int32_t> fired;  // vehicle switches on in this level (99 + vehicle)
    int32_t offered, state, split;
    int32_t chosen, stateAfter;
    bool switch116, switch115;
  } cases[] = {
      {{12}, 4, 7, 0, 12, 9, false, false},
      {{14, 10}, 8, 2, 0, 10, 8, true, false},  // the lower switch first; place 8 fills 0-8
      {{15}, 15, 2, 1, 15, 8, true, true},
      {{}, 4, 7, 0, -1, 7, false, false},  // nothing fired: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    switches.assign(kSwitchTableMinimum, 0);
    std::memset(switchProgress, 0, sizeof switchProgress);
    for (int32_t v : c.fired) switches[99 + v] = kSwitchOn;
    for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = vehicleRosterIndex[p] = -1;
    // The first places are filled without a gap, so the new vehicle must go to place c.offered:
    // with 4 offered and vehicle 12 fired, place 4 gets 12 and the index of 12 becomes 4.
    for (int p = 0; p < c.offered; ++p) vehicleRoster[p] = vehicleRosterIndex[p] = static_cast<int8_t>(p);
    for (int s = 0; s < kRacerSlotCount; ++s) racerSlots[s].vehicleIndex = s, racerSlots[s].vehicle = &vehicles[s];
    raceState = c.state;
    splitScreen = c.split;
    chosenVehicle = -1;
    musicDuck = musicDuckTotal = 0;
    RecordUnlockedVehicle();
    EXPECT_EQ(chosenVehicle, c.chosen);
    EXPECT_EQ(raceState, c.stateAfter);
    EXPECT_EQ(On(116), c.switch116);
    // Entry 115 comes on only in the case where vehicle 15 joins fifteen others already offered.
    EXPECT_EQ(On(115), c.switch115);
    if (c.chosen < 0) {
      EXPECT_EQ(musicDuck, 0);
      EXPECT_EQ(racerSlots[1].vehicleIndex, 1);
      continue;
    }
    // 0xB5 is 181 and 0xCE is 206, again a remainder 25 below the full length.
    EXPECT_EQ(musicDuck, 0x00B500CE);
    EXPECT_EQ(musicDuckTotal, 206);
    EXPECT_EQ(vehicleRoster[c.offered], c.chosen);
    EXPECT_EQ(vehicleRosterIndex[c.chosen], c.offered);
    EXPECT_EQ(racerSlots[0].vehicleIndex, 0);
    EXPECT_EQ(racerSlots[1].vehicleIndex, c.split ? 1 : -1) << "the second player keeps a vehicle in split screen";
    EXPECT_EQ(racerSlots[2].vehicleIndex, -1);
    EXPECT_EQ(racerSlots[3].vehicle, nullptr);
  }
  raceState = 0;
  splitScreen = 0;
  chosenVehicle = -1;
}

TEST_F(RaceProgressTest, TheAttractDemosRaceEndsWithoutTheQuestionAndWinsNothing) {
  struct Case {
    int32_t type, split;
    // The split-screen race has one more wait of 200 ticks, which moves its last two changes from
    // 525 and 526 to 725 and 726.
    std::vector<int32_t> stepTicks;  // the steps down to 0, the last one leaving at once
  } cases[] = {{0, 0, {100, 300, 500, 525, 526}}, {3, 1, {100, 300, 500, 700, 725, 726}}};
  netGameActive = 0;  // the question would wait for an answer
  menuExitCode = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE("game type " + std::to_string(c.type));
    switches.assign(kSwitchTableMinimum, 0);
    raceOver = raceEndStep = raceExitFadeTimer = raceExitRequest = unlockFanfareTimer = 0;
    gameType = c.type;
    splitScreen = c.split;
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].points = 0;
      vehicles[s].controlWord = CONTROL_FINISHED | CONTROL_COMPUTER;
      vehicles[s].racePosition = static_cast<int16_t>(s);
    }
    RunRaceEnd();
    ASSERT_EQ(raceOver, 1);
    std::vector<int32_t> stepTicks;
    for (int tick = 1; tick <= 2000 && raceEndStep > 0; ++tick) {
      int32_t before = raceEndStep;
      RunRaceEnd();
      if (raceEndStep != before) stepTicks.push_back(tick);
    }
    EXPECT_EQ(stepTicks, c.stepTicks);
    EXPECT_EQ(raceExitFadeTimer, 50) << "the demo fades out";
    EXPECT_EQ(raceExitRequest, 0);
    // The three places of track 3 are entries 49, 65 and 81.
    for (int p = 0; p < 3; ++p) EXPECT_FALSE(On(46 + 16 * p + trackIndex)) << "place " << p;
    EXPECT_EQ(unlockFanfareTimer, 0);
    for (const RacerSlot& r : racerSlots) EXPECT_EQ(r.points, 0);
  }
  menuExitCode = 0;
}

TEST_F(RaceProgressTest, TimedLapsAskForInitialsOfARecordAndStoreTheTable) {
  gameType = 2;
  trackIndex = 4;
  std::memset(&currentTrackRecord, 0xFF, sizeof currentTrackRecord);
  // With the other bytes all 0xFF, 1234 is a value that can be recognised in the stored table
  // afterwards.
  currentTrackRecord.races[0].time = 1234;
  vehicles[0].controlWord = CONTROL_FINISHED | CONTROL_RECORD_ENTRY0 | CONTROL_BEST_LAP;
  RunRaceEnd();
  EXPECT_EQ(raceEndStep, 7);
  for (int tick = 0; tick < 1000 && raceEndStep != 3; ++tick) RunRaceEnd();
  EXPECT_EQ(raceEndFade, 4096);
  EXPECT_EQ(musicDuckTotal, 263) << "the record's jingle";
  // Step 3 has no time limit in this case: it waits for the initials, so 50 more ticks must not
  // move it.
  for (int tick = 0; tick < 50; ++tick) RunRaceEnd();
  EXPECT_EQ(raceEndStep, 3) << "the initials are asked for";
  EXPECT_EQ(trackRecords[4].races[0].time, 0u) << "not stored before they are confirmed";

  // Without a record the table is stored at once.
  raceOver = 0;
  vehicles[0].controlWord = CONTROL_FINISHED;
  RunRaceEnd();
  for (int tick = 0; tick < 2000 && raceEndStep > 0; ++tick) RunRaceEnd();
  // currentTrackRecord is the working copy and trackRecords the stored one; with no record flag on
  // the vehicle, the copy is made on the way to step 0.
  EXPECT_EQ(trackRecords[4].races[0].time, 1234u);
  EXPECT_EQ(raceExitFadeTimer, 50);
}

TEST_F(RaceProgressTest, GameTypeGatesSwapThePlaceRecords) {
  gameType = 0;
  for (int i = 0; i < 6; ++i) switches[i] = switchProgress[i] = kSwitchArmed;
  switches[46] = kSwitchOn;        // type 0 won track 0
  // Each game type stores 48 entries, three places of 16 tracks, from 190 for type 0 and 238 for
  // type 1. The change of type saves 46 to 190 and brings 243 back to 51, so entry 46 ends up off.
  switches[238 + 5] = kSwitchOn;   // type 1 had won track 5
  switches[15] = kSwitchOn;        // type 1's first unlock
  SelectGameType();
  EXPECT_EQ(gameType, 0) << "no gate fired";
  switches[1] = kSwitchOn;
  SelectGameType();
  EXPECT_EQ(gameType, 1);
  EXPECT_TRUE(On(190)) << "type 0's records kept";
  EXPECT_TRUE(On(46 + 5)) << "type 1's records back";
  EXPECT_FALSE(On(46));
  EXPECT_TRUE(On(20));
  EXPECT_TRUE(On(22));
  EXPECT_EQ(switches[23], 1u);
  EXPECT_TRUE(On(21));
  EXPECT_EQ(switchProgress[1] >> 24, 2u);
  // The gates that did not fire must all read 1 again, so that only a new touch can select a type.
  for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(switches[i], 1u) << i;
}

TEST_F(RaceProgressTest, TypedCodesWorkOnceWhileTheButtonIsHeld) {
  PadInput pad{};
  pad.type = 4;
  raceArena.views[0].padInput = &pad;
  EXPECT_EQ(CheckTypedCode("QZV"), 0) << "without the button";
  pad.held = 0x1000;
  EXPECT_EQ(CheckTypedCode("ABC"), 0);
  EXPECT_EQ(CheckTypedCode("QZV"), 1);
  for (int entry : {10, 14, 15, 18, 21, 25, 115}) EXPECT_TRUE(On(entry)) << entry;
  EXPECT_EQ(musicDuckTotal, 127) << "the fanfare";
  EXPECT_EQ(CheckTypedCode("QZV"), 0) << "once per program run";
  EXPECT_EQ(CheckTypedCode("MRB"), 1);
  EXPECT_EQ(slowMotionFlag, 1);
  // pad is a local variable, so the view must let go of it before the test returns.
  raceArena.views[0].padInput = nullptr;

  unlockFanfareTimer = 3;
  musicDuckTotal = 0;
  // Two ticks a frame take the timer from 3 to 1 and then past zero, so the fanfare has to start
  // on reaching or passing zero, not only on meeting it exactly.
  ticksElapsed = 2;
  UpdateUnlockFanfare();
  EXPECT_EQ(musicDuckTotal, 0);
  UpdateUnlockFanfare();
  EXPECT_EQ(musicDuckTotal, 127);
}

}  // namespace
