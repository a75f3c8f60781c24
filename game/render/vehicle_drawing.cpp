/*
 * Draws a vehicle with its attached chains, wheel dust and shadow. The body goes first: if it is
 * culled, the other parts are skipped, but its view position still feeds the sound levels. Each
 * helper loads its own rotation and translation into the shared projection registers before
 * projecting, so none can rely on what the previous one left there. Packets are then linked into
 * the view's depth table by distance.
 */
#include "game/render/vehicle_drawing.h"

#include <algorithm>
#include <cstring>

#include "game/render/model_instances.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/world_projection.h"
#include "game/sim/random.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/geometry_coprocessor.h"
#include "port/renderer.h"
#include "port/wrapping_arithmetic.h"

// Indexed by surface class minus 1, then by a random shade. The fourth number is the mean of the
// other three, cut to a whole number, for example (171 + 146 + 0) / 3 = 105, and serves as the
// grey version.
const uint8_t kDustColours[10][4][4] = {
    {{171, 146, 0, 105}, {130, 88, 16, 78}, {193, 175, 17, 128}, {177, 129, 1, 102}},
    {{67, 71, 0, 46}, {47, 26, 8, 27}, {78, 69, 8, 51}, {70, 46, 0, 38}},
    {{73, 44, 18, 45}, {63, 54, 18, 45}, {63, 44, 18, 41}, {73, 54, 18, 48}},
    {{0, 159, 0, 53}, {0, 95, 0, 31}, {63, 95, 0, 52}, {63, 159, 0, 74}},
    {{93, 74, 38, 68}, {83, 64, 38, 61}, {83, 74, 38, 65}, {93, 84, 38, 71}},
    {{255, 255, 255, 255}, {223, 223, 255, 233}, {191, 191, 223, 201}, {159, 159, 191, 169}},
    {{191, 191, 191, 191}, {127, 191, 191, 169}, {63, 127, 127, 105}, {0, 63, 191, 84}},
    {{63, 64, 18, 48}, {53, 74, 18, 48}, {53, 64, 18, 45}, {63, 74, 18, 51}},
    {{171, 146, 64, 127}, {130, 88, 64, 94}, {193, 175, 64, 144}, {177, 129, 64, 123}},
    {{191, 0, 0, 63}, {127, 0, 0, 42}, {159, 0, 0, 53}, {95, 0, 0, 31}},
};

namespace {
constexpr uint8_t kDustCode = 0x2A;      // flat quad, semi-transparent
constexpr uint8_t kChainCode = 0x50;     // Gouraud line
constexpr uint8_t kShadowCode = 0x2F;    // flat textured quad, semi-transparent, raw texture
constexpr uint32_t kSpinTurn = 0x100;
// Either of the two bits counts as frozen.
constexpr uint32_t kFrozen = 0x300;

Matrix MatrixOf(const int16_t m[9]) {
  Matrix out;
  std::memcpy(&out, m, sizeof out);
  return out;
}
// Row r of m times (x, y, z), shifted right by 12.
int32_t Row(const Matrix& m, int r, int64_t x, int64_t y, int64_t z) {
  // Matrix entries use 4096 for 1. The products are summed in 64 bits, and only the shifted result
  // has to fit in 32.
  return static_cast<int32_t>((m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z) >> 12);
}

// The key is already a depth divided by 4, so an entry covers 16 depth units: depth 1600 gives key
// 400 and entry 101. Callers drop keys of 0 or less first.
void LinkAt(RaceView* view, int32_t key, uint8_t* packet, uint32_t words) {
  LinkPrimitiveWithLength(DepthEntry(view, 1 + key / 4), packet, words << 24);
}
}  // namespace

