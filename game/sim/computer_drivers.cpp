/*
 * Turns a computer racer's place, neighbours and route target into the throttle, steering and
 * boost bits of its control word. DriveComputerRacer looks over the other racers, advances the
 * route target, checks whether the vehicle is stuck, then computes an aim point and lets either
 * ReactToRacers or DriveNormally set the pedals and steering. The bits are built in a local word
 * and stored at the end, while the route target, stuck watch and reversing state stay in the
 * Vehicle between frames. Positions and speeds count 4096 to the unit, and so do the frame rows.
 */
#include "game/sim/computer_drivers.h"

#include <algorithm>
#include <cstdlib>

#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "game/world/vehicle_records.h"
#include "port/wrapping_arithmetic.h"

// Skill 0 splits evenly (0..3 branch 0, 4..7 branch 1), skill 1 keeps to branch 0, and skill 2
// fails on the 0 and so takes branch 1 where there is one.
const int8_t routeChoiceTable[4][2] = {{4, 8}, {8, -1}, {0, 8}, {0, 8}};

namespace {
// In units these speeds are 254, 213, 290, 100 and 42; the reaches below are already whole units,
// to match WholeDistance.
constexpr int32_t kFast = 0xFE000, kQuick = 0xD5000, kTop = 0x122000, kSlow = 0x64000, kCrawl = 0x2A000;
constexpr int32_t kReactionReach = 4096, kCatchUpReach = 8192, kEaseOffReach = 24576;
constexpr uint32_t kAggressive = POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION;
constexpr uint32_t kUntouchable = 0xCF00;  // aggression, ghost or frozen

const LevelTable& Nodes() { return levelTables.routeNodes; }

// The pedal and steering helpers clear the opposing bit too, because the word still carries the
// bits of the frame before.
void Accelerate(uint32_t& cw) { cw = (cw | CONTROL_ACCELERATE) & ~CONTROL_BRAKE; }
void Brake(uint32_t& cw) { cw = (cw | CONTROL_BRAKE) & ~CONTROL_ACCELERATE; }
void Coast(uint32_t& cw) { cw &= ~(CONTROL_ACCELERATE | CONTROL_BRAKE); }
void Straight(uint32_t& cw) { cw &= ~(CONTROL_LEFT | CONTROL_RIGHT); }
void SteerLeft(uint32_t& cw) { cw = (cw | CONTROL_LEFT) & ~CONTROL_RIGHT; }
void SteerRight(uint32_t& cw) { cw = (cw | CONTROL_RIGHT) & ~CONTROL_LEFT; }
void SteerTowards(uint32_t& cw, int32_t side) { side < 1 ? SteerLeft(cw) : SteerRight(cw); }

// Above 254.0 brake, above 213.0 coast, else accelerate.
void ThrottleBySpeed(uint32_t& cw, int32_t speed) {
  if (speed > kFast)
    Brake(cw);
  else if (speed > kQuick)
    Coast(cw);
  else
    Accelerate(cw);
}

int32_t WholeDistance(const Vehicle* a, const Vehicle* b) {
  Vector d{WrapSub(b->body.position[0], a->body.position[0]) / 4096,
           WrapSub(b->body.position[1], a->body.position[1]) / 4096,
           WrapSub(b->body.position[2], a->body.position[2]) / 4096};
  // The length is unsigned; the cap keeps a huge one from turning negative in the signed result.
  return static_cast<int32_t>(std::min<uint32_t>(VectorLength(&d), 0x7FFFFFFF));
}

// Row 2 of the line's frame times the whole-unit offset of p from a (y dropped).
int32_t Across(const int16_t frame[9], const int32_t a[3], const int32_t p[3]) {
  const int32_t dx = WrapSub(p[0], a[0]) / 4096, dz = WrapSub(p[2], a[2]) / 4096;
  // The shift rounds down, so half a unit beyond the line gives 0 and half a unit short of it
  // gives -1.
  return WrapAdd(WrapMul(frame[6], dx), WrapMul(frame[8], dz)) >> 12;
}

bool BetweenEnds(const int32_t a[3], const int32_t b[3], const int32_t p[3]) {
  // The point lies between the ends when it is not behind a and not past b. With a at x 0 and b at
  // 1000, x 400 gives 97 and 146 (inside), while x 1200 gives a `to` of -49 (outside).
  const int64_t ux = WrapSub(b[0], a[0]) / 4096, uz = WrapSub(b[2], a[2]) / 4096;
  // Each product shifted, not their sum: near an end the two differ in sign.
  const int64_t from = (ux * (WrapSub(p[0], a[0]) / 4096) >> 12) + (uz * (WrapSub(p[2], a[2]) / 4096) >> 12);
  const int64_t to = (ux * (WrapSub(b[0], p[0]) / 4096) >> 12) + (uz * (WrapSub(b[2], p[2]) / 4096) >> 12);
  return from >= 0 && to >= 0;
}

RouteNode NodeOf(uint32_t index) { return ReadTrackRecord<RouteNode>(Nodes(), static_cast<int32_t>(index)); }

struct Neighbour {
  const Vehicle* vehicle = nullptr;
  int32_t distance = 0;
};

// An aggressive driver rams a racer it may touch, now and then: full ahead when the racer lies
// straight on (side `straight`, ahead 8 and behind 1), else steering toward him.
bool TryRam(const Vehicle* v, uint32_t& cw, int32_t caution, bool boost, uint32_t his, int32_t s, int32_t straight) {
  // The number is drawn only when the earlier tests pass. The chance is (caution + 1) in 16:
  // caution 3 rams one time in four, caution 15 every time, so a higher value means more daring.
  if (boost || !(v->powerUpFlags & kAggressive) || (his & kUntouchable) || (GameRand() & 15) > caution) return false;
  if (s == straight || s == -straight) {
    Accelerate(cw);
    Straight(cw);
  } else {
    ThrottleBySpeed(cw, v->speed);
    SteerTowards(cw, s);
  }
  return true;
}

// Ram, pass or block: true when the reaction decided this frame's controls.
bool ReactToRacers(const Vehicle* v, uint32_t& cw, int32_t caution, bool boost, const Neighbour& ahead,
                   const Neighbour& behind, int32_t s1) {
  const uint32_t mine = v->powerUpFlags;
  if (ahead.vehicle && v->racePosition > 0 && ahead.distance <= kReactionReach) {
    const uint32_t his = ahead.vehicle->powerUpFlags;
    const int32_t s = GetTargetSide(v, ahead.vehicle->body.position, v->frontWheelFrameT);
    if (TryRam(v, cw, caution, boost, his, s, 8)) return true;
    // A speed-up of the same level as his, or higher, is enough to try to pass.
    const bool faster = !(his & POWERUP_SPEED_UP) ||
                        ((mine & POWERUP_SPEED_UP_1) && !(his & (POWERUP_SPEED_UP_2 | POWERUP_SPEED_UP_3))) ||
                        ((mine & POWERUP_SPEED_UP_2) && !(his & POWERUP_SPEED_UP_3)) || (mine & POWERUP_SPEED_UP_3);
    // The chance is drawn before his side is looked at: it is used up even when he is not straight ahead.
    if (faster && (GameRand() & 15) <= caution && (s == 8 || s == -8)) {
      // Past him on the side the target allows.
      if (s1 == s) {
        Accelerate(cw);
        Straight(cw);
        return true;
      }
      // Here s is 8 or -8. A target further out on his side (s 8, s1 7) is reached by steering to
      // that side; otherwise the driver goes round him on the other side.
      if (s1 == (s > 0 ? 7 : -7)) {
        s > 0 ? SteerRight(cw) : SteerLeft(cw);
      } else {
        s > 0 ? SteerLeft(cw) : SteerRight(cw);
      }
      v->speed > kFast ? Coast(cw) : Accelerate(cw);
      return true;
    }
  }
  // A racer behind can only be rammed, not passed, so a failed attempt leaves the frame to
  // DriveNormally.
  if (behind.vehicle && v->racePosition < 3 && behind.distance <= kReactionReach) {
    const uint32_t his = behind.vehicle->powerUpFlags;
    const int32_t s = GetTargetSide(v, behind.vehicle->body.position, v->frontWheelFrameT);
    if (TryRam(v, cw, caution, boost, his, s, 1)) return true;
  }
  return false;
}

void DriveNormally(Vehicle* v, uint32_t& cw, int32_t s1, int32_t s2, bool easeOff, int32_t caution) {
  // The body's view decides until it points straight at the target; then the front wheels' view
  // takes over for the fine correction.
  int32_t s = s2 == 8 || s2 == -8 ? s1 : s2;
  int32_t speed = v->speed;
  // Only the speed used in the comparisons is raised, by a factor from 1 (caution 15) to 3
  // (caution 0). At caution 0 a real 100 counts as 300, above kTop, so the driver coasts even when
  // straight on.
  if (easeOff && v->forwardTimer <= 0)
    speed = static_cast<int32_t>((static_cast<int64_t>(speed) * (4096 + 8192 * (15 - caution) / 15)) >> 12);

  // With the target behind, the vehicle backs up with the wheels turned away from it, which swings
  // the nose toward it.
  if ((s == 1 || s == -1) && v->forwardTimer <= 0) {
    v->reverseTurn = 1;
    Brake(cw);
    s == -1 ? SteerRight(cw) : SteerLeft(cw);
    return;
  }
  if (v->forwardTimer <= 0) {
    // After a reversing turn, reversing is barred for 250 ticks, so the driver does not flip
    // between backing and driving on. reverseTurn must be read here before it is cleared below.
    if (v->reverseTurn) v->forwardTimer = 250;
  } else {
    v->forwardTimer = static_cast<int16_t>(v->forwardTimer - ticksElapsed);
  }
  v->reverseTurn = 0;

  if (v->stuck) {
    // The side is chosen once and kept until the next stuck sample zeroes stuckSteer, so the
    // steering does not waver from frame to frame.
    if (v->stuckSteer == 0) v->stuckSteer = s == -8 ? -1 : 1;
    v->stuckSteer < 0 ? SteerLeft(cw) : SteerRight(cw);
    Accelerate(cw);
    return;
  }
  if (s == 8 || s == -8) {
    if (speed <= kTop) {
      Accelerate(cw);
      Straight(cw);
    } else {
      Coast(cw);
    }
    return;
  }
  s > 0 ? SteerRight(cw) : SteerLeft(cw);
  // The wider the angle, the lower the speed up to which the driver still accelerates: 254 in
  // sector 7, 100 in sector 6, 42 in sector 4.
  switch (std::abs(s)) {
    case 7:
      speed <= kFast ? Accelerate(cw) : Coast(cw);
      break;
    case 6:
      speed <= kSlow ? Accelerate(cw) : Coast(cw);
      break;
    case 4:
      if (speed > kQuick)
        Brake(cw);
      else if (speed <= kCrawl)
        Accelerate(cw);
      else
        Coast(cw);
      break;
    case 5:
    case 3:
    case 2:
      if (speed > kQuick)
        Brake(cw);
      else if (speed <= kSlow)
        Accelerate(cw);
      else
        Coast(cw);
      break;
    default:
      break;  // behind while the forward lock runs: the throttle stays as it was
  }
}
}  // namespace

