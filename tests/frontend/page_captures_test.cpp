// The PC front end's pages as a player meets them: the whole game runs headless on the made data
// set, a scripted mouse walks through the pages in German, and a picture is taken on each page.
// Every picture is checked against the data set's own pictures, pixel for pixel where the page
// shows them: the page's background of the chosen language, the highlight of the item under the
// mouse, the waving flag, the back button, the sliders' knobs and each text the page draws, drawn
// again here from the font picture. The options changed on the way are in config.dat after the
// quit, and the next start reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/frontend/front_end_layout.h"
#include "game/frontend/front_end_pages.h"
#include "game/shell/game_loop.h"
#include "game/sim/track_records.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/input_script.h"
#include "host/win/modules.h"
#include "tests/fixtures/data_set.h"
#include "tests/fixtures/frontend_data.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/page_pictures.h"
#include "tests/support/temp_folder.h"

namespace {
using namespace page_pictures;

// The pages of this test are the German ones.
Picture Load(const std::string& name) { return page_pictures::Load(name, 2); }
int HighlightMismatches(const HeadlessFrame& f, const Picture& page, int n) {
  return page_pictures::HighlightMismatches(f, page, n, 2);
}
int BackButtonMismatches(const HeadlessFrame& f, const Picture& page) {
  return page_pictures::BackButtonMismatches(f, page, 2);
}

class PageCaptures : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWholeGame();
    ASSERT_TRUE(WriteDataSet(folder_.path()));
    std::filesystem::create_directories(Shots());
  }
  void TearDown() override {
    // Kept for a look when the run is made by hand.
    if (const char* keep = std::getenv("DUNEX_KEEP_PAGE_CAPTURES"); keep && *keep)
      std::filesystem::copy(
          Shots(), keep, std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    // The game as at load again: the tests after these start in English, with no pages loaded.
    ResetWholeGame();
    HeadlessCatchExit(false);
  }

  std::string Shots() const { return folder_.path() + "/shots"; }

  // Runs the game with `script` as the player; true when it ended through the quit page.
  void Play(const std::string& script) {
    ResetWholeGame();
    std::string error;
    ASSERT_TRUE(HostStartInputScript(script, &error)) << error;
    int status = -1;
    try {
      WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
    } catch (const HeadlessExit& e) {
      status = e.status;
    }
    EXPECT_EQ(HostInputScriptLeft(), 0u) << "the script ran to its end";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
  }

  bool Shot(const std::string& name, HeadlessFrame* f) {
    return HeadlessReadPng(Shots() + "/" + name + ".png", f) && f->width == 640 && f->height == 480;
  }

  // The nine option words at the head of config.dat, as the file holds them.
  std::vector<int32_t> ConfigWords() {
    std::ifstream in(folder_.path() + "/config.dat", std::ios::binary);
    std::vector<int32_t> words;
    uint8_t b[4];
    while (words.size() < 9 && in.read(reinterpret_cast<char*>(b), 4))
      words.push_back(static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
    return words;
  }

  TempFolder folder_;
};

// German: the flag of the second hotspot (the language page's hotspot 1 shows language 2).
const std::string kPickGerman = "frames 40\nmove 190 230\nframes 20\n";

TEST_F(PageCaptures, EachPageShowsItsPicturesHighlightsAndTextsInTheChosenLanguage) {
  const std::string s = Shots() + "/";
  Play(kPickGerman + "snap " + s + "language1.png\nframes 9\nsnap " + s + "language2.png\n" +
       "click 190 230\nframes 150\n"
       "move 330 170\nframes 10\nsnap " +
       s +
       "main.png\n"  // START under the mouse
       "click 330 170\nframes 150\n"
       "move 330 210\nframes 10\nsnap " +
       s +
       "game_type.png\n"  // NEW GAME
       "click 330 210\nframes 150\n"
       "move 330 250\nframes 10\nsnap " +
       s +
       "players.png\n"                                         // TWO PLAYERS
       "click 50 404\nframes 150\nclick 50 404\nframes 150\n"  // back, back
       "click 330 250\nframes 150\n"                           // OPTIONS
       "frames 10\nsnap " +
       s +
       "options.png\n"                // GRAPHICS under the mouse
       "click 330 175\nframes 150\n"  // GAME
       "click 300 194\nframes 10\nclick 400 308\nframes 10\nclick 327 424\nframes 10\n"
       "snap " +
       s +
       "game_options.png\n"
       "click 50 404\nframes 150\n"
       "click 330 250\nframes 150\n"  // GRAPHICS
       "click 320 348\nframes 10\nsnap " +
       s +
       "graphics.png\n"               // the next resolution
       "click 320 418\nframes 150\n"  // MORE...
       "click 320 190\nframes 10\nclick 321 290\nframes 10\nsnap " +
       s +
       "graphics2.png\n"
       "click 50 404\nframes 150\nclick 50 404\nframes 150\n"
       "click 330 330\nframes 150\nsnap " +
       s +
       "best_times.png\n"  // BEST TIMES
       "click 50 404\nframes 150\nclick 50 404\nframes 150\n"
       "click 50 404\nframes 150\nsnap " +
       s +
       "quit.png\n"  // the quit page
       "click 275 240\n");
  ASSERT_EQ(language, 2);

  HeadlessFrame f, g;
  {
    SCOPED_TRACE("language page");
    ASSERT_TRUE(Shot("language1", &f));
    ASSERT_TRUE(Shot("language2", &g));
    const Picture page = Load("grabs\\flag.grb");
    EXPECT_EQ(PictureMismatches(f, page, 0, 440, 640, 40), 0);
    // The flags away from the mouse rest on their first frames; the one under it waves.
    for (int n : {0, 2, 3, 4, 5}) EXPECT_EQ(FlagFrameShown(f, n), n) << "flag " << n;
    const int first = FlagFrameShown(f, 1, 150), second = FlagFrameShown(g, 1, 150);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second) << "the flag under the mouse moves on";
    EXPECT_EQ(TextMismatches(f, -1, 240, "DEUTSCH", 255, 255, 255), 0);
  }
  {
    SCOPED_TRACE("main page");
    ASSERT_TRUE(Shot("main", &f));
    const Picture page = Load("screen1.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(HighlightMismatches(f, page, 4), 0);
    EXPECT_EQ(BackButtonMismatches(f, page), 0);
    EXPECT_EQ(TextMismatches(f, 32, 444, "VERLASSEN", 255, 255, 255), 0);
    // The other item is not highlighted: its place shows the page.
    EXPECT_EQ(PictureMismatches(f, page, 189, 215, 276, 74), 0);
  }
  {
    SCOPED_TRACE("game-type page");
    ASSERT_TRUE(Shot("game_type", &f));
    const Picture page = Load("screen2.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(HighlightMismatches(f, page, 11), 0);
    EXPECT_EQ(BackButtonMismatches(f, page), 0);
  }
  {
    SCOPED_TRACE("players page");
    ASSERT_TRUE(Shot("players", &f));
    const Picture page = Load("screen3.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(HighlightMismatches(f, page, 1), 0);
    EXPECT_EQ(PictureMismatches(f, page, 204, 138, 247, 74), 0) << "one player is no longer highlighted";
  }
  {
    SCOPED_TRACE("options page");
    ASSERT_TRUE(Shot("options", &f));
    const Picture page = Load("screen4.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(HighlightMismatches(f, page, 5), 0);
    EXPECT_EQ(BackButtonMismatches(f, page), 0);
  }
  {
    SCOPED_TRACE("game options page");
    ASSERT_TRUE(Shot("game_options", &f));
    const Picture page = Load("screen6.grb");
    static const Picture overlay2 = Load("overlay2.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    // The knobs at volume + 187: music 300 - 209, effects 400 - 209.
    EXPECT_EQ(KeyedMismatches(f, page, overlay2, 368, 24, 91 + 187, 179, 24, 36), 0);
    EXPECT_EQ(KeyedMismatches(f, page, overlay2, 368, 24, 191 + 187, 293, 24, 36), 0);
    EXPECT_EQ(TextMismatches(f, 282, 412, "ZUFfLLIG", 255, 0, 0), 0);
  }
  {
    SCOPED_TRACE("graphics page");
    ASSERT_TRUE(Shot("graphics", &f));
    const Picture page = Load("screen7.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(TextMismatches(f, 262, 186, " SOFTWARE ", 255, 0, 0), 0);
    EXPECT_EQ(TextMismatches(f, 252, 336, " 512 X 384 ", 255, 0, 0), 0);
    EXPECT_EQ(TextMismatches(f, -1, 400, "OPTIONEN...", 255, 255, 0), 0);
  }
  {
    SCOPED_TRACE("second graphics page");
    ASSERT_TRUE(Shot("graphics2", &f));
    const Picture page = Load("plain.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(TextMismatches(f, -1, 36, "GRAFIKOPTIONEN", 0, 255, 255), 0);
    EXPECT_EQ(TextMismatches(f, -1, 172, "NAH", 255, 0, 0), 0);
    EXPECT_EQ(TextMismatches(f, -1, 236, "LICHTEFFEKTE", 0, 0, 255), 0);
    EXPECT_EQ(TextMismatches(f, -1, 272, "NEIN", 255, 0, 0), 0);
    EXPECT_EQ(TextMismatches(f, -1, 372, "JA", 255, 0, 0), 0);
  }
  {
    SCOPED_TRACE("best-times page");
    ASSERT_TRUE(Shot("best_times", &f));
    const Picture page = Load("plain.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(TextMismatches(f, -1, 64, trackTable[0].name, 255, 255, 255), 0);
    EXPECT_EQ(TextMismatches(f, 400, 370, "LOESCHEN", 255, 255, 255), 0);
    EXPECT_EQ(TextMismatches(f, 260 - MenuTextWidth("BESTE RUNDE", 0), 300, "BESTE RUNDE", 255, 255, 0), 0);
    EXPECT_EQ(TextMismatches(f, -1, 128, "1  -- : -- . --", 255, 0, 0), 0);
  }
  {
    SCOPED_TRACE("quit page");
    ASSERT_TRUE(Shot("quit", &f));
    const Picture page = Load("plain.grb");
    EXPECT_EQ(BackgroundMismatches(f, page), 0);
    EXPECT_EQ(TextMismatches(f, -1, 186, "MtCHTEN SIE WIRKLICH VERLASSEN?", 0, 255, 0), 0);
    EXPECT_EQ(TextMismatches(f, 250, 222, "JA", 255, 0, 0), 0);
    EXPECT_EQ(TextMismatches(f, 350, 222, "NEIN", 255, 0, 0), 0);
  }

  // What the pages changed is in config.dat after the quit: renderer, resolution, effects,
  // music, order, view distance, lighting, dead zone, filtering.
  const std::vector<int32_t> words = ConfigWords();
  const std::vector<int32_t> expected = {0, 1, 191, 91, 1, 0, 1, kDefaultConfig.joystickDeadZone, 0};
  EXPECT_EQ(words, expected);
}

TEST_F(PageCaptures, TheNextStartReadsTheChangedOptionsBackFromConfigDat) {
  const std::string s = Shots() + "/";
  const std::string toGameOptions = kPickGerman +
                                    "click 190 230\nframes 150\nclick 330 250\nframes 150\n"
                                    "click 330 175\nframes 150\n";
  const std::string out =
      "click 50 404\nframes 150\nclick 50 404\nframes 150\nclick 50 404\nframes 150\n"
      "click 275 240\n";
  Play(toGameOptions + "click 260 194\nframes 10\nclick 227 308\nframes 10\nclick 327 424\nframes 10\n" + out);
  Play(toGameOptions + "frames 10\nsnap " + s + "again.png\n" + out);
  EXPECT_EQ(musicVolume, 51);
  EXPECT_EQ(effectsVolume, 18);
  EXPECT_EQ(musicOrder, 1);
  HeadlessFrame f;
  ASSERT_TRUE(Shot("again", &f));
  const Picture page = Load("screen6.grb");
  static const Picture overlay2 = Load("overlay2.grb");
  EXPECT_EQ(KeyedMismatches(f, page, overlay2, 368, 24, 51 + 187, 179, 24, 36), 0);
  EXPECT_EQ(KeyedMismatches(f, page, overlay2, 368, 24, 18 + 187, 293, 24, 36), 0);
  EXPECT_EQ(TextMismatches(f, 282, 412, "ZUFfLLIG", 255, 0, 0), 0);
}
}  // namespace
