// A headless run of the game on the made data set, captured frame by frame: the HUD's texts and
// sprites are drawn over the race views through the software back-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/frontend/in_game_text.h"
#include "game/sim/race_progress.h"
#include "tests/fixtures/hud_data.h"
#include "tests/fixtures/world_data.h"
#include "tests/frontend/hud_fixture.h"
#include "tests/render/software_picture.h"
#include "tests/support/race_capture.h"

namespace {
// The prompt's greys: equal channels (within the colour conversion's steps), not black.
bool NeutralGrey(uint32_t p) {
  const int hi = std::max({Red(p), Green(p), Blue(p)}), lo = std::min({Red(p), Green(p), Blue(p)});
  return hi - lo <= 8 && hi >= 30;
}
// The made track's grass.
bool Grass(uint32_t p) { return Green(p) > Red(p) + 20 && Green(p) > Blue(p) + 20; }

TEST(HudCaptureTest, TheVehicleChoicePromptShowsOverTheView) {
  TempFolder folder;
  // The prompt "CHOOSE A VEHICLE" lies at console y 176 (display rows 133-143 of 200), its
  // pulse never below grey 75; the view under it is the made track's grass and sky, in which
  // hardly a pixel is grey. Each presented frame is looked at in memory as it is presented.
  int best = 0, raceFrames = 0;
  HeadlessFrame bestFrame;
  CaptureOneRaceRun(folder.path(), kDefaultConfig, 0, [&] {
    HeadlessFrame f;
    if (!HeadlessGetFrame(&f) || f.width != 320 || f.height != 200) return;
    // Only the frames of the world: not the loading pictures nor the blank frames between scenes.
    if (CountPixels(f, 0, f.height, Grass) < f.width * f.height / 4) return;
    ++raceFrames;
    if (const int marked = CountPixels(f, 133, 144, NeutralGrey); marked > best) best = marked, bestFrame = std::move(f);
  });
  ASSERT_GT(raceFrames, 10) << "no race session at 320 x 200";
  EXPECT_GT(best, 150) << "no frame shows the prompt";
  // Kept for a look when the run is made by hand.
  if (const char* keep = std::getenv("DUNEX_KEEP_HUD_CAPTURE"); keep && best > 0) HeadlessWritePng(keep, bestFrame);
}

// The software back-end keeps one colour table per video-memory row whatever its column, so two
// images whose tables share a row would draw the later one's colours for both (the sky drew the
// HUD sheet's, black where the sheet has none).
TEST(HudCaptureTest, TheMadeTextureSetsGiveEachColourTableARowAndEachImageItsOwnPlace) {
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<TimImagePlan> images = MakeWorldTextureImages(variant);
    std::vector<ModelPlan> models = MakeWorldTrackModels(variant);
    AddHudData(images, models);
    std::set<int> rows;
    for (const TimImagePlan& image : images)
      if (image.hasPalette) {
        EXPECT_TRUE(rows.insert(image.palette.y).second) << "row " << image.palette.y << " twice";
      }
    for (size_t i = 0; i < images.size(); ++i)
      for (size_t j = i + 1; j < images.size(); ++j) {
        const TimBlockPlan& a = images[i].pixels;
        const TimBlockPlan& b = images[j].pixels;
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << "images " << i << " and " << j << " overlap";
      }
  }
}
// The lap counter and the running clock of a timed-laps run drawn through the software back-end at
// 640 x 480 and read back texel by texel: every row and column of each sprite's letters and
// digits reaches the screen, the last ones too (a sprite's quad runs from its first texel to its
// last one, one less than its rectangle, so the made sprites keep a blank row and column).
TEST(HudCaptureTest, TheLapCaptionAndClockDigitsReadBackWhole) {
  LoadHudData(0);
  SoftwarePicture picture;
  ASSERT_TRUE(picture.Bind()) << dlerror();
  const TimImagePlan sheet = MakeHudSheetImage();
  picture.Upload(sheet.palette.x, sheet.palette.y, sheet.palette.w, sheet.palette.h, sheet.palette.words);
  picture.Upload(sheet.pixels.x, sheet.pixels.y, sheet.pixels.w, sheet.pixels.h, sheet.pixels.words);
  auto texel = [&](int u, int v) {
    return (sheet.pixels.words[static_cast<size_t>(v) * sheet.pixels.w + static_cast<size_t>(u) / 4] >> (4 * (u % 4))) &
           15;
  };

  racerSlots[0].vehicle = &vehicles[0];
  raceArena.views[0].racer = &racerSlots[0];
  raceArena.views[0].slotNumber = 0;
  vehicles[0].hudLevel = 4096;
  vehicles[0].lapsDone = 1;
  raceState = 7;
  gameType = 2;
  raceClock = 50 * 83 + 40;  // 01:23.80
  ticksElapsed = 1;
  DrawLapCounter(&raceArena.views[0]);
  DrawTimesPanel(&raceArena.views[0]);
  const std::vector<ProbedPacket> sprites = ProbeOverlay();
  ApplyDrawEnv(&currentFrameBlock->overlayDrawEnv);
  DrawDepthSortTable(&currentFrameBlock->overlayTable[kOverlayTableSize - 1]);
  rendererEntryPoints.RenderScene();
  picture.Keep("hud_sprites");

  // Lap caption, lap number and the eight glyphs of the clock.
  ASSERT_EQ(sprites.size(), 10u);
  for (const ProbedPacket& p : sprites) {
    // The sprite's glyph on the sheet: the texels from its texture corner to its last lit row and
    // column, looked for one beyond the quad's corners (the quad spans its rectangle less one).
    const int u0 = static_cast<int>(p.texture[0] & 0xFF), v0 = static_cast<int>(p.texture[0] >> 8 & 0xFF);
    const int w = p.points[1].first - p.points[0].first, h = p.points[2].second - p.points[0].second;
    int lastRow = -1, lastColumn = -1;
    for (int j = 0; j <= h; ++j)
      for (int i = 0; i <= w; ++i)
        if (texel(u0 + i, v0 + j)) lastRow = std::max(lastRow, j), lastColumn = std::max(lastColumn, i);
    ASSERT_GE(lastRow, 0);
    SCOPED_TRACE("sprite at (" + std::to_string(p.points[0].first) + ", " + std::to_string(p.points[0].second) +
                 ") from texel (" + std::to_string(u0) + ", " + std::to_string(v0) + ")");
    // Each texel read at the middle of its place on the screen: one texel a console pixel from
    // the first corner on, two display pixels a console column and 480 / 256 a console row.
    int wrong = 0, lastRowShown = 0, lastColumnShown = 0;
    for (int j = 0; j <= lastRow; ++j)
      for (int i = 0; i <= lastColumn; ++i) {
        const int x = 2 * (p.points[0].first + i) + 1, y = (2 * (p.points[0].second + j) + 1) * 480 / 512;
        const bool lit = picture.At(x, y) != 0, meant = texel(u0 + i, v0 + j) != 0;
        wrong += lit != meant;
        if (lit && j == lastRow) ++lastRowShown;
        if (lit && i == lastColumn) ++lastColumnShown;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lastRowShown, 0) << "the glyph's last row is not drawn";
    EXPECT_GT(lastColumnShown, 0) << "the glyph's last column is not drawn";
  }
}

