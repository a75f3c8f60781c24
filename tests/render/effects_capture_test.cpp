// A headless run of the game on the made data set with the Direct3D back-end (the software one
// never runs the effects), captured frame by frame: the smoke, flames and glows the made track's
// scenery gives off are drawn over the race views.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/race_capture.h"

namespace {
bool Grass(uint32_t p) { return Green(p) > Red(p) + 20 && Green(p) > Blue(p) + 20; }
// Flames and glows: strong red and green, little blue. Nothing of the made track's world is so
// (grass, sky, clouds, the vehicles' dark green); the vehicle-choice gauges are a little.
bool Glowing(uint32_t p) { return Red(p) > 160 && Green(p) > 140 && Blue(p) < Green(p) - 50 && Blue(p) < Red(p) - 50; }

TEST(EffectsCaptureTest, TheSceneryGivesOffFlamesAndGlowsInARace) {
  TempFolder folder;
  ConfigBlock options = kDefaultConfig;
  options.rendererChoice = 1;   // Direct3D
  options.resolutionIndex = 1;  // 512 x 384
  options.lightingEffects = 0;  // on
  const std::vector<std::string> names = CaptureOneRaceSession(folder.path(), options);
  int worldFrames = 0, best = 0;
  std::string bestName;
  for (const std::string& name : names) {
    HeadlessFrame f;
    if (!HeadlessReadPng(name, &f) || f.width != 512 || f.height != 384) continue;
    if (CountPixels(f, 0, f.height, Grass) < f.width * f.height / 4) continue;
    ++worldFrames;
    const int glowing = CountPixels(f, 0, f.height, Glowing);
    if (glowing > best) best = glowing, bestName = name;
  }
  ASSERT_GT(worldFrames, 50) << "no race session at 512 x 384";
  // Seen: up to 7% of a frame; a frame of the world without effects has under 1%.
  EXPECT_GT(best, 512 * 384 / 40) << "no frame shows the scenery's flames or glows";
  if (const char* keep = std::getenv("DUNEX_KEEP_EFFECTS_CAPTURE"); keep && !bestName.empty())
    std::filesystem::copy_file(bestName, keep, std::filesystem::copy_options::overwrite_existing);
}
}  // namespace
