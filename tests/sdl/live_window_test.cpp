// Real windows under Xvfb: what the live driver shows is what was presented, typed keys reach the
// game's keyboard state, a close of the window goes through the window procedure, the game starts
// live on a display and headless without one, Settings draws its dialog and takes clicks, a
// click on the game's language page picks the flag under it, the headless run's route played
// with real clicks reaches the race and its results, each rasteriser kind picked with real
// clicks on the graphics page races in the window, and a program whose X server goes away ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/startup.h"
#include "tests/sdl/child_process.h"
#include "tests/sdl/probe/probe_picture.h"
#include "tests/sdl/x_display.h"
#include "tests/support/default_controls.h"
#include "tests/support/quit_route.h"
#include "tests/support/session_frames.h"

// Bounded waits for child programs: long, since a sanitised build on a loaded machine starts slowly.
constexpr int kPatienceMs = 150000;

namespace {

// How long a step of a live program may take before the test gives up on it. Generous: a loaded
// machine runs sanitised programs under Xvfb slowly, and every wait ends as soon as its step is done.
constexpr int kPatienceMs = 60000;
namespace fs = std::filesystem;

std::string Bin(const std::string& program) {
  const char* dir = std::getenv("DUNEX_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + program;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
  return true;
}

// The probe's picture, at whatever whole scale the window shows it: each region's colour at its
// middle, in the picture's own proportions.
bool ShowsProbePicture(const HeadlessFrame& f, std::string* why) {
  if (f.width % kProbeWidth != 0 || f.width / kProbeWidth != f.height / kProbeHeight || f.height % kProbeHeight) {
    *why = "window is " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return false;
  }
  const int scale = f.width / kProbeWidth;
  const struct {
    int x, y;
  } points[] = {{40, 40}, {280, 40}, {40, 200}, {280, 200}, {160, 120}, {150, 30}, {170, 210}};
  for (auto p : points) {
    uint32_t want = kProbeColours[ProbeRegion(p.x, p.y)];
    uint32_t got = f.Pixel(p.x * scale + scale / 2, p.y * scale + scale / 2);
    if (!Near(got, want)) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%d,%d) %06X, want %06X", p.x, p.y, got, want);
      *why = text;
      return false;
    }
  }
  return true;
}

class LiveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb_.Running()) GTEST_SKIP() << "no Xvfb: " << xvfb_.Why();
    folder_ = fs::temp_directory_path() / ("dunex-live-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::map<std::string, std::string> Environment(const std::string& driver) const {
    return {{"DISPLAY", xvfb_.Name()},
            {"WAYLAND_DISPLAY", ""},
            {"DUNEX_DRIVER", driver},
            {"DUNEX_FULLSCREEN", "window"},  // no window manager here to make a window full screen
            {"SDL_AUDIODRIVER", "dummy"},
            {"SDL_RENDER_DRIVER", "software"},
            {"DUNEX_RUNTIME", (folder_ / "windows").string()},
            {"DUNEX_REGISTRY", (folder_ / "registry.reg").string()}};
  }

  // Waits until the window with that title shows what `check` wants; the last frame stays.
  bool WaitForPicture(const std::string& title, HeadlessFrame* frame, std::string* why,
                      const std::function<bool(const HeadlessFrame&, std::string*)>& check) {
    for (int i = 0; i < kPatienceMs / 50; ++i) {
      if (XGrabWindow(xvfb_.Name(), title, frame) && check(*frame, why)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (why->empty()) *why = "no window \"" + title + "\"";
    return false;
  }

  XvfbServer xvfb_;
  fs::path folder_;
};

TEST_F(LiveWindow, ShowsWhatWasPresentedAndClosesThroughTheWindowProcedure) {
  // Windowed: a 16-bit blit into the window's client area; full screen: an 8-bit mode, its
  // palette and a flip, in a borderless window scaled to fit.
  for (const char* mode : {"windowed", "fullscreen"}) {
    SCOPED_TRACE(mode);
    ChildProcess probe(Bin("live_probe"), {mode}, Environment("sdl"));
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitForLine("presented 320 240", kPatienceMs)) << probe.ErrorOutput();
    HeadlessFrame frame;
    std::string why;
    EXPECT_TRUE(WaitForPicture(kProbeTitle, &frame, &why, ShowsProbePicture)) << why;
    if (std::string(mode) == "windowed") {
      EXPECT_EQ(frame.width, kProbeWidth);
    }
    ASSERT_TRUE(XAskToClose(xvfb_.Name(), kProbeTitle));
    EXPECT_TRUE(probe.WaitForLine("closed", kPatienceMs)) << probe.ErrorOutput();
    EXPECT_EQ(probe.Wait(kPatienceMs), 0) << probe.ErrorOutput();
  }
}

