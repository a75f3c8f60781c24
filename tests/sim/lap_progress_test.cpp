/*
 * Drives vehicles across the lines of a small circular lap and checks lap counting, wrong-way
 * detection, times and records, then ranks racers from distances set by hand. In the driving tests
 * Move writes a vehicle's previous and new position and calls UpdateLapProgress once, which stands
 * for one frame. That single call handles the line crossing, the lap and clock bookkeeping and the
 * distance, so one Move can change all of them. Results land in the vehicle and in shared globals
 * such as the switch table and currentTrackRecord, which SetUp prepares for each test.
 */
#include "game/sim/lap_progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"

namespace {

constexpr int32_t kUnit = 4096;

// A lap of four nodes round a circle of 1000 units: node k at a quarter turn k, each line
// 200 units long across the way, from the inside (A) to the outside (B).
class LapProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVehicleState();
    ResetRaceProgressState();
    ResetLapProgressState();
    // The last two arguments are the next and previous node, which close the four lines into a
    // ring 0, 1, 2, 3, 0.
    nodes = {Node(900, 0, 1100, 0, 1, 3), Node(0, 900, 0, 1100, 2, 0), Node(-900, 0, -1100, 0, 3, 1),
             Node(0, -900, 0, -1100, 0, 2)};
    switches.assign(kSwitchTableMinimum, 0);
    levelTables = LevelTables{};
    levelTables.lapNodes = {4, reinterpret_cast<uint8_t*>(nodes.data())};
    levelTables.switchTable = {static_cast<int32_t>(switches.size()), reinterpret_cast<uint8_t*>(switches.data())};
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].vehicle = &vehicles[s];
      vehicles[s].slotNumber = s;
      // -1 means the start line has not been crossed yet; the first crossing brings lap and
      // lapsDone to 0.
      vehicles[s].lap = vehicles[s].lapsDone = vehicles[s].racePosition = -1;
    }
    raceLaps = 3;
    ticksElapsed = 1;
    gameType = 0;
    // All bits set makes each stored time the largest unsigned value, so an empty entry loses to
    // any real time.
    std::memset(&currentTrackRecord, 0xFF, sizeof currentTrackRecord);
    // Has to come after the nodes are bound and raceLaps is set, because lapLength and raceLength
    // are worked out from them.
    MeasureLap();
  }
  void TearDown() override {
    levelTables = LevelTables{};
    ResetVehicleState();
    ResetRaceProgressState();
    raceLaps = 3;
  }
  static LapNode Node(int32_t ax, int32_t az, int32_t bx, int32_t bz, uint16_t next, uint16_t previous) {
    LapNode n{};
    n.endA[0] = ax * kUnit, n.endA[2] = az * kUnit;
    n.endB[0] = bx * kUnit, n.endB[2] = bz * kUnit;
    n.next = next;
    n.previous = previous;
    return n;
  }
  // The vehicle moves from one point to another (whole units) in one frame.
  static void Move(Vehicle& v, int32_t fx, int32_t fz, int32_t tx, int32_t tz) {
    v.previousPosition[0] = fx * kUnit, v.previousPosition[2] = fz * kUnit;
    v.body.position[0] = tx * kUnit, v.body.position[2] = tz * kUnit;
    UpdateLapProgress(&racerSlots[v.slotNumber]);
  }
  std::vector<LapNode> nodes;
  std::vector<uint32_t> switches;
};

TEST_F(LapProgressTest, TheLapIsTheChainOfMidpoints) {
  // Midpoints (1000, 0) and (0, 1000) are 1000 x sqrt 2 = 1414.2 units apart, cut to 1414.
  EXPECT_EQ(LapNodeLength(0, 1), 1414u);
  EXPECT_EQ(lapLength, 4 * 1414);
  EXPECT_EQ(raceLength, lapLength * 3);
  Vehicle& v = vehicles[0];
  v.body.position[0] = 1000 * kUnit;
  v.body.position[2] = -30 * kUnit;
  EXPECT_EQ(GetRaceDistance(&v, nullptr), -30) << "behind the start line before the first crossing";
}