int32_t ProjectOnRouteNode(const Vehicle* v, const int32_t a[3], const int32_t b[3], int16_t frame[9],
                           int32_t checkCrossing) {
  Vector u{WrapSub(b[0], a[0]) / 4096, 0, WrapSub(b[2], a[2]) / 4096};
  NormalizeVector(&u);
  // Row 2 is the line's direction turned a quarter: a line running along +x has +z as its way of
  // travel, and swapping a and b reverses it. The frame is filled before any return, since callers
  // use it whatever the result.
  const int16_t m[9] = {static_cast<int16_t>(u.x), 0, static_cast<int16_t>(u.z), 0, 4096, 0,
                        static_cast<int16_t>(-u.z), 0, static_cast<int16_t>(u.x)};
  std::copy(m, m + 9, frame);
  const int32_t now = Across(m, a, v->body.position);
  if (!checkCrossing) return now >= 1 ? 1 : 0;
  const int32_t before = Across(m, a, v->previousPosition);
  int32_t crossed = 0;
  // Zero counts as the near side in both tests, so a vehicle stopping exactly on the line is not
  // counted twice: 0 to 3 is forwards, 3 to 0 backwards, 0 to -2 nothing.
  if (now <= 0 && before > 0) crossed = -1;
  if (before <= 0 && now > 0) crossed = 1;
  return crossed && BetweenEnds(a, b, v->body.position) ? crossed : 0;
}