TEST_F(LiveWindow, FullScreenFillsTheScreenWithoutAWindowManager) {
  auto environment = Environment("sdl");
  environment["DUNEX_FULLSCREEN"] = "desktop";
  ChildProcess probe(Bin("live_probe"), {"fullscreen"}, environment);
  ASSERT_TRUE(probe.WaitForLine("presented 320 240", kPatienceMs)) << probe.ErrorOutput();
  // The 1024 x 768 screen of the Xvfb server is 320 x 240 times 3.2: the picture fills all of it.
  HeadlessFrame frame;
  std::string why;
  EXPECT_TRUE(WaitForPicture(kProbeTitle, &frame, &why, [](const HeadlessFrame& f, std::string* why) {
    if (f.width != 1024 || f.height != 768) {
      *why = "window is " + std::to_string(f.width) + "x" + std::to_string(f.height);
      return false;
    }
    for (auto p : {std::pair{40, 40}, std::pair{280, 200}, std::pair{160, 120}}) {
      uint32_t want = kProbeColours[ProbeRegion(p.first, p.second)];
      if (!Near(f.Pixel((p.first * 16 + 8) / 5, (p.second * 16 + 8) / 5), want)) {
        *why = "the picture does not fill the screen";
        return false;
      }
    }
    return true;
  })) << why << probe.ErrorOutput();
  ASSERT_TRUE(XAskToClose(xvfb_.Name(), kProbeTitle));
  EXPECT_EQ(probe.Wait(kPatienceMs), 0) << probe.ErrorOutput();
}

// The X server going away under a full-screen program (the session ended): the program says so
// and ends, rather than waiting forever to close a window that went with the server.
TEST_F(LiveWindow, TheServerGoingAwayEndsTheProgramWithAMessage) {
  ChildProcess probe(Bin("live_probe"), {"fullscreen"}, Environment("sdl"));
  ASSERT_TRUE(probe.WaitForLine("presented 320 240", kPatienceMs)) << probe.ErrorOutput();
  xvfb_.Stop();
  EXPECT_EQ(probe.Wait(kPatienceMs), 1) << probe.ErrorOutput();
  EXPECT_NE(probe.ErrorOutput().find("the connection to the display :"), std::string::npos) << probe.ErrorOutput();
}

TEST_F(LiveWindow, TypedKeysReachTheGamesKeyboardState) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  ChildProcess probe(Bin("live_probe"), {"windowed"}, Environment("sdl"));
  ASSERT_TRUE(probe.WaitForLine("presented 320 240", kPatienceMs)) << probe.ErrorOutput();
  unsigned long id = 0;
  for (int i = 0; i < kPatienceMs / 50 && !id; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    id = XFindWindow(xvfb_.Name(), kProbeTitle);
  ASSERT_NE(id, 0u);
  // Keys typed before the program holds the keyboard are not the game's: focus first, type after.
  ChildProcess focus("xdotool", {"windowfocus", "--sync", std::to_string(id)}, {{"DISPLAY", xvfb_.Name()}});
  EXPECT_EQ(focus.Wait(kPatienceMs), 0) << focus.ErrorOutput();
  ASSERT_TRUE(probe.WaitForLine("acquired", kPatienceMs)) << probe.ErrorOutput();
  ChildProcess typist("xdotool", {"key", "--delay", "40", "a", "Up", "Shift_L", "Control_R", "KP_Enter", "Escape"},
                      {{"DISPLAY", xvfb_.Name()}});
  EXPECT_EQ(typist.Wait(kPatienceMs), 0) << typist.ErrorOutput();
  std::vector<std::string> lines;
  ASSERT_TRUE(probe.WaitForLine("done", kPatienceMs, &lines)) << probe.ErrorOutput();
  // Each key pressed and let go, in order, in the game's scan codes (extended keys + 0x80).
  const std::vector<std::string> wanted = {"key 1e down", "key 1e up", "key c8 down", "key c8 up",
                                           "key 2a down", "key 2a up", "key 9d down", "key 9d up",
                                           "key 9c down", "key 9c up", "key 01 down"};
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line == wanted[next]) ++next;
  EXPECT_EQ(next, wanted.size()) << "missing \"" << (next < wanted.size() ? wanted[next] : "") << "\"";
  EXPECT_EQ(probe.Wait(kPatienceMs), 0);
}