TEST_F(LapProgressTest, LapsCountAtTheStartLineForwardsAndBack) {
  // One frame's path and the state expected after it. lapNode is the line the vehicle is heading
  // for, so crossing node 0 forwards makes it 1.
  struct Step {
    int32_t fx, fz, tx, tz;
    int lap, done;
    uint32_t lapNode;
    bool crossed;
  };
  struct Case {
    const char* name;
    std::vector<Step> moves;
  } cases[] = {
      {"first crossing: lap 0, no new-lap bit", {{1000, -10, 1000, 10, 0, 0, 1, false}}},
      {"backing over the line before the start keeps lap -1",
       {{1000, 10, 1000, -10, -1, -1, 0, false}, {1000, -10, 1000, 10, 0, 0, 1, false}}},
      {"back over the line loses the lap; forwards again restores it without counting",
       {{1000, -10, 1000, 10, 0, 0, 1, false},
        {1000, 10, 1000, -10, -1, 0, 0, false},
        {1000, -10, 1000, 10, 0, 0, 1, false}}},
      {"a whole lap",
       {{1000, -10, 1000, 10, 0, 0, 1, false},
        {10, 1000, -10, 1000, 0, 0, 2, false},
        {-1000, 10, -1000, -10, 0, 0, 3, false},
        {-10, -1000, 10, -1000, 0, 0, 0, false},
        {1000, -10, 1000, 10, 1, 1, 1, true}}},
      {"beside the line is no crossing", {{1200, -10, 1200, 10, -1, -1, 0, false}}},
  };
  // controlWord is not reset between cases. The whole lap ends with CONTROL_CROSSED_START set and
  // the next case expects it clear, so the bit must last for one update only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vehicle& v = vehicles[0];
    // lap follows the vehicle back over the line while lapsDone keeps the highest count reached.
    // That is why a lap regained after backing up is not counted twice.
    v.lap = v.lapsDone = -1;
    v.lapNode = 0;
    for (size_t i = 0; i < c.moves.size(); ++i) {
      const Step& m = c.moves[i];
      Move(v, m.fx, m.fz, m.tx, m.tz);
      SCOPED_TRACE("move " + std::to_string(i));
      EXPECT_EQ(v.lap, m.lap);
      EXPECT_EQ(v.lapsDone, m.done);
      EXPECT_EQ(v.lapNode, m.lapNode);
      EXPECT_EQ((v.controlWord & CONTROL_CROSSED_START) != 0, m.crossed);
    }
  }
}

TEST_F(LapProgressTest, DrivingBackwardsRaisesTheWrongWayCount) {
  Vehicle& v = vehicles[0];
  v.lap = v.lapsDone = 0;
  v.lapNode = 1;
  ticksElapsed = 2;
  // Away from node 1, more than 20 units a tick.
  for (int f = 0; f < 5; ++f) Move(v, 200, 900 - 100 * f, 200, 800 - 100 * f);
  EXPECT_EQ(v.wrongWayCount, 8) << "the first frame only sets the distance";
  Move(v, 200, 400, 200, 500);
  EXPECT_EQ(v.wrongWayCount, 6) << "forwards it falls by the ticks";
  // 111 plus 2 ticks would be 113, so this shows the cap and not just the sum.
  v.wrongWayCount = 111;
  Move(v, 200, 500, 200, 400);
  EXPECT_EQ(v.wrongWayCount, 112) << "held at 112";
}

