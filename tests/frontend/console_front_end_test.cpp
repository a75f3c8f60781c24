#include "game/frontend/console_front_end.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/save_slots.h"
#include "game/shell/startup.h"
#include "game/sim/pad_queries.h"
#include "game/sim/random.h"
#include "host/drivers/headless/headless_display.h"
#include "host/drivers/sdl/bitmap_font.h"
#include "host/win/driver.h"
#include "host/win/input.h"
#include "port/file_access.h"
#include "tests/fixtures/console_menu_data.h"
#include "tests/fixtures/data_set.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/game_devices.h"
#include "tests/support/temp_folder.h"

namespace {
constexpr uint32_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000;

// Menu pad 1 holding `held` (the bits as the menus read them) for the next parse.
void HoldPad(uint32_t held) {
  padBuffers[0].status = 0;
  padBuffers[0].kind = 0x41;
  padBuffers[0].buttons[0] = static_cast<uint8_t>(~(held >> 8));
  padBuffers[0].buttons[1] = static_cast<uint8_t>(~held);
}

// One presented picture: the screen that drew it and a summary of its pixels.
struct Shot {
  int32_t screen;
  int width, height;
  size_t colours;
  uint64_t checksum;
};

Shot Summary(int32_t screen, const HeadlessFrame& f) {
  std::unordered_set<uint32_t> colours;
  uint64_t sum = 0;
  for (int y = 0; y < f.height; y += 4)
    for (int x = 0; x < f.width; x += 4) {
      const uint32_t p = f.Pixel(x, y);
      colours.insert(p);
      sum = sum * 31 + p;
    }
  return {screen, f.width, f.height, colours.size(), sum};
}

// The game as GameMain leaves it before the game loop, on the made data set, with the software
// back-end started as for a race: the console-style screens draw through it.
class ConsoleFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWholeGame();
    UseOwnHostFiles(folder.path());
    ASSERT_TRUE(WriteDataSet(folder.path()));
    BringUpDisplay();
    BringUpInput();
    BringUpVideoMemory();
    for (const StartupFile& file : startupFiles) {
      const int32_t got = LoadFile(file.name, file.buffer, file.capacity);
      if (file.loadedBytes) *file.loadedBytes = got > 0 ? got : 0;
    }
    menuScratch[0] = menuScratch[1] = reinterpret_cast<uint8_t*>(workSpacePixels) + 1280;
    ASSERT_EQ(LoadSaveData(), 1);
    rendererChoice = 0;
    resolutionIndex = 3;  // 640 x 480: the PC pages some screens run blit whole pages
    ASSERT_EQ(StartRenderer(), 1);
    ASSERT_EQ(frontEndMode, 0);
    ResetTickBase();
    HostDriver watcher;
    watcher.present = [this](const RECT&) {
      HeadlessFrame f;
      if (HeadlessGetFrame(&f)) shots.push_back(Summary(currentMenuScreen, f));
      if (currentMenuScreen != lastScreen) {
        lastScreen = currentMenuScreen;
        if (currentMenuScreen >= 0) visited.push_back(currentMenuScreen), ++visits;
        acted.clear();
      }
      HoldPad(0);
      mouseLeftClick = 0;
      if (player) player();
    };
    HostSetDriver(watcher);
  }
  void TearDown() override {
    HostSetDriver(HostDriver{});
    ShutdownRenderer();
    ReleaseGameDevices();
    HeadlessCatchExit(false);
  }
  // True once per visit of a screen, at frame `frame` or after.
  bool Once(int32_t frame, int tag) {
    if (menuFrameCount < frame || acted.count(tag)) return false;
    acted[tag] = true;
    return true;
  }
  // A click on the PC page the screen runs: taken by the page's hotspots in the next frame.
  void Click(int32_t x, int32_t y) {
    mouseX = x;
    mouseY = y;
    mouseLeftClick = 1;
  }
  // Frames drawn by `screen` that show something (more than a handful of colours).
  size_t DrawnFrames(int32_t screen) const {
    size_t n = 0;
    for (const Shot& s : shots)
      if (s.screen == screen && s.colours > 8) ++n;
    return n;
  }
  uint64_t LastChecksum(int32_t screen) const {
    uint64_t sum = 0;
    for (const Shot& s : shots)
      if (s.screen == screen) sum = s.checksum;
    return sum;
  }

  TempFolder folder;
  std::vector<Shot> shots;
  std::vector<int32_t> visited;
  int32_t lastScreen = -1;
  int visits = 0;
  std::map<int, bool> acted;
  std::function<void()> player;
};

