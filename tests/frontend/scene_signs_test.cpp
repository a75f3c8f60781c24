// The front-end scene's signs as a person new to the game finds them: the whole game headless in
// the software kind at 320 x 200 on the made data set, a scripted user at the pages and, in the
// scene, a driver that sees only the presented frames. From the middle every post's sign is in
// view, in the posts' order from the left; the driver turns toward the sign of the game type it
// wants, found by its colour in the picture, and drives straight at it until the scene takes that
// type. In the Direct3D kind, which draws the scenery's effects, the view from the middle shows no
// flames or glows. The scene from the middle is kept as a picture in both kinds
// (build/<config>/captures/scene).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/shell/race_setup.h"
#include "host/drivers/headless/headless.h"
#include "host/win/window.h"
#include "tests/fixtures/front_end_scene.h"
#include "tests/support/default_controls.h"
#include "tests/support/race_capture.h"

namespace {
// Player 1's "Default Keys": steer left A, right D, accelerate Left Shift; Enter takes the vehicle.
constexpr uint8_t kLeftKey = 0x1E, kRightKey = 0x20, kAccelerateKey = 0x2A, kEnterKey = 0x1C;
constexpr int kSavePost = 6;
constexpr int kFirstWanted = 0;

std::string CaptureFolder() {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  const std::string folder = std::string(bin ? bin : ".") + "/../captures/scene";
  std::filesystem::create_directories(folder);
  return folder;
}

// A pixel of a sign's ground: its colour as a 15-bit colour reaches the presented frame.
bool OfColour(uint32_t p, uint16_t colour) {
  auto near = [](int got, int five) { return std::abs(got - (five << 3 | five >> 2)) <= 16; };
  return near(Red(p), colour & 31) && near(Green(p), colour >> 5 & 31) && near(Blue(p), colour >> 10 & 31);
}

// Where the board of a colour lies across the picture's upper half: the mean column of its
// pixels and how many there are.
struct Seen {
  double x = 0;
  int pixels = 0;
};
Seen Find(const HeadlessFrame& f, uint16_t colour) {
  Seen s;
  double sum = 0;
  for (int y = 0; y < f.height / 2; ++y)
    for (int x = 0; x < f.width; ++x)
      if (OfColour(f.Pixel(x, y), colour)) sum += x, ++s.pixels;
  if (s.pixels) s.x = sum / s.pixels;
  return s;
}

// The driver: one decision a presented frame, from the picture only, in two parts. It first turns
// toward the board: creeping (the throttle one frame in four, as a vehicle turns only while it
// moves) and steering toward the side where the board will be a few frames on at the rate it moves
// across the picture, since the chase camera swings round after the vehicle and the picture lags
// behind the turn. Once the board has stood still in the middle of the picture for a while (the
// camera has come round behind the vehicle, which faces the board), it drives straight at it,
// steering only should the board drift well off the middle. With the board out of sight it turns
// the way it turned last.
struct SignDriver {
  uint16_t colour = 0;
  int lastSide = 0;
  double lastOff = 0;
  bool seenBefore = false;
  int still = 0;  // frames the board has stood in the middle
  bool going = false;
  bool held[3] = {};  // left, right, accelerate
  int frame = 0;