TEST_F(LapProgressTest, TheLastLapArmsTheSwitchAndTheFinishFreezesTheLap) {
  raceLaps = 1;
  Vehicle& v = vehicles[0];
  Move(v, 1000, -10, 1000, 10);
  EXPECT_EQ(switches[117], 0x01010001u) << "lap 0 of 1 is the last";
  // Puts the start line ahead again, so the next Move completes a lap without driving round nodes
  // 1 to 3.
  v.lapNode = 0;
  v.distanceRun = 777;
  Move(v, 1000, -10, 1000, 10);
  EXPECT_NE(v.controlWord & CONTROL_FINISHED, 0u);
  EXPECT_NE(v.controlWord & CONTROL_COMPUTER, 0u) << "re-initialised as a computer racer";
  // Completing lap 0 would make it 1, which equals raceLaps; the vehicle finishes and lap stays at
  // the last one driven.
  EXPECT_EQ(v.lap, 0);
  EXPECT_EQ(v.markerLevel, 82) << "the first finisher's marker starts from 0";
  // The finishing frame still measures: lap frozen at 0, node 1 ahead, 1414 - 1407 units to it
  // (from (1000, 10) to node 1's midpoint (0, 1000)). The fall from 777 counts as the wrong way.
  EXPECT_EQ(v.previousDistance, 777);
  EXPECT_EQ(v.distanceRun, 7);
  EXPECT_EQ(v.wrongWayCount, 1);
  Move(v, 1000, 10, 1000, -10);
  EXPECT_EQ(v.lap, 0) << "a finished racer counts no more";
  // The marker rises by 82 on each of these one-tick frames, also after the finish.
  EXPECT_EQ(v.markerLevel, 164);
  EXPECT_EQ(v.distanceRun, 7) << "no distance after the finishing frame";
  EXPECT_EQ(v.previousDistance, 777);
  EXPECT_EQ(v.wrongWayCount, 1);

  vehicles[1].lap = vehicles[1].lapsDone = -1;
  Move(vehicles[1], 1000, -10, 1000, 10);
  // The top byte still reads as it did after player 1's crossing, though vehicle 1 has now started
  // its last lap as well.
  EXPECT_EQ(switches[117] >> 24, 1u) << "only player 1 arms the last-lap switch";
}

TEST_F(LapProgressTest, TimedLapsKeepLapSplitAndRecordTimes) {
  gameType = 2;
  raceLaps = 3;
  currentTrackRecord.races[0].time = 1000;
  currentTrackRecord.races[1].time = 2000;
  // Only the first split has a stored time. Lap 1 therefore shows 400 - 300 = 100, and the later
  // laps show 0 for lack of a time to compare with.
  currentTrackRecord.splits[0] = 400;
  Vehicle& v = vehicles[0];
  Move(v, 1000, -10, 1000, 10);
  EXPECT_EQ(raceClockRunning, 1) << "the clock starts at the first crossing";
  EXPECT_EQ(countdownStep, 0);
  struct Lap {
    int32_t clock;
    uint32_t lapTime;
    int32_t flags;
    int32_t difference;
  } laps[] = {{300, 300, 3, 100}, {650, 350, 2, 0}, {900, 250, 3, 0}};
  // A lap time is the clock less the previous split: 650 - 300 = 350 and 900 - 650 = 250. Bit 0 of
  // the flags goes with a new best lap: 300 beats the empty record, 350 does not beat 300, and 250
  // does.
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    raceClock = laps[j].clock;
    v.lapNode = 0;
    Move(v, 1000, -10, 1000, 10);
    EXPECT_EQ(v.lapTimes[j], laps[j].lapTime);
    EXPECT_EQ(v.splitTimes[j], static_cast<uint32_t>(laps[j].clock));
    EXPECT_EQ(lapResultFlags, laps[j].flags);
    EXPECT_EQ(lapSplitDifference, laps[j].difference);
  }
  EXPECT_EQ(currentTrackRecord.bestLap.time, 250u);
  // Laps are numbered from 0, so 2 is the third lap.
  EXPECT_EQ(bestLapNumber, 2);
  EXPECT_NE(v.controlWord & CONTROL_FINISHED, 0u);
  EXPECT_NE(v.controlWord & CONTROL_RECORD_ENTRY0, 0u);
  // The new race time goes in at the top and pushes 1000 and 2000 down one entry; the stored
  // splits become those of this race.
  EXPECT_EQ(currentTrackRecord.races[0].time, 900u);
  EXPECT_EQ(currentTrackRecord.races[1].time, 1000u);
  EXPECT_EQ(currentTrackRecord.races[2].time, 2000u);
  EXPECT_EQ(currentTrackRecord.splits[1], 650u);

  v.powerUpFlags = POWERUP_TIME_STOP;
  // Clears the finish, so the vehicle counts as racing again; the move that follows stays clear of
  // the start line.
  v.controlWord = 0;
  v.lap = v.lapsDone = 1;
  Move(v, 1000, 100, 1000, 110);
  EXPECT_EQ(raceClockRunning, 0) << "the clock stands during the player's time stop";
}