TEST_F(LiveWindow, GameStartsLiveOnADisplayAndHeadlessWithout) {
  fs::path data = folder_ / "data";
  ChildProcess maker(Bin("make-dataset"), {data.string()}, {});
  ASSERT_EQ(maker.Wait(120000), 0) << maker.ErrorOutput();
  struct Case {
    const char* driver;
    bool display;
    bool live;
  };
  for (const Case& c : {Case{"", true, true}, Case{"sdl", false, false}, Case{"headless", true, false}}) {
    SCOPED_TRACE(std::string("DUNEX_DRIVER=") + c.driver + (c.display ? " with a display" : " without one"));
    auto env = Environment(c.driver);
    if (!c.display) env["DISPLAY"] = "";
    // A scripted user leaves through the quit page.
    std::ofstream((folder_ / "quit.txt").string()) << kQuitRoute;
    env["DUNEX_INPUT_SCRIPT"] = (folder_ / "quit.txt").string();
    ChildProcess game(Bin("game"), {}, env, data.string());
    EXPECT_EQ(game.Wait(60000), 0) << game.ErrorOutput();
    bool saidHeadless = game.ErrorOutput().find("running headless") != std::string::npos;
    EXPECT_EQ(saidHeadless, !c.live && std::string(c.driver) == "sdl") << game.ErrorOutput();
  }
}

// The Direct3D kind, chosen in config.dat, draws its race through OpenGL and the window shows it:
// the 320 x 200 mode at a whole scale, the made track's sky at its top and its grass at its bottom.
bool ShowsDirect3DRace(const HeadlessFrame& f, std::string* why) {
  if (f.width <= 0 || f.width % 320 != 0 || f.width * 5 != f.height * 8) {
    *why = "no race: window is " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return false;
  }
  int sky = 0, grass = 0;
  for (int i = 0; i < 16; ++i) {
    const uint32_t top = f.Pixel(f.width * (2 * i + 1) / 32, f.height / 20);
    const uint32_t bottom = f.Pixel(f.width * (2 * i + 1) / 32, f.height * 19 / 20);
    const int tr = top >> 16 & 255, tg = top >> 8 & 255, tb = top & 255;
    const int br = bottom >> 16 & 255, bg = bottom >> 8 & 255, bb = bottom & 255;
    sky += (tb > tr + 40 && tb > tg) || (tr > 200 && tg > 200 && tb > 200) ? 1 : 0;  // blue, or a cloud
    grass += bg > br + 20 && bg > bb + 20 ? 1 : 0;
  }
  if (sky < 12 || grass < 12) {
    *why = "no race: sky " + std::to_string(sky) + "/16, grass " + std::to_string(grass) + "/16";
    return false;
  }
  return true;
}

