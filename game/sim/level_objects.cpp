/*
 * Walks the level's animated objects along their keys, moves what rides on them and keeps the
 * switches that start them. UpdateAnimatedObjects advances the key frames, and the functions that
 * move boxes, scenery and solids fetch their poses through GetAnimatedObjectPose. Records are
 * worked on as copies, so a change counts only once it is written back to its table.
 * ClassifyAnimatedObject replaces an object's flags, so MarkBoxCarriers has to run after it, and
 * after AssignLevelLights, which calls it.
 */
#include "game/sim/level_objects.h"

#include <algorithm>
#include <cstring>

#include "game/sim/vehicle_state.h"
#include "game/world/geometry.h"
#include "game/world/race_state.h"
#include "game/world/vehicle_records.h"
#include "port/wrapping_arithmetic.h"

namespace {
const LevelTable& Objects() { return levelTables.animatedObjects; }
AnimatedObject LoadObject(int32_t i) { return ReadTrackRecord<AnimatedObject>(Objects(), i); }
void StoreObject(int32_t i, const AnimatedObject& a) { WriteTrackRecord(Objects(), i, a); }
bool IsObject(int32_t i) { return i >= 0 && i < Objects().count; }

// Keys in use: the file's count, never more than the record holds.
int32_t KeyCount(const AnimatedObject& a) { return std::min<int32_t>(a.keyCount, kMaxAnimKeys); }

// 0xFFFF stands for no switch and is refused even when the range would reach it.
bool InRange(uint16_t switchIndex, int32_t first, int32_t last) {
  return switchIndex != 0xFFFF && switchIndex >= first && switchIndex <= last;
}

// One tick of an object's walk along its keys.
void StepObject(AnimatedObject& a, uint8_t& f) {
  const int32_t n = KeyCount(a);
  if (n == 0) return;
  int32_t k = std::min<int32_t>(a.currentKey, n - 1);
  int32_t fr = a.keys[k].currentFrame;
  const int32_t d = a.keys[k].duration;
  const bool forwards = a.direction >= 0;

  bool advance = true;
  if (a.switchIndex != 0xFFFF) {
    if (k == 0 && fr == 0) {
      if (forwards) {
        advance = false;
        // The delay runs down only while the switch triggers; another tick arms it afresh. With a
        // countdown of 3, the third triggering tick in a row brings it to 0 and the object sets
        // off.
        if (SwitchTriggers(LevelSwitch(a.switchIndex)) && a.countdown >= 0) {
          a.countdown -= 1;
          if (a.countdown < 1) {
            advance = true;
            f |= kObjectTriggered;
            // The start delay is used up: the wait at the end arms itself with the end delay.
            a.countdown = -1;
          }
        } else {
          a.countdown = a.startDelay;
        }
      }
    } else if (k == n - 1 && fr == d) {
      if (forwards) {
        advance = false;
        if (a.mode == kObjectOnce) {
          a.mode = kObjectStopped;
        } else if (a.countdown >= 0) {
          a.countdown -= 1;
          // Turning takes up this tick: advance stays false, and the way back begins with the next
          // one.
          if (a.countdown < 1) a.direction = -1;
        } else {
          a.countdown = a.endDelay;
        }
      }
    }
  }
  if (!advance) return;

  f |= kObjectAdvanced;
  if (forwards) {
    if (k == 0 && fr == 0) f |= kObjectLeftStart;
    const int32_t old = fr;
    fr += 1;
    // The end of a key and frame 0 of the next are the same pose, so the walk goes straight on to
    // the next key.
    if (fr >= d) {
      if (k < n - 1) {
        k += 1;
        fr = 0;
      } else {
        fr = d;
        switch (a.mode) {
          case kObjectOnce:
            // The first tick at the end sets fr to d; the next one finds it there already and
            // stops the object.
            if (fr == old) a.mode = kObjectStopped;
            break;
          case kObjectLoop:
            k = 0;
            fr = 0;
            break;
          case kObjectBackAndForth:
          case kObjectThereAndBack:
            // With a switch, the wait at the end turns the object instead, once the end delay is
            // over.
            if (a.switchIndex == 0xFFFF) a.direction = -1;
            break;
          default:
            break;
        }
      }
    }
  } else {
    const int32_t old = fr;
    fr -= 1;
    // Frame 0 is passed over for the end of the key before, which is the same pose: key 1 at frame
    // 1 steps back to key 0 at its full duration.
    if (fr < 1) {
      k -= 1;
      if (k >= 0) {
        fr = a.keys[k].duration;
      } else {
        k = 0;
        fr = 0;
        // There-and-back stops once it stands at its start; the others turn forwards.
        if (a.mode == kObjectThereAndBack) {
          if (old == 0) a.mode = kObjectStopped;
        } else {
          a.direction = 1;
        }
      }
    }
  }
  a.currentKey = static_cast<uint8_t>(k);
  // The key left behind keeps a stale frame. Entering a key sets its frame anew, to 0 forwards and
  // to its duration backwards.
  a.keys[k].currentFrame = static_cast<uint16_t>(fr);
}

// out = a x b as the coprocessor multiplies matrices (MatrixProduct12), on the records' arrays.
void MultiplyShifted(const int16_t a[9], const int16_t b[9], int16_t out[9]) {
  Matrix ma, mb;
  std::memcpy(ma.m, a, sizeof ma.m);
  std::memcpy(mb.m, b, sizeof mb.m);
  const Matrix r = MatrixProduct12(ma, mb);
  std::memcpy(out, r.m, sizeof r.m);
}

void Transpose(const int16_t in[9], int16_t out[9]) {
  int16_t t[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[c * 3 + r] = in[r * 3 + c];
  std::copy(t, t + 9, out);
}

int32_t Lerp(int32_t from, int32_t to, uint32_t t) {
  // t counts in 4096ths: from 0 to 8000 at 1024 gives 2000. The product needs 64 bits before the
  // shift.
  return WrapAdd(from, static_cast<int32_t>((static_cast<int64_t>(to) - from) * static_cast<int64_t>(t) >> 12));
}

const LevelTable& Switches() { return levelTables.switchTable; }
}  // namespace

bool SwitchTriggers(uint32_t word) {
  // State 2 triggers at age 1 alone, so once per touch; other states trigger for as long as the
  // age is above 0.
  uint32_t state = word & 0xFFFF, age = (word >> 24) & 0xF;
  return state == 2 ? age == 1 : age > 0;
}

void UpdateAnimatedObjects() {
  for (int32_t i = 0; i < Objects().count; ++i) {
    AnimatedObject a = LoadObject(i);
    // These three flags tell of the current update only; f gathers them over all its ticks.
    uint8_t f = a.flags & ~(kObjectLeftStart | kObjectAdvanced | kObjectTriggered);
    // Platforms that carry vehicles stand still during a time stop and once a scene's vehicle is
    // chosen.
    bool stepped = !(a.flags & kObjectCarriesBox) || (!timeStopActive && chosenVehicle == -1);
    if (stepped)
      for (int32_t t = 0; t < ticksElapsed; ++t)
        if (a.mode != kObjectStopped) StepObject(a, f);
    a.flags = f;
    StoreObject(i, a);
  }
}

// Hands out the pose stored by the last call, then stores the one for the current key frame, so
// riders follow one call behind. It is no plain read: each call can move the stored pose on. A bad
// index leaves the outputs untouched.
void GetAnimatedObjectPose(int32_t index, int32_t position[3], int16_t matrix[9], int16_t transposed[9]) {
  if (!IsObject(index)) return;
  AnimatedObject a = LoadObject(index);
  std::copy(a.currentPosition, a.currentPosition + 3, position);
  std::copy(a.currentMatrix, a.currentMatrix + 9, matrix);
  if (transposed) Transpose(a.currentMatrix, transposed);

  const int32_t n = KeyCount(a);
  if (n == 0) return;
  const int32_t k = std::min<int32_t>(a.currentKey, n - 1);
  const AnimKey& key = a.keys[k];
  if (key.duration == 0) return;
  // Frame 15 of 60 gives 1024, a quarter of the way from the key before, or from the base pose for
  // key 0. A duration of 0 has returned above, before the division.
  const uint32_t t = (static_cast<uint32_t>(key.currentFrame) * 4096u) / key.duration;
  const int32_t zeroAngles[3] = {0, 0, 0};
  const int32_t* fromPosition = k == 0 ? a.basePosition : a.keys[k - 1].position;
  const int32_t* fromAngles = k == 0 ? zeroAngles : a.keys[k - 1].angles;

  if (a.flags & kObjectMoves) {
    for (int axis = 0; axis < 3; ++axis) {
      int32_t p = Lerp(fromPosition[axis], key.position[axis], t);
      // position still holds the old pose, so motion is a quarter of the move from there to the
      // new one.
      a.motion[axis] = WrapSub(p, position[axis]) / 4;
      a.currentPosition[axis] = p;
    }
  }
  if (a.flags & kObjectTurns) {
    int32_t angles[3];
    for (int axis = 0; axis < 3; ++axis) angles[axis] = Lerp(fromAngles[axis], key.angles[axis], t);
    Matrix r;
    BuildRotationMatrix(angles[0], &r, angles[1], angles[2]);
    // Angles are measured from the base matrix, not from the last pose, so rounding does not build
    // up from frame to frame.
    MultiplyShifted(a.baseMatrix, &r.m[0][0], a.currentMatrix);
    if (transposed) {
      int16_t oldTransposed[9];
      Transpose(matrix, oldTransposed);
      // The transpose of the old matrix undoes its rotation, which leaves the turn from the old
      // pose to the new. Scenery passes no transposed matrix and skips this.
      MultiplyShifted(oldTransposed, a.currentMatrix, a.turn);
    }
  }
  StoreObject(index, a);
}

void MoveAnimatedBoxes() {
  const LevelTable& boxes = levelTables.collisionBoxes;
  for (int32_t i = 0; i < boxes.count; ++i) {
    CollisionBox b = ReadTrackRecord<CollisionBox>(boxes, i);
    if (!IsObject(b.animatedObject)) continue;
    GetAnimatedObjectPose(b.animatedObject, b.model.position, b.model.matrix, b.worldToLocal);
    WriteTrackRecord(boxes, i, b);
  }
}

void MoveAnimatedScenery() {
  const LevelTable& scenery = levelTables.sceneryInstances;
  for (int32_t i = 0; i < scenery.count; ++i) {
    SceneryInstance s = ReadTrackRecord<SceneryInstance>(scenery, i);
    if (!IsObject(s.animatedObject)) continue;
    GetAnimatedObjectPose(s.animatedObject, s.model.position, s.model.matrix, nullptr);
    WriteTrackRecord(scenery, i, s);
  }
}

void MoveAnimatedSolids() {
  const LevelTable& solids = levelTables.solidScenery;
  for (int32_t i = 0; i < solids.count; ++i) {
    SolidScenery s = ReadTrackRecord<SolidScenery>(solids, i);
    if (!IsObject(s.animatedObject)) continue;
    GetAnimatedObjectPose(s.animatedObject, s.model.position, s.model.matrix, s.worldToLocal);
    WriteTrackRecord(solids, i, s);
  }
}

void FinishAnimatedObjects(int32_t first, int32_t last) {
  for (int32_t i = 0; i < Objects().count; ++i) {
    AnimatedObject a = LoadObject(i);
    if (!InRange(a.switchIndex, first, last)) continue;
    uint32_t word = LevelSwitch(a.switchIndex);
    const int32_t n = KeyCount(a);
    // Only a switch in state 1 with a touch or an age in its upper half sends its objects to their
    // end.
    if ((word & 0xFFFF) != 1 || (word >> 16) == 0 || n == 0) continue;
    a.mode = kObjectStopped;
    a.currentKey = static_cast<uint8_t>(n - 1);
    a.keys[n - 1].currentFrame = a.keys[n - 1].duration;
    StoreObject(i, a);
  }
}

void ResetAnimatedObjects(int32_t first, int32_t last) {
  for (int32_t i = 0; i < Objects().count; ++i) {
    AnimatedObject a = LoadObject(i);
    if (!InRange(a.switchIndex, first, last)) continue;
    a.currentKey = 0;
    a.keys[0].currentFrame = 0;
    // An object still under way keeps its mode and direction; only its place on the keys goes
    // back.
    if (a.mode == kObjectStopped) {
      a.mode = a.initialMode;
      // A there-and-back object stopped facing its start: it sets off forwards again.
      a.direction = 1;
    }
    StoreObject(i, a);
  }
}

void MarkBoxCarriers() {
  const LevelTable& boxes = levelTables.collisionBoxes;
  for (int32_t i = 0; i < boxes.count; ++i) {
    int16_t carrier = ReadTrackRecord<CollisionBox>(boxes, i).animatedObject;
    if (!IsObject(carrier)) continue;
    AnimatedObject a = LoadObject(carrier);
    a.flags |= kObjectCarriesBox;
    StoreObject(carrier, a);
  }
}

uint8_t ClassifyAnimatedObject(int32_t index) {
  if (!IsObject(index)) return 0;
  AnimatedObject a = LoadObject(index);
  uint8_t f = 0;
  for (int32_t k = 0; k < KeyCount(a); ++k)
    for (int axis = 0; axis < 3; ++axis) {
      // Keys are compared with the base pose, not with each other; one differing axis in one key
      // is enough.
      if (a.keys[k].position[axis] != a.basePosition[axis]) f |= kObjectMoves;
      if (a.keys[k].angles[axis] != 0) f |= kObjectTurns;
    }
  a.flags = f;
  StoreObject(index, a);
  return f;
}

void AgeSwitches() {
  const LevelTable& table = Switches();
  for (int32_t i = 0; i < table.count; ++i) {
    uint32_t w = ReadTrackRecord<uint32_t>(table, i);
    uint32_t touches = (w >> 16) & 0xFF;
    uint32_t top = 0;
    if (touches) {
      // Age is 1 on the first pass that finds a touch and 2 while touches go on. A word of
      // 0x00400000, touched by slot 2, becomes 0x41000000: age 1, with the racer's bit copied to
      // the top.
      uint32_t age = std::min<uint32_t>(((w >> 24) & 0xF) + 1, 2);
      top = age | (touches & 0xF0);
    }
    w = (w & 0x00FFFFFF) | (top << 24);
    // Latched switches keep their touches.
    if ((w & 0xFFFF) != 1) w &= 0xFF00FFFF;
    WriteTrackRecord(table, i, w);
  }
}

void TouchSwitch(const Vehicle* vehicle, int32_t index) {
  if (!vehicle || vehicle->slotNumber < 0 || vehicle->slotNumber > 3) return;
  uint32_t w = LevelSwitch(index);
  // Each racer has its own bit from 20 up. A fresh touch does not trigger until AgeSwitches has
  // given it an age.
  SetLevelSwitch(index, w | (1u << (16 + 4 + vehicle->slotNumber)));
}

void ClearSwitchRange(int32_t first, int32_t last) {
  // The state in the low half stays while touches and age go. The range is cut to the table, so
  // last may lie past its end.
  for (int32_t i = std::max(first, 0); i <= last && i < Switches().count; ++i)
    SetLevelSwitch(i, LevelSwitch(i) & 0xFFFF);
}
