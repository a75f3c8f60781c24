/*
 * Finds what each wheel stands on by weighing a collision box top against the terrain and keeping
 * the one with the smaller y, since y grows downward. UpdateWheelContacts clears each wheel, tests
 * the boxes and then the terrain; the order matters because GetWheelGround reads the groundSource
 * the box pass left. When neither gives ground, the previous height and surface stand in.
 * GetGroundHeight and CollideCameraWithBoxes answer single queries from the same level tables and
 * change no vehicle.
 */
#include "game/sim/wheel_contact.h"

#include <cstring>

#include "game/sim/level_objects.h"
#include "game/sim/sim_geometry.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/wrapping_arithmetic.h"

const int32_t surfaceGripTable[16] = {1638, 1638, 2457, 2621, 2785, 2949, 3112, 3276,
                                      3440, 3604, 3768, 3932, 4096, 262144, 393216, 524288};

namespace {

constexpr int32_t kGridHalfUnits = 0x40000;
constexpr uint16_t kCellShapeMask = 0x1800;
constexpr uint16_t kFoldA = 0x800, kFlat = 0x1000, kFoldB = 0x1800;
// A box top is stood on from at most 600.0 below it; its switch is touched from less than 500.0.
constexpr int32_t kBoxTopWindow = 0x258000;
constexpr int32_t kBoxCloseAbove = -0x1F4000;
constexpr uint32_t kGhostBoxFlag = 0x10;

struct TerrainSample {
  bool tile = false;     // a tile lies under the point
  bool ground = false;   // and its cell has ground
  int32_t y = 0;         // 20.12
  int32_t normal[3] = {0, 0, 0};
  uint8_t surface = 0;
  uint8_t flags = 0;
};

TerrainSample SampleTerrain(int32_t x, int32_t z) {
  TerrainSample s;
  const int32_t ux = x / 4096, uz = z / 4096;
  // Unit 5000 gives (5000 + 262144) / 4096 = column 65; its low 12 bits, 904, then give cell 0 and
  // offset 904.
  const int32_t column = (ux + kGridHalfUnits) / 4096, row = (uz + kGridHalfUnits) / 4096;
  // Points outside the grid find no ground rather than reading beyond it.
  if (!levelTables.terrainGrid || ux < -kGridHalfUnits || uz < -kGridHalfUnits || column >= kTerrainGridSide ||
      row >= kTerrainGridSide)
    return s;
  int16_t entry;
  std::memcpy(&entry, levelTables.terrainGrid + 2 * (row * kTerrainGridSide + column), sizeof entry);
  if (entry < 0 || entry >= levelTables.terrainTiles.count) return s;
  const TerrainTile tile = ReadTrackRecord<TerrainTile>(levelTables.terrainTiles, entry);
  s.tile = true;
  s.flags = tile.textures[0][3];
  const int32_t j = (ux & 0xFFF) >> 10, i = (uz & 0xFFF) >> 10;
  const int32_t u = ux & 0x3FF, v = uz & 0x3FF;
  // The 5 x 5 corner heights let neighbouring cells share corners: b follows a along x, d along z,
  // and e is opposite a.
  const int32_t a = tile.heights[5 * i + j], b = tile.heights[5 * i + j + 1];
  const int32_t d = tile.heights[5 * (i + 1) + j], e = tile.heights[5 * (i + 1) + j + 1];
  const uint8_t* cell = tile.textures[4 * i + j];
  const uint16_t word = static_cast<uint16_t>(cell[0] | (cell[1] << 8));
  const auto f = [](int32_t diff, int32_t frac) { return diff * frac / 1024; };
  int32_t y, sx, sz;
  switch (word & kCellShapeMask) {
    case kFlat:
      y = a + f(d - a, v) + f(e - d, u);
      sx = b - a, sz = d - a;
      break;
    // The fold runs from a to e, so u against v picks the triangle a, d, e or a, b, e.
    case kFoldA:
      if (u < v) {
        y = a + f(d - a, v) + f(e - d, u);
        sx = e - d, sz = d - a;
      } else {
        y = a + f(e - b, v) + f(b - a, u);
        sx = b - a, sz = e - b;
      }
      break;
    // The fold runs from b to d. The far triangle does not touch a, so b - e + d extends its plane
    // back to u = v = 0; at u = v = 1024 the sum comes to e.
    case kFoldB:
      if (u + v <= 1024) {
        y = a + f(d - a, v) + f(b - a, u);
        sx = b - a, sz = d - a;
      } else {
        y = (b - e + d) + f(e - b, v) + f(e - d, u);
        sx = e - d, sz = e - b;
      }
      break;
    default:
      return s;
  }
  s.ground = true;
  s.surface = cell[2];
  s.y = static_cast<int32_t>(static_cast<uint32_t>(WrapAdd(tile.baseHeight, y)) * 4096u);
  // The plane's upward normal is (sx / 1024, -1, sz / 1024), here times 2^20 to stay whole. With
  // sx = 1024 and sz = 0 it becomes (2896, -2896, 0).
  Vector n{sx * 1024, -0x100000, sz * 1024};
  NormalizeVector(&n);
  StoreVector(n, s.normal);
  return s;
}

CollisionBox Box(int32_t i) { return ReadTrackRecord<CollisionBox>(levelTables.collisionBoxes, i); }

// The point less the box position, turned into the box frame.
Vector BoxLocal(const CollisionBox& box, const int32_t point[3]) {
  const Vector d{WrapSub(point[0], box.model.position[0]), WrapSub(point[1], box.model.position[1]),
                 WrapSub(point[2], box.model.position[2])};
  return Rotate64(ToMatrix(box.worldToLocal), d);
}

bool InsideFootprint(const CollisionBox& box, const Vector& l) {
  return -box.halfSizeX <= l.x && l.x <= box.halfSizeX && -box.halfSizeZ <= l.z && l.z <= box.halfSizeZ;
}

}  // namespace