TEST_F(LiveWindow, TheDirect3DKindShowsItsRaceInTheWindow) {
  fs::path data = folder_ / "data";
  ChildProcess maker(Bin("make-dataset"), {data.string()}, {});
  ASSERT_EQ(maker.Wait(120000), 0) << maker.ErrorOutput();
  // config.dat: nine little-endian words, Direct3D first, the other options as at install.
  const int32_t words[9] = {1, 0, 256, 184, 0, 2, 0, 50, 0};
  std::string config(999, '\0');
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b) config[4 * i + b] = static_cast<char>(static_cast<uint32_t>(words[i]) >> (8 * b));
  std::ofstream((data / "config.dat").string(), std::ios::binary) << config;
  std::ofstream((folder_ / "race.txt").string()) << kOneRaceRoute;
  auto env = Environment("sdl");
  env["DUNEX_INPUT_SCRIPT"] = (folder_ / "race.txt").string();
  ChildProcess game(Bin("game"), {}, env, data.string());
  ASSERT_TRUE(game.Started());
  HeadlessFrame frame;
  std::string why;
  EXPECT_TRUE(WaitForPicture(kWindowTitle, &frame, &why, ShowsDirect3DRace)) << why << game.ErrorOutput();
  // After the race the scripted user quits from the pages.
  EXPECT_EQ(game.Wait(2 * kPatienceMs), 0) << game.ErrorOutput();
}

// The dialog's background, buttons and text drawn at their places; a click on Cancel ends it.
bool ShowsSettingsDialog(const HeadlessFrame& f, std::string* why) {
  // 420 x 191 dialog units in 6 x 13 pixel base units.
  if (f.width != 630 || f.height != 310) {
    *why = "window is " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return false;
  }
  // The face colour beside the buttons, the OK button's black default frame, the white top
  // edge of Cancel and some dark text pixels inside the OK button.
  int dark = 0;
  for (int y = 12; y < 30; ++y)
    for (int x = 550; x < 615; ++x) dark += f.Pixel(x, y) == 0 ? 1 : 0;
  bool ok = f.Pixel(500, 100) == 0xC0C0C0 && f.Pixel(560, 11) == 0x000000 && f.Pixel(560, 41) == 0xFFFFFF &&
            dark > 10;
  if (!ok) *why = "the dialog does not look as drawn";
  return ok;
}

TEST_F(LiveWindow, SettingsDrawsItsDialogAndTakesClicks) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  ChildProcess settings(Bin("Settings"), {}, Environment(""));
  HeadlessFrame frame;
  std::string why;
  ASSERT_TRUE(WaitForPicture("Dunex Settings", &frame, &why, ShowsSettingsDialog)) << why << settings.ErrorOutput();
  unsigned long id = XFindWindow(xvfb_.Name(), "Dunex Settings");
  ASSERT_NE(id, 0u);
  // Cancel: dialog units (363, 25) size (50, 14).
  ChildProcess mouse("xdotool", {"mousemove", "--window", std::to_string(id), "582", "52", "click", "1"},
                     {{"DISPLAY", xvfb_.Name()}});
  EXPECT_EQ(mouse.Wait(kPatienceMs), 0) << mouse.ErrorOutput();
  EXPECT_EQ(settings.Wait(kPatienceMs), 0) << settings.ErrorOutput();
}
// The language page live: the game's window shows the flags, and a real click at the place on
// the screen where the second flag is drawn picks German and moves on to the main page, which
// shows its picture from the German folder. The quit page's yes ends the game.
uint32_t Rgb8(int r, int g, int b) {
  auto e = [](int v) { return static_cast<uint32_t>(v << 3 | v >> 2); };
  return e(r) << 16 | e(g) << 8 | e(b);
}

// A page point of the 640 x 480 front end, where the window shows it.
struct Scaled {
  int x, y;
};
Scaled OnWindow(const HeadlessFrame& f, int x, int y) { return {x * f.width / 640, y * f.height / 480}; }