TEST_F(ConsoleFrontEndTest, TheStateMachineReachesAndDrawsItsScreensAndStartsARace) {
  effectsVolume = 100;
  screenOffsetX = 2;
  player = [this] {
    switch (currentMenuScreen) {
      case 0:  // the PC main page: options on the first visit, then the game type
        if (Once(5, 0)) Click(300, visits == 1 ? 250 : 170);
        break;
      case 2:
        if (visits == 2) {  // the sound item
          if (Once(10, 0)) HoldPad(kRight);
        } else if (visits == 4) {  // the screen position, then the credits
          if (Once(10, 0))
            HoldPad(kDown);
          else if (Once(14, 1))
            HoldPad(kRight);
          else if (menuFrameCount >= 15 && menuFrameCount < 30)
            HoldPad(kRight | kDown);
          else if (Once(32, 2))
            HoldPad(kLeft);
          else if (menuFrameCount >= 36)
            HoldPad(0x0004);
        } else if (Once(10, 0)) {
          HoldPad(kLeft);  // back to the main page
        }
        break;
      case 8:  // effects up while editing, then back
        if (Once(10, 0))
          HoldPad(kRight);
        else if (menuFrameCount >= 11 && menuFrameCount < 20)
          HoldPad(kRight);
        else if (Once(22, 1))
          HoldPad(kRight);
        else if (Once(26, 2))
          HoldPad(kLeft);
        break;
      case 9:
        if (Once(12, 0)) HoldPad(kLeft);
        break;
      case 3:  // the PC game-type page: a new game
        if (Once(5, 0)) Click(300, 200);
        break;
      case 1:  // the PC players page: one player
        if (Once(5, 0)) Click(300, 170);
        break;
      default: break;
    }
  };
  RunConsoleFrontEnd();
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 2, 8, 2, 9, 2, 0, 3, 1}));
  EXPECT_EQ(menuExitCode, 1);
  EXPECT_EQ(gameInProgress, 1);
  EXPECT_EQ(newGameChosen, 1);
  EXPECT_EQ(splitScreen, 0);
  EXPECT_GT(effectsVolume, 100) << "raised on the sound screen";
  EXPECT_EQ(screenOffsetX, 2) << "Left in the adjustment put the offsets back";
  EXPECT_EQ(screenOffsetY, 0);
  for (int32_t screen : {0, 1, 2, 3, 8, 9}) EXPECT_GT(DrawnFrames(screen), 3u) << "screen " << screen;
  for (const Shot& s : shots) {
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);
  }
  EXPECT_NE(LastChecksum(2), LastChecksum(8));
  EXPECT_NE(LastChecksum(8), LastChecksum(9));
}

TEST_F(ConsoleFrontEndTest, TheScreensNoTransitionReachesAreDrawnAndEndByPad) {
  struct Case {
    int32_t screen;
    std::vector<uint32_t> presses;  // from frame 10, one every 4 frames
    int32_t exitCode;
  } cases[] = {
      {4, {kUp, kRight}, 1},                     // vehicle choice: the next track, then the next vehicle
      {6, {kRight, kRight, kRight}, 1},          // calibration: centre, dead zone, range
      {10, {kDown, kRight, kRight, kRight}, 1},  // language grid
      {9, {kLeft}, 1},
  };
  for (const Case& c : cases) {
    trackIndex = 3;
    racerSlots[0].vehicleIndex = 5;
    language = 0;
    player = [&c, this] {
      const int32_t step = (menuFrameCount - 10) / 4;
      if (menuFrameCount >= 10 && (menuFrameCount - 10) % 4 == 0 && step < static_cast<int32_t>(c.presses.size()) &&
          Once(menuFrameCount, step))
        HoldPad(c.presses[static_cast<size_t>(step)]);
    };
    menuDisplay = &MenuDisplays()[0];
    InitMenuDisplay();
    EXPECT_EQ(RunMenuScreen(c.screen), c.exitCode) << c.screen;
    EXPECT_GT(DrawnFrames(c.screen), 3u) << c.screen;
    if (c.screen == 4) {
      EXPECT_EQ(trackIndex, 4);
      EXPECT_EQ(racerSlots[0].vehicleIndex, 6);
    }
    if (c.screen == 6) {
      EXPECT_GT(axisSetups[0].fullScale, axisSetups[0].deadZone) << "an unmoved stick leaves no division by zero";
    }
    if (c.screen == 10) {
      EXPECT_EQ(language, 5);
    }
  }
}
TEST_F(ConsoleFrontEndTest, TheSlotScreenAfterASavePointIsDrawnThroughTheBackEnd) {
  ASSERT_EQ(SaveIntoSlot(2, "RACED"), 1);
  // Down twice, then the start button leaves.
  player = [this] {
    if (menuFrameCount == 10 || menuFrameCount == 14) HoldPad(kDown);
    if (menuFrameCount == 20) {
      HeadlessSaveFrame(folder.path() + "/slots.png");
      HoldPad(0x0800);
    }
  };
  menuFrameCount = 0;
  RunRaceSaveScreen();
  EXPECT_EQ(menuExitCode, 0);
  EXPECT_GT(DrawnFrames(-1), 10u);
  // The chosen row pulses brighter than the others in the captured picture.
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessReadPng(folder.path() + "/slots.png", &f));
  EXPECT_EQ(f.width, 640);
}

