// The game as a person plays it, headless: the scripted user of tools/play (its own route file)
// clicks through the pages, and the scripted player of the race drives with the keyboard: in the
// front-end scene over a game type's switch and through a track's gate (the scene takes the race
// from what the vehicle touched: the player writes no switch), and in the race it pauses,
// finishes a timed-laps run, enters the new record's initials, declines to race again, takes the
// scene's save offer and saves into slot 2 on the slot screen; back at the pages the music volume
// goes down, slot 2 is loaded from the game-type page (the volume comes back), the music order
// changes, and a split-screen race runs before the quit. Each step says one line on the terminal,
// and the frames captured on the way show what each step promises, checked against the data
// set's own pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/frontend/picture.h"
#include "tests/fixtures/console_menu_data.h"
#include "tests/fixtures/data_set.h"
#include "tests/sdl/child_process.h"
#include "tests/support/default_controls.h"
#include "tests/support/page_pictures.h"
#include "tests/support/session_frames.h"
#include "tests/support/temp_folder.h"

namespace {
using namespace page_pictures;
using namespace session_frames;

std::string Program(const std::string& name) {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  return std::string(bin ? bin : ".") + "/" + name;
}

std::vector<uint32_t> LapTimes(const std::string& line) {
  std::vector<uint32_t> times;
  const size_t at = line.find("lap times ");
  if (at == std::string::npos) return times;
  std::istringstream in(line.substr(at + 10));
  for (uint32_t t; times.size() < 3 && in >> t;) times.push_back(t);
  return times;
}

uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// The race's panels.
bool Cyan(uint32_t p) { return Green(p) > Red(p) + 60 && Blue(p) > Red(p) + 60 && std::abs(Green(p) - Blue(p)) < 30; }
bool Teal(uint32_t p) { return Green(p) > Red(p) + 60 && Green(p) > Blue(p) + 30 && Blue(p) > Red(p) + 20; }
bool Dark(uint32_t p) { return Red(p) < 24 && Green(p) < 24 && Blue(p) < 24; }
// The timed-laps race's HUD over the sky: the lap caption in its modulated yellow, the clock's
// translucent digits a lighter blue than the sky and darker than the clouds.
bool LapCaption(uint32_t p) { return Red(p) > 200 && Green(p) > 150 && Blue(p) < 80; }
bool ClockDigit(uint32_t p) { return Red(p) > 110 && Red(p) < 200 && Blue(p) > 180; }

bool RaceFrame(const HeadlessFrame& f) { return f.width == 320 && f.height == 200; }
bool PageFrame(const HeadlessFrame& f) { return f.width == 640 && f.height == 480; }

// The slot screen's background, the data set's picture of 320 x 256 console pixels shown in 200
// rows: a few points beside the slot panels, within a step of the five-bit colours.
bool SlotScreenBackground(const HeadlessFrame& f) {
  static const std::vector<uint16_t> picture = [] {
    const Bytes encoded = MakeConsoleMenuFile("grabs\\backdnx2.mgl");
    std::vector<uint16_t> p(320 * 256, 0);
    DecompressPicture(encoded.data(), encoded.size(), reinterpret_cast<uint8_t*>(p.data()), p.size() * 2);
    return p;
  }();
  if (!RaceFrame(f)) return false;
  for (int x : {10, 30, 290, 310})
    for (int y : {10, 40, 80, 120, 160, 190}) {
      const uint16_t c = picture[static_cast<size_t>(y * 256 / 200) * 320 + x];
      const uint32_t p = f.Pixel(x, y);
      const int want[3] = {(c & 31) * 255 / 31, (c >> 5 & 31) * 255 / 31, (c >> 10 & 31) * 255 / 31};
      if (std::abs(Red(p) - want[0]) > 9 || std::abs(Green(p) - want[1]) > 9 || std::abs(Blue(p) - want[2]) > 9)
        return false;
    }
  return true;
}

// The eight slot panels in grey, and the row (0 to 7) whose name is drawn in white.
bool SlotPanels(const HeadlessFrame& f) {
  for (int i = 0; i < 8; ++i) {
    const uint32_t p = f.Pixel(60, (36 + 22 * i + 7) * 200 / 256);
    if (std::abs(Red(p) - Green(p)) > 12 || std::abs(Green(p) - Blue(p)) > 12 || Red(p) < 60 || Red(p) > 200)
      return false;
  }
  return true;
}
bool SlotNameShown(const HeadlessFrame& f, int row) {
  auto white = [](uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; };
  const int y = (36 + 22 * row) * 200 / 256;
  return Share(f, 100, y, 120, 14, white) > 0.05;
}

TEST(WholeSessionTest, TheHeadlessRoutePlaysFromTheFirstPageToQuit) {
  TempFolder folder;
  const std::string data = folder.path() + "/data";
  const std::string captures = folder.path() + "/captures";
  std::filesystem::create_directories(data);
  ASSERT_TRUE(WriteDataSet(data));
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  // Every tenth frame captured, and the first of every step.
  ChildProcess game(Program("game"), {},
                    {{"DUNEX_DRIVER", "headless"},
                     {"DUNEX_REGISTRY", folder.path() + "/registry.reg"},
                     {"DUNEX_RUNTIME", folder.path() + "/windows"},
                     {"DUNEX_CAPTURE_EVERY", "10"},
                     {"DUNEX_CAPTURE_FOLDER", captures},
                     {"DUNEX_INPUT_SCRIPT", std::string(DUNEX_SOURCE_DIR) + "/tools/headless_route.txt"}},
                    data);
  ASSERT_TRUE(game.Started());
  std::vector<std::string> said;
  for (std::string line; game.ReadLine(&line, 600000);)
    if (line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));
  ASSERT_EQ(game.Wait(60000), 0) << game.ErrorOutput();

