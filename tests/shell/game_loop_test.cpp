/*
 * Checks the new-game reset, the data path rule and the loading screen by direct calls, then runs
 * a whole session through WinMain with scripted clicks. The code under test keeps its state in
 * globals, so each test starts with ResetWholeGame, and the first test repeats it for each case.
 * In the session test control stays inside WinMain until an exit exception ends it. Meanwhile a
 * present hook samples the pictures, and the checks afterwards work on those samples.
 */
#include "game/shell/game_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frontend/startup_data.h"
#include "host/ddraw/display_state.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/clock.h"
#include "host/win/driver.h"
#include "host/win/input_script.h"
#include "host/win/modules.h"
#include "tests/fixtures/data_set.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/temp_folder.h"

namespace {
// Entry numbers from 144 up are stored 16 places lower: 144 reads index 128 and 285 reads index
// 269. Numbers 128 to 143 would alias 112 to 127, so don't ask for them.
uint32_t Entry(int e) { return switchProgress[e < 128 ? e : e - 16]; }

TEST(GameLoopTest, NewGameProgressForOneTwoAndNetworkPlayers) {
  struct Case {
    int32_t net, split;
    int8_t roster[16];
  } cases[] = {
      {0, 0, {2, 3, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {0, 1, {2, 3, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {1, 1, {2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (const Case& c : cases) {
    ResetWholeGame();
    // Filled with a junk pattern so that an entry expected to be 0 must really be written by the
    // reset, not just found zero.
    std::memset(switchProgress, 0xAB, sizeof switchProgress);
    netGameActive = c.net;
    splitScreen = c.split;
    ResetGameProgress();
    EXPECT_EQ(Entry(0), 1u);
    EXPECT_EQ(Entry(285), 1u);
    for (int e : {26, 94, 95, 118, 144, 189, 96, 98}) EXPECT_EQ(Entry(e), 0u) << e;
    EXPECT_EQ(Entry(8), 2u);
    EXPECT_EQ(Entry(190), 1u);
    for (int e = 99; e <= 102; ++e) EXPECT_EQ(Entry(e), kSwitchOn);
    EXPECT_EQ(Entry(103), c.net ? kSwitchOn : 1u);
    EXPECT_EQ(Entry(114), c.net ? kSwitchOn : 1u);
    // The third case sets both flags: the network game wins, and splitScreen must come back as 0.
    const bool split = c.split && !c.net;
    EXPECT_EQ(Entry(10), split ? kSwitchOn : 1u);
    EXPECT_EQ(Entry(25), split ? kSwitchOn : 1u);
    EXPECT_EQ(Entry(115), split ? kSwitchOn : 1u);
    EXPECT_EQ(splitScreen, split ? 1 : 0);
    for (int p = 0; p < kRosterSize; ++p) {
      EXPECT_EQ(vehicleRoster[p], c.roster[p]) << p;
      // The index table is the inverse of the roster: slot 0 holds vehicle 2, so
      // vehicleRosterIndex[2] is 0. Empty slots hold -1 and can't be used as an index.
      if (c.roster[p] >= 0) {
        EXPECT_EQ(vehicleRosterIndex[c.roster[p]], p);
      }
    }
    if (!c.net) {
      EXPECT_EQ(vehicleRosterIndex[4], -1);
    }
  }
}

TEST(GameLoopTest, DataPathRule) {
  ResetWholeGame();
  char out[kDataPathCapacity];
  installMode = 2;
  ApplyDataPathRule("\\LOADINGS\\HIRES\\GER\\LOAD3.MGL;1", out, sizeof out);
  EXPECT_STREQ(out, "\\LOADINGS\\HIRES\\GER\\LOAD3.MGL;1");
  installMode = 0;
  std::strcpy(sourcePath, "/data");
  ApplyDataPathRule("\\LOADINGS\\HIRES\\GER\\LOAD3.MGL;1", out, sizeof out);
  EXPECT_STREQ(out, "\\/data\\LOADINGS\\HIRES\\GER\\LOAD3.MGL;1");
  // A source path as long as config.ini allows is cut, not written past the buffer.
  std::memset(sourcePath, 'x', sizeof sourcePath - 1);
  // The terminator has to be put back by hand, as the fill covers all the other bytes.
  sourcePath[sizeof sourcePath - 1] = 0;
  char small[64];
  ApplyDataPathRule("\\MAPS\\E_MAPS\\MAP3\\MAP.PP0;1", small, sizeof small);
  // The cut result fills the buffer exactly: 63 characters and the terminator.
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST(GameLoopTest, LoadingScreenPicksItsPictureAndShowsItFor204Ticks) {
  ResetWholeGame();
  TempFolder folder;
  appActive = 1;
  minimiseCount = 1;  // no display: nothing is presented
  installMode = 2;
  std::vector<uint8_t> buffer(kLoadBufferCapacity);
  loadBuffer = buffer.data();
  for (const char* lang : {"ENG", "GER"}) {
    std::filesystem::create_directories(folder.path() + "/LOADINGS/HIRES/" + lang);
    // Each file holds its own name tag, such as GER4, so the first four bytes of loadBuffer tell
    // which picture was read.
    for (int n = 0; n < 5; ++n)
      TempFolder::Write(folder.path() + "/LOADINGS/HIRES/" + lang + "/LOAD" + std::to_string(n) + ".MGL",
                        std::string(lang) + std::to_string(n));
  }
  language = 2;
  ShowLoadingScreen(4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loadBuffer), 4), "GER4");

  // Draws the number first and then seeds again, so that the call with -1 meets the same draw. The
  // mask gives 0 to 3, so LOAD4 comes up only when asked for by number.
  GameSrand(kGameRandomSeed);
  const int32_t expected = GameRand() & 3;
  GameSrand(kGameRandomSeed);
  language = 0;
  ResetTickBase();
  const DWORD before = GetTickCount();
  ShowLoadingScreen(-1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loadBuffer), 4), "ENG" + std::to_string(expected));
  EXPECT_GE(GetTickCount() - before, 205u * kTickMs) << "one tick to show the cleared page, 204 to show the picture";
  // The global only borrows the vector's memory, which is freed when the test ends.
  loadBuffer = nullptr;
}

// Frames written by the headless capture, with the colour that covers most of each.
struct CapturedFrame {
  int width, height;
  uint32_t dominant;
  // Distinct colours among the sampled pixels only, so the full picture may have more.
  size_t colours;
};

// Looks at every fourth pixel both ways, 19200 samples for 640x480. On a tie the lowest colour
// value wins, as the map is ordered and max_element keeps the first; an empty frame gives 0.
CapturedFrame Summary(const HeadlessFrame& f) {
  std::map<uint32_t, int> counts;
  for (int y = 0; y < f.height; y += 4)
    for (int x = 0; x < f.width; x += 4) counts[f.Pixel(x, y)] += 1;
  auto most = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return {f.width, f.height, most == counts.end() ? 0u : most->first, counts.size()};
}


TEST(GameLoopTest, TheGameRunsRaceSessionsOnTheMadeDataSetAndQuitsThroughTheShutDownRoad) {
  ResetWholeGame();
  TempFolder folder;
  ASSERT_TRUE(WriteDataSet(folder.path()));
  // The player at the pages: English on the language page, start, a new game, one player; after
  // the race session the front end shows again, where the quit is confirmed.
  std::string error;
  ASSERT_TRUE(HostStartInputScript(R"(
frames 40
click 190 80
frames 150
click 330 170
frames 150
click 330 210
frames 150
click 330 175
await-not 640 480
await 640 480
frames 150
click 50 404
frames 150
click 275 240
)",
                                   &error))
      << error;
  // Every eighth presented picture, summed up as it is shown.
  std::vector<CapturedFrame> frames;
  uint64_t presents = 0;
  HostDriver watcher;
  watcher.present = [&frames, &presents](const RECT&) {
    HeadlessFrame f;
    // The count advances on every present, so pictures 0, 8, 16 and so on are taken.
    if (presents++ % 8 == 0 && HeadlessGetFrame(&f)) frames.push_back(Summary(f));
  };
  HostSetDriver(watcher);
  // Stays -1 if WinMain returns normally, so the check for 0 also proves that the run ended
  // through HeadlessExit.
  int status = -1;
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit& e) {
    status = e.status;
  }
  // The hook refers to this test's local variables and must not be called once they are gone.
  HostSetDriver(HostDriver{});
  EXPECT_EQ(HostInputScriptLeft(), 0u) << "the quit page ended the run";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TempFolder::Read(folder.path() + "/config.dat").size(), 999u) << "config.dat written on the way out";
  EXPECT_TRUE(HeadlessMessageBoxes().empty());

  ASSERT_FALSE(frames.empty());
  bool loadingPicture = false, raceFrame = false, skyDrawn = false;
  for (const CapturedFrame& f : frames) {
    // The colour count keeps a blank or nearly plain 640x480 page from passing as the picture.
    if (f.width == 640 && f.height == 480 && f.colours > 8) loadingPicture = true;
    if (f.width == 320 && f.height == 200) raceFrame = true;
    // The race views draw their sky through the software back-end.
    if (f.width == 320 && f.dominant == 0x5ABAFF) skyDrawn = true;
  }
  EXPECT_TRUE(loadingPicture);
  EXPECT_TRUE(raceFrame);
  EXPECT_TRUE(skyDrawn);
  // Ends the exit catching that ResetWholeGame turned on.
  HeadlessCatchExit(false);
}
}  // namespace