int32_t GetTargetSide(const Vehicle* v, const int32_t point[3], const int16_t m[9]) {
  Vector d{WrapSub(point[0], v->body.position[0]), WrapSub(point[1], v->body.position[1]),
           WrapSub(point[2], v->body.position[2])};
  NormalizeVector(&d);
  const int32_t x = (m[0] * d.x + m[1] * d.y + m[2] * d.z) >> 12;
  const int32_t z = (m[6] * d.x + m[7] * d.y + m[8] * d.z) >> 12;
  int32_t sector;
  // The limits are 4096 times the cosines of 22.5, 45 and 67.5 degrees, so each sector spans 22.5
  // degrees. A level point 30 degrees to the right has z about 3547 and gives 7.
  if (z > 3784)
    sector = 8;
  else if (z > 2896)
    sector = 7;
  else if (z > 1568)
    sector = 6;
  else if (z > 0)
    sector = 5;
  else if (z > -1568)
    sector = 4;
  else if (z > -2896)
    sector = 3;
  else if (z > -3784)
    sector = 2;
  else
    sector = 1;
  return x < 0 ? -sector : sector;
}

uint32_t FindStartNode() {
  for (int32_t i = 0; i < Nodes().count; ++i)
    if (NodeOf(static_cast<uint32_t>(i)).startFlag) return static_cast<uint32_t>(i);
  return 0;
}