// The data set's language page (grabs\flag.grb) behind the flags: its background beside and
// between them, and the white words at its foot.
bool ShowsLanguagePage(const HeadlessFrame& f, std::string* why) {
  if (f.width * 3 != f.height * 4 || f.width < 640) {
    *why = "window is " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return false;
  }
  for (auto [x, y] : {Scaled{330, 40}, Scaled{330, 400}, Scaled{40, 240}, Scaled{620, 240}}) {
    const Scaled s = OnWindow(f, x, y);
    if (!Near(f.Pixel(s.x, s.y), Rgb8(2, 2, 6))) {
      *why = "no language page at (" + std::to_string(x) + "," + std::to_string(y) + ")";
      return false;
    }
  }
  int white = 0;
  for (int y = 448; y < 462; ++y)
    for (int x = 200; x < 440; ++x) white += Near(f.Pixel(OnWindow(f, x, y).x, OnWindow(f, x, y).y), 0xFFFFFF);
  if (white < 100) *why = "no words under the flags";
  return white >= 100;
}

// The main page in German: the page's background colour, and its quit button's word
// "VERLASSEN" in white, which reaches well past where "QUIT" of the English page ends.
bool ShowsGermanMainPage(const HeadlessFrame& f, std::string* why) {
  const Scaled back = OnWindow(f, 120, 100);
  if (!Near(f.Pixel(back.x, back.y), Rgb8(4, 6, 14))) {
    *why = "no main page";
    return false;
  }
  int white = 0;
  for (int y = 444; y < 468; ++y)
    for (int x = 120; x < 175; ++x) white += Near(f.Pixel(OnWindow(f, x, y).x, OnWindow(f, x, y).y), Rgb8(30, 30, 30));
  if (white < 30) *why = "the main page is not in German";
  return white >= 30;
}

// The quit page: the plain picture's background around the question.
bool ShowsQuitPage(const HeadlessFrame& f, std::string* why) {
  const Scaled s = OnWindow(f, 320, 100);
  const bool shown = Near(f.Pixel(s.x, s.y), Rgb8(1, 1, 1));
  if (!shown) *why = "no quit page";
  return shown;
}

TEST_F(LiveWindow, AClickOnAFlagOfTheLanguagePagePicksItsLanguage) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  fs::path data = folder_ / "data";
  ChildProcess maker(Bin("make-dataset"), {data.string()}, {});
  ASSERT_EQ(maker.Wait(120000), 0) << maker.ErrorOutput();
  ChildProcess game(Bin("game"), {}, Environment("sdl"), data.string());
  HeadlessFrame frame;
  std::string why;
  ASSERT_TRUE(WaitForPicture(kWindowTitle, &frame, &why, ShowsLanguagePage)) << why << game.ErrorOutput();
  const unsigned long id = XFindWindow(xvfb_.Name(), kWindowTitle);
  ASSERT_NE(id, 0u);
  auto click = [&](int x, int y) {
    const Scaled s = OnWindow(frame, x, y);
    ChildProcess mouse("xdotool",
                       {"mousemove", "--window", std::to_string(id), std::to_string(s.x), std::to_string(s.y), "sleep",
                        "0.3", "mousedown", "1", "sleep", "0.3", "mouseup", "1"},
                       {{"DISPLAY", xvfb_.Name()}});
    EXPECT_EQ(mouse.Wait(kPatienceMs), 0) << mouse.ErrorOutput();
  };
  // The second flag (German) lies in (104, 160, 185, 136) of the page.
  click(190, 230);
  EXPECT_TRUE(WaitForPicture(kWindowTitle, &frame, &why, ShowsGermanMainPage)) << why << game.ErrorOutput();
  // Out through the main page's quit button and the quit page's yes.
  click(50, 404);
  EXPECT_TRUE(WaitForPicture(kWindowTitle, &frame, &why, ShowsQuitPage)) << why << game.ErrorOutput();
  click(275, 240);
  EXPECT_EQ(game.Wait(kPatienceMs), 0) << game.ErrorOutput();
}

// The route of a headless run (tools/headless_route.txt) played live: its page steps become real
// mouse moves and clicks of xdotool at the places the window shows the pages, paced by the game's
// own captures (their numbers count the pictures presented, their sizes tell the pages from the
// race). The game runs a script of one line that never ends, so that the scripted player of the
// race drives the races as it does headless. The first race session is played, then the quit.
struct RouteLine {
  std::string verb;
  int a = 0, b = 0;
  std::string text;
};

