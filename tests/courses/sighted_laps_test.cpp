// Laps of the made tracks driven by the picture alone, as a person new to the game drives them: the
// whole game headless in the software kind at 320 x 200 on the made data set, a scripted user at
// the pages and a scripted player who chooses each track in the front-end scene, and in each race
// a driver that sees only the presented frames, pressing only player 1's default keys: it follows
// the stretch of road it is on up the picture and steers toward it, off the road toward the road
// wherever it shows, backs off when the view stands still, and spins round when its marker on the
// progress bar goes back (or, held against a wall, alternately spins and backs off). A lap of each track
// is to be done within three times the computer drivers' first lap. The start line of each track
// and the scene from its middle are kept as pictures (build/<config>/captures/courses).
// While working on it: DUNEX_SIGHTED_TRACKS / _FROM choose the tracks, DUNEX_SIGHTED_DEBUG=n keeps
// every nth frame (and a copy with the road it follows marked), _DEBUG_TRACK only of one track,
// DUNEX_SIGHTED_STEER prints its reading, DUNEX_SIGHTED_GAINS tries other gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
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

// How far a pixel's colour lies from a ground colour: in hue (its shares of red and green) and,
// a good deal less, in brightness (the ground is drawn lighter and darker by its light and by
// distance).
double ColourDistance(int r, int g, int b, const CourseRgb& c) {
  const int sum = std::max(1, r + g + b), reference = std::max(1, c.r + c.g + c.b);
  const double dr = static_cast<double>(r) / sum - static_cast<double>(c.r) / reference;
  const double dg = static_cast<double>(g) / sum - static_cast<double>(c.g) / reference;
  return std::sqrt(dr * dr + dg * dg) + 0.15 * std::abs(std::log(static_cast<double>(sum) / reference));
}

// A pixel of the road: nearer the road's colours than the grasses' and the kerb's, and near them.
bool OfRoad(uint32_t p, const CourseGround& ground) {
  const int r = Red(p), g = Green(p), b = Blue(p);
  const double road = std::min(ColourDistance(r, g, b, ground.road), ColourDistance(r, g, b, ground.roadDark));
  if (road > 0.12) return false;
  for (const CourseRgb& other : {ground.grass[0], ground.grass[1], ground.kerb[0], ground.kerb[1]})
    if (ColourDistance(r, g, b, other) < road) return false;
  return true;
}

