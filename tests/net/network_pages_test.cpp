// The network pages: the create page's values, the custom track choice, the track pick of a
// series, the game name, and the join page's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "game/frontend/front_end.h"
#include "game/frontend/network_pages.h"
#include "game/shell/net_game.h"
#include "game/sim/random.h"
#include "game/world/race_state.h"
#include "host/drivers/headless/headless.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/console_pads.h"
#include "port/input_mapping.h"
#include "tests/support/game_devices.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs the network pages on the headless host: a test sets the globals a page reads, calls the
// page or its click handler, and checks the globals that changed. The fixture brings up the
// display and video memory first, then resets the page state, the settings and the mouse, so that
// no choice or click carries over between tests. The create page's tests mostly call its click
// handlers directly, while the join page is driven through the mouse and pad globals.
class NetworkPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    HeadlessCatchExit();
    UseOwnHostFiles(folder_.path());
    // The pages draw into the front end's display.
    BringUpDisplay();
    BringUpVideoMemory();
    ResetNetGameState();
    ResetNetworkPagesState();
    ResetNetworkSettings();
    mouseLeftClick = 0;
    mouseState = ExMouseReport{};
  }
  void TearDown() override {
    ReleaseGameDevices();
    HeadlessCatchExit(false);
  }
  TempFolder folder_;
};

TEST_F(NetworkPagesTest, CreatePageValuesCycle) {
  struct Case {
    int32_t item;
    int32_t* value;
    // The first entry also pins the value after a reset: races run 3, 5, 1, 3 as from 1, and laps
    // run 1, 2, 3, 1 as from 3.
    std::vector<int32_t> seen;  // after each of four clicks
  } cases[] = {
      {2, &netRaceCount, {3, 5, 1, 3}},
      {3, &netLapCount, {1, 2, 3, 1}},
      {4, &netBonusGates, {1, 0, 1, 0}},
      {5, &netTrackSelect, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ResetNetworkSettings();
    netTrackSelect = 0;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
      CreatePageClick(c.item);
      seen.push_back(*c.value);
    }
    EXPECT_EQ(seen, c.seen);
  }
  // This is the index of the last row, not a count: with 1, rows 0 and 1 exist.
  netProviderLast = 1;
  netProviderRow = 0;
  CreatePageClick(0);
  EXPECT_EQ(netProviderRow, 1);
  CreatePageClick(0);
  EXPECT_EQ(netProviderRow, 0) << "past the last row back to the first";
}

TEST_F(NetworkPagesTest, CustomTracksAreChosenUpToTheRaceCount) {
  netTrackSelect = 1;
  netRaceCount = 3;
  for (int i : {0, 2, 4}) CreatePageTrackClick(i);
  EXPECT_EQ(customTrackCount, 3);
  EXPECT_TRUE(CreatePageOkAllowed());
  CreatePageTrackClick(6);
  EXPECT_EQ(customTrackChosen[6], 0) << "a fourth does nothing";
  // A click on a chosen track takes it back, which makes room for track entry 6 below.
  CreatePageTrackClick(2);
  EXPECT_EQ(customTrackCount, 2);
  EXPECT_FALSE(CreatePageOkAllowed()) << "fewer than three chosen";
  CreatePageTrackClick(6);
  // More races keep the chosen tracks; OK then needs the new number.
  CreatePageClick(2);
  EXPECT_EQ(netRaceCount, 5);
  EXPECT_EQ(customTrackCount, 3);
  EXPECT_FALSE(CreatePageOkAllowed());
  // Entries 0, 4 and 6 are chosen by now. The result holds their track numbers 0, 7 and 11, not
  // their positions in the list.
  PickNetworkTracks();
  EXPECT_EQ((std::vector<int32_t>(netTracks, netTracks + 3)), (std::vector<int32_t>{0, 7, 11}));
  netTrackSelect = 0;
  EXPECT_TRUE(CreatePageOkAllowed());
}

