/*
 * Follows each racer along the chain of lap nodes and turns its place there into laps, a race
 * distance and a ranking. UpdateLapProgress moves lapNode on or back as node lines are passed,
 * hands a forward pass of node 0 to CrossStartLine, then stores the result of GetRaceDistance in
 * distanceRun, by which RankRacers sorts. MeasureLap has to run first, since the distance builds
 * on lapLength. The lap results and the track record are shared globals that timed laps fill in.
 */
#include "game/sim/lap_progress.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/sim/computer_drivers.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

int32_t lapLength = 0;
uint32_t raceLength = 0;
int32_t lapResultFlags = 0;
int32_t lapSplitDifference = 0;
int32_t bestLapNumber = 0;

namespace {
constexpr int32_t kWrongWayMost = 112;
constexpr int32_t kLapMessageTicks = 150;
constexpr uint32_t kLastLapSwitch = 117;

const LevelTable& Nodes() { return levelTables.lapNodes; }
LapNode NodeOf(int32_t i) { return ReadTrackRecord<LapNode>(Nodes(), i); }
bool IsNode(int64_t i) { return i >= 0 && i < Nodes().count; }

void Midpoint(const LapNode& n, int32_t out[3]) {
  for (int axis = 0; axis < 3; ++axis) out[axis] = WrapAdd(n.endA[axis], WrapSub(n.endB[axis], n.endA[axis]) / 2);
}

// Dividing by 4096 drops the fraction of each length. MeasureLap and GetRaceDistance add the same
// rounded legs, so a full chain comes to exactly lapLength.
uint32_t WholeLength(const int32_t a[3], const int32_t b[3]) {
  Vector d{WrapSub(b[0], a[0]), WrapSub(b[1], a[1]), WrapSub(b[2], a[2])};
  return VectorLength(&d) / 4096;
}

bool Empty(const RecordEntry& e) { return e.time == kEmptyRecordTime; }

// Lap time, best lap and split of lap j at the line (game type 2).
void TimeLap(Vehicle* v, int32_t j, uint32_t& cw, int32_t& flags) {
  if (j < 0 || j >= kLapSlots) return;
  const uint32_t clock = static_cast<uint32_t>(raceClock);
  // Splits hold the clock at the end of each lap: with a split of 3000 and a clock of 6200, the
  // second lap took 3200.
  const uint32_t lapTime = j > 0 ? clock - v->splitTimes[j - 1] : clock;
  v->lapTimes[j] = lapTime;
  RecordEntry& best = currentTrackRecord.bestLap;
  if (Empty(best) || static_cast<int32_t>(best.time) > static_cast<int32_t>(lapTime)) {
    best.time = lapTime;
    flags |= 1;
    cw |= CONTROL_BEST_LAP;
    bestLapNumber = j;
  } else {
    flags &= ~1;
  }
  v->splitTimes[j] = clock;
  const uint32_t r = currentTrackRecord.splits[j];
  const int64_t difference = r == kEmptyRecordTime ? 0 : static_cast<int64_t>(clock) - r;
  // The size of the gap goes here, its direction into bit 1 of the flags: a clock of 6200 against
  // a recorded split of 6300 gives 100 with the bit set.
  lapSplitDifference = static_cast<int32_t>(difference < 0 ? -difference : difference);
  if (difference < 0 || r == kEmptyRecordTime)
    flags |= 2;
  else
    flags &= ~2;
}

// The race time of a timed-laps finish into the three best; the entry it takes keeps the tag and
// initials of its place until the initials are asked for.
void EnterRaceTime(const Vehicle* v, uint32_t& cw) {
  // The split of the last lap is the whole race time; TimeLap has stored it earlier in the same
  // crossing.
  const int32_t last = std::clamp(raceLaps, 1, kLapSlots) - 1;
  const uint32_t t = v->splitTimes[last];
  RecordEntry* e = currentTrackRecord.races;
  if (Empty(e[0]) || t < e[0].time) {
    // The lower entries shift from the bottom up, or e[1] would be lost before it is copied. An
    // equal time ranks below the older one.
    e[2] = e[1];
    e[1] = e[0];
    e[0].time = t;
    std::copy(v->splitTimes, v->splitTimes + kLapSlots, currentTrackRecord.splits);
    cw |= CONTROL_RECORD_ENTRY0;
  } else if (Empty(e[1]) || t < e[1].time) {
    e[2] = e[1];
    e[1].time = t;
    cw |= CONTROL_RECORD_ENTRY1;
  } else if (Empty(e[2]) || t < e[2].time) {
    e[2].time = t;
    cw |= CONTROL_RECORD_ENTRY2;
  }
}

// A forward crossing of the start line.
void CrossStartLine(Vehicle* v, uint32_t& cw) {
  int32_t lap = v->lap;
  const int32_t done = v->lapsDone;
  if (done != lap) {
    // Back over the line after going back: the lap is restored, not counted again.
    v->lap = static_cast<int16_t>(done);
    return;
  }
  int32_t flags = lapResultFlags;
  if (done >= 0) {
    cw |= CONTROL_CROSSED_START;
    if (gameType == 2) TimeLap(v, done, cw, flags);
  } else if (gameType == 2) {
    // The clock of a timed-laps race starts at the first crossing.
    raceClockRunning = 1;
    countdownStep = 0;
  }
  lap += 1;
  if (lap == raceLaps) {
    cw |= CONTROL_FINISHED;
    // UpdateLapProgress stores cw at its end, so the word goes into the vehicle before InitVehicle
    // and is read back after it; otherwise a change made there would be undone.
    v->controlWord = cw;
    InitVehicle(v, -1);
    cw = v->controlWord;
    if (!raceOver) v->markerLevel = 0;
    if (gameType == 2) EnterRaceTime(v, cw);
    // With the lap held at the last one, the distance falls by about a lap length once node 0 is
    // passed. RankByDistance therefore places finished racers by their old position.
    lap = raceLaps - 1;
  }
  if (lap > 0) v->lapMessageTimer = kLapMessageTicks;
  if (lap == raceLaps - 1 && v->slotNumber == 0) SetLevelSwitch(kLastLapSwitch, 0x01010001);
  lapResultFlags = flags;
  v->lap = v->lapsDone = static_cast<int16_t>(lap);
}
}  // namespace

