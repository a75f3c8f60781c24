// A race on a track of the made data set: the player's vehicle driven by keys through the
// bindings, the pad words and the pad packets, as the race loop drives it frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/sim/collisions.h"
#include "game/sim/level_objects.h"
#include "game/sim/pad_controls.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/wheel_contact.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "tests/fixtures/front_end_scene.h"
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

// The made front-end scene: from the middle, where a vehicle comes in, each post and each gate
// lies straight out with nothing else on the way, so that driving straight at one touches it
// alone. A post's switch is touched and the vehicle runs on to the wall; a gate's switch is
// touched and it asks for its track's teleport.
class MadeSceneDriveTest : public MadeTrackRaceTest {
 protected:
  void SetUp() override { RaceFrameFixture::SetUp(); }
  // The scene with the vehicle's place (16, the middle) turned to face the bearing of `slot` (a
  // 23rd of a turn each, counted from +x toward +z), the vehicle on it.
  void FacingSlot(int slot) {
    TrackLayoutPlan plan = MakeFrontEndSceneLayout(0);
    const double bearing = 2 * 3.14159265358979323846 * slot / 23;
    const int32_t dx = static_cast<int32_t>(std::lround(400 * std::sin(bearing))),
                  dz = static_cast<int32_t>(std::lround(-400 * std::cos(bearing)));
    RouteNode& middle = plan.routeNodes[16];
    middle.pointA[0] = -dx * 4096, middle.pointA[2] = -dz * 4096;
    middle.pointB[0] = dx * 4096, middle.pointB[2] = dz * 4096;
    file = WriteMapFile(plan);
    size_t used = 0;
    ASSERT_EQ(ParseTrackData(file.data(), file.size(), &levelTables, &used), TrackFileError::None);
    PlaceStartSlots();
    ClearSwitchRange(0, levelTables.switchTable.count - 1);
    for (int s = 0; s < kRacerSlotCount; ++s) racerSlots[s].vehicle->controlWord = CONTROL_COMPUTER;
    ResetVehicle(&Player(), 16);
    raceState = 2;
    ticksElapsed = 1;
    const int32_t keys[7] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, 0, 0, SCAN_SPACE};
    for (int k = 0; k < 7; ++k) controlBindings[k] = keys[k];
  }
};

TEST_F(MadeSceneDriveTest, StraightOutFromTheMiddleTouchesOnlyWhatLiesOnThatBearing) {
  struct Case {
    int slot;
    int switchIndex;
    bool gate;
  };
  // The posts from the left (game types 0-5, the save point), then gates of tracks 0, 7 and 15.
  const Case cases[] = {{3, 0, false},
                        {2, 1, false},
                        {1, 2, false},
                        {0, 3, false},
                        {-1, 4, false},
                        {-2, 5, false},
                        {-3, 8, false},
                        {4, kTrackGateSwitchFirst, true},
                        {11, kTrackGateSwitchFirst + 7, true},
                        {19, kTrackGateSwitchFirst + 15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ASSERT_NO_FATAL_FAILURE(FacingSlot(c.slot));
    std::vector<int> touched;
    int32_t furthest = 0;
    for (int f = 0; f < 600 && !(Player().powerUpFlags & POWERUP_TELEPORT_REQUEST); ++f) {
      Frame({SCAN_UP});
      for (int i = 0; i < levelTables.switchTable.count; ++i)
        if ((LevelSwitch(i) >> 16) & 0xFF) touched.push_back(i);
      AgeSwitches();
      const double x = Player().body.position[0] / 4096.0, z = Player().body.position[2] / 4096.0;
      furthest = std::max(furthest, static_cast<int32_t>(std::hypot(x, z)));
    }
    ASSERT_FALSE(touched.empty());
    for (int i : touched) EXPECT_EQ(i, c.switchIndex);
    EXPECT_EQ((Player().powerUpFlags & POWERUP_TELEPORT_REQUEST) != 0, c.gate);
    if (c.gate) {
      const Gate* own =
          reinterpret_cast<const Gate*>(levelTables.gates.records) + (c.switchIndex - kTrackGateSwitchFirst);
      EXPECT_EQ(Player().teleportTarget, own);
    } else {
      // On past the post, the vehicle stays within the walls about the middle.
      EXPECT_GT(furthest, 9000);
      EXPECT_LT(std::fabs(Player().body.position[0] / 4096.0), 11000);
      EXPECT_LT(std::fabs(Player().body.position[2] / 4096.0), 11000);
    }
  }
}

}  // namespace
