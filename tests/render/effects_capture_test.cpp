// Headless runs of the game on the made data set with the Direct3D back-end (the software one
// never runs the effects), captured frame by frame: the smoke, flames and glows the made track's
// scenery gives off are drawn over the race views, and a vehicle that drove through a colour gate
// leaves a trail of the gate's colour behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/render/trails.h"
#include "game/shell/race_loop.h"
#include "game/sim/collisions.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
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
  // The scripted player chooses the race in the scene and drives it with the controls Settings
  // saves; the race's own frames (not the scene's) are looked at as they are presented.
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  int raceFrames = 0, best = 0;
  HeadlessFrame bestFrame;
  const CapturedRun run = CaptureOneRaceRun(folder.path(), EffectsOptions(), 0, [&] {
    HeadlessFrame f;
    if (raceState != 7 || !HeadlessGetFrame(&f) || f.width != kWidth || f.height != kHeight) return;
    if (CountPixels(f, 0, f.height, Grass) < f.width * f.height / 4) return;
    ++raceFrames;
    if (const int glowing = CountPixels(f, 0, f.height, Glowing); glowing > best) best = glowing, bestFrame = f;
  });
  EXPECT_EQ(run.status, 0);
  ASSERT_GT(raceFrames, 10) << "no race at 512 x 384";
  // Seen: up to 7% of a frame; a frame of the world without effects has under 1%.
  EXPECT_GT(best, kWidth * kHeight / 40) << "no frame of the race shows the scenery's flames or glows";
  if (const char* keep = std::getenv("DUNEX_KEEP_EFFECTS_CAPTURE"); keep && best > 0) HeadlessWritePng(keep, bestFrame);
}

// A pixel of a trail of colour c (red in the lowest byte) drawn over the ground: the trail adds its
// colour, so the colour's full channels come near full and the others keep the made ground's (red
// up to about 90, green 140, blue 40). The scenery's glows over the ground raise all three.
bool OfTrail(uint32_t p, int32_t c) {
  const int channels[3] = {Red(p), Green(p), Blue(p)};
  constexpr int kGroundBelow[3] = {130, 160, 90};
  for (int k = 0; k < 3; ++k)
    if ((c >> (8 * k) & 0x80) ? channels[k] <= 200 : channels[k] >= kGroundBelow[k]) return false;
  return true;
}
// Behind the vehicle: the chase camera looks over it, so its trail runs from it (about the middle
// of the view) down toward the camera.
int TrailPixelsBehind(const HeadlessFrame& f, int32_t colour) {
  int n = 0;
  for (int y = f.height / 2; y < f.height; ++y)
    for (int x = f.width / 4; x < f.width * 3 / 4; ++x) n += OfTrail(f.Pixel(x, y), colour) ? 1 : 0;
  return n;
}

TEST(EffectsCaptureTest, AVehicleThatDrivesThroughAColourGateLeavesItsTrailBehindIt) {
  TempFolder folder;
  // The scripted player drives the race (timed laps) with the controls Settings saves.
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  // The race frames before the first colour gate, and those while its trail is laid.
  std::vector<HeadlessFrame> before, with;
  uint8_t gate = 0;
  int32_t colour = 0;
  int points = 0;
  bool done = false;
  const CapturedRun run = CaptureOneRaceRun(folder.path(), EffectsOptions(), 0, [&] {
    const Vehicle* v = raceArena.views[0].racer ? raceArena.views[0].racer->vehicle : nullptr;
    HeadlessFrame f;
    if (done || raceState != 7 || !v || !HeadlessGetFrame(&f) || f.width != kWidth || f.height != kHeight) return;
    int listed = 0;
    for (const TrailPoint* p = trailPool.oldest[v->slotNumber & 3]; p; p = p->next) ++listed;
    if (v->trailTimer <= 0 || listed == 0) {
      done = !with.empty();
      if (!done) before.push_back(std::move(f));
      return;
    }
    if (with.empty()) gate = v->gateColours[3], colour = v->trailColour;
    points = std::max(points, listed);
    with.push_back(std::move(f));
  });
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(with.empty()) << "no colour gate passed";
  // The vehicle's state: the trail of the gate it drove through, its points in the vehicle's list.
  ASSERT_GE(gate, 1);
  ASSERT_LE(gate, 6);
  EXPECT_EQ(colour, gateTypeColours[gate]);
  EXPECT_GT(points, 10);
  int mostBefore = 0, mostWith = 0;
  const HeadlessFrame* best = nullptr;
  const HeadlessFrame* worst = nullptr;
  for (const HeadlessFrame& f : before)
    if (const int n = TrailPixelsBehind(f, colour); n > mostBefore) mostBefore = n, worst = &f;
  for (const HeadlessFrame& f : with)
    if (const int n = TrailPixelsBehind(f, colour); n > mostWith) mostWith = n, best = &f;
  std::printf("gate %d: %zu frames before it, at most %d pixels of its colour; %zu with its trail, at most %d\n", gate,
              before.size(), mostBefore, with.size(), mostWith);
  ASSERT_GT(before.size(), 10u);
  // Seen: a few pixels before the gate; behind the vehicle with the trail, some 200 where the
  // course bends away after the gate (the chase camera then sees the trail from the side) and
  // close to 900 on a straight.
  EXPECT_LT(mostBefore, 50);
  EXPECT_GT(mostWith, 150) << "the trail is not drawn behind the vehicle";
  if (const char* keep = std::getenv("DUNEX_KEEP_TRAIL_CAPTURE")) {
    if (best) HeadlessWritePng(std::string(keep) + "/trail.png", *best);
    if (worst) HeadlessWritePng(std::string(keep) + "/before.png", *worst);
  }
}
}  // namespace
