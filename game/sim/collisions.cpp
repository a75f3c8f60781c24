/*
 * Finds what a vehicle touches in a tick and changes its momentum to answer it; a last routine
 * keeps the camera off walls. The shape tests return 1 and write six words, the contact point and
 * then the normal, which the callers add to sums in the vehicle. ClearContacts must empty those
 * sums before a new round of tests. CollideVehicleWithVehicles also stores momentumSize and
 * momentumDirection, which CollideVehicleWithScene reads to tell whether the vehicle is moving
 * into a surface. Directions and normals are fixed point with 4096 as 1.
 */
#include "game/sim/collisions.h"

#include <cstring>

#include "game/sim/game_sound.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/vehicle_sound.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "game/world/power_up_combos.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"

// Indexed by gate type. The negative entry, type 7, marks the special gate, which PassColourGate
// hides once it is passed and gives a longer trail and its own sound.
const int32_t gateTypeColours[9] = {0, 0x0000ff, 0x00a0ff, 0x00ffff, 0x00ff00, 0xff4000, 0x800080, -1, 0};

namespace {
constexpr uint16_t kTeleportGate = 8;
constexpr uint32_t kContactBitsCleared = CONTROL_KNOCKED | CONTROL_VEHICLE_CONTACT | CONTROL_SCENE_CONTACT;
// Vehicles with these bits skip walls and solids, but still pass gates.
constexpr uint32_t kNoWallsBits = POWERUP_FROZEN_ANY | POWERUP_TELEPORT_ANY;
constexpr uint32_t kGhostBits = POWERUP_GHOST_REQUEST | POWERUP_GHOST;
constexpr uint32_t kAggressionBits = POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION;
constexpr uint32_t kNoPairBits = kGhostBits | POWERUP_TELEPORT_ANY;
constexpr uint16_t kTouchOnly = 0x8000;
constexpr uint16_t kGhostsPass = 0x1;
constexpr int32_t kResponse = 5734;  // 1.4: the part into the surface comes back at 0.4
constexpr int32_t kSampleGate = 31, kSampleSpecialGate = 32;

// Keeps the low 32 bits, so sums are formed in 64 bits and wrap around instead of overflowing a
// signed int.
inline int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint64_t>(x)); }

// The difference of two 20.12 points in whole units (toward zero).
Vector WholeOffset(const int32_t a[3], const int32_t b[3]) {
  // The division rounds toward zero, unlike a shift: -6000 / 4096 gives -1, where a shift by 12
  // would give -2.
  return Vector{Wrap((int64_t{a[0]} - b[0]) / 4096), Wrap((int64_t{a[1]} - b[1]) / 4096),
                Wrap((int64_t{a[2]} - b[2]) / 4096)};
}
// The coprocessor square of a whole-unit offset: of its low 16 bits.
int64_t Square16(int32_t x) {
  // An offset of 65536 squares to 0 here, so a very distant shape could look close. That is why
  // the box tests in the callers have to come before the sphere and cylinder tests.
  const int16_t s = static_cast<int16_t>(x);
  return int64_t{s} * s;
}
// Tests the object's origin against the vehicle's box, edges included. An object whose origin is
// outside the box is not tested further, however large it is, so the box must allow for the size
// of the scenery.
bool Inside(const int32_t p[3], const Vehicle* v, bool yToo) {
  return p[0] >= v->boundsMin[0] && p[0] <= v->boundsMax[0] && p[2] >= v->boundsMin[2] && p[2] <= v->boundsMax[2] &&
         (!yToo || (p[1] >= v->boundsMin[1] && p[1] <= v->boundsMax[1]));
}
int32_t Abs(int32_t x) { return x < 0 ? -x : x; }
CollisionSphere WallSphere(const Vehicle* v) { return {v->wallReach, v->wallRadius, v->wallRadiusSquared}; }
CollisionSphere BumpSphere(const Vehicle* v) { return {v->bumpReach, v->bumpRadius, v->bumpRadiusSquared}; }

void WriteContact(const Vector& point, const Vector& normal, int32_t out[6]) {
  out[0] = point.x, out[1] = point.y, out[2] = point.z;
  out[3] = normal.x, out[4] = normal.y, out[5] = normal.z;
}

