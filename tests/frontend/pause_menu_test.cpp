/*
 * Drives the pause menu, the vehicle choice screen and the end-of-race dialogs frame by frame
 * through shared globals, then checks those globals or the glyphs and packets that were drawn. Key
 * presses are made by moving the present key state into the previous one and writing the new keys,
 * so the code under test sees a press as a change between two frames. Helpers clear the frame
 * tables before running a frame, which keeps earlier drawing out of what is read back. Since the
 * globals outlive a test, fixtures reset them first, and tests put back the extra ones they
 * change.
 */
#include "game/frontend/pause_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/frontend/end_of_race_dialogs.h"
#include "port/config_files.h"
#include "port/input_mapping.h"
#include "tests/frontend/hud_fixture.h"

namespace {
// One frame with these keys held (the previous frame's as they were).
void Frame(int32_t up, int32_t down, int32_t left, int32_t right, int32_t enter, int32_t escape) {
  // The old keys must be saved before the new ones are written; the other way round, both states
  // would match and no press would be seen.
  FixedKeyState& k = fixedKeys;
  k.previousUp = k.up, k.previousDown = k.down, k.previousLeft = k.left, k.previousRight = k.right;
  k.previousEnter = k.enter, k.previousEscape = k.escape;
  k.up = up, k.down = down, k.left = left, k.right = right, k.enter = enter, k.escape = escape;
  ClearFrameTables(0);
  RunPauseMenu(0);
}
// The second, empty frame releases the key so that the next Tap is a new press. One tap therefore
// runs the menu twice.
void Tap(int key) {
  Frame(key == 0, key == 1, key == 2, key == 3, key == 4, 0);
  Frame(0, 0, 0, 0, 0, 0);
}
// The order must match the numbers compared in Tap.
enum { kUp, kDown, kLeft, kRight, kEnter };

class PauseMenuTest : public HudFrame {
 protected:
  void SetUp() override {
    HudFrame::SetUp();
    ResetPauseMenuState();
    std::memset(&fixedKeys, 0, sizeof fixedKeys);
    configBlock = kDefaultConfig;
    ticksElapsed = 1;
  }
  void TearDown() override {
    std::memset(&fixedKeys, 0, sizeof fixedKeys);
    configBlock = kDefaultConfig;
    raceState = 0;
  }
};

TEST_F(PauseMenuTest, HeldEscOpensTheMenuOnceAndTheListWrapsSkippingRestartInTheScene) {
  raceState = 7;
  // Just the first of these three frames has Escape up in the previous state, so only that one is
  // a press.
  for (int i = 0; i < 3; ++i) Frame(0, 0, 0, 0, 0, 1);
  // Items count from 1; 0 means the menu is closed.
  EXPECT_EQ(menuItem, 1);
  std::vector<int32_t> down;
  for (int i = 0; i < 6; ++i) {
    Tap(kDown);
    down.push_back(menuItem);
  }
  EXPECT_EQ(down, (std::vector<int32_t>{2, 3, 4, 5, 6, 1}));
  Tap(kUp);
  EXPECT_EQ(menuItem, 6);
  // States without a race mode leave the menu alone.
  raceState = 1;
  Tap(kUp);
  EXPECT_EQ(menuItem, 6);

  // In state 2 item 2 is passed over in both directions, but the others keep their numbers: Down
  // goes from 1 to 3, Up from 3 to 1.
  raceState = 2;
  menuItem = 1;
  Tap(kDown);
  EXPECT_EQ(menuItem, 3);
  Tap(kUp);
  EXPECT_EQ(menuItem, 1);
}

TEST_F(PauseMenuTest, SlidersStepByEightWithinTheirRangesAndEnterClosesThem) {
  // The view's pad pointer belongs to the shared arena, so it is kept here and put back at the
  // end.
  PadInput* const savedPad = raceArena.views[0].padInput;
  raceArena.views[0].padInput = &padInputs[0];
  padInputs[0].held = 0;
  raceState = 6;
  Frame(0, 0, 0, 0, 0, 1);
  menuItem = 3;
  effectsVolume = 0;
  Tap(kEnter);
  ASSERT_EQ(pauseSliderOpen, 1);
  std::vector<int32_t> seen;
  // Right stays held, and the slider moves on every frame rather than once per press. Frame 31
  // gives 31 x 8 = 248, frame 32 gives 256, and the last two stay there instead of reaching 272.
  for (int i = 0; i < 34; ++i) {
    Frame(0, 0, 0, 1, 0, 0);
    seen.push_back(effectsVolume);
  }
  EXPECT_EQ(seen[0], 8);
  EXPECT_EQ(seen[30], 248);
  EXPECT_EQ(seen[31], 256);
  EXPECT_EQ(seen[33], 256);
  // What decides between updating and restarting the tick is the pause view's pad, held & 0x5000
  // (where Up and Down land), not the Left and Right keys that move the slider.
  EXPECT_EQ(pauseSliderHeld, 0) << "Right held, no pad bits";
  // The stored value is held & 0x5000: 0xFFFF leaves both bits, while 0x2FFF has neither and
  // leaves 0.
  struct Case {
    uint32_t held;
    int32_t stored;
  } cases[] = {{0x1000, 0x1000}, {0x4000, 0x4000}, {0xFFFF, 0x5000}, {0x2FFF & ~0x1000u, 0}};
  for (const Case& c : cases) {
    padInputs[0].held = c.held;
    Frame(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(pauseSliderHeld, c.stored) << std::hex << c.held;
  }
  padInputs[0].held = 0;
  Tap(kEnter);
  EXPECT_EQ(pauseSliderOpen, 0);

  // Music stops at 255, one below the effects limit. From 250 a step right would give 258 and is
  // cut to 255; a step left then gives 247, so later values need not be multiples of 8.
  menuItem = 4;
  musicVolume = 250;
  effectsVolume = 100;
  Tap(kEnter);
  Frame(0, 0, 0, 1, 0, 0);
  EXPECT_EQ(musicVolume, 255);
  EXPECT_EQ(effectsVolume, 100) << "the effects volume gets its value back";
  Frame(0, 0, 1, 0, 0, 0);
  EXPECT_EQ(musicVolume, 247);
  raceArena.views[0].padInput = savedPad;
}

TEST_F(PauseMenuTest, QuittingAsksFirstAndNoKeepsTheMenuOpen) {
  raceState = 2;
  Frame(0, 0, 0, 0, 0, 1);
  menuItem = 6;
  Tap(kEnter);
  ASSERT_EQ(pauseConfirmOpen, 1);
  EXPECT_EQ(pauseConfirmChoice, 2) << "the box starts on NO";
  Tap(kEnter);
  EXPECT_EQ(pauseConfirmOpen, 0);
  EXPECT_EQ(menuItem, 6);
  // The box opens on NO again, so a single Up is enough to reach YES.
  Tap(kEnter);
  Tap(kUp);
  EXPECT_EQ(pauseConfirmChoice, 1);
  Tap(kEnter);
  EXPECT_EQ(raceState, 0);
  EXPECT_EQ(raceExitFadeTimer, 50);
  EXPECT_EQ(menuItem, 0);

  // Item 5 outside a network game is the next language, back to 0 after the last.
  raceState = 7;
  language = 5;
  // Quitting closed the menu, so it takes a new Escape press to open it for the language item.
  Frame(0, 0, 0, 0, 0, 1);
  menuItem = 5;
  Tap(kEnter);
  EXPECT_EQ(language, 0);
}

// The menu as drawn, read back from its glyphs: each item names what Enter does on it, in a race
// and in the front-end scene, and the YES/NO box asks what its YES does.
TEST_F(PauseMenuTest, EachItemAndTheQuitBoxSayWhatTheyDo) {
  struct Case {
    int32_t state, network;
    std::vector<std::string> items;
    const char* question;
  } cases[] = {
      {7, 0, {"CONTINUE", "RESTART", "EFFECTS VOLUME", "MUSIC VOLUME", "LANGUAGE: ENGLISH", "QUIT RACE"}, "QUIT RACE"},
      {2, 0, {"CONTINUE", "EFFECTS VOLUME", "MUSIC VOLUME", "LANGUAGE: ENGLISH", "QUIT TO MENUS"}, "QUIT TO MENUS"},
      // A network game changes item 5 only in a race (text 10); the scene keeps text 15.
      {7, 1, {"CONTINUE", "RESTART", "EFFECTS VOLUME", "MUSIC VOLUME", "QUIT TO MENUS", "QUIT RACE"}, "QUIT RACE"},
      {2, 1, {"CONTINUE", "EFFECTS VOLUME", "MUSIC VOLUME", "LANGUAGE: ENGLISH", "QUIT TO MENUS"}, "QUIT RACE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    ResetPauseMenuState();
    netGameActive = c.network;
    raceState = c.state;
    Frame(0, 0, 0, 0, 0, 1);
    Frame(0, 0, 0, 0, 0, 0);
    std::vector<std::string> items;
    std::string title;
    // Font 0 lines are the items in drawing order; the first font 1 line is the title. Glyphs read
    // back carry no spaces, so the expected texts are stripped as well.
    for (const DrawnLine& line : DrawnLines()) {
      if (line.font == 0) items.push_back(line.text);
      if (line.font == 1 && title.empty()) title = line.text;
    }
    std::vector<std::string> expected;
    for (const std::string& item : c.items) expected.push_back(WithoutSpaces(item));
    EXPECT_EQ(title, "PAUSED") << c.state;
    EXPECT_EQ(items, expected) << c.state;

    // The last item is number 6 even in state 2, where five lines are drawn, because the number of
    // the missing RESTART is not reused.
    menuItem = 6;
    Tap(kEnter);
    ASSERT_EQ(pauseConfirmOpen, 1);
    while (pauseConfirmSlide < 120) Frame(0, 0, 0, 0, 0, 0);
    // The box is drawn before the list: its question, then YES and NO.
    std::vector<DrawnLine> lines = DrawnLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, WithoutSpaces(c.question)) << c.state;
    EXPECT_EQ(lines[1].text, "YES");
    EXPECT_EQ(lines[2].text, "NO");
    Tap(kEnter);  // NO
  }
  netGameActive = 0;
}

TEST_F(PauseMenuTest, ANetworkHostTellsTheGuestsWhatItsMenuDid) {
  // The last message the host wrote, and where its race goes, by the item answered YES.
  struct Case {
    int32_t item, sent, state;
    const char* what;
  } cases[] = {
      {1, NET_RESUME, 7, "back to the race"},
      {6, NET_RESUME, 7, "the race ends by its fade: its end-of-race message ends it for all, the series goes on"},
      {5, NET_QUIT_RACE, 0, "quit to the menus: the series is over for everybody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPauseMenuState();
    raceState = 7;
    // An earlier case leaves the timer at 50, which would satisfy the check below without any
    // quit.
    raceExitFadeTimer = 0;
    netGameActive = netIsHost = 1;
    // Cleared so that a message left by the previous case cannot pass for a new one.
    netOutMessage.type = 0;
    Frame(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(netOutMessage.type, NET_PAUSE);
    Frame(0, 0, 0, 0, 0, 0);
    menuItem = c.item;
    Tap(kEnter);
    // Item 1 resumes at once. The others ask first, with Up moving from NO to YES before Enter.
    if (c.item != 1) {
      ASSERT_EQ(pauseConfirmOpen, 1);
      Tap(kUp);
      Tap(kEnter);
      EXPECT_EQ(raceExitFadeTimer, 50);
    }
    EXPECT_EQ(netOutMessage.type, c.sent);
    EXPECT_EQ(raceState, c.state);
    EXPECT_EQ(menuItem, 0);
  }
  // The fixture's TearDown does not reset these.
  netGameActive = netIsHost = 0;
  raceExitFadeTimer = 0;
}

TEST_F(PauseMenuTest, VehicleSelectStatsEaseByQuartersAndANewVehicleRestartsTheName) {
  raceArena.views[0].controlledRacer = &racerSlots[0];
  racerSlots[0].vehicleIndex = 7;  // all stats 0x1000 but the last
  std::vector<int16_t> shown;
  for (int i = 0; i < 4; ++i) {
    ClearFrameTables(0);
    DrawVehicleSelect();
    shown.push_back(selectStatShown[0]);
  }
  // Each frame adds a quarter of what is left to 4096: 0 + 1024, then 3072 / 4 = 768 gives 1792,
  // 576 gives 2368 and 432 gives 2800.
  EXPECT_EQ(shown, (std::vector<int16_t>{1024, 1792, 2368, 2800}));
  for (int i = 0; i < 40; ++i) DrawVehicleSelect();
  // With whole numbers a quarter of a gap below 4 is 0, so the value may stop up to 3 short.
  EXPECT_GE(selectStatShown[0], 0x1000 - 3);
  const int16_t brightness = selectNameBrightness;
  racerSlots[0].vehicleIndex = 2;
  DrawVehicleSelect();
  EXPECT_EQ(selectVehicle, 2);
  EXPECT_EQ(selectPrevVehicle, 7);
  EXPECT_EQ(selectOldNameFade, brightness) << "the old name fades from the brightness the new one had";
  // An out-of-range vehicle number shows the last one.
  racerSlots[0].vehicleIndex = 99;
  DrawVehicleSelect();
  // The last one means the vehicle shown before, not the highest number: 7 was accepted above, yet
  // 99 leaves 2 in place.
  EXPECT_EQ(selectVehicle, 2);
  raceArena.views[0].controlledRacer = nullptr;
}

// The vehicle choice's prompt at y 176 stands between the labels of the lower two gauges (grip at
// x 38, power at x 282, the same row) in every language: no glyph of one covers a glyph of the
// other.
TEST_F(PauseMenuTest, TheVehicleChoicePromptStaysClearOfTheGaugeLabels) {
  struct Box {
    int x0, y0, x1, y1;
  };
  // Returns the bounds of the glyphs drawn in one font. The second byte of the first texture word
  // is the glyph's texture row, and rows from kHudFontOriginV[1] on belong to font 1.
  auto boxes = [](int font) {
    std::vector<Box> out;
    for (const ProbedPacket& p : ProbeOverlay()) {
      if (p.Family() != 0x2C || p.texture.empty()) continue;
      const int v = static_cast<int>(p.texture[0] >> 8 & 0xFF);
      if ((v >= kHudFontOriginV[1] ? 1 : 0) != font) continue;
      // The box starts inside out, so the first point sets all four sides.
      Box b{1000, 1000, -1000, -1000};
      for (auto [x, y] : p.points) b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      out.push_back(b);
    }
    return out;
  };
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    language = lang;
    ClearFrameTables(0);
    DrawSelectPrompts(0);
    const std::vector<Box> prompt = boxes(1);
    ClearFrameTables(0);
    DrawVehicleSelect();
    const std::vector<Box> labels = boxes(0);
    // With either list empty the overlap count would be 0 and the test would prove nothing.
    ASSERT_FALSE(prompt.empty());
    ASSERT_FALSE(labels.empty());
    int covered = 0;
    for (const Box& a : prompt)
      for (const Box& b : labels) covered += a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    EXPECT_EQ(covered, 0) << "language " << lang;
  }
  language = 0;
}

class DialogTest : public PauseMenuTest {
 protected:
  void SetUp() override {
    PauseMenuTest::SetUp();
    ResetEndOfRaceDialogsState();
  }
};

// Runs one frame of a dialog and passes on its answer: 0 while open, 1 for YES, -1 for NO. Down
// comes before Up here, unlike in Frame.
int32_t Dialog(int32_t (*dialog)(), int32_t down, int32_t up, int32_t enter) {
  FixedKeyState& k = fixedKeys;
  k.previousUp = k.up, k.previousDown = k.down, k.previousEnter = k.enter;
  k.up = up, k.down = down, k.enter = enter;
  ClearFrameTables(0);
  return dialog();
}

TEST_F(DialogTest, YesNoBoxesStartOnTheirChoiceAndClearWhenAnswered) {
  EXPECT_EQ(Dialog(RunSaveOfferDialog, 0, 0, 0), 0);
  EXPECT_EQ(saveOfferChoice, 2);
  EXPECT_EQ(Dialog(RunRetryRaceDialog, 0, 0, 0), 0);
  EXPECT_EQ(retryRaceChoice, 1);
  // Held Up moves once and stays on YES.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Dialog(RunSaveOfferDialog, 0, 1, 0), 0);
  EXPECT_EQ(saveOfferChoice, 1);
  EXPECT_EQ(Dialog(RunSaveOfferDialog, 0, 0, 1), 1);
  EXPECT_EQ(saveOfferChoice, 0);
  Dialog(RunRetryRaceDialog, 1, 0, 0);
  Dialog(RunRetryRaceDialog, 0, 0, 0);
  EXPECT_EQ(Dialog(RunRetryRaceDialog, 0, 0, 1), -1);
  // In a network game the retry question answers NO by itself, without a key.
  netGameActive = 1;
  EXPECT_EQ(Dialog(RunRetryRaceDialog, 0, 0, 0), -1);
  netGameActive = 0;
}

TEST_F(DialogTest, InitialsWrapTheShortWayStepBackOnEnterAndConfirmAfterOk) {
  // Room for three characters and the terminator. The filler is not zero, so the string checks
  // pass only if the entry code writes the terminator itself.
  char buffer[4] = {'?', '?', '?', '?'};
  auto step = [&](int32_t left, int32_t right, int32_t down, int32_t enter) {
    FixedKeyState& k = fixedKeys;
    k.previousLeft = k.left, k.previousRight = k.right, k.previousDown = k.down, k.previousEnter = k.enter;
    k.left = left, k.right = right, k.down = down, k.enter = enter;
    ClearFrameTables(0);
    return RunInitialsEntry(buffer);
  };
  auto idle = [&](int frames) {
    for (int i = 0; i < frames; ++i) step(0, 0, 0, 0);
  };
  ticksElapsed = 4;
  EXPECT_EQ(step(0, 0, 0, 0), 0);  // starts at "A", position 0
  EXPECT_EQ(initialsLetter, 1);
  step(1, 0, 0, 0);
  EXPECT_EQ(initialsLetter, 27) << "Left from A selects .";
  EXPECT_STREQ(buffer, ".");
  // A letter takes 4096 and a turn has 27 of them, so A at 4096 is also 114688. From there "." at
  // 27 x 4096 = 110592 is one letter away instead of 26, and the first quarter of that step gives
  // 113664.
  EXPECT_EQ(initialsRing, 114688 - (114688 - 110592) / 4) << "the ring turns the short way";
  step(0, 1, 0, 0);
  step(0, 0, 0, 0);
  EXPECT_EQ(initialsLetter, 1);
  step(0, 0, 1, 0);  // Down accepts A
  EXPECT_EQ(initialsPos, 1);
  step(0, 1, 0, 0);  // ignored while the ring animates
  EXPECT_EQ(initialsLetter, 1);
  idle(8);
  step(0, 1, 0, 0);
  EXPECT_STREQ(buffer, "AB");
  step(0, 0, 0, 1);  // Enter steps back
  EXPECT_EQ(initialsPos, 0);
  idle(8);
  // The letter on the ring is carried back, so B replaces A and the second character is dropped.
  EXPECT_STREQ(buffer, "B");
  // Three accepts fill the three places with B, and the third leads on to OK.
  for (int i = 0; i < 3; ++i) {
    step(0, 0, 1, 0);
    idle(8);
  }
  EXPECT_EQ(initialsOkStage, 1);
  EXPECT_STREQ(buffer, "BBB");
  step(1, 0, 0, 0);
  EXPECT_EQ(initialsOkStage, 0) << "Left goes back to the third character";
  step(0, 0, 1, 0);
  idle(2);
  // Enter confirms here because OK is selected; at a letter it stepped back.
  EXPECT_EQ(step(0, 0, 0, 1), 1);
  EXPECT_EQ(initialsLetter, 1) << "the next entry starts at A again";
  EXPECT_EQ(initialsPos, 0);
}
}  // namespace