// The software kind at its smallest mode: the 320 x 256 console screen drawn into 320 x 200, one
// display row for 1.28 console rows. The HUD sheet is in the back-end's video memory and the
// picture starts black.
struct SmallSoftwareScreen {
  SoftwarePicture picture;
  TimImagePlan sheet = MakeHudSheetImage();
  bool Bind() {
    if (!picture.Bind(320, 200)) return false;
    picture.Upload(sheet.palette.x, sheet.palette.y, sheet.palette.w, sheet.palette.h, sheet.palette.words);
    picture.Upload(sheet.pixels.x, sheet.pixels.y, sheet.pixels.w, sheet.pixels.h, sheet.pixels.words);
    activeRenderer = RENDERER_SOFTWARE;
    return true;
  }
  // The overlay drawn as the race frame draws it, on a black picture.
  void Draw() {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0);
    ApplyDrawEnv(&currentFrameBlock->overlayDrawEnv);
    DrawDepthSortTable(&currentFrameBlock->overlayTable[kOverlayTableSize - 1]);
    rendererEntryPoints.RenderScene();
  }
  int Texel(int u, int v) const {
    return (sheet.pixels.words[static_cast<size_t>(v) * sheet.pixels.w + static_cast<size_t>(u) / 4] >> (4 * (u % 4))) &
           15;
  }
  // The display row of a console row.
  static int Row(int y) { return y * 200 / 256; }
};

