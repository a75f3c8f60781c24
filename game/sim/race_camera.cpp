/*
 * Places and aims the camera of one view per call. The camera mode selects offsets and one of four
 * placement routines; then the camera is turned towards the vehicle, unless it rides inside, and
 * the box and view matrices are derived from the result. Positions carry 12 fraction bits and a
 * smaller y is higher. Surface flags left by one update shape the offsets of the next, and a cut
 * request lasts for a single update.
 */
#include "game/sim/race_camera.h"

#include <cstring>

#include "game/sim/collisions.h"
#include "game/sim/pad_controls.h"
#include "game/sim/race_progress.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/wheel_contact.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"

namespace {

constexpr int32_t kOverheadSwitch = 118;
constexpr int32_t kBoxHalf = 8192 * 4096;
constexpr int32_t kFloorClearance = 1024 * 4096;
constexpr int32_t kGlideSurfaceCap = 2048 * 4096;
constexpr int32_t kLowSurface = 0x4;

// Keeps the low 32 bits of a 64-bit sum, so positions wrap instead of overflowing in signed
// arithmetic.
inline int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint64_t>(x)); }

Vehicle* ViewVehicle(const RaceView* view) { return view->racer ? view->racer->vehicle : nullptr; }

void SetOffsets(RaceView* view, int32_t x, int32_t y, int32_t z, int32_t lookY) {
  view->cameraOffset[0] = x, view->cameraOffset[1] = y, view->cameraOffset[2] = z;
  view->lookOffset[0] = 0, view->lookOffset[1] = lookY, view->lookOffset[2] = 0;
}

// Reads bits 28-31, the touches seen by the last ageing, not the fresh ones: slot 1 is bit 29. A
// level with too few switches gives false.
bool TouchedOverheadSwitch(const RaceView* view) {
  const LevelTable& switches = levelTables.switchTable;
  if (kOverheadSwitch >= switches.count || view->slotNumber < 0 || view->slotNumber >= kRacerSlotCount) return false;
  const uint32_t top = ReadTrackRecord<uint32_t>(switches, kOverheadSwitch) >> 24;
  return (top >> (4 + view->slotNumber)) & 1;
}

}  // namespace

// Builds yaw times pitch, so the third column of the result points along d. The components must
// fit 16 bits, because the squares use only the low half.
void LookAtMatrix(const int32_t d[3], int16_t out[9]) {
  const auto square = [](int32_t x) {
    const int16_t s = static_cast<int16_t>(x);
    return int64_t{s} * s;
  };
  // A sum beyond 32 bits is held at the largest root rather than going negative.
  const auto root = [](int64_t x) { return FixedSqrt(static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x)); };
  int32_t l = root(square(d[0]) + square(d[1]) + square(d[2]));
  int32_t h = root(square(d[0]) + square(d[2]));
  if (l == 0) l = 1;
  if (h == 0) h = 1;
  // For d = (0, -300, 400), h is 400 and l is 500, giving cp = 3276 and sp = 2457, with 4096 as
  // one.
  const int16_t cp = static_cast<int16_t>(int64_t{h} * 4096 / l), sp = static_cast<int16_t>(-int64_t{d[1]} * 4096 / l);
  const int16_t cy = static_cast<int16_t>(int64_t{d[2]} * 4096 / h), sy = static_cast<int16_t>(int64_t{d[0]} * 4096 / h);
  const Matrix yaw{{{cy, 0, sy}, {0, 4096, 0}, {static_cast<int16_t>(-sy), 0, cy}}};
  const Matrix pitch{{{4096, 0, 0}, {0, cp, static_cast<int16_t>(-sp)}, {0, sp, cp}}};
  StoreMatrix(MatrixProduct12(yaw, pitch), out);
}

void InVehicleCamera(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  std::memcpy(view->cameraMatrix, v->body.matrix, sizeof view->cameraMatrix);
  const int32_t eye[3] = {v->eyePoint[0], v->eyePoint[1], v->eyePoint[2]};
  int32_t e[3];
  MatVec16(v->body.matrix, eye, e);
  for (int a = 0; a < 3; ++a) view->cameraPosition[a] = Wrap(v->body.position[a] + int64_t{e[a]} * 4096);
  // No ground probe runs here, so the wheels' surfaces stand in for the flags the next update
  // reads.
  uint32_t surfaces = 0;
  for (const WheelState& w : v->wheels) surfaces |= w.surface;
  view->surfaceFlags = static_cast<int32_t>(surfaces);
}