uint32_t LapNodeLength(int32_t a, int32_t b) {
  if (!IsNode(a) || !IsNode(b)) return 0;
  int32_t ma[3], mb[3];
  Midpoint(NodeOf(a), ma);
  Midpoint(NodeOf(b), mb);
  return WholeLength(ma, mb);
}

void MeasureLap() {
  lapLength = 0;
  int32_t node = 0;
  // A closed chain through all nodes is back at node 0 after this many steps. The bound also ends
  // a chain that loops elsewhere.
  for (int32_t step = 0; step < Nodes().count; ++step) {
    const int32_t next = NodeOf(node).next;
    if (!IsNode(next)) break;
    lapLength += static_cast<int32_t>(LapNodeLength(node, next));
    node = next;
  }
  raceLength = static_cast<uint32_t>(lapLength) * static_cast<uint32_t>(std::max(raceLaps, 0));
}

int32_t GetRaceDistance(const Vehicle* v, int16_t scratch[9]) {
  if (!v || Nodes().count <= 0) return 0;
  const int32_t k = IsNode(v->lapNode) ? static_cast<int32_t>(v->lapNode) : 0;
  // The chain from node 0 to the node p before k; a broken chain ends the walk at its length.
  int64_t sum = 0;
  int32_t p = 0;
  for (int32_t step = 0; step < Nodes().count; ++step) {
    const int32_t next = NodeOf(p).next;
    if (next == k || !IsNode(next)) break;
    sum += LapNodeLength(p, next);
    p = next;
  }
  int32_t left;
  const LapNode node = NodeOf(k);
  if (k != 0) {
    int32_t mid[3];
    Midpoint(node, mid);
    left = static_cast<int32_t>(WholeLength(v->body.position, mid));
  } else {
    // Before node 0 the distance is the way across its line.
    Vector n{WrapSub(node.endB[0], node.endA[0]), 0, WrapSub(node.endB[2], node.endA[2])};
    // The flattened line becomes the x axis of the frame, and z the way across it. A racer 5 units
    // before the line has 5 left however far to the side it is, and 0 on the line itself, which
    // the distance to the midpoint would not give.
    NormalizeVector(&n);
    const int16_t m[9] = {static_cast<int16_t>(n.x), 0, static_cast<int16_t>(n.z), 0, 4096, 0,
                          static_cast<int16_t>(-n.z), 0, static_cast<int16_t>(n.x)};
    if (scratch) std::copy(m, m + 9, scratch);
    // The matrix has to be in the coprocessor registers before ApplyRotation; the rotation that
    // was there is not put back.
    std::memcpy(&GeometryRegisters.rotation, m, sizeof m);
    Vector at{WrapSub(v->body.position[0], node.endA[0]) / 4096, 0, WrapSub(v->body.position[2], node.endA[2]) / 4096},
        out;
    ApplyRotation(&at, &out);
    left = out.z < 0 ? -out.z : out.z;
  }
  // With a lap length of 1000, lap 2 and node 0 ahead at 5 units, the chain gives 1000 and the
  // distance is 2995. With lap -1 the same place gives -5.
  const int64_t distance =
      static_cast<int64_t>(lapLength) * v->lap + sum + (static_cast<int64_t>(LapNodeLength(p, k)) - left);
  return static_cast<int32_t>(std::clamp<int64_t>(distance, INT32_MIN, INT32_MAX));
}