// Every text of the HUD drawn once at 320 x 200 in the software kind, read back from the picture:
// no lit pixel lies beside the one bright copy of the text. (The shadow pass, which the software
// rasteriser can only draw as a second bright copy, put "LAP 2", the wrong-way message and the
// prompts on the screen twice, two units apart.)
TEST(HudCaptureTest, EachHudTextIsDrawnOnceAt320x200InTheSoftwareKind) {
  LoadHudData(0);
  SmallSoftwareScreen screen;
  ASSERT_TRUE(screen.Bind()) << dlerror();
  RaceView* view = &raceArena.views[0];
  racerSlots[0].vehicle = &vehicles[0];
  view->racer = &racerSlots[0];
  view->slotNumber = 0;
  Vehicle& v = vehicles[0];
  raceState = 7;
  gameType = 0;
  ticksElapsed = 1;
  const struct {
    const char* text;
    std::function<void()> draw;
  } cases[] = {
      {"the lap message", [&] { v.lapsDone = 1, v.lapMessageTimer = 100, DrawPowerUpPanel(view); }},
      {"the wrong-way message", [&] { v.lapMessageTimer = 0, v.wrongWayCount = 100, v.wrongWayLevel = 25, DrawPowerUpPanel(view); }},
      {"the controller prompt", [&] { promptCycle50 = 0, DrawBlinkPrompt(view, 0); }},
      {"the vehicle-choice prompt", [&] { hudCycle50 = 25, DrawSelectPrompts(1); }},
      {"the attract demo's caption", [&] { hudCycle50 = 25, DrawSelectPrompt(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearFrameTables(0);
    v.wrongWayCount = 0, v.wrongWayLevel = 0;
    c.draw();
    // The bright copies: additive glyphs of font 1, as the console screen places them.
    int lit = 0, outside = 0, glyphs = 0;
    std::vector<std::array<int, 4>> places;
    for (const ProbedPacket& p : ProbeOverlay()) {
      if (p.Family() != 0x2C || (p.PageWord() >> 5 & 3) != 1) continue;
      ++glyphs;
      int x0 = 320, x1 = 0, y0 = 256, y1 = 0;
      for (auto [x, y] : p.points) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      places.push_back({x0, x1 + 1, SmallSoftwareScreen::Row(y0), SmallSoftwareScreen::Row(y1)});
    }
    ASSERT_GT(glyphs, 0);
    screen.Draw();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        if (screen.picture.At(x, y) == 0) continue;
        ++lit;
        bool inside = false;
        for (const auto& r : places) inside = inside || (x >= r[0] && x < r[1] && y >= r[2] && y <= r[3]);
        outside += !inside;
      }
    EXPECT_GT(lit, 10 * glyphs) << "the text is on the screen";
    EXPECT_EQ(outside, 0) << "pixels beside the text: a second copy of it";
  }
}

// The pause menu's items in the small font at 320 x 200, read back from the picture texel row by
// texel row: every row of each glyph reaches the screen near its place (a glyph of one-texel rows
// lost some of them there: "CONTINUE" read "CONTTNIIF"), and no item's rows reach into the next.
TEST(HudCaptureTest, ThePauseItemsKeepEveryRowOfTheirGlyphsAt320x200) {
  LoadHudData(0);
  SmallSoftwareScreen screen;
  ASSERT_TRUE(screen.Bind()) << dlerror();
  // The items of the race's menu, 12 units apart from y 108, as its list draws them.
  const int32_t texts[] = {8, 7, 5, 6, 15, 9};
  ClearFrameTables(0);
  for (int i = 0; i < 6; ++i) DrawTextId(0, 160, 108 + 12 * i, texts[i], 128, 128, 128, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
  const std::vector<ProbedPacket> glyphs = ProbeOverlay();
  screen.Draw();
  screen.picture.Keep("pause_items_320x200");
  ASSERT_GT(glyphs.size(), 40u);
  int lostRows = 0, lastItemBottom = -1, lastItemTop = -1;
  for (auto p = glyphs.rbegin(); p != glyphs.rend(); ++p) {
    const int u0 = static_cast<int>(p->texture[0] & 0xFF), v0 = static_cast<int>(p->texture[0] >> 8 & 0xFF);
    const int x = p->points[0].first, top = p->points[0].second;
    const int w = p->points[1].first - x, h = p->points[2].second - top;
    if (top != lastItemTop) {
      EXPECT_GT(SmallSoftwareScreen::Row(top), lastItemBottom) << "the item at " << top << " reaches into the one above";
      lastItemTop = top;
    }
    lastItemBottom = SmallSoftwareScreen::Row(top + h);
    for (int t = 0; t < h; ++t) {
      // The texel row's picture, column by column, looked for among the display rows about its place.
      bool found = false;
      for (int y = SmallSoftwareScreen::Row(top + t) - 1; y <= SmallSoftwareScreen::Row(top + t + 1) + 1 && !found; ++y) {
        if (y < 0 || y >= 200) continue;
        bool same = true;
        for (int i = 0; i < w && same; ++i) same = (screen.picture.At(x + i, y) != 0) == (screen.Texel(u0 + i, v0 + t) != 0);
        found = same;
      }
      lostRows += !found;
    }
  }
  EXPECT_EQ(lostRows, 0) << "glyph rows missing from the screen";
}
}  // namespace