// The driver: one decision a presented frame, from the picture only.
struct SightedDriver {
  CourseGround road{};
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
  HeadlessFrame* marks = nullptr;  // when set, the road it follows is marked on this copy
  void Mark(int x, int y, uint32_t c) {
    if (!marks || x < 0 || y < 0 || x >= marks->width || y >= marks->height) return;
    uint8_t* p = &marks->rgb[(static_cast<size_t>(y) * marks->width + x) * 3];
    p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c);
  }
  // Reads the road as a person does: the stretch of road the own vehicle is on, followed up the
  // picture from beside and under the vehicle (on each row the runs of road pixels that touch
  // those of the row below, so that another stretch of the road across the grass is not taken for
  // this one, and the vehicle itself, which hides the road's middle, leaves the runs beside it).
  // The middle of that stretch on a row is the middle of its runs. The driver steers toward where
  // the road's middle lies a little ahead and just ahead; off the road, toward the side where it
  // was seen last.
  void Drive(const HeadlessFrame& f) {
    const int width = f.width, seedTop = f.height * 70 / 100, seedBottom = f.height * 85 / 100;
    const int horizon = f.height * 40 / 100;
    std::vector<std::pair<int, int>> below, runs;
    auto runsOf = [&](int y, std::vector<std::pair<int, int>>& out) {
      out.clear();
      for (int px = 0; px < width;) {
        if (!OfRoad(f.Pixel(px, y), road)) {
          ++px;
          continue;
        }
        int end = px, gap = 0;
        for (int q = px; q < width && gap <= 2; ++q) {
          if (OfRoad(f.Pixel(q, y), road))
            end = q, gap = 0;
          else
            ++gap;
        }
        if (end - px >= 2) out.push_back({px, end});
        px = end + 1;
      }
    };
    // The seed: on the lowest rows that show road, the longest run near the picture's middle
    // (a sliver of road beside the own vehicle's wheel is not the road ahead).
    int y = seedBottom;
    for (; y >= seedTop; --y) {
      runsOf(y, runs);
      const double middle = width / 2.0;
      auto distance = [&](const std::pair<int, int>& r) {
        return middle >= r.first && middle <= r.second ? 0.0 : std::min(std::abs(middle - r.first), std::abs(middle - r.second));
      };
      double bestScore = -1e9;
      for (const auto& r : runs) {
        if (distance(r) > width / 3.0) continue;
        const double score = (r.second - r.first) - 0.5 * distance(r);
        if (score > bestScore) bestScore = score, below = {r};
      }
      if (!below.empty() && below.front().second - below.front().first >= width / 16) break;
      below.clear();
    }
    double nearSum = 0, aheadSum = 0, x = width / 2.0;
    int rows = 0, nearRows = 0, aheadRows = 0;
    for (; !below.empty() && y > horizon; --y) {
      runsOf(y, runs);
      std::vector<std::pair<int, int>> kept;
      for (const auto& r : runs)
        for (const auto& u : below)
          if (r.first <= u.second + 3 && r.second >= u.first - 3) {
            kept.push_back(r);
            break;
          }
      if (kept.empty()) {
        // The own vehicle (or one ahead) may hide a few rows of the road whole.
        if (++hidden > 12) break;
        continue;
      }
      hidden = 0;
      below = kept;
      x = (kept.front().first + kept.back().second) / 2.0;
      ++rows;
      const int depth = y - horizon;  // rows above the horizon: the fewer, the further
      if (depth >= 30 && depth < 50) nearSum += x, ++nearRows;
      if (depth >= 12 && depth < 24) aheadSum += x, ++aheadRows;
      if (marks) {
        for (const auto& r : kept)
          for (int q = r.first; q <= r.second; ++q) Mark(q, y, 0xFF00FF);
        Mark(static_cast<int>(x), y, 0x00FF00);
      }
    }
    hidden = 0;
    double steer = lastSide;
    if (rows >= 6 && (nearRows || aheadRows)) {
      const double nearError = (nearRows ? nearSum / nearRows : x) / (width / 2.0) - 1;
      const double aheadError = (aheadRows ? aheadSum / aheadRows : x) / (width / 2.0) - 1;
      steer = Gain(0) * aheadError + Gain(1) * nearError;
      lastSide = steer < 0 ? -1 : 1;
    } else {
      // Off the road: toward the road wherever it shows below the horizon, as a person who has
      // run wide looks round for it.
      double sum = 0;
      int count = 0;
      for (int ry = horizon + 4; ry < seedBottom; ry += 2)
        for (int rx = 0; rx < width; rx += 2)
          if (OfRoad(f.Pixel(rx, ry), road)) sum += rx, ++count;
      if (count >= 30) {
        steer = std::clamp(Gain(8) * (sum / count / (width / 2.0) - 1), -1.0, 1.0);
        lastSide = steer < 0 ? -1 : 1;
      }
    }
    if (std::getenv("DUNEX_SIGHTED_STEER"))
      std::printf("    rows %d far %.0f near %.0f steer %.2f still %d marker %d spin %d back %d stuck %d\n", rows, x,
                  nearSum / std::max(1, nearRows), steer, still, MarkerOf(f), spinning, backing, stuck);
    // A picture that stays the same is a vehicle that is held (against a post or a wall): the
    // driver backs off, steering the other way, and then drives on.
    Thumb(f);
    if (backing > 0) {
      if (--backing == 0) std::fill(markers.begin(), markers.end(), -1);
      Press(2, kAccelerateKey, false);
      Press(3, kBrakeKey, true);
      Press(0, kLeftKey, lastSide > 0);
      Press(1, kRightKey, lastSide < 0);
      return;
    }
    if (still > 25) {
      backing = 30;
      still = 0;
      return;
    }
    // The own marker on the progress bar (green, at the top) moves on as the vehicle goes round
    // the lap; one that stays put while the view moves is a vehicle that goes the wrong way (it
    // may face so where it came in): a spin turn (the throttle, the brake and a steer key held
    // together) turns it round.
    markers[static_cast<size_t>(frame % kMarkerFrames)] = MarkerOf(f);
    if (spinning > 0) {
      --spinning;
      Press(2, kAccelerateKey, true);
      Press(3, kBrakeKey, true);
      Press(0, kLeftKey, lastSide < 0);
      Press(1, kRightKey, lastSide > 0);
      if (spinning == 0) std::fill(markers.begin(), markers.end(), -1);
      return;
    }
    const int now = markers[static_cast<size_t>(frame % kMarkerFrames)];
    const int then = markers[static_cast<size_t>((frame + 1) % kMarkerFrames)];
    if (moved && now >= 0 && then >= 0) {
      int advance = now - then;
      if (advance < -f.width / 3) advance += f.width * 215 / 320;  // on round into the next lap
      // Only once the race is under way: the marker waits at the start through the count-down.
      started = started || advance >= 3;
      if (started && advance <= -3) {
        // The marker goes back: the wrong way round, a spin turns it.
        spinning = kSpinFrames;
        stuck = 0;
        return;
      }
      if (started && advance < 3) {
        // Turned round and still held (wedged against a wall or a post): backs off instead.
        if (++stuck % 2 == 0)
          backing = 30;
        else
          spinning = kSpinFrames;
        return;
      }
      stuck = 0;
    }
    // The steering keys held for a share of the pictures as large as the turn asked for; the
    // throttle held for a share that falls as the turn grows (a vehicle at full speed runs wide
    // of every bend); the brake (which backs a slow vehicle) is not used.
    const double hard = std::abs(steer);
    const double steerShare = std::clamp(hard * Gain(4), 0.0, 1.0);
    const double throttleShare = hard < Gain(2) ? Gain(5) : hard < Gain(3) ? Gain(6) : Gain(7);
    steerCredit += steerShare;
    const bool turn = steerCredit >= 1;
    if (turn) steerCredit -= 1;
    throttleCredit += throttleShare;
    const bool pedal = throttleCredit >= 1;
    if (pedal) throttleCredit -= 1;
    Press(0, kLeftKey, turn && steer < 0);
    Press(1, kRightKey, turn && steer > 0);
    Press(3, kBrakeKey, false);
    Press(2, kAccelerateKey, pedal);
  }
  double steerCredit = 0, throttleCredit = 0;
  // The middle of the own marker's green on the progress bar, or -1 where none is seen.
  // A green spread wider than the marker is the grass seen behind the bar (the view tipped on a
  // jump or in a spin), not the marker.
  static int MarkerOf(const HeadlessFrame& f) {
    int sum = 0, count = 0, least = f.width, most = -1;
    for (int y = f.height * 9 / 200; y <= f.height * 15 / 200; ++y)
      for (int x = f.width * 40 / 320; x < f.width * 280 / 320; ++x) {
        const uint32_t p = f.Pixel(x, y);
        if (Green(p) > 150 && Red(p) < 80 && Blue(p) < 80) sum += x, ++count, least = std::min(least, x), most = std::max(most, x);
      }
    return count && most - least <= f.width * 12 / 320 ? sum / count : -1;
  }
  static constexpr int kMarkerFrames = 45;
  std::array<int, kMarkerFrames> markers = [] {
    std::array<int, kMarkerFrames> a{};
    a.fill(-1);
    return a;
  }();
  static constexpr int kSpinFrames = 14;
  int spinning = 0, stuck = 0;
  bool started = false;
  // A small grey picture of the view, against the one of a second ago: `still` counts the
  // pictures in a row that barely differ from it.
  void Thumb(const HeadlessFrame& f) {
    std::array<uint8_t, 32 * 16> now{};
    for (int ty = 0; ty < 16; ++ty)
      for (int tx = 0; tx < 32; ++tx) {
        const uint32_t p = f.Pixel(tx * f.width / 32 + 4, f.height / 5 + ty * f.height * 3 / 5 / 16);
        now[static_cast<size_t>(ty * 32 + tx)] = static_cast<uint8_t>((Red(p) + Green(p) + Blue(p)) / 3);
      }
    const std::array<uint8_t, 32 * 16>& before = thumbs[static_cast<size_t>(frame % 20)];
    int difference = 0;
    for (size_t i = 0; i < now.size(); ++i) difference += std::abs(now[i] - before[i]);
    // Before the start the vehicles wait on the grid: only a picture that has moved can stop,
    // and moved is a view whose ground has changed all over (not the count-down's figures).
    const bool same = difference < static_cast<int>(now.size()) * 2;
    moved = moved || (frame >= 20 && difference > static_cast<int>(now.size()) * 10);
    still = moved && same ? still + 1 : 0;
    thumbs[static_cast<size_t>(frame % 20)] = now;
    ++frame;
  }
  static double Gain(int k) {
    static const double kGains[9] = {0.85, 0.7, 0.3, 0.8, 2, 0.4, 0.25, 0.1, 2};
    static double gains[9] = {-1};
    if (gains[0] < 0) {
      std::copy(kGains, kGains + 9, gains);
      if (const char* g = std::getenv("DUNEX_SIGHTED_GAINS"))
        std::sscanf(g, "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &gains[0], &gains[1], &gains[2], &gains[3], &gains[4], &gains[5], &gains[6], &gains[7], &gains[8]);
    }
    return gains[k];
  }
  std::array<std::array<uint8_t, 32 * 16>, 20> thumbs{};
  int still = 0, backing = 0, hidden = 0;
  bool moved = false;
  int frame = 0;
};