void DriveComputerRacer(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v || Nodes().count <= 0) return;
  uint32_t cw = v->controlWord;
  if ((v->powerUpFlags & POWERUP_FROZEN_ANY) || !(cw & CONTROL_COMPUTER) || (cw & CONTROL_HELD)) return;

  // Aggression beyond 15 (the table's 255) counts as the most daring.
  int32_t caution = std::min<int32_t>(v->aggression, 15);
  int32_t skill = std::min<int32_t>(v->computerSkill, 2);
  // An index out of range restarts at the start node; DriveScriptedRacer relies on this by passing
  // 0xFFFFFFFF for a fresh drive.
  if (v->routeTarget >= static_cast<uint32_t>(Nodes().count)) v->routeTarget = FindStartNode();

  const int32_t me = v->racePosition;
  Neighbour ahead, behind;
  bool boost = false, easeOff = false;
  for (int32_t j = 0; j < kRacerSlotCount; ++j) {
    const Vehicle* other = racerSlots[j].vehicle;
    if (!other || other == v) continue;
    const int32_t dist = WholeDistance(v, other);
    const int32_t his = other->racePosition;
    if (me > 0 && his < me) {
      // This keeps the nearest racer in any better place, not the one directly in front in the
      // order; on equal distance the later slot wins.
      if (!ahead.vehicle || dist <= ahead.distance) ahead = {other, dist};
      // Places count from 0. A second-placed driver far behind slot 0, or a last-placed one far
      // behind slot 0 or 1, gets full daring, the skill 2 branches and the boost bit, and boost in
      // turn rules out ramming.
      if (((me == 1 && j == 0) || (me == 3 && (j == 0 || j == 1))) && dist > kCatchUpReach) {
        caution = 15;
        skill = 2;
        boost = true;
        cw |= CONTROL_BOOST;
      }
    }
    if (me < 3 && me < his) {
      if (!behind.vehicle || dist <= behind.distance) behind = {other, dist};
      if (gameType == 0 || gameType == 1) {
        if (j == 0 && dist > kEaseOffReach) easeOff = true;
      } else if (gameType != 2 && (j == 0 || j == 1) && his == 2 && dist > kEaseOffReach) {
        // Here 1 - j is the other of slots 0 and 1: the driver eases off only when those two hold
        // the last two places.
        const Vehicle* otherPlayer = racerSlots[1 - j].vehicle;
        if (otherPlayer && otherPlayer->racePosition == 3) easeOff = true;
      }
    }
  }

  RouteNode node = NodeOf(v->routeTarget);
  int16_t frame[9];
  if (ProjectOnRouteNode(v, node.pointA, node.pointB, frame, 0) == 1) {
    const int32_t r = GameRand() & 7;
    const int32_t branches = std::min<int32_t>(node.branchCount, 1);
    bool taken = false;
    for (int32_t k = 0; k <= branches && !taken; ++k) {
      const int32_t p = routeChoiceTable[skill][k];
      if (p >= 0 && r < p) {
        // 0xFFFF marks a missing successor: the old target stays, and `taken` still blocks the
        // fallback below.
        if (node.next[k] != 0xFFFF) v->routeTarget = node.next[k];
        taken = true;
      }
    }
    // Needed for a node with one successor at skill 2, where the 0 in the table never matches:
    // next[0] is taken.
    if (!taken && node.next[branches] != 0xFFFF) v->routeTarget = node.next[branches];
    // The aim is the new target's line.
    node = NodeOf(v->routeTarget);
    ProjectOnRouteNode(v, node.pointA, node.pointB, frame, 0);
  }

  v->stuckTimer = static_cast<int8_t>(v->stuckTimer - ticksElapsed);
  if (v->stuckTimer <= 0) {
    Vector moved{WrapSub(v->body.position[0], v->stuckSample[0]), WrapSub(v->body.position[1], v->stuckSample[1]),
                 WrapSub(v->body.position[2], v->stuckSample[2])};
    // The old sample must be compared before it is overwritten. Moving 1024 units or less between
    // samples, at least 25 ticks apart, counts as stuck.
    std::copy(v->body.position, v->body.position + 3, v->stuckSample);
    if (VectorLength(&moved) <= 1024u * 4096u) {
      v->stuck = 1;
      v->stuckSteer = 0;
    } else {
      v->stuck = 0;
    }
    v->stuckTimer = 25;
  }

  // An overturned vehicle keeps its earlier pedal and steering bits, but its route target and
  // stuck watch have already been updated.
  if (cw & CONTROL_UPSIDE_DOWN) {
    v->controlWord = cw;
    return;
  }

  int32_t target[3];
  // The aim lies lateralAim / 255 of the way from A to B (51 on a span of 1000 gives 200), then
  // 4096 units beyond the line, so it is still ahead when the line is reached.
  for (int axis = 0; axis < 3; ++axis) {
    const int32_t span = WrapSub(node.pointB[axis], node.pointA[axis]) / 4096;
    // |span x lateral / 255| <= 2^19, so its 20.12 form fits; the sums wrap.
    target[axis] = WrapAdd(WrapAdd(node.pointA[axis], (span * node.lateralAim / 255) * 4096), frame[6 + axis] * 4096);
  }
  const int32_t s1 = GetTargetSide(v, target, v->frontWheelFrameT);
  const int32_t s2 = GetTargetSide(v, target, v->worldToLocal);

  bool decided = false;
  // Other racers matter only while the front wheels point within 45 degrees of the target and the
  // vehicle is not stuck.
  if (!v->stuck && std::abs(s1) >= 7) decided = ReactToRacers(v, cw, caution, boost, ahead, behind, s1);
  if (!decided) DriveNormally(v, cw, s1, s2, easeOff, caution);
  v->controlWord = cw;
}
