// The attract demo, the game run whole on the made data set: left idle at the pages, the front end
// starts a race of computer racers; it runs to its end and the game comes back to the pages, where
// the scripted user quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/track_records.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/win/clock.h"
#include "host/win/driver.h"
#include "host/win/input_script.h"
#include "host/win/modules.h"
#include "platform/upcalls.h"
#include "port/frame_timing.h"
#include "tests/fixtures/data_set.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/quit_route.h"
#include "tests/support/temp_folder.h"

namespace {

// English on the language page, then nothing until the demo has come and gone (the pages' idle
// limit starts it), then the quit.
const std::string kDemoRoute = kPickEnglish + "frames 150\n" + kAwaitThePagesAgain + kQuitFromThePages;

// What the watcher saw of the demo's race, once per presented picture.
struct DemoRace {
  bool seen = false;
  std::vector<uint32_t> crossings[kRacerSlotCount];  // tick of each start-line crossing
  int16_t lastLap[kRacerSlotCount] = {-2, -2, -2, -2};
  bool finished[kRacerSlotCount] = {};
  std::vector<int32_t> finishOrder;
  int16_t places[kRacerSlotCount] = {-1, -1, -1, -1};
  std::vector<int32_t> endSteps;  // the end sequence's steps as they came
  int32_t type = -1, track = -1;
  bool timerRanOut = false;  // the demo's time ended it
  bool pagesAfter = false;   // a front-end picture presented after the race

  void Watch(uint32_t tick) {
    for (int32_t s = 0; s < kRacerSlotCount; ++s) {
      const Vehicle* v = racerSlots[s].vehicle;
      if (!v) continue;
      const bool done = (v->controlWord & CONTROL_FINISHED) != 0;
      if (v->lap != lastLap[s] || (done && !finished[s])) {
        if (lastLap[s] != -2) crossings[s].push_back(tick);
        if (done && !finished[s]) finishOrder.push_back(s);
      }
      lastLap[s] = v->lap;
      finished[s] = done;
      places[s] = v->racePosition;
    }
    if (raceOver && (endSteps.empty() || endSteps.back() != raceEndStep)) endSteps.push_back(raceEndStep);
    type = gameType;
    track = trackIndex;
  }
};

TEST(AttractDemoTest, TheDemoRaceRunsToItsEndAndTheGameReturnsToThePages) {
  ResetWholeGame();
  TempFolder folder;
  ASSERT_TRUE(WriteDataSet(folder.path()));
  std::string error;
  ASSERT_TRUE(HostStartInputScript(kDemoRoute, &error)) << error;

  DemoRace race;
  constexpr int kStuck = 99, kDemoPicturesAtMost = 4000;
  int demoPictures = 0;
  // The unlocks (words 10-25) and the place records (46-93) of the progress.
  uint32_t unlocksBefore[16], placesBefore[48];
  HostDriver watcher;
  watcher.present = [&](const RECT&) {
    const bool demo = menuExitCode == -1 && (raceState == 6 || raceState == 7);
    if (demo && !race.seen) {
      std::memcpy(unlocksBefore, &switchProgress[10], sizeof unlocksBefore);
      std::memcpy(placesBefore, &switchProgress[46], sizeof placesBefore);
    }
    if (demo) {
      race.seen = true;
      race.Watch(GetTickCount() / kTickMs);
    } else if (race.seen && frontEndMode) {
      race.pagesAfter = true;
    }
    if (race.seen && !race.pagesAfter && demoTimer == 0) race.timerRanOut = true;
    // A demo that never gives the pages back ends the run rather than hang the test (its race
    // and end take under a thousand pictures).
    if (race.seen && !race.pagesAfter && ++demoPictures > kDemoPicturesAtMost) throw HeadlessExit{kStuck};
  };
  HostSetDriver(watcher);
  int status = -1;
  testing::internal::CaptureStdout();
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit& e) {
    status = e.status;
  }
  HostSetDriver(HostDriver{});
  HeadlessCatchExit(false);
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_NE(status, kStuck) << "the demo never returned to the pages";

  ASSERT_TRUE(race.seen) << "the idle pages started the demo";
  EXPECT_TRUE(race.track == 0 || race.track == 1) << race.track;
  ASSERT_TRUE(race.type == 0 || race.type == 3) << race.type;

  // Every racer drove the three laps and finished; the places are the order of the finish.
  ASSERT_EQ(race.finishOrder.size(), static_cast<size_t>(kRacerSlotCount));
  for (int32_t p = 0; p < kRacerSlotCount; ++p) EXPECT_EQ(race.places[race.finishOrder[p]], p) << "place " << p;

  // The first crossing starts lap 0; each lap after takes a lap's time: no lap counted twice or
  // skipped. A ram of an aggressive racer can cost the racers it throws round most of a lap.
  for (int32_t s = 0; s < kRacerSlotCount; ++s) {
    const std::vector<uint32_t>& c = race.crossings[s];
    ASSERT_EQ(c.size(), 4u) << "racer " << s;
    std::vector<uint32_t> laps = {c[1] - c[0], c[2] - c[1], c[3] - c[2]};
    const uint32_t shortest = *std::min_element(laps.begin(), laps.end());
    const uint32_t longest = *std::max_element(laps.begin(), laps.end());
    EXPECT_GT(shortest, 0u) << "racer " << s;
    EXPECT_LE(longest, 3 * shortest) << "racer " << s << ": " << laps[0] << " " << laps[1] << " " << laps[2];
  }

  // The end sequence of the game type ran step by step, down to 0 (the demo asks no question)
  // unless the demo's time ran out on the way.
  ASSERT_FALSE(race.endSteps.empty());
  EXPECT_EQ(race.endSteps.front(), race.type == 0 ? 5 : 6);
  for (size_t i = 1; i < race.endSteps.size(); ++i) EXPECT_EQ(race.endSteps[i], race.endSteps[i - 1] - 1) << i;
  EXPECT_TRUE(race.endSteps.back() == 0 || race.timerRanOut) << race.endSteps.back();

  // The computer's race wins the player nothing: no best time, no place on record, no points.
  for (int32_t t = 0; t < kTrackCount; ++t) {
    EXPECT_EQ(trackRecords[t].bestLap.time, 0xFFFFFFFFu) << t;
    EXPECT_EQ(trackRecords[t].races[0].time, 0xFFFFFFFFu) << t;
  }
  EXPECT_EQ(std::memcmp(unlocksBefore, &switchProgress[10], sizeof unlocksBefore), 0);
  EXPECT_EQ(std::memcmp(placesBefore, &switchProgress[46], sizeof placesBefore), 0);
  for (const RacerSlot& r : racerSlots) EXPECT_EQ(r.points, 0);

  // The scripted player of the race sits the demo out: a key of its would have ended it.
  EXPECT_EQ(said.find("script: "), std::string::npos) << said;

  // Then the pages again, the split screen as it was, and the quit there.
  EXPECT_TRUE(race.pagesAfter);
  EXPECT_EQ(splitScreen, 0);
  EXPECT_EQ(HostInputScriptLeft(), 0u) << "the quit page ended the run";
  EXPECT_EQ(status, 0);
}
}  // namespace
