// A headless run of the game on the made data set, captured frame by frame: the HUD's texts and
// sprites are drawn over the race views through the software back-end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/hud_data.h"
#include "tests/fixtures/world_data.h"
#include "tests/support/race_capture.h"

namespace {
// The prompt's greys: equal channels (within the colour conversion's steps), not black.
bool NeutralGrey(uint32_t p) {
  const int hi = std::max({Red(p), Green(p), Blue(p)}), lo = std::min({Red(p), Green(p), Blue(p)});
  return hi - lo <= 8 && hi >= 30;
}
// The made track's grass.
bool Grass(uint32_t p) { return Green(p) > Red(p) + 20 && Green(p) > Blue(p) + 20; }
// Flames and glows: strong red and green, little blue.
bool Glowing(uint32_t p) { return Red(p) > 160 && Green(p) > 140 && Blue(p) < Green(p) - 50 && Blue(p) < Red(p) - 50; }

TEST(HudCaptureTest, TheVehicleChoicePromptShowsOverTheView) {
  TempFolder folder;
  const std::vector<std::string> names = CaptureOneRaceSession(folder.path(), kDefaultConfig);
  // The prompt "CHOOSE YOUR VEHICLE" lies at console y 176 (display rows 133-143 of 200), its
  // pulse never below grey 75; the view under it is the made track's grass and sky, in which
  // hardly a pixel is grey.
  int best = 0, mostGlowing = 0, raceFrames = 0;
  std::string bestName;
  for (const std::string& name : names) {
    HeadlessFrame f;
    if (!HeadlessReadPng(name, &f) || f.width != 320 || f.height != 200) continue;
    // Only the frames of the world: not the loading pictures nor the blank frames between scenes.
    if (CountPixels(f, 0, f.height, Grass) < f.width * f.height / 4) continue;
    ++raceFrames;
    const int marked = CountPixels(f, 133, 144, NeutralGrey);
    if (marked > best) best = marked, bestName = name;
    mostGlowing = std::max(mostGlowing, CountPixels(f, 0, f.height, Glowing));
  }
  ASSERT_GT(raceFrames, 100) << "no race session at 320 x 200";
  EXPECT_GT(best, 150) << "no frame shows the prompt";
  // The software back-end never runs the effects: no flames or glows of the scenery, only the
  // HUD's own yellow (the vehicle-choice gauges) at most.
  EXPECT_LT(mostGlowing, 320 * 200 / 100) << "effects drawn by the software back-end";
  // Kept for a look when the run is made by hand.
  if (const char* keep = std::getenv("DUNEX_KEEP_HUD_CAPTURE"); keep && !bestName.empty())
    std::filesystem::copy_file(bestName, keep, std::filesystem::copy_options::overwrite_existing);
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
      if (image.hasPalette) EXPECT_TRUE(rows.insert(image.palette.y).second) << "row " << image.palette.y << " twice";
    for (size_t i = 0; i < images.size(); ++i)
      for (size_t j = i + 1; j < images.size(); ++j) {
        const TimBlockPlan& a = images[i].pixels;
        const TimBlockPlan& b = images[j].pixels;
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << "images " << i << " and " << j << " overlap";
      }
  }
}
}  // namespace