void UpdateLapProgress(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v || (v->controlWord & CONTROL_LAPS_SUSPENDED) || Nodes().count <= 0) return;
  const int32_t t = ticksElapsed;
  uint32_t cw = v->controlWord & ~CONTROL_CROSSED_START;
  if (!(cw & CONTROL_FINISHED)) {
    if (!IsNode(v->lapNode)) v->lapNode = 0;
    const int32_t k = static_cast<int32_t>(v->lapNode);
    const LapNode node = NodeOf(k);
    int16_t frame[9];
    bool wentBack = false;
    if (ProjectOnRouteNode(v, node.endA, node.endB, frame, 1) > 0) {
      if (k == 0) CrossStartLine(v, cw);
      v->lapNode = node.next;
    } else {
      const int32_t q = node.previous;
      const LapNode back = NodeOf(q);
      if (ProjectOnRouteNode(v, back.endA, back.endB, frame, 1) < 0) {
        // Node 0 is ahead again, so GetRaceDistance adds a whole chain; one lap less keeps the
        // distance continuous. lapsDone stays, which lets CrossStartLine tell a return over the
        // line from a new lap.
        if (q == 0 && v->lapsDone >= 0) v->lap = static_cast<int16_t>(v->lapsDone - 1);
        v->lapNode = static_cast<uint32_t>(q);
        wentBack = true;
      }
    }
    // A time stop halts the clock. It restarts only with countdownStep at 0, as the first crossing
    // leaves it.
    if (gameType == 2) {
      if (v->powerUpFlags & (POWERUP_TIME_STOP_REQUEST | POWERUP_TIME_STOP))
        raceClockRunning = 0;
      else if (countdownStep == 0)
        raceClockRunning = 1;
    }
    // A racer that finished at this crossing still takes its distance and wrong-way count this frame.
    const int32_t d = GetRaceDistance(v, frame);
    const int32_t previous = v->distanceRun;
    v->previousDistance = previous;
    v->distanceRun = d;
    const bool backwards =
        wentBack ? static_cast<int64_t>(d) - previous > 20 * t : static_cast<int64_t>(previous) - d > 20 * t;
    v->wrongWayCount = static_cast<int16_t>(backwards ? std::min(v->wrongWayCount + t, kWrongWayMost)
                                                      : std::max(v->wrongWayCount - t, 0));
  }
  v->lapMessageTimer = std::max(v->lapMessageTimer - t, 0);
  // From 0 the level is full after 50 ticks: 50 x 82 is 4100, cut to 4096.
  if ((cw & CONTROL_FINISHED) || raceOver) v->markerLevel = std::min(v->markerLevel + 82 * t, 4096);
  v->controlWord = cw;
}

// On entry keys[i] must belong to the racer in slot i, because finished racers are looked up by
// slot; keys is therefore rewritten only at the end. Equal distances keep their order.
void RankByDistance(const int32_t distances[kRacerSlotCount], int32_t keys[kRacerSlotCount]) {
  struct Entry {
    int32_t key, distance;
  } list[kRacerSlotCount];
  for (int32_t i = 0; i < kRacerSlotCount; ++i) list[i] = {keys[i], distances[i]};
  for (int pass = 0; pass < kRacerSlotCount - 1; ++pass)
    for (int i = 0; i + 1 < kRacerSlotCount; ++i)
      if (list[i + 1].distance > list[i].distance) std::swap(list[i], list[i + 1]);
  // Finished racers keep their places, from the leader down, until one that has not finished.
  for (int32_t place = 0; place < kRacerSlotCount - 1; ++place) {
    int32_t holder = -1;
    for (int32_t s = 0; s < kRacerSlotCount; ++s) {
      const Vehicle* v = racerSlots[s].vehicle;
      if (v && v->racePosition == place) holder = s;
    }
    if (holder < 0) continue;
    if (!(racerSlots[holder].vehicle->controlWord & CONTROL_FINISHED)) break;
    int32_t at = place;
    while (at < kRacerSlotCount && list[at].key != keys[holder]) ++at;
    if (at == kRacerSlotCount) continue;
    // With keys 2, 0, 1, 3 in the list and slot 1 finished at place 0, this gives 1, 2, 0, 3.
    const Entry moved = list[at];
    for (int32_t i = at; i > place; --i) list[i] = list[i - 1];
    list[place] = moved;
  }
  for (int32_t i = 0; i < kRacerSlotCount; ++i) keys[i] = list[i].key;
}

void RankRacers() {
  int32_t distances[kRacerSlotCount], keys[kRacerSlotCount];
  for (int32_t s = 0; s < kRacerSlotCount; ++s) {
    const Vehicle* v = racerSlots[s].vehicle;
    keys[s] = s;
    // An empty slot gets the lowest distance, so it sorts behind the racers.
    distances[s] = v ? v->distanceRun : INT32_MIN;
  }
  RankByDistance(distances, keys);
  // RankByDistance reads the old places, so the new ones are written after it returns.
  for (int32_t place = 0; place < kRacerSlotCount; ++place)
    if (Vehicle* v = racerSlots[keys[place]].vehicle) v->racePosition = static_cast<int16_t>(place);
}

void ResetLapProgressState() {
  lapLength = raceLength = 0;
  lapResultFlags = 0;
  lapSplitDifference = 0;
  bestLapNumber = 0;
}