  // The steps in their order, the race results where they come.
  const std::vector<std::string> wanted = {
      "the language page: English",
      "start, a new game, one player",
      "the race session",
      "the game type chosen by driving over its switch: 2",
      "the track chosen by driving through its gate: track 13",
      "the pause menu is open",
      "the race goes on from the pause menu",
      "race over on track 13 (game type 2)",
      "initials of the new record entered",
      "not racing again",
      "the save offer: yes",
      "the slot screen: slot 2",
      "saved into slot 2 as \"SESSION\"",
      "the options: the music volume down",
      "start, load the game of slot 2",
      "the options: the music volume as saved, the music order changed",
      "start, a new game, two players",
      "the split-screen race session",
      "the game type chosen by driving over its switch: 3",
      "the track chosen by driving through its gate: track 14",
      "the pause menu is open",
      "the race goes on from the pause menu",
      "leaves the race for the menus",
      "quit",
  };
  std::string all;
  for (const std::string& s : said) all += s + "\n";
  ASSERT_EQ(said.size(), wanted.size()) << all;
  for (size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(said[i].rfind(wanted[i], 0), 0u) << i << ": " << said[i];
  // Three laps driven, each timed.
  const std::string& raceOver = said[7];
  const std::vector<uint32_t> laps = LapTimes(raceOver);
  ASSERT_EQ(laps.size(), 3u) << raceOver;
  for (uint32_t t : laps) EXPECT_GT(t, 0u) << raceOver;

  // Slot 2 of savedata.dat holds the game as it was after the race: in use, the typed name, the
  // language and the volumes, and on track 13 the run's time and its best lap.
  const std::string slots = TempFolder::Read(data + "/savedata/savedata.dat");
  ASSERT_EQ(slots.size(), 8u * 2168u);
  const std::string slot = slots.substr(2168, 2168);
  EXPECT_EQ(Word(slot, 0), 1u);
  EXPECT_STREQ(slot.c_str() + 4, "SESSION");
  EXPECT_EQ(Word(slot, 40), 0u) << "English";
  const uint32_t savedMusic = Word(slot, 32);
  EXPECT_NE(savedMusic, 300u - 209u) << "saved before the volume went down";
  const size_t track13 = 44 + 60 * 13;
  EXPECT_EQ(Word(slot, track13), laps[0] + laps[1] + laps[2]) << "the run's time is the best";
  EXPECT_EQ(Word(slot, track13 + 48), *std::min_element(laps.begin(), laps.end())) << "and its best lap";
  EXPECT_STREQ(slot.c_str() + track13 + 8, "AAA") << "with the initials entered";
  for (size_t other : {size_t{0}, size_t{2}})
    EXPECT_EQ(Word(slots, other * 2168), 0u) << "slot " << other + 1 << " stays free";
  // The load brought the saved volume back over the one turned down; the order changed after it:
  // config.dat, written at quit, holds both.
  const std::string config = TempFolder::Read(data + "/config.dat");
  EXPECT_EQ(Word(config, 12), savedMusic);
  EXPECT_EQ(Word(config, 16), 1u) << "the music order changed";

  // Each step's frames show what the step promises.
  const SessionCaptures run(captures);
  ASSERT_EQ(run.Steps().size(), said.size()) << "every step noted with the captures";
  for (size_t i = 0; i < said.size(); ++i) EXPECT_EQ(run.Steps()[i].second, said[i]);
  const Picture flags = Load("grabs\\flag.grb", 0);
  const Picture mainPage = Load("screen1.grb", 0), gameType = Load("screen2.grb", 0), players = Load("screen3.grb", 0);
  const Picture options = Load("screen4.grb", 0), gameOptions = Load("screen6.grb", 0),
                loadPage = Load("screen8.grb", 0);
  const Picture plain = Load("plain.grb", 0);
  auto page = [](const Picture& p) {
    return [&p](const HeadlessFrame& f) {
      return PageFrame(f) && BackgroundMismatches(f, p) == 0 && BackButtonMismatches(f, p, 0) == 0;
    };
  };
  auto knob = [&](uint32_t volume) {
    return [&gameOptions, volume](const HeadlessFrame& f) {
      return PageFrame(f) && BackgroundMismatches(f, gameOptions) == 0 &&
             KeyedMismatches(f, gameOptions, Overlay(1, 0), 368, 24, static_cast<int>(volume) + 187, 179, 24, 36) == 0;
    };
  };
  struct Check {
    const char* step;
    const char* shows;
    bool firstOnly;
    std::function<bool(const HeadlessFrame&)> check;
  };
  const Check checks[] = {
      {"the language page", "the flags on the language page's picture", true,
       [&](const HeadlessFrame& f) {
         bool ok = PageFrame(f) && PictureMismatches(f, flags, 0, 440, 640, 40) == 0;
         for (int n = 0; n < 6 && ok; ++n) ok = FlagFrameShown(f, n, 150) >= 0;
         return ok;
       }},
      {"the language page", "the English flag's name under the mouse", false,
       [](const HeadlessFrame& f) {
         return PageFrame(f) && TextMismatches(f, -1, 240, "ENGLISH", 255, 255, 255) == 0;
       }},
      {"start, a new game, one player", "the main page", true,
       [&](const HeadlessFrame& f) {
         return page(mainPage)(f) && TextMismatches(f, 32, 444, "QUIT", 255, 255, 255) == 0;
       }},
      {"start, a new game, one player", "the game-type page", false, page(gameType)},
      {"start, a new game, one player", "the players page", false, page(players)},
      {"the race session", "the race's world", false,
       [](const HeadlessFrame& f) { return RaceFrame(f) && WorldIn(f, 0, 200); }},
      {"the game type chosen by driving over its switch", "the front-end scene's world", false,
       [](const HeadlessFrame& f) { return RaceFrame(f) && WorldIn(f, 0, 200); }},
      {"the track chosen by driving through its gate: track 13",
       "the lap counter at the top left and the clock at the top right", false,
       [](const HeadlessFrame& f) {
         return RaceFrame(f) && Share(f, 8, 4, 40, 16, LapCaption) > 0.05 &&
                Share(f, 175, 8, 100, 18, ClockDigit) > 0.05;
       }},
      {"the pause menu is open", "the pause menu over the race", true,
       [](const HeadlessFrame& f) { return RaceFrame(f) && Share(f, 120, 60, 80, 100, Cyan) > 0.4; }},
      {"race over", "the race's world at its end", true,
       [](const HeadlessFrame& f) { return RaceFrame(f) && WorldIn(f, 0, 200); }},
      {"race over", "the initials prompt lit over the view", false,
       [](const HeadlessFrame& f) { return RaceFrame(f) && InitialsPromptLit(f); }},
      {"the save offer", "the save offer's box", false,
       [](const HeadlessFrame& f) { return RaceFrame(f) && Share(f, 100, 75, 120, 50, Teal) > 0.4; }},
      {"the slot screen", "the slot screen's picture and its eight slots", false,
       [](const HeadlessFrame& f) { return SlotScreenBackground(f) && SlotPanels(f); }},
      {"saved into slot 2", "the name typed into slot 2", false,
       [](const HeadlessFrame& f) { return SlotScreenBackground(f) && SlotNameShown(f, 1) && !SlotNameShown(f, 0); }},
      {"the options: the music volume down", "the options page", false, page(options)},
      {"the options: the music volume down", "the music knob turned down", false, knob(300 - 209)},
      {"start, load the game of slot 2", "the load page with slot 2's name", false,
       [&](const HeadlessFrame& f) {
         return PageFrame(f) && BackgroundMismatches(f, loadPage) == 0 &&
                (TextMismatches(f, -1, 143, "SESSION", 100, 100, 100) == 0 ||
                 TextMismatches(f, -1, 143, "SESSION", 255, 255, 255) == 0);
       }},
      {"the options: the music volume as saved", "the music knob where it was saved", false, knob(savedMusic)},
      {"the options: the music volume as saved", "the music order changed", false,
       [&](const HeadlessFrame& f) {
         return knob(savedMusic)(f) && TextMismatches(f, 282, 412, "RANDOM", 255, 0, 0) == 0;
       }},
      {"the track chosen by driving through its gate: track 14", "two race views, one above the other", false,
       [](const HeadlessFrame& f) { return RaceFrame(f) && WorldIn(f, 0, 100) && WorldIn(f, 100, 100); }},
      {"the track chosen by driving through its gate: track 14",
       "the progress markers' line between the views (the split-screen layout)", false,
       [](const HeadlessFrame& f) {
         if (!RaceFrame(f) || !WorldIn(f, 0, 100) || !WorldIn(f, 100, 100)) return false;
         for (int y = 97; y < 102; ++y)
           if (Share(f, 0, y, 320, 1, Dark) > 0.5) return true;
         return false;
       }},
      {"quit", "the quit page's question", false,
       [&](const HeadlessFrame& f) {
         return PageFrame(f) && BackgroundMismatches(f, plain) == 0 &&
                TextMismatches(f, -1, 186, "ARE YOU SURE YOU WANT TO QUIT ?", 0, 255, 0) == 0;
       }},
  };
  for (const Check& c : checks) EXPECT_TRUE(run.Shows(c.step, c.firstOnly, c.check)) << c.step << ": " << c.shows;
}
}  // namespace