// The contact point and normal counted into the vehicle's scene sums.
void CountSceneContact(Vehicle* v, const int32_t c[6]) {
  // contactNormal holds a plain sum until CollideVehicleWithScene scales it back to unit length.
  for (int a = 0; a < 3; ++a) {
    v->contactPointSum[a] = Wrap(int64_t{v->contactPointSum[a]} + c[a]);
    v->contactNormal[a] = Wrap(int64_t{v->contactNormal[a]} + c[3 + a]);
  }
  v->contactCount += 1;
  v->contactNormalCount += 1;
}

// Negative when the vehicle moves against the normal, that is, into the surface.
int32_t DirectionDot(const Vehicle* v, const int32_t c[6]) {
  return Dot16(ToVector(v->momentumDirection), Vector{c[3], c[4], c[5]});
}

void CollideVehicleWithSolid(Vehicle* v, const SolidScenery& s) {
  int32_t c[6];
  const CollisionSphere sphere = WallSphere(v);
  int32_t hit = 0;
  switch (s.kind & ~kTouchOnly) {
    case 0:
      hit = TestCylinderContact(s.model.position, s.shape, s.model.matrix, s.worldToLocal, v->body.position, sphere, c);
      break;
    case 1:
      hit = TestSphereContact(s.model.position, s.shape, v->body.position, sphere, c);
      break;
    case 2:
      hit = TestWall(s.model.position, s.shape, s.worldToLocal, v->body.position, sphere, c);
      break;
    default:
      break;
  }
  if (!hit) return;
  // Touch-only solids, and ghost-passable ones met by a ghost, give no push and no contact, yet
  // their switch below still fires.
  if (!(s.kind & kTouchOnly) && !((s.flags & kGhostsPass) && (v->powerUpFlags & kGhostBits))) {
    if (s.animatedObject >= 0 && s.animatedObject < levelTables.animatedObjects.count) {
      const AnimatedObject o = ReadTrackRecord<AnimatedObject>(levelTables.animatedObjects, s.animatedObject);
      Vector u = ToVector(o.motion);
      const int32_t length = static_cast<int32_t>(NormalizeVector(&u));
      const Vector n{c[3], c[4], c[5]};
      const int32_t along = Dot16(u, n);
      // Only an object moving toward the vehicle pushes it. The push is four times the motion's
      // length, times the mass, times the cosine to the normal: length 100 straight along the
      // normal with mass 4096 gives 400. It reaches the momentum in CollideVehicleWithScene, and
      // only if some contact was counted.
      if (along > 0) {
        const int32_t k = MulFix12(MulFix12(Wrap(int64_t{length} * 4), v->mass), along);
        for (int a = 0; a < 3; ++a) v->contactPush[a] = Wrap(int64_t{v->contactPush[a]} + MulFix12(k, c[3 + a]));
      }
    }
    // The second condition keeps the contact of a slow vehicle even when its direction points away
    // from the surface.
    if (DirectionDot(v, c) < 0 || v->momentumSize < v->weight) CountSceneContact(v, c);
  }
  if (s.switchIndex != 0xFFFF) TouchSwitch(v, s.switchIndex);
}

void SetTrail(Vehicle* v, int32_t ticks, int32_t colour) {
  v->trailTimer = ticks;
  v->trailColour = colour;
  if (v->effects) {
    v->effects->pulseActive = ticks;
    v->effects->pulseColour = static_cast<uint32_t>(colour);
  }
}