void DrawWheelDust(RaceView* view, const ModelInstance* wheelModel, const Vehicle* vehicle, int32_t surfaceClass) {
  // Keeps the table index below within its ten rows; class 0 has no dust.
  if (surfaceClass < 1 || surfaceClass > 10) return;
  int32_t at[3];
  GetInstanceViewPos(view, wheelModel, at);  // leaves the view matrix in the rotation
  GeometryRegisters.translation = {at[0], at[1], at[2]};
  const bool spin = (vehicle->controlWord & kSpinTurn) != 0;
  const int attempts = spin ? 32 : 16;
  const uint8_t(*colours)[4] = kDustColours[surfaceClass - 1];
  const bool grey = (vehicle->powerUpFlags & 0xFF) >= 64;
  for (int a = 0; a < attempts; ++a) {
    int64_t s = vehicle->speed;
    if (surfaceClass == 7 || surfaceClass == 8) s *= 2;
    if (spin) s *= 2;
    // The speed does not change inside the loop, so a slow vehicle fails every attempt and raises
    // no dust. Spinning halves the speed needed.
    if (s < 32768) continue;
    // Behind the wheel and 64 units lower, scattered by up to 256 units; the products of a fast
    // vehicle's velocity pass 32 bits, so they are taken in 64.
    const int64_t r = (GameRand() & 1023) + 1;
    int64_t o[3] = {-(vehicle->velocity[0] * r) / 524288, 64 - (vehicle->velocity[1] * r) / 524288,
                    -(vehicle->velocity[2] * r) / 524288};
    // The scatter grows with r just as the distance does, so the dust widens into a cone. A
    // velocity of 524288 with r = 512 puts a speck 512 units back, scattered by -128 to 127.
    for (int64_t& c : o) c += ((GameRand() & 511) - 256) * r / 1024;
    const ScreenPoint p = ProjectVertex(static_cast<int32_t>(o[0]), static_cast<int32_t>(o[1]), static_cast<int32_t>(o[2]));
    const int32_t key = p.z / 4;
    // Dropping depths below 4 also protects the division by p.z that follows.
    if (key <= 0 || p.z >= 8192) continue;
    const int ci = GameRand() & 3;
    // At depth 1024 a speck is 4 or 8 pixels in size; at the far limit it can shrink to 0.
    const int32_t size = ((GameRand() & 1) + 1) * 4096 / p.z;
    ScreenPoint q[4];
    if (GameRand() & 1) {
      q[0] = {p.x - size, p.y, 0}, q[1] = {p.x, p.y - size, 0}, q[2] = {p.x, p.y + size, 0}, q[3] = {p.x + size, p.y, 0};
    } else {
      const int32_t h = size / 2;
      q[0] = {p.x - h, p.y - h, 0}, q[1] = {p.x + h, p.y - h, 0}, q[2] = {p.x - h, p.y + h, 0}, q[3] = {p.x + h, p.y + h, 0};
    }
    uint8_t* packet = TakePacketSpace(24);
    if (!packet) return;
    const uint8_t* c = colours[ci];
    packet[4] = grey ? c[3] : c[0];
    packet[5] = grey ? c[3] : c[1];
    packet[6] = grey ? c[3] : c[2];
    packet[7] = kDustCode;
    for (int k = 0; k < 4; ++k) PutWord(packet, 2 + k, PackScreenPoint(q[k]));
    LinkAt(view, key, packet, 5);
  }
}

