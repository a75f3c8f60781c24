// A race for points on the made data set in which the scripted player drives racer 0 with the
// keys, through the bindings and the pads, against the three computer racers to the finish.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/shell/data_files.h"
#include "game/shell/demo_player.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/win/input.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/input_mapping.h"
#include "tests/fixtures/data_set.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class ScriptedRaceTest : public RaceFrameFixture {
 protected:
  void SetUp() override {
    RaceFrameFixture::SetUp();
    ASSERT_TRUE(WriteDataSet(folder.path()));
    const int32_t keys[7] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, 0, 0, SCAN_SPACE};
    for (int k = 0; k < 7; ++k) controlBindings[k] = keys[k];
  }
  void TearDown() override {
    ReleaseScriptedKeys();
    std::memset(keyState, 0, sizeof keyState);
    RaceFrameFixture::TearDown();
  }
  // Track `index` raced as game type `type` over `laps` laps, loaded as the race set-up loads it;
  // the player drives the first vehicle a new game offers.
  void StartRace(int32_t index, int32_t type, int32_t laps) {
    trackIndex = index;
    gameType = type;
    menuExitCode = 1;
    raceState = 6;
    raceLaps = laps;
    mapNumber = trackTable[trackIndex].map;
    const std::string bytes = TempFolder::Read(folder.path() + "/MAPS/E_MAPS/MAP" + std::to_string(mapNumber) +
                                               "/MAP.PP" + std::to_string(TrackLayoutNumber(raceState, 0, gameType)));
    track.assign(bytes.begin(), bytes.end());
    size_t used = 0;
    ASSERT_EQ(ParseTrackData(track.data(), track.size(), &levelTables, &used), TrackFileError::None);
    // A new game's first four vehicles are open, in the level as in the progress it came from.
    for (int32_t v = 0; v < 4; ++v) {
      SetLevelSwitch(99 + v, kSwitchOn);
      switchProgress[99 + v] = kSwitchOn;
    }
    racerSlots[0].vehicleIndex = 2;
    racerSlots[0].vehicle = &vehicles[2];
    vehicles[2].slotNumber = 0;
    PerRaceSetup();
  }
  TempFolder folder;
  std::vector<uint8_t> track;
};

TEST_F(ScriptedRaceTest, AScriptedPlayerFinishesARaceForPointsAndIsRanked) {
  // The first track, one player against the three computer racers.
  StartRace(0, 0, 3);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(raceExitRequest, 0);
  Vehicle* player = racerSlots[0].vehicle;
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->controlWord & CONTROL_COMPUTER, 0u) << "racer 0 is the player's";

  // The player drives until the end sequence comes to the race-again question (or, after a first
  // win, fades out without it).
  std::vector<int32_t> finishOrder;
  bool finished[kRacerSlotCount] = {};
  for (int frame = 0; frame < 6000 && !(raceOver && raceEndStep <= 1) && !raceExitRequest; ++frame) {
    if (player->controlWord & CONTROL_COMPUTER)
      ReleaseScriptedKeys();  // over the line the vehicle drives on by itself
    else
      DriveScriptedRacer(player, false);
    // The keyboard as the platform polls it (no window here to take its events).
    std::memcpy(keyState, HostKeyboardState(), sizeof keyState);
    RunRaceFrame();
    for (int32_t s = 0; s < kRacerSlotCount; ++s) {
      const bool done = (racerSlots[s].vehicle->controlWord & CONTROL_FINISHED) != 0;
      if (done && !finished[s]) finishOrder.push_back(s);
      finished[s] = done;
    }
  }
  ASSERT_TRUE(finished[0]) << "the player drove the three laps";
  EXPECT_EQ(player->lapsDone, 2);
  EXPECT_EQ(raceOver, 1);
  EXPECT_TRUE(raceEndStep == 1 || raceExitFadeTimer > 0) << raceEndStep;
  // Ranked among the four: every place once, those over the line in the order they crossed it.
  bool placeTaken[kRacerSlotCount] = {};
  for (int32_t s = 0; s < kRacerSlotCount; ++s) {
    const int16_t place = racerSlots[s].vehicle->racePosition;
    ASSERT_TRUE(place >= 0 && place < kRacerSlotCount) << s;
    EXPECT_FALSE(placeTaken[place]) << place;
    placeTaken[place] = true;
  }
  for (size_t p = 0; p < finishOrder.size(); ++p)
    EXPECT_EQ(racerSlots[finishOrder[p]].vehicle->racePosition, static_cast<int16_t>(p)) << "place " << p;
}

// The scripted player at the network game's frame rate: four ticks of the race between two looks
// at the road, its keys taking effect a frame later (as a key pressed at the keyboard is read at
// the next frame's poll). It drives a lap of the tight oval and of the tour's first track to the line.
class NetworkRateDriving : public ScriptedRaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(NetworkRateDriving, TheScriptedPlayerDrivesALapToTheLine) {
  StartRace(GetParam(), 2, 1);
  ASSERT_FALSE(HasFatalFailure());
  Vehicle* player = racerSlots[0].vehicle;
  // Behind the key presses by a frame: the player decides on the vehicle as the frame began.
  Vehicle seen = *player;
  int frame = 0;
  for (; frame < 2000 && !(player->controlWord & CONTROL_FINISHED); ++frame) {
    std::memcpy(keyState, HostKeyboardState(), sizeof keyState);
    seen = *player;
    frameTickCounter = 6;
    RunRaceFrame();
    ASSERT_EQ(ticksElapsed, 4);
    DriveScriptedRacer(&seen, false);
  }
  EXPECT_NE(player->controlWord & CONTROL_FINISHED, 0u) << "over the line after " << frame << " frames";
}
INSTANTIATE_TEST_SUITE_P(Tracks, NetworkRateDriving, ::testing::Values(0, 13));
}  // namespace