TEST_F(NetworkPagesTest, RandomTracksAreDistinctAndNeverTheFirst) {
  for (int32_t races : {1, 3, 5}) {
    SCOPED_TRACE(races);
    // A fixed seed for each race count keeps the draws repeatable, so a failure shows up again on
    // the next run.
    GameSrand(kGameRandomSeed + races);
    std::memset(netTracks, 0, sizeof netTracks);
    netTrackSelect = 0;
    netRaceCount = races;
    PickNetworkTracks();
    std::set<int32_t> tracks(netTracks, netTracks + races);
    EXPECT_EQ(static_cast<int32_t>(tracks.size()), races);
    EXPECT_EQ(tracks.count(0), 0u) << "track 0 counts as chosen while words are unfilled";
    for (int32_t t : tracks) {
      bool listed = false;
      for (const CustomTrack& c : customTrackList) listed |= static_cast<int32_t>(c.track) == t;
      EXPECT_TRUE(listed) << t;
    }
  }
  netRaceCount = 3;
  netTracks[0] = 3;
  // Index 3 lies just past the three words in play, so the 4 stored here must not count. Words 1
  // and 2 still hold the earlier five-race draw.
  netTracks[3] = 4;
  EXPECT_EQ(IsNetTrackChosen(1), 1);
  EXPECT_EQ(IsNetTrackChosen(2), 0) << "only the first netRaceCount words count";
  EXPECT_EQ(IsNetTrackChosen(8), 0);
}

TEST_F(NetworkPagesTest, TheGameNameKeepsSevenCharacters) {
  // Ten characters typed so far: the name takes the first seven.
  gameNameEditing = 1;
  std::memcpy(textEntryBuffer, "ABCDEFGHIJ", 10);
  // The typed text has no terminator of its own here; the cursor gives its length.
  textEntryCursor = 10;
  CreateGamePage();
  EXPECT_EQ(gameNameEditing, 1) << "still typing";
  EXPECT_EQ(std::string(netGameName), "ABCDEFG");
  EXPECT_EQ(netGameName[7], 0);
}

TEST_F(NetworkPagesTest, AClickOnASessionRowPicksTheRowUnderThePointer) {
  netSessionCount = 3;
  struct Case {
    int32_t y;
    // Rows start at y 128 and are 36 high: 197 is 69 below the start, which falls in row 1. At 238
    // the row would be 3, past the three sessions, so the click picks nothing and the page stays
    // open.
    int32_t row;  // -1: nothing picked
  } cases[] = {{130, 0}, {128 + 36 + 33, 1}, {128 + 72 + 2, 2}, {128 + 108 + 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    menuExitCode = 0;
    joinSessionRow = -1;
    mouseX = 300;
    mouseY = c.y;
    mouseLeftClick = 1;
    JoinGamePage();
    EXPECT_EQ(joinSessionRow, c.row);
    EXPECT_EQ(menuExitCode, c.row >= 0 ? 2 : 0);
  }
}
TEST_F(NetworkPagesTest, TheSessionListMovesOverTheSessionsAndEndsOnLeftOrRight) {
  constexpr uint32_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000;
  // With two sessions the item runs from 0 to 2 and stops at both ends without wrapping. Down
  // moves nothing when the second pad is absent, yet Right still ends the page then. Left gives
  // exit code 1 and Right gives 2, both leaving the item alone.
  struct Case {
    uint32_t pressed;
    int32_t item;
    bool secondPad;
    int32_t itemAfter, exitAfter;
  } cases[] = {
      {kUp, 0, true, 0, 0},     {kUp, 2, true, 1, 0},      {kDown, 1, true, 2, 0},  {kDown, 2, true, 2, 0},
      {kDown, 0, false, 0, 0},  {kLeft, 1, true, 1, 1},    {kRight, 1, false, 1, 2}, {0, 1, true, 1, 0},
  };
  netSessionCount = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pressed << " from " << c.item);
    // Status 0 stands for a pad that is present and 255 for one that is not; the kind stays the
    // same, so status alone decides.
    padBuffers[1].status = c.secondPad ? 0 : 255;
    padBuffers[1].kind = 0x41;
    menuPads[0].pressed = c.pressed;
    menuItem = c.item;
    menuExitCode = 0;
    menuIdleCount = 0;
    SessionListInput();
    EXPECT_EQ(menuItem, c.itemAfter);
    EXPECT_EQ(menuExitCode, c.exitAfter);
  }
  menuPads[0].pressed = 0;
  menuIdleCount = 1501;
  SessionListInput();
  EXPECT_EQ(menuExitCode, -1) << "idle for too long";
}
}  // namespace