void DrawAttachedEffect(RaceView* view, Vehicle* vehicle, AttachedEffect* effect, uint32_t frozen, int32_t notFirst) {
  // The built-in effects have at most 32 segments; the chain's scratch holds no more.
  const int n = std::min<int>(effect->segmentCount, kChainSegmentsMax);
  const int64_t length = effect->segmentLength;
  Matrix A;
  BuildRotationMatrix(effect->bendX / 4096, &A, 0, -(effect->bendZ / 4096));

  // The chain in the base frame: each segment along A applied to the direction from the base to
  // the tip so far. Points are summed in 1/4096 units in 64 bits (32 long segments pass 32 bits)
  // and kept in whole units.
  int32_t p[kChainSegmentsMax + 1][3] = {};
  int64_t tip[3] = {0, 0, 0};
  // The chain starts pointing up, which is negative y. With no bend and a segment length of 10,
  // the points are (0, -10, 0), (0, -20, 0) and so on.
  int32_t d[3] = {0, -4096, 0};
  for (int i = 0; i < n; ++i) {
    int32_t e[3];
    // Turning the direction from the base to the tip, rather than a fixed one, makes the bend
    // build up along the chain.
    for (int r = 0; r < 3; ++r) e[r] = Row(A, r, d[0], d[1], d[2]);
    for (int r = 0; r < 3; ++r) tip[r] += length * e[r];
    for (int r = 0; r < 3; ++r) p[i + 1][r] = static_cast<int32_t>(tip[r] / 4096);
    // The direction to the new tip, scaled to 4096 (brought into 32 bits first).
    int64_t t[3] = {tip[0], tip[1], tip[2]};
    while (std::max({std::llabs(t[0]), std::llabs(t[1]), std::llabs(t[2])}) >= (int64_t{1} << 30))
      for (int64_t& c : t) c /= 2;
    Vector dv = {static_cast<int32_t>(t[0]), static_cast<int32_t>(t[1]), static_cast<int32_t>(t[2])};
    NormalizeVector(&dv);
    d[0] = dv.x, d[1] = dv.y, d[2] = dv.z;
  }
  int32_t e[3];
  for (int r = 0; r < 3; ++r) e[r] = Row(A, r, d[0], d[1], d[2]);
  Matrix end = A;
  // The y axis of the end model is lined up with the last segment, negated because the chain grows
  // toward negative y. The other two axes stay those of A.
  for (int r = 0; r < 3; ++r) end.m[r][1] = static_cast<int16_t>(-e[r]);

  const Matrix W = MatrixOf(vehicle->body.matrix);
  int32_t attach[3];
  for (int r = 0; r < 3; ++r) attach[r] = Row(W, r, effect->mount[0], effect->mount[1], effect->mount[2]);
  const Matrix BC = MatrixProduct12(W, MatrixOf(effect->baseMatrix));
  for (int r = 0; r < 3; ++r) {
    const int64_t tipWorld = Row(BC, r, p[n][0], p[n][1], p[n][2]);
    // Position is stored before the display tests below, so it is current even for an effect that
    // is not drawn. The sum wraps in 32 bits like the world coordinates.
    effect->model.position[r] = static_cast<int32_t>(
        static_cast<uint32_t>((attach[r] + tipWorld) * 4096 + vehicle->body.position[r]));
  }
  std::memcpy(effect->model.matrix, &end, sizeof end);

  const uint32_t f = vehicle->displayFlags;
  const bool ownView = view->racer && view->racer->vehicle == vehicle;
  // A hidden effect keeps the chain-frame matrix stored above; the world one replaces it once
  // these tests pass.
  if ((f & DISPLAY_TELEPORT) && vehicle->teleportColour == 0) return;
  if ((f & DISPLAY_GHOST) && !ownView) return;

  const Matrix placed = MatrixProduct12(BC, end);
  std::memcpy(effect->model.matrix, &placed, sizeof placed);

  // The chain's origin in view space, and the chain's frame into view space.
  const Vector offset = {WrapSub(vehicle->body.position[0], view->cameraPosition[0]) / 4096 + attach[0],
                         WrapSub(vehicle->body.position[1], view->cameraPosition[1]) / 4096 + attach[1],
                         WrapSub(vehicle->body.position[2], view->cameraPosition[2]) / 4096 + attach[2]};
  // The view matrix must be loaded while the origin is rotated, and is then replaced by the
  // chain's own matrix, so the points below can be projected in chain coordinates.
  CopLoadMatrix(CopMatrix::Rotation, &view->viewMatrix[0]);
  Vector origin;
  ApplyRotation(&offset, &origin);
  const Matrix chainToView = MatrixProduct12(MatrixOf(view->viewMatrix), BC);
  CopLoadMatrix(CopMatrix::Rotation, &chainToView.m[0][0]);
  GeometryRegisters.translation = origin;

  for (int i = 0; i < n; ++i) {
    const ScreenPoint a = ProjectVertex(p[i][0], p[i][1], p[i][2]);
    const int32_t key = a.z / 4;
    // Only the base end of the segment is tested, so one whose far end alone is too near is still
    // linked.
    if (key <= 0) continue;
    const ScreenPoint b = ProjectVertex(p[i + 1][0], p[i + 1][1], p[i + 1][2]);
    uint32_t t = effect->pulseColour;
    // The top bit asks for a random colour, drawn anew for each segment; freezing suppresses it.
    if (!frozen && (t & 0x80000000u)) {
      const uint32_t g = GameRand() & 255, bl = GameRand() & 255, r = GameRand() & 255;
      t = r | g << 8 | bl << 16;
    }
    if (frozen) {
      // The pulse turns to the mean of its channels: 48, 96 and 144 give 96. The base colour of
      // the chain is left as it is.
      const uint32_t grey = ((t & 255) + ((t >> 8) & 255) + ((t >> 16) & 255)) / 3;
      t = grey | grey << 8 | grey << 16;
    }
    // The first colour word of a packet also holds the drawing code in its top byte. An unpulsed
    // segment uses effect->colour as it stands, so that value must already carry the code.
    t = (t & 0xFFFFFF) | uint32_t{kChainCode} << 24;
    uint32_t c0 = effect->colour, c1 = effect->colour;
    if (effect->pulseActive > 0) {
      const int k = effect->pulseSegment;
      // Both branches light one joint by colouring the two line ends that meet there. With
      // pulseSegment 3 it is point 3 going forward and point 4 in reverse.
      if (effect->pulseReverse == 0) {
        if (i == k - 1) c1 = t;
        if (i == k) c0 = t;
      } else {
        if (i == k) c1 = t;
        if (i == k + 1) c0 = t;
      }
    }
    uint8_t* packet = TakePacketSpace(20);
    if (!packet) return;
    PutWord(packet, 1, c0);
    PutWord(packet, 2, PackScreenPoint(a));
    PutWord(packet, 3, c1);
    PutWord(packet, 4, PackScreenPoint(b));
    LinkAt(view, key, packet, 4);
  }

  // While the power-up flash runs it is drawn at the first effect's end in place of its model.
  int32_t scratch[3];
  if (notFirst || vehicle->flashLevel == 0) DrawVehiclePart(view, &effect->model, vehicle, scratch, frozen);
}