  void Press(int which, uint8_t key, bool down) {
    if (held[which] == down) return;
    HeadlessKey(key, down);
    held[which] = down;
  }
  void ReleaseAll() {
    Press(0, kLeftKey, false);
    Press(1, kRightKey, false);
    Press(2, kAccelerateKey, false);
  }
  void Drive(const HeadlessFrame& f) {
    const Seen s = Find(f, colour);
    const bool seen = s.pixels >= 8;
    const double off = seen ? s.x - f.width / 2.0 : 0;
    const double drift = seen && seenBefore ? off - lastOff : 0;
    const double ahead = off + 6 * drift;
    int side = seen ? (ahead < -4 ? -1 : ahead > 4 ? 1 : 0) : lastSide;
    if (side != 0) lastSide = side;
    still = seen && std::abs(off) <= 4 && std::abs(drift) < 1 ? still + 1 : 0;
    if (still >= 8) going = true;
    bool throttle = false;
    if (going) {
      if (seen && std::abs(off) < 12) side = 0;
      throttle = true;
    } else if (seen && std::abs(off) <= 4 && std::abs(drift) < 2) {
      side = 0;  // coasting while the camera comes round
    } else {
      throttle = frame % 4 == 0;
    }
    if (std::getenv("DUNEX_SIGN_DEBUG") && racerSlots[0].vehicle) {
      const Vehicle* v = racerSlots[0].vehicle;
      std::printf("  frame %d: %d pixels at %.0f side %d%s at %d %d heading %d %d\n", frame, s.pixels, s.x, side,
                  going ? " going" : "", v->body.position[0] / 4096, v->body.position[2] / 4096, v->worldToLocal[6],
                  v->worldToLocal[8]);
    }
    Press(0, kLeftKey, side < 0);
    Press(1, kRightKey, side > 0);
    Press(2, kAccelerateKey, throttle);
    lastOff = off;
    seenBefore = seen;
    ++frame;
  }
};

// What a run from the middle to the post of one game type saw: the posts' boards in the view from
// the middle, and whether the scene took the type.
struct PostRun {
  bool sceneReached = false, typeTaken = false;
  Seen fromMiddle[7];
  int glowing = 0;  // pixels of the view from the middle that look like flames or glows
};

// Flames and glows: strong red and green, little blue (as the effects capture tells them); not
// the timed laps' yellow board, which is of that kind too.
bool Glowing(uint32_t p) {
  return Red(p) > 160 && Green(p) > 140 && Blue(p) < Green(p) - 50 && Blue(p) < Red(p) - 50 &&
         !OfColour(p, PostSignLook(2).colour);
}

// English, start, a new game, one player; the script then ends, and the scene is the test's (the
// scripted player works only while the scripted user has steps left). With `wanted` -1 the run
// ends at the view from the middle, kept as `keep` when named.
PostRun DriveToPost(int wanted, const std::string& captures, const ConfigBlock& options = kDefaultConfig,
                    const std::string& keep = "scene_middle.png") {
  PostRun run;
  TempFolder folder;
  EXPECT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  const std::string route = kPickEnglish + "frames 150\nclick 330 170\nframes 150\nclick 330 210\nframes 150\nclick 330 175\n";
  ResetWholeGame();
  EXPECT_TRUE(WriteDataSet(folder.path()));
  if (const char* bin = std::getenv("DUNEX_BIN_DIR")) HostSetSetting("DUNEX_MODULES", bin);
  Bytes config = ConfigDatWith(options);
  TempFolder::Write(folder.path() + "/config.dat", std::string(config.begin(), config.end()));
  std::string error;
  EXPECT_TRUE(HostStartInputScript(route, &error)) << error;

  SignDriver driver;
  driver.colour = PostSignLook(std::max(wanted, 0)).colour;
  bool closed = false;
  int choiceFrames = 0, sceneFrames = 0;
  HostDriver watcher;
  watcher.present = [&](const RECT&) {
    HeadlessFrame f;
    if (closed || !HeadlessGetFrame(&f) || f.width != 320 || f.height != 200) return;
    if (raceState == 1) {
      // The vehicle choice: Enter takes the vehicle once the choice has been on show a while.
      ++choiceFrames;
      if (choiceFrames == 60) HeadlessKey(kEnterKey, true);
      if (choiceFrames == 63) HeadlessKey(kEnterKey, false);
      return;
    }
    if (raceState != 2) return;
    // The first frames of the scene fade in; then the view from the middle is looked at (and the
    // first run's kept).
    if (++sceneFrames < 40) return;
    if (!run.sceneReached) {
      if (!keep.empty()) HeadlessWritePng(captures + "/" + keep, f);
      for (int post = 0; post < 7; ++post) run.fromMiddle[post] = Find(f, PostSignLook(post).colour);
      run.glowing = CountPixels(f, 0, f.height, Glowing);
      run.sceneReached = true;
    }
    if (wanted < 0) {
      closed = true;
      HeadlessClose(GetActiveWindow());
      return;
    }
    if (gameType == wanted || sceneFrames > 600) {
      run.typeTaken = gameType == wanted;
      driver.ReleaseAll();
      HeadlessWritePng(captures + "/scene_post" + std::to_string(wanted) + "_reached.png", f);
      closed = true;
      HeadlessClose(GetActiveWindow());
      return;
    }
    driver.Drive(f);
  };
  HostSetDriver(watcher);
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit&) {
  }
  HostSetDriver(HostDriver{});
  HeadlessCatchExit(false);
  return run;
}

TEST(SceneSignsTest, FromTheMiddleADriverTurnsTowardAPostsSignAndDrivesOntoItsGameType) {
  const std::string captures = CaptureFolder();
  // The leftmost post (a turn of near half a right angle) and the fifth, right of the way in.
  for (int wanted : {kFirstWanted, 4}) {
    const PostRun run = DriveToPost(wanted, captures, kDefaultConfig, wanted == kFirstWanted ? "scene_middle.png" : "");
    ASSERT_TRUE(run.sceneReached) << "the scene was not reached";
    // Every post's sign is in view from the middle, big enough to read (a board of two words
    // some forty pixels wide shows well over 400 pixels of its colour), from the left in the
    // posts' order.
    for (int post = 0; post < 7; ++post) {
      EXPECT_GT(run.fromMiddle[post].pixels, post == kSavePost ? 150 : 400) << "post " << post;
      if (post > 0) EXPECT_GT(run.fromMiddle[post].x, run.fromMiddle[post - 1].x) << "post " << post;
    }
    EXPECT_TRUE(run.typeTaken) << "driving toward the sign of game type " << wanted << " did not take it";
  }
}
// The scenery's smoke, flames and glows (drawn by the 3D kinds only) stand in the corners behind
// the middle: the view from the middle to the posts shows the signs, not the effects.
TEST(SceneSignsTest, TheScenerysEffectsStayOutOfTheViewFromTheMiddle) {
  ConfigBlock options = kDefaultConfig;
  options.rendererChoice = 1;     // Direct3D
  options.lightingEffects = 0;    // on
  options.bilinearFiltering = 1;  // off: the boards' colours stay their own to their edges
  const PostRun run = DriveToPost(-1, CaptureFolder(), options, "scene_middle_direct3d.png");
  ASSERT_TRUE(run.sceneReached) << "the scene was not reached";
  for (int post = 0; post < 7; ++post) EXPECT_GT(run.fromMiddle[post].pixels, post == kSavePost ? 150 : 400) << "post " << post;
  // Seen: none; with the effects by the walls on either side and ahead (as the scene had them),
  // a flame and a glow between the posts' boards, 120 pixels.
  std::printf("glowing pixels from the middle: %d\n", run.glowing);
  EXPECT_LT(run.glowing, 20) << "flames or glows in the view from the middle";
}
}  // namespace