void PassColourGate(Vehicle* v, Gate& gate, int32_t gateIndex, const Vector& l) {
  uint8_t* q = v->gateColours;
  // The queue holds the last four gate types, oldest first, with 0 for an empty place. A fifth
  // gate pushes the oldest out.
  q[0] = q[1], q[1] = q[2], q[2] = q[3];
  q[3] = static_cast<uint8_t>(gate.type);
  const int32_t colour = gateTypeColours[gate.type];
  int32_t t = 150;
  if (colour < 0) {
    t = 250;
    gate.hidden = 1;
    // gate is a copy of the record, so hiding it has to be written back to the table, where
    // PassGates looks on later ticks.
    WriteTrackRecord<Gate>(levelTables.gates, gateIndex, gate);
  }
  // The full time is kept only for a crossing at whole-unit x 0, the very edge of the opening.
  if (l.x != 0) t /= 2;
  SetTrail(v, t, colour);
  // Progress: the first row whose first colours match the queue from its oldest entry on.
  int f = 0;
  while (f < 4 && q[f] == 0) ++f;
  // f is the number of empty places at the front. For a queue of 0, 0, 1, 2 it is 2, so a row
  // matches if its first two colours are 1 and 2, and comboGatesLeft becomes 2.
  bool matched = false;
  for (int k = 0; k < kPowerUpComboCount && !matched; ++k) {
    bool same = true;
    for (int i = 0; i < 4 - f; ++i) same = same && powerUpCombos[k].colours[i] == q[f + i];
    if (same) {
      v->comboIndex = static_cast<int16_t>(k);
      v->comboGatesLeft = static_cast<int16_t>(f);
      matched = true;
    }
  }
  // No row starts with the whole queue, so progress begins again from the newest gate alone. If no
  // row starts with that colour either, the queue is emptied.
  if (!matched) {
    for (int k = 0; k < kPowerUpComboCount && !matched; ++k) {
      if (powerUpCombos[k].colours[0] == q[3]) {
        v->comboIndex = static_cast<int16_t>(k);
        v->comboGatesLeft = 3;
        q[0] = q[1] = q[2] = 0;
        matched = true;
      }
    }
    if (!matched) {
      v->comboIndex = -1;
      std::memset(q, 0, 4);
    }
  }
  // Completion: the first row whose colours are the newest gates in order.
  const bool oneGate = (typedCodes[5] >> 24) != 0;
  // Works on the queue as the progress step left it. A row of three gates is compared with q[1] to
  // q[3]. The first match in table order wins and empties the queue, so its gates cannot count
  // toward another combo. With the top byte of typedCodes[5] set, one gate matching a row's first
  // colour is enough.
  for (int k = 0; k < kPowerUpComboCount; ++k) {
    const uint32_t n = oneGate ? 1 : powerUpCombos[k].gateCount;
    // Keeps the index 4 - n + i inside the four queue entries.
    if (n < 1 || n > 4) continue;
    bool same = true;
    for (uint32_t i = 0; i < n; ++i) same = same && powerUpCombos[k].colours[i] == q[4 - n + i];
    if (!same) continue;
    v->comboIndex = -1;
    v->powerUpFlags |= powerUpCombos[k].requestBit;
    std::memset(q, 0, 4);
    v->powerUpIconTimers[k] = 25;
    break;
  }
  if (colour < 0) {
    PlayVehicleSound(kPoolVoice, kSampleSpecialGate, 4096, v);
  } else {
    // The value rises by 512 with each gate type: type 1 plays at 4096 and type 3 at 5120.
    PlayVehicleSound(kPoolVoice, kSampleGate, 4096 + 512 * (gate.type - 1), v);
  }
  if (gate.switchIndex != 0xFFFF) TouchSwitch(v, gate.switchIndex);
}

}  // namespace

int32_t TestWall(const int32_t origin[3], const int32_t extents[4], const int16_t worldToWall[9],
                 const int32_t point[3], const CollisionSphere& sphere, int32_t out[6]) {
  const Vector l = MatVec16(ToMatrix(worldToWall), WholeOffset(point, origin));
  const int32_t r = sphere.radius;
  if (Abs(l.z) > r) return 0;
  // The edges grow by what is left of the radius after the distance from the plane. With radius
  // 100 and distance 30, a centre up to 70 units past an edge still touches; at distance 100 the
  // extents hold exactly.
  const int32_t grow = r - Abs(l.z);
  if (l.x < extents[0] - grow || l.x > extents[1] + grow || l.y < extents[2] - grow || l.y > extents[3] + grow)
    return 0;
  // The normal is the wall's z axis reversed, whichever side the sphere is on, so callers check
  // the direction of movement themselves.
  const Vector n{-worldToWall[6], -worldToWall[7], -worldToWall[8]};
  const Vector p{point[0] / 4096 + MulFix12(r, n.x), point[1] / 4096 + MulFix12(r, n.y),
                 point[2] / 4096 + MulFix12(r, n.z)};
  WriteContact(p, n, out);
  return 1;
}