void ChaseCamera(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  const int32_t* p = v->body.position;
  const int16_t* b = v->body.matrix;
  const Vector f{b[2], b[5], b[8]};
  // Side is horizontal by construction and up is side cross forward, so the offset follows the
  // vehicle's heading and pitch but not its roll. A level vehicle facing +z gets side (-4096, 0,
  // 0) and up (0, 4096, 0).
  const Vector s{-f.z, 0, f.x};
  const Vector u{(s.y * f.z - s.z * f.y) >> 12, (s.z * f.x - s.x * f.z) >> 12, (s.x * f.y - s.y * f.x) >> 12};
  const int16_t heading[9] = {static_cast<int16_t>(s.x), static_cast<int16_t>(u.x), static_cast<int16_t>(f.x),
                              static_cast<int16_t>(s.y), static_cast<int16_t>(u.y), static_cast<int16_t>(f.y),
                              static_cast<int16_t>(s.z), static_cast<int16_t>(u.z), static_cast<int16_t>(f.z)};
  int32_t h[3];
  MatVec16(heading, view->cameraOffset, h);
  int32_t target[3];
  for (int a = 0; a < 3; ++a) target[a] = Wrap(p[a] + int64_t{h[a]} * 4096);
  // A cut jumps straight to the target and skips easing, floor, boxes, walls and roll.
  if (view->cameraCut) {
    std::memcpy(view->cameraPosition, target, sizeof target);
    return;
  }
  int32_t c0[3];
  std::memcpy(c0, view->cameraPosition, sizeof c0);
  // Divisors per axis for modes 1, 2 and the rest; larger is slower. In mode 1 with two ticks, a
  // gap of 2200 closes by 400 along x but by 183 in height.
  static constexpr int32_t kEase[3][3] = {{11, 24, 11}, {8, 64, 8}, {32, 32, 32}};
  const int row = view->cameraMode == 1 ? 0 : view->cameraMode == 2 ? 1 : 2;
  for (int a = 0; a < 3; ++a)
    view->cameraPosition[a] = Wrap(c0[a] + (int64_t{target[a]} - c0[a]) * ticksElapsed / kEase[row][a]);
  // Ground and boxes: at least 1024 units above the floor; over no floor the height is kept.
  int32_t g = 0, normal[3];
  uint32_t flags = static_cast<uint32_t>(view->surfaceFlags);
  const int32_t r = GetGroundHeight(view->cameraPosition, &g, normal, &flags);
  view->surfaceFlags = static_cast<int32_t>(flags);
  int32_t boxY = 0;
  const int32_t q = CollideCameraWithBoxes(view, &boxY);
  int32_t y = view->cameraPosition[1];
  // Over such a surface the camera stays at most 2048 units above the vehicle. The floor clearance
  // comes afterwards and so takes precedence.
  if (view->surfaceFlags & kLowSurface) y = std::max(y, Wrap(int64_t{p[1]} - kGlideSurfaceCap));
  if (r == 0) {
    // A box higher than the ground, with the smaller y, becomes the floor.
    if (q > 0 && boxY < g) g = boxY;
    y = std::min(y, Wrap(int64_t{g} - kFloorClearance));
  } else if (q != 0) {
    y = std::min(y, Wrap(int64_t{boxY} - kFloorClearance));
  } else {
    y = c0[1];
  }
  view->cameraPosition[1] = y;
  // Walls bend the move; two walls at once hold the camera where it was.
  int32_t move[3];
  // Measured after the height is settled, so the walls test the move really made.
  // KeepCameraOffWalls hands the bent move back in the same array.
  for (int a = 0; a < 3; ++a) move[a] = Wrap(int64_t{view->cameraPosition[a]} - c0[a]);
  const int32_t walls = KeepCameraOffWalls(view, move);
  if (walls == 1) {
    for (int a = 0; a < 3; ++a) view->cameraPosition[a] = Wrap(int64_t{c0[a]} + move[a]);
  } else if (walls >= 2) {
    std::memcpy(view->cameraPosition, c0, sizeof c0);
  }
  // Roll: seen from the side the camera leans up to 1/32 of a turn.
  int32_t d[3];
  for (int a = 0; a < 3; ++a) d[a] = Wrap((int64_t{p[a]} - view->cameraPosition[a]) / 4096 / 4);
  int32_t w[3];
  MatVec16(v->worldToLocal, d, w);
  // Height is dropped before normalising, so only the horizontal bearing counts. At 45 degrees z
  // is about 2896, giving a roll of 1200 / 32 = 37; the sign of x picks the side.
  Vector wl{w[0], 0, w[2]};
  NormalizeVector(&wl);
  int32_t roll = 4096 - (wl.z < 0 ? -wl.z : wl.z);
  if (wl.x < 0) roll = -roll;
  view->cameraRoll = roll / 32;
}