struct TrackResult {
  int track = -1;
  int32_t playerLap = -1;    // the player's first lap, -1 not done
  int32_t computerLap = -1;  // the quickest computer racer's first lap, -1 none done
  int32_t clockAtEnd = 0;
};

TEST(SightedLapsTest, ADriverThatSeesOnlyThePictureLapsEveryMadeTrack) {
  TempFolder folder;
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  const std::string captures = CaptureFolder();
  // All sixteen; DUNEX_SIGHTED_TRACKS=n drives only the first n (while working on a track).
  const char* only = std::getenv("DUNEX_SIGHTED_TRACKS");
  const int kTracks = only ? std::clamp(std::atoi(only), 1, 16) : 16;
  // DUNEX_SIGHTED_FROM=k starts at track k + 1 (with DUNEX_SIGHTED_TRACKS, drives tracks k + 1 to n).
  const char* from = std::getenv("DUNEX_SIGHTED_FROM");
  const int kFirst = from ? std::clamp(std::atoi(from), 0, kTracks - 1) : 0;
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
  HostSetSetting("DUNEX_SCRIPT_TRACK", std::to_string(kFirst));

  std::vector<TrackResult> results;
  SightedDriver driver;
  int current = kFirst, frames = 0;
  const bool debug = std::getenv("DUNEX_SIGHTED_DEBUG") != nullptr;
  const int debugTrack = std::getenv("DUNEX_SIGHTED_DEBUG_TRACK") ? std::atoi(std::getenv("DUNEX_SIGHTED_DEBUG_TRACK")) : -1;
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
    Vehicle* player = raceArena.views[0].racer ? raceArena.views[0].racer->vehicle : nullptr;
    if (!player) return;
    if (results.empty() || results.back().track != current) {
      results.push_back({current});
      TrackResult& r = results.back();
      r.track = trackIndex;
      driver = SightedDriver{};  // released at the way in: a new race, a new look
      driver.road = CourseGroundColours(trackTable[std::clamp(trackIndex, 0, 15)].map);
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
    for (int s = 0; s < kRacerSlotCount; ++s)
      if (const Vehicle* v = racerSlots[s].vehicle; v && v != player && v->lapsDone >= 1 && r.computerLap < 0) r.computerLap = clock;

    // Laps done count from the first crossing of the start line, as the race starts on it.
    if (player->lapsDone >= 1 && r.playerLap < 0) r.playerLap = clock;
    if (debug && frames % debugEvery == 0 && (debugTrack < 0 || debugTrack == trackIndex + 1)) {
      char name[96];
      std::snprintf(name, sizeof name, "/debug_t%02d_f%05d.png", trackIndex + 1, frames);
      HeadlessWritePng(captures + name, f);
      const Vehicle* other = racerSlots[1].vehicle;
      std::printf("  frame %d tick %d: lap node %u laps %d speed %d at %d %d (racer 2 at %d %d)\n", frames, clock, player->lapNode,
                  player->lapsDone, player->speed, player->body.position[0] / 4096, player->body.position[2] / 4096,
                  other ? other->body.position[0] / 4096 : 0, other ? other->body.position[2] / 4096 : 0);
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
    HeadlessFrame marked;
    if (debug && frames % debugEvery == 0 && (debugTrack < 0 || debugTrack == trackIndex + 1)) marked = f, driver.marks = &marked;
    if (f.width == 320 && f.height == 200) driver.Drive(f);
    if (driver.marks) {
      char name[96];
      std::snprintf(name, sizeof name, "/debug_t%02d_f%05d_m.png", trackIndex + 1, frames);
      HeadlessWritePng(captures + name, marked);
      driver.marks = nullptr;
    }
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
  ASSERT_EQ(results.size(), static_cast<size_t>(kTracks - kFirst));
  for (int t = kFirst; t < kTracks; ++t) {
    const TrackResult& r = results[static_cast<size_t>(t - kFirst)];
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