int32_t GetGroundHeight(const int32_t point[3], int32_t* groundY, int32_t normal[3], uint32_t* flags) {
  const TerrainSample s = SampleTerrain(point[0], point[2]);
  if (!s.tile) return 1;
  if (flags) *flags = s.flags;
  if (!s.ground) return 1;
  if (groundY) *groundY = s.y;
  if (normal) std::memcpy(normal, s.normal, sizeof s.normal);
  return 0;
}

int32_t GetWheelGround(WheelState* w, uint32_t* carrierFlags) {
  const TerrainSample s = SampleTerrain(w->model.position[0], w->model.position[2]);
  // No terrain leaves the source as the boxes found it: a wheel under a box top keeps source 2 so
  // the box still pushes the vehicle down.
  if (!s.ground) return w->groundSource == GROUND_FOUND ? 0 : 1;
  // Terrain must be strictly higher to replace a found box top, so a tie keeps the box and its
  // carrier shift.
  if (w->groundSource != GROUND_FOUND || s.y < w->groundY) {
    w->groundY = s.y;
    std::memcpy(w->groundNormal, s.normal, sizeof w->groundNormal);
    w->surfaceGrip = surfaceGripTable[s.surface & 15];
    w->surface = static_cast<uint16_t>((s.surface << 8) | s.flags);
    std::memset(w->carrierShift, 0, sizeof w->carrierShift);
    if (carrierFlags) *carrierFlags = 0;
  }
  return w->groundSource == GROUND_UNDER_BOX ? 1 : 0;
}

void CollideWheelsWithBoxes(Vehicle* v) {
  int32_t remembered[kWheelCount] = {-1, -1, -1, -1};
  bool close[kWheelCount] = {false, false, false, false};
  const bool ghost = (v->powerUpFlags & (POWERUP_GHOST_REQUEST | POWERUP_GHOST)) != 0;
  for (int32_t i = 0; i < levelTables.collisionBoxes.count; ++i) {
    const CollisionBox box = Box(i);
    if ((box.model.flags & kGhostBoxFlag) && ghost) continue;
    const int32_t* p = box.model.position;
    if (p[0] < v->boundsMin[0] || p[0] > v->boundsMax[0] || p[2] < v->boundsMin[2] || p[2] > v->boundsMax[2])
      continue;
    const int64_t dx = WrapSub(p[0], v->body.position[0]) / 4096, dz = WrapSub(p[2], v->body.position[2]) / 4096;
    // The extra 0x100000 is 1024 squared: a radiusSquared of 9000000, radius 3000, reaches about
    // 3169 units. The squares need 64 bits.
    if (dx * dx + dz * dz > int64_t{box.radiusSquared} + 0x100000) continue;
    for (int k = 0; k < kWheelCount; ++k) {
      WheelState& w = v->wheels[k];
      const Vector l = BoxLocal(box, w.model.position);
      const int32_t py = BoxLocal(box, w.previousMount).y;
      if (!InsideFootprint(box, l)) continue;
      // Local y is negative above the top. A wheel moving down must now be at most 600.0 below the
      // top; one moving up must have been so at its previous mount. There is no limit upward, so a
      // wheel high in the air still finds this top.
      if ((l.y >= py && l.y <= kBoxTopWindow) || (py <= kBoxTopWindow && py >= l.y)) {
        const Vector top = Rotate64(ToMatrix(box.model.matrix), Vector{l.x, 0, l.z});
        const int32_t g = p[1] + top.y;
        if (w.groundSource != GROUND_FOUND || g < w.groundY) {
          w.groundY = g;
          w.groundNormal[0] = -box.model.matrix[1];
          w.groundNormal[1] = -box.model.matrix[4];
          w.groundNormal[2] = -box.model.matrix[7];
          // Once marked as under a box, the wheel keeps that source whatever tops later boxes
          // offer.
          if (w.groundSource != GROUND_UNDER_BOX) w.groundSource = GROUND_FOUND;
          remembered[k] = i;
          close[k] = l.y >= kBoxCloseAbove;
        }
      } else if (l.y < py && l.y <= kBoxTopWindow) {
        // The wheel rose into the window from deeper than 600.0, for example from 650.0 to 500.0,
        // so it is coming up from beneath the top.
        w.groundSource = GROUND_UNDER_BOX;
        remembered[k] = i;
        close[k] = true;
      }
    }
  }
  for (int k = 0; k < kWheelCount; ++k) {
    WheelState& w = v->wheels[k];
    // The terrain is not sampled yet, so this acts on the highest box top even if higher terrain
    // replaces it afterwards. The close test leaves out wheels more than 500.0 above the top.
    if (w.groundSource != GROUND_FOUND || remembered[k] < 0 || !close[k]) continue;
    const CollisionBox box = Box(remembered[k]);
    if (box.switchIndex >= 0) TouchSwitch(v, box.switchIndex);
    if (box.animatedObject >= 0 && box.animatedObject < levelTables.animatedObjects.count) {
      const AnimatedObject o = ReadTrackRecord<AnimatedObject>(levelTables.animatedObjects, box.animatedObject);
      if (o.flags & CARRIER_MOVES) std::memcpy(w.carrierShift, o.motion, sizeof w.carrierShift);
      // Turn, pivot and flags are held per vehicle, so a later wheel overwrites an earlier one's;
      // the shift is held per wheel.
      if (o.flags & CARRIER_TURNS) {
        std::memcpy(v->carrierTurn, o.turn, sizeof v->carrierTurn);
        std::memcpy(v->carrierPivot, box.model.position, sizeof v->carrierPivot);
      }
      v->carrierFlags = o.flags;
    }
    w.flags |= WHEEL_ON_BOX;
  }
}

