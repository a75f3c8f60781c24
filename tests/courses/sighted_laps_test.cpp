// Laps of the made tracks driven by the picture alone, as a person new to the game drives them: the
// whole game headless in the software kind at 320 x 200 on the made data set, a scripted user at
// the pages and a scripted player who chooses each track in the front-end scene, and in each race
// a driver that sees only the presented frames. It finds the road's pixels in the lower half of
// the picture and steers toward them, pressing only player 1's default keys; a lap of each track
// is to be done within three times the computer drivers' first lap. The start line of each track
// and the scene from its middle are kept as pictures (build/<config>/captures/courses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/drivers/headless/headless.h"
#include "host/win/settings.h"
#include "tests/fixtures/course_data.h"
#include "tests/support/default_controls.h"
#include "tests/support/race_capture.h"

namespace {
// Player 1's "Default Keys": steer left A, right D, accelerate Left Shift, brake Left Ctrl.
constexpr uint8_t kLeftKey = 0x1E, kRightKey = 0x20, kAccelerateKey = 0x2A, kBrakeKey = 0x1D;

// The captures' folder: beside the test programs, in the build's own folder.
std::string CaptureFolder() {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  const std::string folder = std::string(bin ? bin : ".") + "/../captures/courses";
  std::filesystem::create_directories(folder);
  return folder;
}

// A pixel of the road: of the road's hue and about its brightness (the far ground is drawn darker).
bool OfRoad(uint32_t p, const CourseRgb& road) {
  const int r = Red(p), g = Green(p), b = Blue(p);
  const int sum = r + g + b, roadSum = road.r + road.g + road.b;
  if (sum * 10 < roadSum * 4 || sum * 10 > roadSum * 14) return false;
  const double dr = static_cast<double>(r) / sum - static_cast<double>(road.r) / roadSum;
  const double dg = static_cast<double>(g) / sum - static_cast<double>(road.g) / roadSum;
  return dr * dr + dg * dg < 0.035 * 0.035;
}

// The driver: one decision a presented frame, from the picture only.
struct SightedDriver {
  CourseRgb road{};
  int lastSide = 0;
  bool held[4] = {};  // left, right, accelerate, brake

