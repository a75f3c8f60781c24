#include "game/frontend/front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/front_end_pages.h"
#include "game/frontend/startup_data.h"
#include "game/world/race_state.h"
#include "host/drivers/headless/headless.h"
#include "host/win/input.h"
#include "platform/display.h"
#include "port/config_files.h"
#include "port/input_mapping.h"
#include "port/renderer.h"
#include "port/video_memory.h"
#include "tests/support/game_devices.h"
#include "tests/support/page_pictures.h"
#include "tests/support/temp_folder.h"

namespace {
TEST(FrontEndTest, HotspotsTakeTheFirstAreaThatHoldsTheMouseEdgesExcluded) {
  const Hotspot spots[2] = {{10, 10, 20, 20, 7, 2}, {15, 15, 40, 40, 8, 1}};
  struct Case {
    int32_t x, y, click;
    int32_t value, exitCode;
  } cases[] = {
      {10, 20, 0, -1, 0},   // on the left edge: nothing
      {11, 11, 0, 7, 0},    // just inside the first
      {20, 20, 1, 7, 2},    // both hold it: the first wins, the click takes its exit code
      {30, 20, 1, 8, 1},    // the first's right edge, inside the second
      {55, 55, 1, -1, 0},   // the second's corner
  };
  for (const Case& c : cases) {
    mouseX = c.x;
    mouseY = c.y;
    mouseLeftClick = c.click;
    menuExitCode = 0;
    EXPECT_EQ(PollHotspots(spots, -1, 2), c.value) << c.x << "," << c.y;
    EXPECT_EQ(menuExitCode, c.exitCode) << c.x << "," << c.y;
    EXPECT_EQ(MouseInRect(10, 10, 20, 20), c.value == 7 ? 1 : 0);
  }
  mouseX = mouseY = mouseLeftClick = 0;
  menuExitCode = 0;
}

// A page's highlight lands on the item it marks: in every language the item's outline in the
// page picture runs under the highlight frame's outer edge, all four sides, apart from the page's
// ground (the options page's GRAPHICS and the network page's JOIN sat off their frames).
TEST(FrontEndTest, EachHighlightFramesItsItemInThePagePicture) {
  const struct {
    const char* picture;
    std::vector<int> highlights;
  } pages[] = {{"screen1.grb", {4, 10}},       {"screen2.grb", {8, 11, 6, 3}}, {"screen3.grb", {0, 1, 7}},
               {"screen4.grb", {9, 5, 2}},     {"screen5.grb", {12, 13}}};
  for (int lang = 0; lang < 6; ++lang)
    for (const auto& page : pages) {
      const page_pictures::Picture pic = page_pictures::Load(page.picture, lang);
      for (int n : page.highlights) {
        const Highlight& h = front_end_layout::kHighlights[n];
        const int w = h.source.width, ht = h.source.height;
        // The ground of the frame's middle row, at the page's left edge (the ground has lines).
        const uint16_t ground = page_pictures::At(pic, 5, h.y + ht / 2);
        const uint16_t edge = page_pictures::At(pic, h.x, h.y + ht / 2);
        SCOPED_TRACE(std::string(page.picture) + " highlight " + std::to_string(n) + " language " + std::to_string(lang));
        EXPECT_NE(edge, ground);
        EXPECT_EQ(page_pictures::At(pic, h.x + w - 1, h.y + ht / 2), edge) << "right side";
        EXPECT_EQ(page_pictures::At(pic, h.x + w / 2, h.y), edge) << "top side";
        EXPECT_EQ(page_pictures::At(pic, h.x + w / 2, h.y + ht - 1), edge) << "bottom side";
        EXPECT_EQ(page_pictures::At(pic, h.x - 3, h.y + ht / 2), ground) << "nothing of the item beside the frame";
      }
    }
}

// The plain pages (second graphics page, best times, quit) write their texts in the pure colours
// the pages give, over the plain picture's ground: each keeps a luminance contrast of 2 or more
// against it (the lighting label's blue on a navy ground stayed below that and read as nothing).
TEST(FrontEndTest, ThePlainPagesTextColoursStandApartFromTheirGround) {
  const page_pictures::Picture pic = page_pictures::Load("plain.grb", 0);
  auto luminance = [](double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const uint16_t ground = page_pictures::At(pic, 320, 237);
  const double groundL = luminance((ground & 31) / 31.0, (ground >> 5 & 31) / 31.0, (ground >> 10 & 31) / 31.0);
  const int tints[][3] = {{0, 255, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {255, 0, 255}, {255, 255, 255}, {255, 255, 0}};
  for (const auto& t : tints) {
    // The page font is white: a tint leaves each channel at (31 / 256.0) x factor, in 5 bits.
    auto channel = [](int factor) { return static_cast<int>(31 / 256.0 * factor) / 31.0; };
    const double textL = luminance(channel(t[0]), channel(t[1]), channel(t[2]));
    const double ratio = (std::max(textL, groundL) + 0.05) / (std::min(textL, groundL) + 0.05);
    EXPECT_GE(ratio, 2.0) << "tint " << t[0] << ", " << t[1] << ", " << t[2];
  }
}

TEST(FrontEndTest, MouseIsClampedOnlyAtTheBottomRight) {
  struct Case {
    int32_t x, y, cx, cy;
  } cases[] = {{700, 500, 624, 464}, {624, 464, 624, 464}, {-5, -9, -5, -9}};
  for (const Case& c : cases) {
    mouseX = c.x;
    mouseY = c.y;
    ClampMouse();
    EXPECT_EQ(mouseX, c.cx);
    EXPECT_EQ(mouseY, c.cy);
  }
  mouseX = mouseY = 0;
}

TEST(FrontEndTest, TextWidthCountsNineASpaceAndCellsOrGlyphsPlusOne) {
  const int32_t a = pageFontGlyphs['A' - kPageFontFirst].width, b = pageFontGlyphs['B' - kPageFontFirst].width;
  EXPECT_EQ(MenuTextWidth("A B", 0), (a + 1) + 9 + (b + 1));
  EXPECT_EQ(MenuTextWidth("A B", 24), 25 + 9 + 25);
  // Codes outside the font (a tab, a byte above 127) count as spaces.
  EXPECT_EQ(MenuTextWidth("A\tB\xC8", 0), (a + 1) + 9 + (b + 1) + 9);
  // The glyphs the layout names.
  EXPECT_EQ(pageFontGlyphs['!' - kPageFontFirst].x, 1);
  EXPECT_EQ(pageFontGlyphs[';' - kPageFontFirst].x, 599);
  EXPECT_EQ(pageFontGlyphs['A' - kPageFontFirst].x, 116);
  EXPECT_EQ(pageFontGlyphs['A' - kPageFontFirst].y, 24);
  EXPECT_EQ(pageFontGlyphs['W' - kPageFontFirst].y, 70);
  EXPECT_EQ(pageFontGlyphs['q' - kPageFontFirst].y, 116);
  EXPECT_EQ(pageFontGlyphs['G' - kPageFontFirst].height, 30);
}

TEST(FrontEndTest, TintScalesEachChannelAndWritesTwoHundredRowsLower) {
  std::vector<uint16_t> surface(640 * 3840, 0);
  workSpacePixels = surface.data();
  struct Case {
    int32_t red, green, blue;  // display shifts
    int32_t factor;
    int32_t in, out;           // one channel's value
  } cases[] = {
      {10, 5, 0, 255, 31, 30}, {10, 5, 0, 255, 1, 0}, {10, 5, 0, 128, 31, 15},
      {11, 6, 0, 255, 31, 30}, {11, 6, 0, 50, 31, 6},
  };
  const GlyphRect& g = pageFontGlyphs['A' - kPageFontFirst];
  uint16_t* font = surface.data() + 7 * 640 * 480;
  for (const Case& c : cases) {
    displayRedShift = c.red;
    displayGreenShift = c.green;
    displayBlueShift = c.blue;
    const uint16_t pixel = static_cast<uint16_t>(c.in << c.red | c.in << c.green | c.in << c.blue);
    font[g.y * 640 + g.x] = pixel;
    TintFontGlyph('A', c.factor, c.factor, 0);
    const uint16_t tinted = font[(g.y + 200) * 640 + g.x];
    EXPECT_EQ((tinted >> c.red) & 31, c.out) << c.factor;
    EXPECT_EQ((tinted >> c.green) & 31, c.out) << c.factor;
    EXPECT_EQ((tinted >> c.blue) & 31, 0) << c.factor;
  }
  // A code outside the font writes nothing.
  std::vector<uint16_t> before = surface;
  TintFontGlyph(9, 255, 255, 255);
  TintFontGlyph(200, 255, 255, 255);
  EXPECT_EQ(before, surface);
  workSpacePixels = nullptr;
  displayRedShift = displayGreenShift = displayBlueShift = 0;
}

TEST(FrontEndTest, AMissingOrShortPagePictureLeavesItsAreaAndIsSaidOnce) {
  TempFolder folder;
  HeadlessCatchExit();
  std::vector<uint16_t> surface(8 * 640 * 480, 0x7777);
  workSpacePixels = surface.data();
  displayRedShift = 11, displayGreenShift = 6, displayBlueShift = 0;
  constexpr size_t kPicture = 640 * 480 * 2;
  struct Case {
    const char* name;
    long bytes;  // -1: no file
    bool loaded;
    const char* said;
  } cases[] = {
      {"whole.grb", static_cast<long>(kPicture), true, ""},
      {"longer.grb", static_cast<long>(kPicture) + 100, true, ""},
      {"short.grb", 1000, false, "short.grb ("},
      {"missing.grb", -1, false, "missing.grb ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every pixel of a picture is red 1 (0x0001), so the converted page reads 1 << 11.
    std::string file(c.bytes < 0 ? 0 : static_cast<size_t>(c.bytes), '\0');
    for (size_t i = 0; i < file.size(); i += 2) file[i] = 1;
    if (c.bytes >= 0) TempFolder::Write(c.name, file);
    std::fill(surface.begin(), surface.end(), 0x7777);
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(LoadPagePicture(c.name, 3));
    EXPECT_NO_THROW(LoadPagePicture(c.name, 3));
    const std::string said = ::testing::internal::GetCapturedStderr();
    const uint16_t* page = surface.data() + 3 * 640 * 480;
    const uint16_t want = c.loaded ? 0x0800 : 0x7777;
    EXPECT_EQ(std::count(page, page + 640 * 480, want), 640 * 480) << "the whole area";
    EXPECT_EQ(page[640 * 480], 0x7777) << "the next page is untouched";
    if (c.said[0]) {
      const size_t at = said.find(c.said);
      EXPECT_NE(at, std::string::npos) << said;
      EXPECT_EQ(said.find(c.said, at + 1), std::string::npos) << "said once: " << said;
      EXPECT_NE(said.find(c.bytes < 0 ? "is missing" : "is short (1000 of 614400 bytes)"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
  HeadlessCatchExit(false);
  workSpacePixels = nullptr;
  displayRedShift = displayGreenShift = displayBlueShift = 0;
}

TEST(FrontEndTest, MenuMessagesAreTakenInTheLanguageAndOnlyInsideTheFile) {
  ResetFrontEndState();
  std::memset(messageText, 0, kMessageTextSize);
  std::strcpy(reinterpret_cast<char*>(messageText) + messageOffsets[22][0], "RESET");
  std::strcpy(reinterpret_cast<char*>(messageText) + messageOffsets[22][2], "ZURUECK");
  EXPECT_STREQ(MenuMessage(22), "RESET");
  language = 2;
  EXPECT_STREQ(MenuMessage(22), "ZURUECK");
  EXPECT_STREQ(MenuMessage(36), "");
  EXPECT_STREQ(MenuMessage(-1), "");
  // A text that runs to the end of the buffer has no end: nothing is shown.
  std::memset(messageText + kMessageTextSize - 64, 'X', 64);
  language = 0;
  ResetFrontEndState();
}

TEST(FrontEndTest, ActivityIsMouseMotionButtonsOrKeys) {
  ResetFrontEndState();
  std::memset(&fixedKeys, 0, sizeof fixedKeys);
  mouseX = 100;
  mouseY = 100;
  mouseLeftClick = mouseRightClick = 0;
  MenuInputSeen();
  EXPECT_EQ(MenuInputSeen(), 0) << "a still mouse";
  mouseX = 101;
  EXPECT_EQ(MenuInputSeen(), 1) << "the mouse moved";
  EXPECT_EQ(MenuInputSeen(), 0);
  mouseRightClick = 1;
  EXPECT_EQ(MenuInputSeen(), 1) << "a button held";
  mouseRightClick = 0;
  fixedKeys.enter = 1;
  EXPECT_EQ(MenuInputSeen(), 1) << "a key held";
  fixedKeys.enter = 0;
  mouseX = mouseY = 0;
}

TEST(FrontEndTest, RendererButtonSkipsWhatCannotRunAndResolutionKeepsItsRules) {
  struct Case {
    int32_t d3d, pvr, glide;
    std::vector<int32_t> renderers;  // after each press, from software
  } cases[] = {
      {0, 0, 0, {0, 0}},
      {1, 0, 1, {1, 3, 0}},
      {0, 1, 0, {2, 0}},
      {1, 1, 1, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    d3dAvailable = c.d3d;
    pvrAvailable = c.pvr;
    glideAvailable = c.glide;
    rendererChoice = 0;
    resolutionIndex = 0;
    for (int32_t expected : c.renderers) {
      StepRendererChoice();
      EXPECT_EQ(rendererChoice, expected);
    }
    // Any press moves 320 x 200 on, since only software offers it.
    EXPECT_EQ(resolutionIndex, 1);
  }
  struct Resolution {
    int32_t renderer, from, to;
  } steps[] = {{0, 5, 0}, {0, 0, 1}, {1, 5, 1}, {2, 4, 1}, {2, 3, 4}, {3, 4, 5}};
  for (const Resolution& r : steps) {
    rendererChoice = r.renderer;
    resolutionIndex = r.from;
    StepResolution();
    EXPECT_EQ(resolutionIndex, r.to) << r.renderer << " from " << r.from;
  }
  // 1024 x 768 chosen in software, then PowerVR: the renderer button does not check it again.
  d3dAvailable = 0;
  pvrAvailable = 1;
  rendererChoice = 0;
  resolutionIndex = 5;
  StepRendererChoice();
  EXPECT_EQ(rendererChoice, 2);
  EXPECT_EQ(resolutionIndex, 5);
  configBlock = kDefaultConfig;
  d3dAvailable = pvrAvailable = glideAvailable = 0;
}

// Buttons draw through the display: a display and the work surface are brought up.
class FrontEndDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    UseOwnHostFiles(::testing::TempDir());
    BringUpDisplay();
    BringUpVideoMemory();
    ResetFrontEndState();
  }
  void TearDown() override {
    ReleaseGameDevices();
    ResetFrontEndState();
  }
};

TEST_F(FrontEndDisplayTest, ButtonsShowEachFrameForSixCallsAndEndTheirCycleAtTheWrap) {
  ButtonAnimation& b = mainButtons[0];
  EXPECT_EQ(b.currentFrame, 1);
  int calls = 0;
  std::vector<int> frames;
  while (AnimateButton(&b, -1)) {
    frames.push_back(b.currentFrame);
    ++calls;
  }
  // Frames 1..15 at six calls each; the call that passes frame 15 returns 0 and restarts at 0.
  EXPECT_EQ(calls, 15 * 6 - 1);
  EXPECT_EQ(b.currentFrame, 0);
  EXPECT_EQ(frames.front(), 1);
  // The next cycle starts from frame 0 and runs all sixteen.
  calls = 0;
  while (AnimateButton(&b, -1)) ++calls;
  EXPECT_EQ(calls, 16 * 6 - 1);
  // Flags step every three calls, over eight frames.
  ButtonAnimation& flag = flagButtons[2];
  EXPECT_EQ(flag.currentFrame, 2);
  calls = 0;
  while (AnimateFlag(&flag, -1)) ++calls;
  EXPECT_EQ(calls, 6 * 4 - 1);
  // A frame number draws that frame and leaves the animation as it is.
  EXPECT_EQ(AnimateButton(&backButton, 3), 1);
  EXPECT_EQ(backButton.currentFrame, 0);
  EXPECT_EQ(backButton.calls, 0);
}

TEST_F(FrontEndDisplayTest, TimedPagesGiveUpAfterTheIdleLimitAndTheGameTypePageGuardsContinue) {
  menuIdleCount = kMenuIdleLimit;
  MainMenuPage();
  EXPECT_EQ(menuExitCode, 0);
  menuIdleCount = kMenuIdleLimit + 1;
  menuItem = 1;
  MainMenuPage();
  EXPECT_EQ(menuExitCode, -1);
  EXPECT_EQ(menuItem, 0);

  // No game in progress: the first item of the game-type page is neither highlighted nor chosen.
  menuExitCode = 0;
  menuIdleCount = 0;
  gameInProgress = 0;
  mouseX = 300;
  mouseY = 120;
  mouseLeftClick = 1;
  GameTypePage();
  EXPECT_EQ(menuItem, 99);
  EXPECT_EQ(menuExitCode, 0);
  mouseLeftClick = 0;
  gameInProgress = 1;
  GameTypePage();
  EXPECT_EQ(menuItem, 0);
  mouseX = mouseY = 0;
}

TEST_F(FrontEndDisplayTest, BestTimesButtonsStepTheTrackEvenOnTheFrameThatGoesBack) {
  struct Case {
    int32_t x, y, left, right, subState;
    int32_t track, exitCode;
  } cases[] = {
      {300, 200, 1, 0, 0, 2, 0},  // left anywhere: down
      {300, 200, 0, 1, 0, 4, 0},  // right: up
      {300, 200, 1, 0, 1, 3, 0},  // not while the reset asks to be confirmed
      {30, 400, 1, 0, 0, 2, 1},   // back, the button still held after its cycle: down as well
  };
  // The back button's cycle reads the mouse on every frame: a windowed display with the cursor
  // outside it leaves the last report (left held) standing there, and the wait for the release
  // takes the mouse outside the window as released.
  const int32_t savedFullScreen = fullScreenMode;
  fullScreenMode = 0;
  HostMouseMove(-10000, -10000);
  for (const Case& c : cases) {
    mouseState = ExMouseReport{};
    mouseState.x = c.x, mouseState.y = c.y;
    mouseState.buttons[0] = c.left ? 0x80 : 0;
    menuExitCode = 0;
    bestTimesTrack = 3;
    menuSubState = c.subState;
    mouseX = c.x;
    mouseY = c.y;
    mouseLeftClick = c.left;
    mouseRightClick = c.right;
    BestTimesPage();
    EXPECT_EQ(bestTimesTrack, c.track) << c.x << " " << c.left << c.right << c.subState;
    EXPECT_EQ(menuExitCode, c.exitCode) << c.x;
  }
  // The ends wrap: 0 down is 15, 15 up is 0.
  bestTimesTrack = 0;
  menuSubState = 0;
  mouseX = 300, mouseY = 200, mouseLeftClick = 1;
  BestTimesPage();
  EXPECT_EQ(bestTimesTrack, 15);
  mouseLeftClick = 0, mouseRightClick = 1;
  BestTimesPage();
  EXPECT_EQ(bestTimesTrack, 0);
  mouseLeftClick = mouseRightClick = mouseX = mouseY = 0;
  mouseState = ExMouseReport{};
  menuExitCode = menuSubState = 0;
  fullScreenMode = savedFullScreen;
}

TEST_F(FrontEndDisplayTest, SlidersFollowTheMouseWithinTheirRanges) {
  struct Case {
    int32_t x, y;
    int32_t music, effects;
  } cases[] = {
      {200, 190, 0, -1}, {481, 190, 255, -1}, {300, 190, 91, -1}, {481, 300, -1, 256}, {200, 300, -1, 0},
      {500, 190, -1, -1},  // beyond the slider
  };
  for (const Case& c : cases) {
    musicVolume = effectsVolume = -1;
    mouseX = c.x;
    mouseY = c.y;
    mouseLeftClick = 1;
    GameOptionsPage();
    EXPECT_EQ(musicVolume, c.music) << c.x;
    EXPECT_EQ(effectsVolume, c.effects) << c.x;
  }
  mouseLeftClick = mouseX = mouseY = 0;
  configBlock = kDefaultConfig;
}
}  // namespace