namespace {
// A desktop closing the game sends SIGTERM: the game takes it as its window's close and leaves
// through its quit path, so config.dat is saved as on quit and the exit is a normal one.
TEST(WholeSessionTest, SigtermAtTheMenusEndsTheGameAsItsWindowsClose) {
  TempFolder folder;
  const std::string data = folder.path() + "/data";
  std::filesystem::create_directories(data);
  ASSERT_TRUE(WriteDataSet(data));
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  std::filesystem::remove(data + "/config.dat");
  // English on the language page, then the game waits at the menus.
  TempFolder::Write(folder.path() + "/language.txt",
                    "frames 40\nmove 190 80\nframes 10\nclick 190 80\nframes 20\nsay at the menus\n");
  ChildProcess game(Program("game"), {},
                    {{"DUNEX_DRIVER", "headless"},
                     {"DUNEX_REGISTRY", folder.path() + "/registry.reg"},
                     {"DUNEX_RUNTIME", folder.path() + "/windows"},
                     {"DUNEX_INPUT_SCRIPT", folder.path() + "/language.txt"}},
                    data);
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitForLine("script: at the menus", 120000)) << game.ErrorOutput();
  ASSERT_FALSE(std::filesystem::exists(data + "/config.dat"));
  ASSERT_TRUE(game.Signal(SIGTERM));
  EXPECT_EQ(game.Wait(60000), 0) << game.ErrorOutput();
  EXPECT_TRUE(std::filesystem::exists(data + "/config.dat")) << "saved on the way out";
}
}  // namespace