std::vector<RouteLine> ParseRoute(std::istream& in) {
  std::vector<RouteLine> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    RouteLine r;
    if (!(words >> r.verb) || r.verb[0] == '#') continue;
    if (r.verb == "say") {
      r.text = line.substr(line.find("say") + 4);
    } else {
      words >> r.a >> r.b;
    }
    lines.push_back(r);
  }
  return lines;
}
std::vector<RouteLine> ReadRoute(const std::string& path) {
  std::ifstream in(path);
  return ParseRoute(in);
}

// The newest frame the game has captured, its number and size (0 when none yet). The newest file
// may still be being written: a frame counts once its picture's size can be read.
struct Captured {
  uint64_t number = 0;
  int width = 0, height = 0;
};
Captured NewestCapture(const fs::path& folder) {
  Captured newest;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame", 0) != 0) continue;
    const uint64_t n = std::strtoull(name.c_str() + 5, nullptr, 10);
    if (n <= newest.number) continue;
    unsigned char head[24] = {};
    std::ifstream png(entry.path(), std::ios::binary);
    if (!png.read(reinterpret_cast<char*>(head), sizeof head)) continue;
    auto be = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    newest = {n, be(16), be(20)};
  }
  return newest;
}

// A race's sky and ground in the window. The software kind races at 320 x 200; the hardware
// kinds race at the graphics page's resolution, which may be the pages' own 640 x 480: such a
// picture counts once the player has chosen a track.
bool ShowsRaceWorld(const HeadlessFrame& f, bool trackChosen) {
  return f.width > 0 && (trackChosen || !(f.width == 640 && f.height == 480)) &&
         session_frames::WorldIn(f, 0, f.height);
}

// Plays the route's page steps on the game's window with xdotool, paced by the game's captures,
// and notes what the game says and whether its window showed a race and the results' initials.
void PlayRouteLive(const std::string& display, ChildProcess& game, const fs::path& captures,
                   const std::vector<RouteLine>& played, std::vector<std::string>* saidOut, bool* raceShownOut,
                   bool* resultsShownOut) {
  std::vector<std::string>& said = *saidOut;
  bool& raceShown = *raceShownOut;
  bool& resultsShown = *resultsShownOut;
  HeadlessFrame window;
  // Waits until `done` holds, reading what the game says and looking at its window meanwhile.
  auto waitUntil = [&](const std::function<bool()>& done, int patienceMs) {
    for (int waited = 0; waited < patienceMs; waited += 50) {
      if (done()) return true;
      std::string line;
      if (game.ReadLine(&line, 50) && line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));
      if (waited % 500 == 0 && XGrabWindow(display, kWindowTitle, &window)) {
        bool chosen = false;
        for (const std::string& line : said) chosen = chosen || line.rfind("the track chosen by driving", 0) == 0;
        raceShown = raceShown || ShowsRaceWorld(window, chosen);
        const bool over = !said.empty() && said.back().rfind("race over", 0) == 0;
        resultsShown = resultsShown || (over && session_frames::InitialsPromptLit(window));
      }
    }
    return false;
  };
  ASSERT_TRUE(waitUntil([&] { return XGrabWindow(display, kWindowTitle, &window); }, kPatienceMs));
  const unsigned long id = XFindWindow(display, kWindowTitle);
  ASSERT_NE(id, 0u);
  auto mouse = [&](int x, int y, bool click) {
    ASSERT_TRUE(XGrabWindow(display, kWindowTitle, &window));
    const Scaled s = OnWindow(window, x, y);
    std::vector<std::string> args = {"mousemove", "--window", std::to_string(id), std::to_string(s.x),
                                     std::to_string(s.y)};
    if (click) args.insert(args.end(), {"sleep", "0.3", "mousedown", "1", "sleep", "0.3", "mouseup", "1"});
    ChildProcess xdotool("xdotool", args, {{"DISPLAY", display}});
    EXPECT_EQ(xdotool.Wait(kPatienceMs), 0) << xdotool.ErrorOutput();
  };
  uint64_t at = 0;  // the pictures presented when the last wait ended
  for (const RouteLine& r : played) {
    SCOPED_TRACE(r.verb + " " + std::to_string(r.a) + " " + std::to_string(r.b) + " " + r.text);
    if (r.verb == "frames") {
      ASSERT_TRUE(
          waitUntil([&] { return NewestCapture(captures).number >= at + static_cast<uint64_t>(r.a); }, kPatienceMs))
          << game.ErrorOutput();
      at = NewestCapture(captures).number;
    } else if (r.verb == "await" || r.verb == "await-not") {
      // A race session lasts minutes on a loaded machine: the wait is long, and ends with it.
      const bool same = r.verb == "await";
      ASSERT_TRUE(waitUntil(
          [&] {
            const Captured c = NewestCapture(captures);
            return c.number > at && (c.width == r.a && c.height == r.b) == same;
          },
          10 * kPatienceMs))
          << game.ErrorOutput();
      at = NewestCapture(captures).number;
    } else if (r.verb == "move" || r.verb == "click") {
      mouse(r.a, r.b, r.verb == "click");
    }
  }
}