void DrawVehicleShadow(RaceView* view, const Vehicle* vehicle) {
  int32_t corner[4][3];
  int32_t sum[3] = {0, 0, 0};
  // Corners take x and z from the wheels but the height from the ground beneath them, so the
  // shadow follows the slope. The quad is drawn as two triangles sharing corners 1 and 2, so
  // wheels 0 and 3 must be diagonal.
  for (int w = 0; w < 4; ++w) {
    const WheelState& wheel = vehicle->wheels[w];
    corner[w][0] = wheel.model.position[0] / 4096;
    corner[w][1] = wheel.groundY / 4096;
    corner[w][2] = wheel.model.position[2] / 4096;
    for (int k = 0; k < 3; ++k) sum[k] += corner[w][k];
  }
  const int32_t centre[3] = {sum[0] / 4, sum[1] / 4, sum[2] / 4};
  const Vector offset = {centre[0] - view->cameraPosition[0] / 4096, centre[1] - view->cameraPosition[1] / 4096,
                         centre[2] - view->cameraPosition[2] / 4096};
  CopLoadMatrix(CopMatrix::Rotation, &view->viewMatrix[0]);
  Vector c;
  ApplyRotation(&offset, &c);
  // Widens the shadow by half about its centre in x and z: a wheel 100 units out gives a corner at
  // 150. Only the diagonal is written, so the rest of this shared matrix has to be zero.
  scaleMatrix.m[0][0] = 6144;
  scaleMatrix.m[1][1] = 4096;
  scaleMatrix.m[2][2] = 6144;
  if (c.z > farDistance) return;
  // The scale sits on the right, so it acts along the world axes before the view turns the
  // corners.
  const Matrix rotation = MatrixProduct12(MatrixOf(view->viewMatrix), scaleMatrix);
  CopLoadMatrix(CopMatrix::Rotation, &rotation.m[0][0]);
  GeometryRegisters.translation = c;
  ScreenPoint s[4];
  for (int w = 0; w < 4; ++w)
    s[w] = ProjectVertex(static_cast<int16_t>(corner[w][0] - centre[0]), static_cast<int16_t>(corner[w][1] - centre[1]),
                         static_cast<int16_t>(corner[w][2] - centre[2]));
  // Averages the four depths, then divides by 4 again to get the key LinkAt expects.
  const int32_t key = static_cast<int32_t>((int64_t{s[0].z} + s[1].z + s[2].z + s[3].z) / 4 / 4);
  if (key <= 0) return;
  // The shadow model's first textured quad, checked at load to sit at byte 28 of its list.
  const uint8_t* list = modelTable[kShadowModel].primitives;
  if (!list) return;
  uint8_t* packet = TakePacketSpace(40);
  if (!packet) return;
  PutWord(packet, 1, uint32_t{kShadowCode} << 24);
  for (int k = 0; k < 4; ++k) {
    uint32_t word = GetWord(list + kTexturedQuadCountAt + 4, k);
    // The second texture word is the one whose upper half selects the texture page and blending
    // mode.
    if (k == 1) word |= 1u << 22;  // semi-transparency mode 2: the background minus the texture
    PutWord(packet, 2 + 2 * k, PackScreenPoint(s[k]));
    PutWord(packet, 3 + 2 * k, word);
  }
  LinkAt(view, key, packet, 9);
}

