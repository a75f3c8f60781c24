// The scripted player at the network game's frame rate: four ticks of the race between two looks
// at the road, its keys taking effect a frame later (as a key pressed at the keyboard is read at
// the next frame's poll). It drives a lap of the tight oval and of the tour's first track to the line.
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
class NetworkRateDriving : public RaceFrameFixture, public ::testing::WithParamInterface<int> {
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
  TempFolder folder;
  std::vector<uint8_t> track;
};
TEST_P(NetworkRateDriving, TheScriptedPlayerDrivesALapToTheLine) {
  const int t = GetParam();
  trackIndex = t;
  gameType = 2;
  menuExitCode = 1;
  raceState = 6;
  raceLaps = 1;
  mapNumber = trackTable[trackIndex].map;
  const std::string bytes = TempFolder::Read(folder.path() + "/MAPS/E_MAPS/MAP" + std::to_string(mapNumber) +
                                             "/MAP.PP" + std::to_string(TrackLayoutNumber(raceState, 0, gameType)));
  track.assign(bytes.begin(), bytes.end());
  size_t used = 0;
  ASSERT_EQ(ParseTrackData(track.data(), track.size(), &levelTables, &used), TrackFileError::None);
  for (int32_t v = 0; v < 4; ++v) {
    SetLevelSwitch(99 + v, kSwitchOn);
    switchProgress[99 + v] = kSwitchOn;
  }
  racerSlots[0].vehicleIndex = 2;
  racerSlots[0].vehicle = &vehicles[2];
  vehicles[2].slotNumber = 0;
  PerRaceSetup();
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