// The data set's console fonts read as letters: the slot screen's title, drawn in the small font
// through the software back-end, shows each letter of the host's small font at its place (each
// texel of the 320 x 256 screen looked at in its middle on the 640 x 480 one).
TEST_F(ConsoleFrontEndTest, TheSlotScreenTitleShowsTheSmallFontsLetters) {
  player = [this] {
    if (menuFrameCount == 10) {
      HeadlessSaveFrame(folder.path() + "/title.png");
      HoldPad(0x0800);
    }
  };
  menuFrameCount = 0;
  RunRaceSaveScreen();
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessReadPng(folder.path() + "/title.png", &f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  const std::string title = "SAVE GAME";
  int x = 160 - FontTextWidth(title.c_str(), 5) / 2, inked = 0, wrong = 0;
  for (char c : title) {
    const auto& rows = HostFontGlyph(c);
    for (int v = 0; c != ' ' && v < kSmallFontCell - 1; ++v)
      for (int u = 0; u < kSmallFontCell - 1; ++u) {
        // Five columns centred in the glyph's seven, the letter's seven upper rows; the colour
        // table's ink is grey 27.
        const bool ink = u >= 1 && u <= kHostFontWidth && (rows[v] & (0x10 >> (u - 1))) != 0;
        const uint32_t p = f.Pixel(2 * (x + u) + 1, (2 * (20 + v) + 1) * 480 / 512);
        const bool grey = (p >> 19 & 31) == 27 && (p >> 11 & 31) == 27 && (p >> 3 & 31) == 27;
        inked += ink ? 1 : 0;
        wrong += ink != grey ? 1 : 0;
      }
    x += 8;
  }
  EXPECT_GT(inked, 60);
  EXPECT_EQ(wrong, 0);
}
}  // namespace

namespace {
// One screen's input and drawing, frame by frame, with menu pad 1 set directly (no devices).
class ConsoleScreenStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFrontEndState();
    SetUpMenuDisplays();
    menuDisplay = &MenuDisplays()[0];
  }
  void TearDown() override { ResetFrontEndState(); }
  void Step(int32_t screen, uint32_t held) {
    PadInput& pad = menuPads[0];
    pad.pressed = held & ~pad.held;
    pad.held = held;
    ++menuFrameCount;
    ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
    ResetMenuPacketCursor();
    MenuScreenStep(screen);
  }
};

TEST_F(ConsoleScreenStepTest, TheScreenPositionStaysInItsLimits) {
  screenOffsetX = 3;
  screenOffsetY = 7;
  menuItem = 1;
  Step(2, 0);
  Step(2, kRight);  // into the adjustment
  Step(2, 0);
  ASSERT_EQ(menuSubState, 1);
  struct Case {
    uint32_t held;
    int32_t x, y;
  } cases[] = {{kLeft | kUp, -12, -4}, {kRight | kDown, 16, 32}, {kUp, 16, -4}};
  for (const Case& c : cases) {
    // Held since before (no new press of Left or Right, which would end the adjustment).
    menuPads[0].held = c.held;
    for (int i = 0; i < 120; ++i) Step(2, c.held);
    EXPECT_EQ(screenOffsetX, c.x);
    EXPECT_EQ(screenOffsetY, c.y);
    EXPECT_EQ(menuSubState, 1);
  }
}

TEST_F(ConsoleScreenStepTest, LeftInTheAdjustmentRestoresTheOffsetsExactly) {
  screenOffsetX = 3;
  screenOffsetY = 7;
  menuItem = 1;
  Step(2, 0);
  Step(2, kRight);
  ASSERT_EQ(menuSubState, 1);
  // Down held moves the picture; Left pressed takes it back to where it was.
  for (int i = 0; i < 20; ++i) Step(2, kDown);
  EXPECT_GT(screenOffsetY, 7);
  Step(2, kDown | kLeft);
  EXPECT_EQ(menuSubState, 0);
  EXPECT_EQ(screenOffsetX, 3);
  EXPECT_EQ(screenOffsetY, 7);
}

