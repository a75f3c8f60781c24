// Real windows under Xvfb: what the live driver shows is what was presented, typed keys reach the
// game's keyboard state, a close of the window goes through the window procedure, the game starts
// live on a display and headless without one, Settings draws its dialog and takes clicks, and a
// click on the game's language page picks the flag under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/shell/startup.h"
#include "tests/sdl/child_process.h"
#include "tests/sdl/probe/probe_picture.h"
#include "tests/sdl/x_display.h"
#include "tests/support/quit_route.h"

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
  const bool shown = Near(f.Pixel(s.x, s.y), Rgb8(3, 3, 8));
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
}  // namespace
