// Headless runs of the game on the made data set with the Direct3D back-end (the software one
// never runs the effects), captured frame by frame: the smoke, flames and glows the made track's
// scenery gives off are drawn over the race views, and a vehicle that drove through a colour gate
// leaves a trail of the gate's colour behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/render/trails.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_views.h"
#include "game/sim/collisions.h"
#include "game/sim/vehicle.h"
#include "tests/support/default_controls.h"
#include "tests/support/race_capture.h"

namespace {
bool Grass(uint32_t p) { return Green(p) > Red(p) + 20 && Green(p) > Blue(p) + 20; }
// Flames and glows: strong red and green, little blue. Nothing of the made track's world is so
// (grass, sky, clouds, the vehicles' dark green); the vehicle-choice gauges are a little.
bool Glowing(uint32_t p) { return Red(p) > 160 && Green(p) > 140 && Blue(p) < Green(p) - 50 && Blue(p) < Red(p) - 50; }

// The runs' options: Direct3D at 512 x 384, lighting effects on.
ConfigBlock EffectsOptions() {
  ConfigBlock options = kDefaultConfig;
  options.rendererChoice = 1;   // Direct3D
  options.resolutionIndex = 1;  // 512 x 384
  options.lightingEffects = 0;  // on
  return options;
}
constexpr int kWidth = 512, kHeight = 384;

TEST(EffectsCaptureTest, TheSceneryGivesOffFlamesAndGlowsInARace) {
  TempFolder folder;
  const std::vector<std::string> names = CaptureOneRaceSession(folder.path(), EffectsOptions());
  int worldFrames = 0, best = 0;
  std::string bestName;
  for (const std::string& name : names) {
    HeadlessFrame f;
    if (!HeadlessReadPng(name, &f) || f.width != kWidth || f.height != kHeight) continue;
    if (CountPixels(f, 0, f.height, Grass) < f.width * f.height / 4) continue;
    ++worldFrames;
    const int glowing = CountPixels(f, 0, f.height, Glowing);
    if (glowing > best) best = glowing, bestName = name;
  }
  ASSERT_GT(worldFrames, 10) << "no race session at 512 x 384";
  // Seen: up to 7% of a frame; a frame of the world without effects has under 1%.
  EXPECT_GT(best, kWidth * kHeight / 40) << "no frame shows the scenery's flames or glows";
  if (const char* keep = std::getenv("DUNEX_KEEP_EFFECTS_CAPTURE"); keep && !bestName.empty())
    std::filesystem::copy_file(bestName, keep, std::filesystem::copy_options::overwrite_existing);
}

// The green gate's trail drawn over the ground: green near full, the ground's red and blue kept.
bool TrailGreen(uint32_t p) { return Green(p) > 200 && Red(p) < 130 && Blue(p) < 90; }
// Behind the vehicle: the chase camera looks over it, so its trail runs from it (about the middle
// of the view) down toward the camera.
int TrailPixelsBehind(const HeadlessFrame& f) {
  int n = 0;
  for (int y = f.height / 2; y < f.height; ++y)
    for (int x = f.width / 4; x < f.width * 3 / 4; ++x) n += TrailGreen(f.Pixel(x, y)) ? 1 : 0;
  return n;
}

TEST(EffectsCaptureTest, AVehicleThatDrivesThroughAColourGateLeavesItsTrailBehindIt) {
  TempFolder folder;
  // The scripted player drives the race (timed laps) with the controls Settings saves.
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  int framesBefore = 0, mostBefore = 0, framesWith = 0, mostWith = 0, points = 0;
  int32_t colour = 0;
  bool trailSeen = false;
  HeadlessFrame bestFrame;
  const CapturedRun run = CaptureOneRaceRun(folder.path(), EffectsOptions(), 0, [&] {
    const Vehicle* v = raceArena.views[0].racer ? raceArena.views[0].racer->vehicle : nullptr;
    HeadlessFrame f;
    if (raceState != 7 || !v || !HeadlessGetFrame(&f) || f.width != kWidth || f.height != kHeight) return;
    int listed = 0;
    for (const TrailPoint* p = trailPool.oldest[v->slotNumber & 3]; p; p = p->next) ++listed;
    const int behind = TrailPixelsBehind(f);
    if (v->trailTimer > 0 && listed > 0) {
      trailSeen = true;
      ++framesWith;
      colour = v->trailColour;
      if (behind > mostWith) mostWith = behind, points = listed, bestFrame = f;
    } else if (!trailSeen) {
      ++framesBefore;
      mostBefore = std::max(mostBefore, behind);
    }
  });
  EXPECT_EQ(run.status, 0);
  std::printf("before %d frames, most %d; with %d frames, most %d (%d points)\n", framesBefore, mostBefore, framesWith,
              mostWith, points);
  ASSERT_GT(framesWith, 0) << "no vehicle earned a trail";
  EXPECT_EQ(colour, gateTypeColours[4]) << "the trail of the green gate";
  ASSERT_GT(framesBefore, 10);
  EXPECT_LT(mostBefore, 50);
  // Seen: close to 900 pixels at most; the frames before the gate have a few.
  EXPECT_GT(mostWith, 300) << "the trail is not drawn behind the vehicle";
  if (const char* keep = std::getenv("DUNEX_KEEP_TRAIL_CAPTURE"); keep && mostWith > 0) HeadlessWritePng(keep, bestFrame);
}
}  // namespace