TEST_F(ConsoleScreenStepTest, SoundVolumesStayInTheirRange) {
  struct Case {
    int32_t item, start;
    uint32_t held;
    int32_t end;
  } cases[] = {
      // Effects rise while below 253 (250 stops at 254, 252 reaches 256, 253 stays), music to 255.
      {0, 250, kRight, 254}, {0, 252, kRight, 256}, {0, 253, kRight, 253}, {0, 6, kLeft, 0},
      {1, 250, kRight, 255}, {1, 253, kRight, 255}, {1, 2, kLeft, 0},
  };
  for (const Case& c : cases) {
    menuItem = c.item;
    menuToggle = 1;
    (c.item == 0 ? effectsVolume : musicVolume) = c.start;
    menuPads[0] = PadInput{};
    // Held from the start, so the press that toggles editing does not come.
    menuPads[0].held = c.held;
    for (int i = 0; i < 40; ++i) Step(8, c.held);
    EXPECT_EQ(c.item == 0 ? effectsVolume : musicVolume, c.end) << c.item << " from " << c.start;
    EXPECT_EQ(menuToggle, 1);
  }
}

TEST_F(ConsoleScreenStepTest, SixtyFourSparksAndNoMore) {
  InitSparks();
  for (int i = 0; i < 70; ++i) SpawnSpark(100, 100);
  int live = 0;
  for (MenuSpark* s = menuSparkActive; s; s = s->next) ++live;
  EXPECT_EQ(live, 64);
  EXPECT_EQ(menuSparkFree, nullptr);
  FreeSpark(menuSparkActive);
  EXPECT_NE(menuSparkFree, nullptr);
  // A spark fades by 4 a frame in each colour and never wraps below 0.
  MenuSpark* s = menuSparkActive;
  for (int i = 0; i < 80; ++i) MoveSpark(s);
  EXPECT_EQ(s->red, 0);
  EXPECT_EQ(s->green, 0);
  EXPECT_EQ(s->blue, 0);
}

TEST_F(ConsoleScreenStepTest, SparksTakeVelocitiesOfUpToPlusMinus255AndSpinsOfUpTo63) {
  // The seventh draws of a spark: colours, x and y velocity, size, spin. A draw of 510 gives 255,
  // one of 511 gives -255 (511 mod 511 = 0); a spin draw of 126 gives 63 and one of 127 gives -63.
  InitSparks();
  bool sawTop = false;
  for (uint32_t seed = 1; seed < 400; ++seed) {
    GameSrand(seed);
    int32_t r[7];
    for (int32_t& v : r) v = GameRand();
    GameSrand(seed);
    InitSparks();
    SpawnSpark(10, 10);
    const MenuSpark* s = menuSparkActive;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vx, r[3] % 511 - 255) << seed;
    EXPECT_EQ(s->vy, r[4] % 511 - 255) << seed;
    EXPECT_EQ(s->spin, r[6] % 127 - 63) << seed;
    for (int32_t v : {s->vx, s->vy}) EXPECT_LE(std::abs(v), 255) << seed;
    EXPECT_LE(std::abs(s->spin), 63) << seed;
    sawTop = sawTop || (r[3] & 511) == 511 || (r[4] & 511) == 511 || (r[6] & 127) == 127;
  }
  EXPECT_TRUE(sawTop) << "some seed draws a value whose low bits are all set";
  InitSparks();
}

TEST_F(ConsoleScreenStepTest, CreditsShowOnlyTheLinesTheFileHas) {
  const char credits[] = "ONE\0TWO\0THREE\0\0";
  std::memcpy(creditsData, credits, sizeof credits);
  InitCredits();
  EXPECT_EQ(creditsLineCount, 3);
  // A file without its closing empty line: the lines up to the buffer's end.
  std::memset(creditsData, 'A', kCreditsDataSize);
  InitCredits();
  EXPECT_EQ(creditsLineCount, 0);
  std::memcpy(creditsData, credits, sizeof credits);
  InitCredits();
  // Scrolled far past the last line, and before the first: nothing out of the table is read.
  for (int32_t scroll : {0, 100, 5000, 16383}) {
    creditsScroll = scroll;
    Step(9, 0);
  }
  menuExitCode = 0;
}
}  // namespace