int32_t TestCylinderContact(const int32_t origin[3], const int32_t shape[4], const int16_t localToWorld[9],
                            const int16_t worldToLocal[9], const int32_t point[3], const CollisionSphere& sphere,
                            int32_t out[6]) {
  const Vector l = MatVec16(ToMatrix(worldToLocal), WholeOffset(point, origin));
  const int32_t h = shape[0], r = sphere.radius;
  // The height runs from the origin toward negative y when h is positive, and toward positive y
  // when it is negative. With radius 50, h = 200 accepts y from -250 to 50, and h = -200 accepts
  // -50 to 250.
  if (h >= 0 ? (l.y < -r - h || l.y > r) : (l.y < -r || l.y > r - h)) return 0;
  if (Square16(l.x) + Square16(l.z) > int64_t{shape[2]} + sphere.radiusSquared) return 0;
  // Dropping y makes the normal point straight out from the axis, also near the ends. A centre
  // exactly on the axis gives a zero normal.
  Vector flat{l.x, 0, l.z};
  NormalizeVector(&flat);
  const Vector n = MatVec16(ToMatrix(localToWorld), flat);
  const Vector p{point[0] / 4096 + MulFix12(r, n.x), point[1] / 4096 + MulFix12(r, n.y),
                 point[2] / 4096 + MulFix12(r, n.z)};
  WriteContact(p, n, out);
  return 1;
}

int32_t TestSphereContact(const int32_t centre[3], const int32_t shape[4], const int32_t point[3],
                          const CollisionSphere& sphere, int32_t out[6]) {
  const Vector d = WholeOffset(point, centre);
  // The squared radii are added, so the reach is the root of their sum: 900 and 1600 touch within
  // 50 units.
  if (Square16(d.x) + Square16(d.y) + Square16(d.z) > int64_t{shape[2]} + sphere.radiusSquared) return 0;
  Vector n;
  NormalizeVectorTo(&d, &n);
  const Vector p{Wrap(centre[0] + (int64_t{point[0]} - centre[0]) / 2), Wrap(centre[1] + (int64_t{point[1]} - centre[1]) / 2),
                 Wrap(centre[2] + (int64_t{point[2]} - centre[2]) / 2)};
  WriteContact(p, n, out);
  return 1;
}

void ClearContacts(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v) return;
  // The collision passes only add to these fields. Without the clearing, the contacts and pushes
  // of an earlier tick would be averaged in and applied again.
  std::memset(v->contactPointSum, 0, sizeof v->contactPointSum);
  v->contactCount = 0;
  std::memset(v->contactNormal, 0, sizeof v->contactNormal);
  v->contactNormalCount = 0;
  std::memset(v->contactPush, 0, sizeof v->contactPush);
  v->contactImpact = 0;
  std::memset(v->pairPointSum, 0, sizeof v->pairPointSum);
  v->pairContactCount = 0;
  std::memset(v->pairNormalSum, 0, sizeof v->pairNormalSum);
  v->pairNormalCount = 0;
  v->bumpImpact = 0;
  v->controlWord &= ~kContactBitsCleared;
}

