// A race on a track of the made data set: the player's vehicle driven by keys through the
// bindings, the pad words and the pad packets, as the race loop drives it frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_views.h"
#include "game/sim/collisions.h"
#include "game/sim/pad_controls.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/wheel_contact.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "tests/fixtures/track_writer.h"
#include "tests/shell/game_state_fixture.h"

namespace {

class MadeTrackRaceTest : public RaceFrameFixture {
 protected:
  void SetUp() override {
    RaceFrameFixture::SetUp();
    file = WriteMapFile(MakeTrackLayout(1, 0));  // the oval with the hill
    size_t used = 0;
    ASSERT_EQ(ParseTrackData(file.data(), file.size(), &levelTables, &used), TrackFileError::None);
    PlaceStartLineSlots();
    for (int s = 0; s < kRacerSlotCount; ++s) {
      ResetVehicle(racerSlots[s].vehicle, s);
      racerSlots[s].vehicle->controlWord = CONTROL_COMPUTER;  // standing, driven by nobody
    }
    ResetVehicle(&Player(), 0);
    raceState = 7;
    ticksElapsed = 1;
    const int32_t keys[7] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, 0, 0, SCAN_SPACE};
    for (int k = 0; k < 7; ++k) controlBindings[k] = keys[k];
  }
  Vehicle& Player() { return vehicles[0]; }
  // One race frame with these keys down: input, the collision phases, the vehicle step.
  void Frame(std::initializer_list<uint8_t> down) {
    for (int code = 0; code < 256; ++code) keyState[code] = 0;
    for (uint8_t k : down) keyState[k] = 0x80;
    ReadControls();
    FillPadBuffers(0);
    ReadPads();
    ApplyPlayerControls(&raceArena.views[0]);
    ClearContacts(&racerSlots[0]);
    CollideVehicleWithScene(&racerSlots[0]);
    CollideVehicleWithVehicles(&racerSlots[0]);
    UpdateVehicle(&Player());
  }
  Bytes file;
};

TEST_F(MadeTrackRaceTest, ThePlayersVehicleLeavesItsSlotTurnsAndFollowsTheGround) {
  const int32_t start[3] = {startSlots[0].position[0], startSlots[0].position[1], startSlots[0].position[2]};
  for (int f = 0; f < 60; ++f) Frame({});  // it falls onto the start line
  std::vector<std::array<int32_t, 3>> track;
  for (int f = 0; f < 120; ++f) {
    Frame(f < 60 ? std::initializer_list<uint8_t>{SCAN_UP} : std::initializer_list<uint8_t>{SCAN_UP, SCAN_LEFT});
    track.push_back({Player().body.position[0], Player().body.position[1], Player().body.position[2]});
  }
  // It left the slot forwards (+z on this start line) ...
  EXPECT_GT(track[59][2] - start[2], 300 * 4096);
  // ... turned left: its forward axis swung toward -x ...
  EXPECT_LT(Player().localToWorld[2], -1000);
  EXPECT_LT(track.back()[0], track[59][0]);
  // ... and rode on the hill's ground all the way: the body stays the same height above it.
  for (size_t f = 0; f < track.size(); f += 10) {
    int32_t ground = 0, normal[3];
    uint32_t flags = 0;
    ASSERT_EQ(GetGroundHeight(track[f].data(), &ground, normal, &flags), 0);
    const int32_t above = (ground - track[f][1]) / 4096;
    EXPECT_GT(above, 150) << f;
    EXPECT_LT(above, 450) << f;
  }
  EXPECT_EQ(Player().controlWord & CONTROL_TIPPED, 0u);
}

TEST_F(MadeTrackRaceTest, AVehicleDrivenIntoTheWallStopsAtIt) {
  // Straight ahead from the start line lies the wall at z = 11000.
  int32_t furthest = 0;
  bool touched = false;
  for (int f = 0; f < 500; ++f) {
    Frame({SCAN_UP});
    furthest = std::max(furthest, Player().body.position[2]);
    touched = touched || (Player().controlWord & CONTROL_SCENE_CONTACT);
  }
  EXPECT_TRUE(touched);
  EXPECT_GT(furthest, 10000 * 4096);
  EXPECT_LT(furthest, 11000 * 4096);
  EXPECT_LT(Player().body.position[2], 11000 * 4096);
}

}  // namespace