void UpdateWheelContacts(Vehicle* v) {
  for (WheelState& w : v->wheels) {
    w.groundSource = GROUND_NONE;
    std::memset(w.carrierShift, 0, sizeof w.carrierShift);
    w.flags &= ~WHEEL_ON_BOX;
  }
  Identity16(v->carrierTurn);
  v->carrierFlags = 0;
  CollideWheelsWithBoxes(v);
  for (WheelState& w : v->wheels) {
    if (GetWheelGround(&w, &v->carrierFlags) == 0) w.groundSource = GROUND_FOUND;
    // The wheel coasts on its last height and surface with a level normal, and grip keeps its last
    // value because the loop skips its calculation.
    if (w.groundSource == GROUND_NONE) {
      w.groundY = w.previousGroundY;
      w.groundNormal[0] = 0, w.groundNormal[1] = -4096, w.groundNormal[2] = 0;
      w.surfaceGrip = w.previousSurfaceGrip;
      w.surface = w.previousSurface;
      continue;
    }
    w.previousGroundY = w.groundY;
    std::memcpy(w.previousNormal, w.groundNormal, sizeof w.previousNormal);
    w.previousSurfaceGrip = w.surfaceGrip;
    w.previousSurface = w.surface;
    int32_t g = w.surfaceGrip;
    // Only the part above 1.0 shrinks: with handling 2048, a g of 262144 becomes 4096 + 129024 =
    // 133120. The previous grip saved above stays unreduced.
    if (g > 4096) g = 4096 + static_cast<int32_t>((int64_t{4096 - v->handling} * (g - 4096)) >> 12);
    w.grip = static_cast<int32_t>(int64_t{v->gripScale} * g / 4096);
  }
}

int32_t CollideCameraWithBoxes(const RaceView* view, int32_t* y) {
  int32_t best = 0, side = 0;
  const int32_t* c = view->cameraPosition;
  for (int32_t i = 0; i < levelTables.collisionBoxes.count; ++i) {
    const CollisionBox box = Box(i);
    const int32_t* p = box.model.position;
    if (p[0] < view->cameraBox[0] || p[0] > view->cameraBox[3] || p[2] < view->cameraBox[2] ||
        p[2] > view->cameraBox[5])
      continue;
    const int64_t dx = (c[0] - p[0]) / 4096, dz = (c[2] - p[2]) / 4096;
    if (dx * dx + dz * dz > box.radiusSquared) continue;
    const Vector l = BoxLocal(box, c);
    if (!InsideFootprint(box, l)) continue;
    // A top at or below the camera outranks one above it in either order: the first replaces any
    // stored depth, and later ones count only when nearer.
    if (l.y < 1) {
      const int32_t d = -l.y;
      best = side == 1 ? (d < best ? d : best) : d;
      side = 1;
    } else if (side < 1) {
      best = side == 0 ? l.y : (l.y < best ? l.y : best);
      side = -1;
    }
  }
  *y = c[1] + best * side;
  return side;
}