void PassGates(Vehicle* v) {
  for (int32_t i = 0; i < levelTables.gates.count; ++i) {
    Gate gate = ReadTrackRecord<Gate>(levelTables.gates, i);
    if (gate.hidden || !Inside(gate.part3.position, v, true)) continue;
    const Matrix toGate = ToMatrix(gate.worldToGate);
    const Vector now = MatVec16(toGate, WholeOffset(v->body.position, gate.part3.position));
    const Vector before = MatVec16(toGate, WholeOffset(v->previousPosition, gate.part3.position));
    int32_t direction;
    // The gate's plane is z = 0, and a position exactly on it counts as the negative side. A
    // vehicle that stops on the plane coming from positive z has crossed, and does not cross again
    // when it goes on to negative z.
    if (now.z <= 0 && 0 < before.z) {
      direction = -1;
    } else if (before.z <= 0 && 0 < now.z) {
      direction = 1;
    } else {
      continue;
    }
    // The opening runs from x 0 to its width and from y 0 up to minus its height. It is checked at
    // the current position, not at the point where the plane was crossed.
    if (now.x < 0 || now.x > gate.openingWidth || now.y < -gate.openingHeight || now.y > 0) continue;
    if (gate.type == kTeleportGate) {
      // The destination was checked at load; a gate table without it leaves the teleport alone.
      if (gate.destination >= levelTables.gates.count) continue;
      v->powerUpFlags |= POWERUP_TELEPORT_REQUEST;
      // The vehicle gets pointers into the level table itself, because gate is a local copy that
      // ends with this pass of the loop.
      v->teleportSource = reinterpret_cast<Gate*>(levelTables.gates.records + size_t{sizeof(Gate)} * i);
      v->teleportTarget = reinterpret_cast<Gate*>(levelTables.gates.records + size_t{sizeof(Gate)} * gate.destination);
      v->teleportSide = direction;
      if (gate.switchIndex != 0xFFFF && (gate.switchIndex < 96 || gate.switchIndex > 98))
        TouchSwitch(v, gate.switchIndex);
    } else if (gate.type >= 1 && gate.type <= 7) {
      // Types 1 to 7 reach this call, which keeps the index into gateTypeColours in range. Type 0
      // and types above 8 have no effect.
      PassColourGate(v, gate, i, now);
    }
  }
}

void CollideVehicleWithWalls(Vehicle* v) {
  const CollisionSphere sphere = WallSphere(v);
  for (int32_t i = 0; i < levelTables.walls.count; ++i) {
    const Wall w = ReadTrackRecord<Wall>(levelTables.walls, i);
    // Height is left out of the box test for walls; TestWall checks it against the wall's own
    // extents.
    if (!Inside(w.position, v, false)) continue;
    int32_t c[6];
    if (TestWall(w.position, w.extents, w.worldToWall, v->body.position, sphere, c) && DirectionDot(v, c) < 0)
      CountSceneContact(v, c);
  }
}

void CollideVehicleWithSolids(Vehicle* v) {
  for (int32_t i = 0; i < levelTables.solidScenery.count; ++i) {
    const SolidScenery s = ReadTrackRecord<SolidScenery>(levelTables.solidScenery, i);
    if (Inside(s.model.position, v, true)) CollideVehicleWithSolid(v, s);
  }
}

void CollideVehicleWithScene(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v) return;
  PassGates(v);
  if (!(v->powerUpFlags & kNoWallsBits)) {
    CollideVehicleWithWalls(v);
    CollideVehicleWithSolids(v);
  }
  // While the save offer is open, gates and switches have already worked by this point, but the
  // contacts do not change the momentum.
  if (saveOfferOpen || v->contactCount <= 0) return;
  // A single contact is already an average with a unit normal. Several are averaged, and their
  // summed normal is scaled back to 4096.
  if (v->contactCount > 1) {
    for (int a = 0; a < 3; ++a) v->contactPointSum[a] /= v->contactCount;
    Vector n = ToVector(v->contactNormal);
    NormalizeVector(&n);
    StoreVector(n, v->contactNormal);
  }
  v->controlWord |= CONTROL_SCENE_CONTACT;
  // The part of the momentum going into the surface, with a move away counted as 0. A head-on hit
  // of 1000 has impact 1000 and is answered with about 1400 along the normal, which leaves about
  // 400 going out.
  int32_t a = -Dot16(ToVector(v->momentumDirection), ToVector(v->contactNormal));
  if (a < 0) a = 0;
  const int32_t impact = MulFix12(v->momentumSize, a);
  v->contactImpact = Wrap(int64_t{v->contactImpact} + impact);
  const int32_t k = MulFix12(impact, kResponse);
  for (int i = 0; i < 3; ++i)
    v->momentum[i] = Wrap(int64_t{v->momentum[i]} + v->contactPush[i] + MulFix12(k, v->contactNormal[i]));
}