TEST_F(LapProgressTest, RaceTimesEnterTheTableBelowFasterOnes) {
  struct Case {
    uint32_t time;
    uint32_t bit;
    uint32_t table[3];
  } cases[] = {
      {1500, CONTROL_RECORD_ENTRY1, {1000, 1500, 2000}},
      {900, CONTROL_RECORD_ENTRY0, {900, 1000, 2000}},
      {2500, CONTROL_RECORD_ENTRY2, {1000, 2000, 2500}},
      {2000, CONTROL_RECORD_ENTRY2, {1000, 2000, 2000}},  // a tie goes below the time it equals
  };
  gameType = 2;
  raceLaps = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    std::memset(&currentTrackRecord, 0xFF, sizeof currentTrackRecord);
    currentTrackRecord.races[0].time = 1000;
    currentTrackRecord.races[1].time = 2000;
    Vehicle& v = vehicles[0];
    // The finish and record bits of the case before must go, or the vehicle would count as
    // finished already and its new time would not be entered.
    v.controlWord = 0;
    v.lap = v.lapsDone = 0;
    v.lapNode = 0;
    raceClock = static_cast<int32_t>(c.time);
    Move(v, 1000, -10, 1000, 10);
    // For the tie at 2000 the table looks the same whichever side the new time goes, so only this
    // bit shows that it went below.
    EXPECT_EQ(v.controlWord & (CONTROL_RECORD_ENTRY0 | CONTROL_RECORD_ENTRY1 | CONTROL_RECORD_ENTRY2), c.bit);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(currentTrackRecord.races[e].time, c.table[e]) << e;
  }
}

TEST_F(LapProgressTest, RacersRankByDistanceAndFinishersKeepTheirPlaces) {
  struct Case {
    const char* name;
    int32_t distances[4];
    int16_t positionsBefore[4];
    uint32_t finished;  // slot bits
    int16_t positions[4];
  } cases[] = {
      {"by distance", {10, 40, 30, 20}, {-1, -1, -1, -1}, 0, {3, 0, 1, 2}},
      {"ties keep slot order", {50, 50, 10, 50}, {-1, -1, -1, -1}, 0, {0, 1, 3, 2}},
      {"a finished leader stays first", {10, 90, 30, 20}, {0, 1, 2, 3}, 1, {0, 1, 2, 3}},
      {"finishers down to the first racer still going", {10, 20, 90, 80}, {0, 1, 2, 3}, 3, {0, 1, 2, 3}},
      {"an unfinished leader is passed", {10, 90, 30, 20}, {0, 1, 2, 3}, 2, {3, 0, 1, 2}},
  };
  // Finishers hold their places only in an unbroken run from first place. In the last case slot 1
  // has finished second but the leader has not, so all four are ranked by distance: 90, 30, 20,
  // 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int s = 0; s < 4; ++s) {
      vehicles[s].distanceRun = c.distances[s];
      vehicles[s].racePosition = c.positionsBefore[s];
      vehicles[s].controlWord = (c.finished >> s) & 1 ? CONTROL_FINISHED : 0;
    }
    RankRacers();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(vehicles[s].racePosition, c.positions[s]) << s;
    std::copy(c.distances, c.distances + 4, linkedRaceDistances);
    // RankRacers has overwritten the places, and the finishers' places are an input, so they are
    // put back before the second ranking. The finished bits still stand from above.
    for (int s = 0; s < 4; ++s) vehicles[s].racePosition = c.positionsBefore[s];
    RankLinkedRacers();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(vehicles[s].racePosition, c.positions[s]) << "network " << s;
  }
}

}  // namespace