// Stands relative to the start slot of the vehicle's roster place, not to the vehicle's position.
// A place out of range uses slot 0.
void OrbitCamera(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v || !view->racer) return;
  const int32_t index = view->racer->vehicleIndex;
  int32_t slot = (index >= 0 && index < kRosterSize) ? vehicleRosterIndex[index] : 0;
  if (slot < 0 || slot >= kStartSlotCount) slot = 0;
  const StartSlot& s = startSlots[slot];
  const Matrix m0 = ToMatrix(s.matrix);
  const int16_t zoom = static_cast<int16_t>(turntableZoom);
  // Scales the offset: at the initial zoom of 2048, (0, -3000, 6000) becomes (0, -1500, 3000)
  // before the slot's rotation.
  const Matrix z{{{zoom, 0, 0}, {0, zoom, 0}, {0, 0, zoom}}};
  const Matrix m = MatrixProduct12(m0, z);
  const Vector o = MatVec16(m, ToVector(view->cameraOffset));
  const int32_t target[3] = {Wrap(s.position[0] + int64_t{o.x} * 4096), Wrap(s.position[1] + int64_t{o.y} * 4096),
                             Wrap(s.position[2] + int64_t{o.z} * 4096)};
  for (int a = 0; a < 3; ++a)
    view->cameraPosition[a] = view->cameraCut ? target[a]
                                              : Wrap(view->cameraPosition[a] +
                                                     (int64_t{target[a]} - view->cameraPosition[a]) * ticksElapsed / 16);
  view->cameraRoll = 0;
}

// Leaves the position alone; AimCamera still turns the camera to follow the vehicle.
void FixedCamera(RaceView*) {}

void AimCamera(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  int32_t d[3];
  // The look offset is added along world axes in whole units, so a negative y aims above the
  // vehicle however it is tilted.
  for (int a = 0; a < 3; ++a)
    d[a] = Wrap((int64_t{v->body.position[a]} - view->cameraPosition[a]) / 4096 + view->lookOffset[a]);
  LookAtMatrix(d, view->cameraMatrix);
  Matrix roll;
  BuildRotationMatrix(0, &roll, 0, view->cameraRoll);
  // Multiplying on the right applies the roll in the camera's own axes, after it has been aimed.
  StoreMatrix(MatrixProduct12(ToMatrix(view->cameraMatrix), roll), view->cameraMatrix);
}

void UpdateCamera(RaceView* view) {
  if (!view) return;
  view->racer = (view->slotNumber >= 0 && view->slotNumber < kRacerSlotCount) ? &racerSlots[view->slotNumber] : nullptr;
  const bool two = twoViews != 0;
  // Stays -1 for unlisted modes: the previous pose is kept, while the box and matrices are still
  // refreshed.
  int32_t kind = -1;
  switch (view->cameraMode) {
    case 0:
      kind = 0;
      break;
    case 1:
    case 2:
    case 3: {
      kind = 1;
      static constexpr int32_t kTwo[3][3] = {{0, -400, -1550}, {0, -400, -1250}, {0, -400, -2450}};
      static constexpr int32_t kOne[3][3] = {{0, -1240, -1850}, {0, -1440, -1000}, {0, -1240, -2450}};
      const int32_t* o = (two ? kTwo : kOne)[view->cameraMode - 1];
      SetOffsets(view, o[0], o[1], o[2], two ? -350 : -640);
      if (view->surfaceFlags & kLowSurface) view->cameraOffset[1] = 0;
      // Tested after the low-surface case, so the overhead offset replaces it; the look height is
      // passed back unchanged.
      if (TouchedOverheadSwitch(view)) {
        view->overheadFlag = 1;
        SetOffsets(view, 200, -2000, -200, view->lookOffset[1]);
      } else {
        view->overheadFlag = 0;
      }
      break;
    }
    case 8:
      kind = 2;
      SetOffsets(view, 0, -3000, 6000, 0);
      break;
    case 9:
      kind = 3;
      view->lookOffset[0] = 0, view->lookOffset[1] = two ? -240 : -640, view->lookOffset[2] = 0;
      break;
    default:
      break;
  }
  if (kind >= 0) {
    view->cameraKind = static_cast<uint16_t>(kind);
    switch (kind) {
      case 0: InVehicleCamera(view); break;
      case 1: ChaseCamera(view); break;
      case 2: OrbitCamera(view); break;
      default: FixedCamera(view); break;
    }
    // The in-vehicle camera already took its matrix from the body.
    if (kind != 0) AimCamera(view);
  }
  // Cleared only after the placement routines have read it.
  view->cameraCut = 0;
  for (int a = 0; a < 3; ++a) {
    view->cameraBox[a] = Wrap(int64_t{view->cameraPosition[a]} - kBoxHalf);
    view->cameraBox[3 + a] = Wrap(int64_t{view->cameraPosition[a]} + kBoxHalf);
  }
  Transpose16(view->cameraMatrix, view->cameraTranspose);
  // Stretches the middle row by 4369/4096, about 16/15, so 4096 becomes 4369. cameraTranspose
  // itself stays unscaled.
  for (int i = 0; i < 9; ++i)
    view->viewMatrix[i] = (i / 3 == 1) ? static_cast<int16_t>(view->cameraTranspose[i] * 4369 / 4096) : view->cameraTranspose[i];
}