void ResolveVehiclePairs(Vehicle* a) {
  if (a->powerUpFlags & kNoPairBits) return;
  // Starting above its own slot makes each pair come up once, from the lower slot. The results are
  // written to both vehicles.
  for (int j = a->slotNumber + 1; j < kRacerSlotCount; ++j) {
    Vehicle* b = racerSlots[j].vehicle;
    if (!b || b == a || (b->powerUpFlags & kNoPairBits)) continue;
    if (b->body.position[0] < a->boundsMin[0] || b->body.position[0] > a->boundsMax[0] ||
        b->body.position[1] < a->boundsMin[1] || b->body.position[1] > a->boundsMax[1] ||
        b->body.position[2] < a->boundsMin[2] || b->body.position[2] > a->boundsMax[2])
      continue;
    const bool frozenA = (a->powerUpFlags & POWERUP_FROZEN_ANY) != 0, frozenB = (b->powerUpFlags & POWERUP_FROZEN_ANY) != 0;
    if (frozenA && frozenB) continue;
    const uint32_t aggA = a->powerUpFlags & kAggressionBits, aggB = b->powerUpFlags & kAggressionBits;
    // A frozen vehicle rules out the aggression case, so such a pair goes to the last branch
    // below.
    const bool differ = aggA != aggB && !frozenA && !frozenB;
    CollisionSphere sa = BumpSphere(a), sb = BumpSphere(b);
    if (differ) {
      // Doubling the radius needs four times its square: 50 and 2500 become 100 and 10000.
      CollisionSphere& big = aggA ? sa : sb;
      big.radius *= 2;
      big.radiusSquared *= 4;
    }
    // The test takes b's sphere as the shape (its squared radius in word 2) and a's as the sphere.
    const int32_t shape[4] = {sb.reach, sb.radius, sb.radiusSquared, 0};
    int32_t c[6];
    if (!TestSphereContact(b->body.position, shape, a->body.position, sa, c)) continue;
    // The normal points from b to a, since b is the shape and a the sphere.
    const Vector n{c[3], c[4], c[5]};
    for (Vehicle* v : {a, b}) {
      for (int k = 0; k < 3; ++k) v->pairPointSum[k] = Wrap(int64_t{v->pairPointSum[k]} + c[k]);
      v->pairContactCount += 1;
    }
    if (!frozenA && !frozenB && !differ) {
      for (int k = 0; k < 3; ++k) {
        a->pairNormalSum[k] += (&n.x)[k];
        b->pairNormalSum[k] -= (&n.x)[k];
      }
      a->pairNormalCount += 1;
      b->pairNormalCount += 1;
      const auto velocity = [](const Vehicle* v) {
        // This is 1 / mass with 12 fraction bits: a mass of 8192, or 2.0, gives 2048, or 0.5. A
        // mass of 0 gives velocity 0 instead of a division by zero.
        const int64_t inverse = v->mass ? (int64_t{1} << 24) / v->mass : 0;
        return Vector{Wrap((v->momentum[0] * inverse) >> 12), Wrap((v->momentum[1] * inverse) >> 12),
                      Wrap((v->momentum[2] * inverse) >> 12)};
      };
      const Vector va = velocity(a), vb = velocity(b);
      // Velocities reach past the coprocessor's 32-bit products, so the dot products are 64-bit,
      // with its rounding: the sum shifted once.
      const int32_t da = Dot64(va, n), db = Dot64(vb, n);
      // Negative means the two are closing in. Pairs already moving apart keep their momentum,
      // though their contact sums have been counted.
      if (Wrap(int64_t{da} - db) < 0) {
        // The impulse is the difference of the two momenta along the normal. With equal masses,
        // -600 for a and 200 for b give 800, so a leaves with 200 and b with -600: they swap.
        int64_t j64 = (int64_t{a->mass} * da >> 12) - (int64_t{b->mass} * db >> 12);
        if (j64 < 0) j64 = -j64;
        const int32_t impulse = Wrap(j64);
        for (int k = 0; k < 3; ++k) {
          const int32_t d = Wrap((-int64_t{impulse} * (&n.x)[k]) >> 12);
          a->momentum[k] = Wrap(int64_t{a->momentum[k]} - d);
          b->momentum[k] = Wrap(int64_t{b->momentum[k]} + d);
        }
        for (Vehicle* v : {a, b}) {
          v->controlWord |= CONTROL_VEHICLE_CONTACT;
          v->bumpImpact = Wrap(int64_t{v->bumpImpact} + impulse);
        }
      }
    } else if (differ) {
      // The vehicle without aggression bits is thrown. The other keeps its momentum, as no impulse
      // is exchanged here.
      Vehicle* knocked = aggA == 0 ? a : b;
      const int16_t ax = static_cast<int16_t>((GameRand() & 511) - 256);
      const int16_t ay = static_cast<int16_t>((GameRand() & 511) - 256);
      const int16_t az = static_cast<int16_t>((GameRand() & 511) - 256);
      // The random turn is kept whole: the momentum is not written over its last element.
      MatrixFromAngles28(ax, &knocked->rotationStep, ay, az);
      knocked->momentum[1] = Wrap(int64_t{knocked->momentum[1]} - 0xA0000);
      knocked->controlWord |= CONTROL_KNOCKED;
    } else {
      // The frozen vehicle acts as a fixed obstacle. sign turns the normal so that it points from
      // it to the moving one.
      Vehicle* moving = frozenA ? b : a;
      const int32_t sign = frozenA ? -1 : 1;
      for (int k = 0; k < 3; ++k) moving->pairNormalSum[k] += sign * (&n.x)[k];
      moving->pairNormalCount += 1;
      const Vector towards{sign * n.x, sign * n.y, sign * n.z};
      const int32_t s = Wrap(int64_t{MulFix12(moving->momentum[0], towards.x)} + MulFix12(moving->momentum[1], towards.y) +
                             MulFix12(moving->momentum[2], towards.z));
      int32_t j2 = MulFix12(s, kResponse);
      // Only movement toward the frozen vehicle is answered. A momentum of -500 along the normal
      // gives about -700 here, and subtracting it leaves about 200 going away.
      if (j2 > 0) j2 = 0;
      for (int k = 0; k < 3; ++k)
        moving->momentum[k] = Wrap(int64_t{moving->momentum[k]} - sign * int64_t{MulFix12((&n.x)[k], j2)});
      moving->controlWord |= CONTROL_VEHICLE_CONTACT;
      moving->bumpImpact = Wrap(int64_t{moving->bumpImpact} - j2);
    }
  }
}