void DrawVehicle(RaceView* view, Vehicle* vehicle) {
  const uint32_t frozen = vehicle->powerUpFlags & kFrozen;
  int32_t body[3];
  // The result decides whether anything else is drawn, and body receives the view position that
  // the sound call at the end needs.
  const int32_t culled = DrawVehiclePart(view, &vehicle->body, vehicle, body, frozen);
  if (!culled) {
    int32_t notFirst = 0;
    for (AttachedEffect* effect = vehicle->effects; effect; effect = effect->next, notFirst = 1)
      DrawAttachedEffect(view, vehicle, effect, frozen, notFirst);
    if (!promptHalt && !(vehicle->powerUpFlags & kFrozen)) {
      for (int w = 2; w < 4; ++w) {
        const WheelState& wheel = vehicle->wheels[w];
        // The class is the top four bits of a 16-bit surface value: 0x5123 gives 5.
        const int32_t surfaceClass = (wheel.surface >> 12) & 15;
        if ((wheel.flags & WHEEL_ON_GROUND) && !(wheel.flags & WHEEL_ON_BOX) && surfaceClass != 0)
          DrawWheelDust(view, &wheel.model, vehicle, surfaceClass);
      }
    }
    int32_t scratch[3];
    for (WheelState& wheel : vehicle->wheels) DrawVehiclePart(view, &wheel.model, vehicle, scratch, frozen);
    if (!(vehicle->displayFlags & DISPLAY_TELEPORT) && blendingEnabled) DrawVehicleShadow(view, vehicle);
  }
  // Runs for culled vehicles too, so one outside the picture can still be heard.
  AccumulateSoundLevels(view, body, &vehicle->soundLeft, &vehicle->soundRight, &vehicle->reverb);
}