TEST_F(LiveWindow, TheHeadlessRoutePlayedWithXdotoolReachesTheRaceAndItsResults) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  const fs::path data = folder_ / "data", captures = folder_ / "captures";
  ChildProcess maker(Bin("make-dataset"), {data.string()}, {});
  ASSERT_EQ(maker.Wait(120000), 0) << maker.ErrorOutput();
  ASSERT_TRUE(SaveDefaultControls((folder_ / "registry.reg").string(), folder_.string()));
  std::ofstream((folder_ / "drive.txt").string()) << "# The pages are clicked live.\nawait 1 1\n";
  auto env = Environment("sdl");
  env["DUNEX_INPUT_SCRIPT"] = (folder_ / "drive.txt").string();
  env["DUNEX_CAPTURE_EVERY"] = "5";
  env["DUNEX_CAPTURE_FOLDER"] = captures.string();
  ChildProcess game(Bin("game"), {}, env, data.string());
  ASSERT_TRUE(game.Started());

  // The first race session of the route and its quit.
  const std::vector<RouteLine> route = ReadRoute(std::string(DUNEX_SOURCE_DIR) + "/tools/headless_route.txt");
  std::vector<RouteLine> played;
  bool skipping = false;
  for (const RouteLine& r : route) {
    if (r.verb == "say") skipping = r.text.rfind("the options", 0) == 0 || (skipping && r.text != "quit");
    if (!skipping && r.verb != "set") played.push_back(r);
  }
  ASSERT_GT(played.size(), 10u);
  ASSERT_EQ(played.back().verb, "click") << "the route ends with the quit page's yes";

  std::vector<std::string> said;
  bool raceShown = false, resultsShown = false;
  ASSERT_NO_FATAL_FAILURE(PlayRouteLive(xvfb_.Name(), game, captures, played, &said, &raceShown, &resultsShown));
  EXPECT_EQ(game.Wait(kPatienceMs), 0) << game.ErrorOutput();
  for (std::string line; game.ReadLine(&line, 1000);)
    if (line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));

  // The race was driven to its end and its results answered, and the window showed both.
  std::string all;
  for (const std::string& s : said) all += s + "\n";
  auto saidOne = [&](const std::string& step) {
    return std::any_of(said.begin(), said.end(), [&](const std::string& s) { return s.rfind(step, 0) == 0; });
  };
  EXPECT_TRUE(saidOne("race over on track 13 (game type 2)")) << all;
  EXPECT_TRUE(saidOne("initials of the new record entered")) << all;
  EXPECT_TRUE(saidOne("not racing again")) << all;
  EXPECT_TRUE(raceShown) << "the window showed no race";
  EXPECT_TRUE(resultsShown) << "the window showed no initials prompt";
  // The game's own captures agree: the race's world at its end, then the initials prompt.
  const session_frames::SessionCaptures run(captures.string());
  EXPECT_TRUE(
      run.Shows("race over", true, [](const HeadlessFrame& f) { return session_frames::WorldIn(f, 0, f.height); }));
  EXPECT_TRUE(run.Shows("race over", false, session_frames::InitialsPromptLit));
}

