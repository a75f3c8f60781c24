// The whole game, headless on the made data set, once per rasteriser kind chosen in config.dat:
// the scripted user clicks into a race session and quits after it, and each hardware kind's race
// frames agree with the software kind's frames of the same moment of the race.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "game/frontend/race_hud.h"
#include "game/shell/race_loop.h"
#include "host/gl/gl_layer.h"
#include "tests/hardware/hardware_scene.h"
#include "tests/support/default_controls.h"
#include "tests/support/race_capture.h"

namespace {
using hardware_scene::BlockMismatch;
using hardware_scene::kChannelTolerance;
using hardware_scene::Picture;

// A race frame is taken when the race's count-down timer (two a frame) is a multiple of this:
// every fifth frame, a few dozen per kind. The moment, not the present's number, pairs the frames:
// the kinds present a different number of pictures on the way into the race.
constexpr int32_t kTimerStep = 10;
// Frames are compared as means of 8 x 8 squares, each channel within the scene comparison's
// tolerance. The made ground is texel noise: the hardware kinds' one-texel inset of texture
// coordinates and their pixel centres pick neighbouring texels, so single pixels differ
// everywhere while their means agree.
constexpr int kBlock = 8;
// Squares allowed past that, per frame and on average. What is left is by design of the kinds:
// the sky's cells magnify 16 x 8 texels to 256 x 128 pixels, so the inset moves their cloud edges
// by up to a texel (16 pixels); a flat line across the view lands a row apart; semi-transparent
// models blend by their mode on the hardware kinds and 50/50 in software. Measured over the race:
// 6-7% of the squares on average, at most 12.3% in a frame.
constexpr double kFrameShare = 0.15;
constexpr double kMeanShare = 0.09;
// The front-end scene's frames (race states 1 and 2) show its signs, lettered in texels of about a
// pixel and a half: the inset moves each glyph's edge by up to a texel, and a square across the
// lettering takes another mean. Driving up to a gate's board, where the board fills the top of the
// view and reaches past it, the hardware kinds draw it higher and its lettering slanted against
// the software kind's. Measured there: 12-15% of the squares on average, up to 27% in a frame.
constexpr double kSceneFrameShare = 0.28;
constexpr double kSceneMeanShare = 0.16;
// The 3Dfx board draws an untextured polygon in its iterated colour times itself, so the frames
// with the most untextured surface (the vehicle choice's stand, the made vehicles' bodies and the
// race-again box, which also blends by its mode) differ more there: measured up to 27% of the
// squares in a race frame and 9.4% on average.
constexpr double kFrameShare3Dfx = 0.30;
constexpr double kMeanShare3Dfx = 0.11;
// Where a race frame was taken: the race state and its timer.
using Moment = std::pair<int32_t, int32_t>;

struct KindRun {
  CapturedRun run;
  std::map<Moment, Picture> frames;
};

KindRun PlayOneRace(int32_t choice) {
  KindRun k;
  TempFolder folder;
  // The scripted player drives the scene to its race with the controls Settings saves; without
  // them it cannot move and leaves the scene for the menus, and no race frame would be compared.
  EXPECT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  if (const char* bin = std::getenv("DUNEX_BIN_DIR")) HostSetSetting("DUNEX_MODULES", bin);
  ConfigBlock options = kDefaultConfig;
  options.rendererChoice = choice;
  // No lighting effects (the software kind draws none) and no filtering (it samples the nearest
  // texel): with them the hardware kinds would draw what the software kind cannot.
  options.lightingEffects = 1;
  options.bilinearFiltering = 1;
  int32_t lastFade = 0;
  k.run = CaptureOneRaceRun(folder.path(), options, 0, [&k, &lastFade] {
    const bool racing = raceState == 1 || raceState == 2 || raceState == 6 || raceState == 7;
    // Not while a fade is on, nor just after it: the software kind darkens by the fade's quad in
    // quarter steps, the hardware kinds subtract it exactly.
    const bool faded = screenFade != 0 || lastFade != 0;
    lastFade = screenFade;
    HeadlessFrame f;
    if (!racing || faded || demoTimer % kTimerStep != 0 || !HeadlessGetFrame(&f) || f.width != 320 || f.height != 200)
      return;
    Picture& p = k.frames[Moment{raceState, demoTimer}];
    p.width = f.width;
    p.height = f.height;
    p.rgb = std::move(f.rgb);
  });
  // Kept for a look when the run is made by hand.
  if (const char* keep = std::getenv("DUNEX_KEEP_RACE_CAPTURES")) {
    const std::string to = std::string(keep) + "/kind" + std::to_string(choice);
    std::filesystem::create_directories(to);
    for (const auto& [moment, p] : k.frames) {
      HeadlessFrame f;
      f.width = p.width;
      f.height = p.height;
      f.rgb = p.rgb;
      HeadlessWritePng(to + "/" + std::to_string(moment.first) + "_" + std::to_string(moment.second) + ".png", f);
    }
  }
  return k;
}

TEST(WholeRaceTest, EachHardwareKindDrawsTheRaceAsTheSoftwareKindDoes) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  const KindRun software = PlayOneRace(0);
  ASSERT_EQ(software.run.status, 0);
  ASSERT_EQ(software.run.scriptLeft, 0u) << "the quit page ended the run";
  struct Kind {
    const char* name;
    int32_t choice;
    double frameShare, meanShare;
  };
  for (const Kind& kind : {Kind{"Direct3D", 1, kFrameShare, kMeanShare}, Kind{"PowerVR", 2, kFrameShare, kMeanShare},
                           Kind{"3Dfx", 3, kFrameShare3Dfx, kMeanShare3Dfx}}) {
    SCOPED_TRACE(kind.name);
    const KindRun hardware = PlayOneRace(kind.choice);
    EXPECT_EQ(hardware.run.status, 0);
    EXPECT_EQ(hardware.run.scriptLeft, 0u) << "the quit page ended the run";
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    int compared = 0, scene = 0;
    double sum = 0, sceneSum = 0;
    for (const auto& [moment, picture] : hardware.frames) {
      const auto sw = software.frames.find(moment);
      if (sw == software.frames.end()) continue;
      const double share = BlockMismatch(sw->second, picture, kBlock, kChannelTolerance);
      const bool inScene = moment.first == 1 || moment.first == 2;
      EXPECT_LT(share, inScene ? kSceneFrameShare : kind.frameShare)
          << "race state " << moment.first << ", timer " << moment.second;
      (inScene ? sceneSum : sum) += share;
      ++(inScene ? scene : compared);
    }
    // The race session runs about 300 frames: most of the frames taken are compared, and the
    // race's own among them.
    EXPECT_GE(compared + scene, 30);
    EXPECT_GE(compared, 10) << "no race reached";
    if (compared > 0) {
      EXPECT_LT(sum / compared, kind.meanShare);
      std::printf("%s: %d race frames compared, %.1f%% of the squares apart on average\n", kind.name, compared,
                  100 * sum / compared);
    }
    if (scene > 0) {
      EXPECT_LT(sceneSum / scene, kSceneMeanShare);
      std::printf("%s: %d scene frames compared, %.1f%% of the squares apart on average\n", kind.name, scene,
                  100 * sceneSum / scene);
    }
  }
}
}  // namespace