  void Press(int which, uint8_t key, bool down) {
    if (held[which] == down) return;
    HeadlessKey(key, down);
    held[which] = down;
  }
  void ReleaseAll() {
    Press(0, kLeftKey, false);
    Press(1, kRightKey, false);
    Press(2, kAccelerateKey, false);
    Press(3, kBrakeKey, false);
  }
  // Follows the road up the picture from just above the own vehicle: on each row the run of road
  // pixels nearest the run below it (so another stretch of the road across the grass beside it is
  // not taken for this one), and steers toward where the road lies a little ahead. Off the road,
  // it turns to the side where the road was seen last.
  void Drive(const HeadlessFrame& f) {
    // The band just above the own vehicle (which the chase camera shows in the lower middle, over
    // the road under it) up to the horizon.
    const int bottom = f.height * 56 / 100, top = f.height * 40 / 100;
    double x = f.width / 2.0, nearSum = 0;
    int rows = 0, nearRows = 0;
    for (int y = bottom; y >= top; --y) {
      int bestStart = -1, bestEnd = -1;
      double bestDistance = 1e9;
      for (int px = 0; px < f.width;) {
        if (!OfRoad(f.Pixel(px, y), road)) {
          ++px;
          continue;
        }
        int end = px, gap = 0;
        for (int q = px; q < f.width && gap <= 3; ++q) {
          if (OfRoad(f.Pixel(q, y), road))
            end = q, gap = 0;
          else
            ++gap;
        }
        const double middle = (px + end) / 2.0;
        const double distance = x >= px && x <= end ? 0 : std::min(std::abs(x - px), std::abs(x - end));
        if (end - px >= 2 && distance < bestDistance) bestDistance = distance, bestStart = px, bestEnd = end;
        (void)middle;
        px = end + 1;
      }
      if (bestStart < 0 || bestDistance > f.width / 6.0) {
        if (rows == 0 && y > bottom - 10) continue;  // the own vehicle may hide the road just ahead
        break;
      }
      x = (bestStart + bestEnd) / 2.0;
      if (++rows <= 5) nearSum += x, ++nearRows;
    }
    // Where the road lies just ahead (its nearest rows) and further on (its furthest): the driver
    // steers toward both, and eases off the throttle where the road turns away hard.
    double steer = lastSide;
    if (rows >= 3) {
      const double nearError = (nearSum / std::max(1, nearRows)) / (f.width / 2.0) - 1;
      const double farError = x / (f.width / 2.0) - 1;
      steer = 1.5 * farError + 0.7 * nearError;
      lastSide = steer < 0 ? -1 : 1;
    }
    const bool turn = std::abs(steer) > 0.06;
    if (std::getenv("DUNEX_SIGHTED_STEER")) std::printf("    rows %d far %.0f near %.0f steer %.2f\n", rows, x, nearSum / std::max(1, nearRows), steer);
    // Into a bend too fast: a frame in three on the brake (with no steer key held, which would
    // make a spin turn); else the throttle, two frames in three on the straight.
    const int beat = frame++ % 12;
    const bool brake = std::abs(steer) > 0.4 && beat % 3 == 0;
    Press(0, kLeftKey, !brake && turn && steer < 0);
    Press(1, kRightKey, !brake && turn && steer > 0);
    Press(3, kBrakeKey, brake);
    Press(2, kAccelerateKey, !brake && (std::abs(steer) < 0.15 ? beat % 3 != 0 : beat % 2 == 0));
  }
  double share = 0;
  int frame = 0;
};

struct TrackResult {
  int track = -1;
  int32_t playerLap = -1;    // the player's first lap, -1 not done
  int32_t computerLap = -1;  // the quickest computer racer's first lap, -1 none done
  int32_t clockAtEnd = 0;
};

TEST(SightedLapsTest, DISABLED_ADriverThatSeesOnlyThePictureLapsEveryMadeTrack) {
  TempFolder folder;
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  const std::string captures = CaptureFolder();
  // All sixteen; DUNEX_SIGHTED_TRACKS=n drives only the first n (while working on a track).
  const char* only = std::getenv("DUNEX_SIGHTED_TRACKS");
  const int kTracks = only ? std::clamp(std::atoi(only), 1, 16) : 16;
  // A race is left when the player's lap is done, or after this long (ticks of the race clock).
  constexpr int32_t kGiveUp = 50 * 200;
  // English, start, a new game, one player; the race session then runs from track to track in the
  // scene until the last lap is done; back at the pages, quit.
  const std::string route = kPickEnglish + "frames 150\nclick 330 170\nframes 150\nclick 330 210\nframes 150\nclick 330 175\n" +
                            kAwaitThePagesAgain + kQuitFromThePages;

  ResetWholeGame();
  ASSERT_TRUE(WriteDataSet(folder.path()));
  Bytes config = ConfigDatWith(kDefaultConfig);
  TempFolder::Write(folder.path() + "/config.dat", std::string(config.begin(), config.end()));
  std::string error;
  ASSERT_TRUE(HostStartInputScript(route, &error)) << error;
  HostSetSetting("DUNEX_SCRIPT_RACE_DRIVER", "keyboard");
  HostSetSetting("DUNEX_SCRIPT_TRACK", "0");

  std::vector<TrackResult> results;
  SightedDriver driver;
  int current = 0, frames = 0;
  const bool debug = std::getenv("DUNEX_SIGHTED_DEBUG") != nullptr;
  const int debugEvery = debug ? std::max(1, std::atoi(std::getenv("DUNEX_SIGHTED_DEBUG"))) : 1;
  bool startKept = false, sceneKept = false, leaving = false;
  HostDriver watcher;
  watcher.present = [&](const RECT&) {
    HeadlessFrame f;
    if (!HeadlessGetFrame(&f)) return;
    if (raceState == 2 && !sceneKept && f.width == 320) {
      HeadlessWritePng(captures + "/scene_middle.png", f);
      sceneKept = true;
    }
    // The race is on once its vehicles have come in (state 7; 6 is the way out of the scene and
    // the teleport in).
    if (raceState != 7 || menuExitCode == -1) {
      driver.ReleaseAll();
      leaving = false;
      return;
    }
    if (leaving || current >= kTracks) return;
    Vehicle* player = racerSlots[0].vehicle;
    if (!player) return;
    if (results.empty() || results.back().track != current) {
      results.push_back({current});
      TrackResult& r = results.back();
      r.track = trackIndex;
      driver.road = CourseRoadColour(trackTable[std::clamp(trackIndex, 0, 15)].map);
      startKept = false;
      frames = 0;
    }
    TrackResult& r = results.back();
    if (!startKept && f.width == 320) {
      char name[64];
      std::snprintf(name, sizeof name, "/track%02d_start.png", trackIndex + 1);
      HeadlessWritePng(captures + name, f);
      startKept = true;
    }
    r.clockAtEnd += ticksElapsed;
    const int32_t clock = r.clockAtEnd;
    for (int s = 1; s < kRacerSlotCount; ++s)
      if (const Vehicle* v = racerSlots[s].vehicle; v && v->lapsDone >= 1 && r.computerLap < 0) r.computerLap = clock;
    // Laps done count from the first crossing of the start line, as the race starts on it.
    if (player->lapsDone >= 1 && r.playerLap < 0) r.playerLap = clock;
    if (debug && frames % debugEvery == 0) {
      char name[96];
      std::snprintf(name, sizeof name, "/debug_t%02d_f%05d.png", trackIndex + 1, frames);
      HeadlessWritePng(captures + name, f);
      std::printf("  frame %d tick %d: node %u laps %d speed %d at %d %d\n", frames, clock, player->routeTarget,
                  player->lapsDone, player->speed, player->body.position[0] / 4096, player->body.position[2] / 4096);
      std::fflush(stdout);
    }
    if (r.playerLap >= 0 || clock > kGiveUp) {
      // The lap is done (or given up): the race is left as the pause menu leaves it, for the
      // scene (where the next track is chosen) or, after the last, for the pages.
      driver.ReleaseAll();
      raceExitFadeTimer = 50;
      if (current + 1 == kTracks) raceState = 0;
      leaving = true;
      ++current;
      HostSetSetting("DUNEX_SCRIPT_TRACK", std::to_string(current));
      std::printf("track %d: lap %d, computer %d, %d frames\n", r.track + 1, r.playerLap, r.computerLap, frames);
      std::fflush(stdout);
      return;
    }
    ++frames;
    if (f.width == 320 && f.height == 200) driver.Drive(f);
  };
  HostSetDriver(watcher);
  int status = -1;
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit& e) {
    status = e.status;
  }
  HostSetDriver(HostDriver{});
  HostSetSetting("DUNEX_SCRIPT_RACE_DRIVER", "");
  HostSetSetting("DUNEX_SCRIPT_TRACK", "");
  HeadlessCatchExit(false);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(results.size(), static_cast<size_t>(kTracks));
  for (int t = 0; t < kTracks; ++t) {
    const TrackResult& r = results[static_cast<size_t>(t)];
    std::printf("track %d: the player's lap %d ticks, the computer's first %d (clock at the end %d)\n", r.track + 1,
                r.playerLap, r.computerLap, r.clockAtEnd);
    EXPECT_EQ(r.track, t);
    EXPECT_GE(r.playerLap, 0) << "track " << t + 1 << ": the sighted driver did not finish a lap";
    if (r.computerLap >= 0) {
      EXPECT_LE(r.playerLap, 3 * r.computerLap) << "track " << t + 1;
    }
  }
}
}  // namespace