// Each rasteriser kind picked live on the graphics page (its button clicked until it names the
// kind), then a new game for one player: the scripted player of the race chooses a timed-laps run
// on track 13 by driving over the front-end scene's switch and through the track's gate, drives
// the run to its end and answers its results, and the window shows the race as that kind draws
// it. config.dat, written at the quit, names the kind. One test a kind, each with its own X
// server, so that CTest can run them side by side (a live race takes its time in real time).
constexpr const char* kKindNames[4] = {"software", "Direct3D", "PowerVR", "3Dfx"};
class LiveWindowKind : public LiveWindow, public ::testing::WithParamInterface<int> {};

TEST_P(LiveWindowKind, PickedOnTheGraphicsPageRacesInTheWindow) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
  const int kind = GetParam();
  const fs::path data = folder_ / "data";
  ChildProcess maker(Bin("make-dataset"), {data.string()}, {});
  ASSERT_EQ(maker.Wait(120000), 0) << maker.ErrorOutput();
  ASSERT_TRUE(SaveDefaultControls((folder_ / "registry.reg").string(), folder_.string()));
  std::ofstream((folder_ / "drive.txt").string()) << "# The pages are clicked live.\nawait 1 1\n";
  const fs::path captures = folder_ / "captures";
  auto env = Environment("sdl");
  env["DUNEX_INPUT_SCRIPT"] = (folder_ / "drive.txt").string();
  env["DUNEX_CAPTURE_EVERY"] = "5";
  env["DUNEX_CAPTURE_FOLDER"] = captures.string();
  ChildProcess game(Bin("game"), {}, env, data.string());
  ASSERT_TRUE(game.Started());
  // English; the options and their graphics page; the renderer button; back to the main page;
  // start, a new game, one player; the race session; back at the pages, the quit.
  std::ostringstream route;
  route << "frames 40\nmove 190 80\nframes 10\nclick 190 80\nframes 150\nclick 330 250\nframes 150\n"
        << "click 330 250\nframes 150\n";
  for (int i = 0; i < kind; ++i) route << "click 320 198\nframes 30\n";
  route << "click 50 404\nframes 150\nclick 50 404\nframes 150\nclick 330 170\nframes 150\nclick 330 210\n"
        << "frames 150\nclick 330 175\nawait-not 640 480\nawait 640 480\nframes 150\nclick 50 404\nframes 150\n"
        << "click 275 240\n";
  std::istringstream lines(route.str());
  std::vector<std::string> said;
  bool raceShown = false, resultsShown = false;
  ASSERT_NO_FATAL_FAILURE(
      PlayRouteLive(xvfb_.Name(), game, captures, ParseRoute(lines), &said, &raceShown, &resultsShown));
  EXPECT_EQ(game.Wait(kPatienceMs), 0) << game.ErrorOutput();
  for (std::string line; game.ReadLine(&line, 1000);)
    if (line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));
  std::string all;
  for (const std::string& s : said) all += s + "\n";
  const std::vector<std::string> wanted = {"the game type chosen by driving over its switch: 2",
                                           "the track chosen by driving through its gate: track 13",
                                           "race over on track 13 (game type 2)", "not racing again"};
  size_t next = 0;
  for (const std::string& s : said)
    if (next < wanted.size() && s.rfind(wanted[next], 0) == 0) ++next;
  EXPECT_EQ(next, wanted.size()) << "in this order: " << (next < wanted.size() ? wanted[next] : "") << "\n" << all;
  EXPECT_TRUE(raceShown) << "the window showed no race";
  std::ifstream config((data / "config.dat").string(), std::ios::binary);
  unsigned char word[4] = {};
  ASSERT_TRUE(config.read(reinterpret_cast<char*>(word), 4)) << "no config.dat written";
  EXPECT_EQ(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24, kind) << "the kind config.dat names";
}
INSTANTIATE_TEST_SUITE_P(EachRasteriser, LiveWindowKind, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kKindNames[info.param]); });
}  // namespace