void CollideVehicleWithVehicles(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v) return;
  // Taken before the pair impulses below, so momentumSize and momentumDirection do not include
  // this call's own bumps.
  Vector d = ToVector(v->momentum);
  v->momentumSize = static_cast<int32_t>(NormalizeVector(&d));
  StoreVector(d, v->momentumDirection);
  ResolveVehiclePairs(v);
  // Racers must be handled in rising slot order. A vehicle's sum then already holds its contacts
  // with lower slots, and no later call adds to it after this division.
  if (v->pairContactCount > 1)
    for (int a = 0; a < 3; ++a) v->pairPointSum[a] /= v->pairContactCount;
}

int32_t KeepCameraOffWalls(const RaceView* view, int32_t move[3]) {
  int32_t count = 0;
  const CollisionSphere sphere{0, view->cameraSphere[0], view->cameraSphere[1]};
  for (int32_t i = 0; i < levelTables.walls.count; ++i) {
    const Wall w = ReadTrackRecord<Wall>(levelTables.walls, i);
    if (w.position[0] < view->cameraBox[0] || w.position[0] > view->cameraBox[3] || w.position[2] < view->cameraBox[2] ||
        w.position[2] > view->cameraBox[5])
      continue;
    int32_t c[6];
    if (!TestWall(w.position, w.extents, w.worldToWall, view->cameraPosition, sphere, c)) continue;
    // Takes away the part of the move that goes into the wall: -30 along the normal gets 30 added
    // and becomes 0. Each wall works on the move as the walls before it left it, so table order
    // can affect the result in a corner.
    int32_t s = Wrap(int64_t{MulFix12(move[0], c[3])} + MulFix12(move[1], c[4]) + MulFix12(move[2], c[5]));
    if (s < 0) s = -s;
    for (int a = 0; a < 3; ++a) move[a] = Wrap(int64_t{move[a]} + MulFix12(s, c[3 + a]));
    ++count;
  }
  return count;
}
