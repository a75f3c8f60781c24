// The vehicle step frame by frame on a slope, a fold and a tilted box top: the first step from rest
// worked out from the step's own rules (the ground under each wheel by hand, the wheel shares and
// the tilt of the body computed here), the second from the first, and then the state of several
// frames pinned bit for bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/shell/race_loop.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

// The vehicle stands at the middle of a tile: whole units (2048, y, 2048), facing +z. Vehicle 0's
// wheels then lie at x = 1708 and 2388 and z = 2488 (front) and 1598 (rear).
constexpr int32_t kCentre = 2048;
const int32_t kWheelX[4] = {1708, 2388, 1708, 2388};
const int32_t kWheelZ[4] = {2488, 2488, 1598, 1598};

// The box top: rolled a little about z, its local-to-world matrix written out.
const int16_t kBoxMatrix[9] = {4088, -251, 0, 251, 4088, 0, 0, 0, 4096};
constexpr int32_t kBoxY = -300;

inline int32_t Shr12(int64_t x) { return static_cast<int32_t>(x >> 12); }

struct Ground {
  int32_t y;      // 20.12
  Vector normal;  // length 4096, pointing up
};

// A terrain cell's ground: height in whole units and the slopes sx, sz of its triangle.
Ground TerrainGround(int32_t y, int32_t sx, int32_t sz) {
  Vector n{sx * 1024, -0x100000, sz * 1024};
  NormalizeVector(&n);
  return Ground{y * 4096, n};
}

// The box top under a mount point (20.12): the point turned into the box frame, its top point
// (lx, 0, lz) turned back; the normal is minus the box's y axis.
Ground BoxTopGround(const int32_t mount[3]) {
  const int64_t d[3] = {mount[0] - kCentre * 4096LL, mount[1] - kBoxY * 4096LL, mount[2] - kCentre * 4096LL};
  // World to local is the transpose of kBoxMatrix.
  const int64_t lx = (kBoxMatrix[0] * d[0] + kBoxMatrix[3] * d[1] + kBoxMatrix[6] * d[2]) / 4096;
  const int64_t lz = (kBoxMatrix[2] * d[0] + kBoxMatrix[5] * d[1] + kBoxMatrix[8] * d[2]) / 4096;
  const int64_t topY = (kBoxMatrix[3] * lx + kBoxMatrix[5] * lz) / 4096;
  return Ground{static_cast<int32_t>(kBoxY * 4096LL + topY), Vector{-kBoxMatrix[1], -kBoxMatrix[4], -kBoxMatrix[7]}};
}

// The first step of a vehicle at rest (no momentum, level, nothing held) on the given grounds: the
// wheel shares of the suspension and side friction. With no momentum the plane and axis parts are
// 0, the cornering grip adds nothing and the side friction takes its least share (499 / 4096 of
// the grip limit) off each wheel's push along the ground.
struct FirstStep {
  int32_t momentum[3] = {0, 0, 0};
  int32_t compression[4] = {0, 0, 0, 0};
  int32_t shareY[4] = {0, 0, 0, 0};
};

FirstStep AtRest(const Vehicle& v, const Ground ground[4]) {
  FirstStep out;
  for (int i = 0; i < 4; ++i) {
    const WheelState& w = v.wheels[i];
    const Vector& n = ground[i].normal;
    const int32_t mountY = (v.body.position[1] / 4096 + w.mount[1]) * 4096;
    const int32_t free = mountY + w.travel + w.radius;
    EXPECT_LT(ground[i].y, free) << "wheel " << i << " touches";
    const int32_t comp = free - ground[i].y;
    EXPECT_LE(comp, w.travel) << "wheel " << i << " is not bottomed";
    const int32_t force = Shr12(int64_t{w.springRate} * DivFix12(comp, w.travel));
    const int32_t vy = v.wheelLoad + Shr12(int64_t{n.y} * force);
    const int32_t gripLimit = Shr12(int64_t{v.wheelLoad} * v.gripScale);  // the surfaces' grip is 1.0
    const int32_t friction = Shr12(int64_t{gripLimit} * 499);
    // The push along the ground, its length less the friction, then the part into the ground taken off.
    Vector wv{Shr12(int64_t{n.x} * force), 0, Shr12(int64_t{n.z} * force)};
    const int64_t length = NormalizeVector(&wv);
    const int64_t kept = length > friction ? length - friction : 0;
    wv = Vector{Shr12(wv.x * kept), Shr12(wv.y * kept), Shr12(wv.z * kept)};
    int32_t q = Shr12(-int64_t{n.x} * wv.x) + Shr12(-int64_t{n.y} * wv.y) + Shr12(-int64_t{n.z} * wv.z);
    if (q < 0) q = 0;
    wv = Vector{wv.x + Shr12(int64_t{n.x} * q), wv.y + Shr12(int64_t{n.y} * q), wv.z + Shr12(int64_t{n.z} * q)};
    out.compression[i] = comp;
    out.shareY[i] = wv.y + vy;
    out.momentum[0] += wv.x;
    out.momentum[1] += wv.y + vy;
    out.momentum[2] += wv.z;
  }
  return out;
}

// The body's turn after a level first step: each wheel tilts it about the axis of its torque frame
// by its vertical share over (wheel load x tilt inertia / 4096); the product of the four turns made
// orthonormal (twice: once as the turn, once as the new step), then rows 0 and 1 moved 1/8 of the
// way back toward the identity.
Matrix28 FirstRotationStep(const Vehicle& v, const int32_t shareY[4]) {
  Matrix28 a = Identity28();
  const int32_t divisor = static_cast<int32_t>(int64_t{v.wheelLoad} * v.tiltInertia) / 4096;
  for (int i = 0; i < 4; ++i) {
    // The torque frame from the mounts: sizes of wheel 0's, signs of the wheel's own.
    const int32_t ax = std::abs(v.wheels[0].mount[0]), az = std::abs(v.wheels[0].mount[2]);
    Vector s{v.wheels[i].mount[0] < 0 ? ax : -ax, 0, v.wheels[i].mount[2] < 0 ? az : -az};
    NormalizeVectorPrecise(&s);
    const Matrix28 t{{{s.z, 0, -s.x}, {0, 1 << 28, 0}, {s.x, 0, s.z}}};
    Matrix28 tt, x, xt, b, next;
    Transpose28(&t, &tt);
    MatrixFromAngles28(static_cast<int16_t>(shareY[i] / divisor), &x, 0, 0);
    MatMul28(&t, &x, &xt);    // X x T
    MatMul28(&xt, &tt, &b);   // T' x X x T
    MatMul28(&b, &a, &next);  // A x that
    a = next;
  }
  Orthonormalise28(&a);
  Orthonormalise28(&a);  // the step so far is the identity, times this turn
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) a.m[r][c] += ((r == c ? 1 << 28 : 0) - a.m[r][c]) / 8;
  Orthonormalise28(&a);
  return a;
}

struct Frame {
  int frame;
  int32_t position[3];
  int32_t momentum[3];
  int32_t orientation[9];
  int32_t compression[4];
};

struct Case {
  const char* name;
  int32_t slotY;  // whole units; the body starts 400 above
  bool box;
  // By hand from the terrain rules at the wheel points: height and the triangle's slopes.
  struct {
    int32_t y, sx, sz;
  } terrain[4];
  Frame frames[5];
};

// The slope: heights -96 per cell along x and -16 along z (a plane, flat cells). Wheel 0 at
// (1708, 2488) is cell (2, 1) at u = 684, v = 440: -128 + (-16 x 440) / 1024 + (-96 x 684) / 1024
// = -128 - 6 - 64 = -198; the others alike.
// The fold: corner heights -80 where i + j is odd, else 0, cells of the first fold shape. Wheel 0:
// corners a = -80, b = 0, e = -80 and u >= v, so the second triangle: -80 + (-80 x 440) / 1024 +
// (80 x 684) / 1024 = -80 - 34 + 53 = -61 with slopes (b - a, e - b) = (80, -80). Wheel 1 (u < v)
// takes the first triangle: 0 - 34 + 26 = -8, slopes (e - d, d - a) = (80, -80); wheel 2: 0 + 44
// - 53 = -9, slopes (-80, 80); wheel 3: -80 + 44 - 26 = -62, slopes (-80, 80).
const Case kCases[] = {
    {"slope", -210, false, {{-198, -96, -16}, {-261, -96, -16}, {-184, -96, -16}, {-247, -96, -16}},
     {
         {1, {8388608, -2498560, 8388608}, {-8118, 35799, -1339},
          {268435456, 0, 0, 0, 268435456, 0, 0, 0, 268435456}, {90112, 348160, 98304, 356352}},
         {2, {8387004, -2491490, 8388343}, {0, 26515, 0},
          {268427196, -2105854, -1223, 2105853, 268427195, -163, 1225, 153, 268435456},
          {106496, 344064, 114688, 352256}},
         {3, {8387004, -2486254, 8388343}, {0, 11043, 0},
          {268367183, -6053888, -3518, 6053887, 268367182, -496, 3528, 416, 268435456},
          {135168, 335872, 143360, 344064}},
         {10, {8387004, -2477103, 8388343}, {0, -1336, 0},
          {265904853, -36769830, 426989, 36772283, 265890465, -2766497, -43991, 2798909, 268420860},
          {323584, 200704, 294912, 172032}},
         {40, {8387004, -2478005, 8388343}, {0, -2884, 0},
          {267615616, -20850886, 2171776, 20872191, 267609288, -2685939, -1956460, 2846602, 268413232},
          {241664, 282624, 212992, 258048}},
     }},
    {"fold", -20, false, {{-61, 80, -80}, {-8, 80, -80}, {-9, -80, 80}, {-62, -80, 80}},
     {
         {1, {8388608, -1720320, 8388608}, {-2052, 20845, 2050},
          {268435456, 0, 0, 0, 268435456, 0, 0, 0, 268435456}, {307200, 90112, 159744, 376832}},
         {2, {8388202, -1716203, 8389012}, {0, 13121, 0},
          {268435373, -209953, -247, 209951, 268434130, -817043, 887, 817042, 268434212},
          {319488, 98304, 159744, 376832}},
         {3, {8388202, -1713612, 8389012}, {0, 13121, 0},
          {268434777, -603605, 1121, 603592, 268424499, -2348976, 4161, 2348973, 268425178},
          {331776, 106496, 151552, 364544}},
         {10, {8388709, -1704324, 8388502}, {724, 3851, -726},
          {268435413, 149539, -23514, -150127, 268334651, -7354341, 19408, 7354353, 268334692},
          {364544, 151552, 122880, 339968}},
         {40, {8389796, -1703805, 8387399}, {0, -2330, 0},
          {268432533, -1251932, 41216, 1252561, 268355043, -6449485, -11125, 6449607, 268357963},
          {372736, 139264, 139264, 344064}},
     }},
    {"box top", kBoxY + 20, true, {},
     {
         {1, {8388608, -2785280, 8388608}, {196, -16116, 0},
          {268435456, 0, 0, 0, 268435456, 0, 0, 0, 268435456}, {309279, 138934, 374969, 204623}},
         {2, {8388646, -2788464, 8388608}, {0, -13362, 0},
          {268432482, 1263141, -30445, -1263254, 268430272, -1089508, 25318, 1089639, 268433243},
          {309530, 151426, 358897, 200793}},
         {3, {8388646, -2791104, 8388608}, {0, -7969, 0},
          {268410880, 3631584, -70009, -3632090, 268398411, -2587449, 34994, 2588160, 268422976},
          {301870, 168249, 334914, 201294}},
         {10, {8388646, -2795560, 8388608}, {0, -290, 0},
          {267600104, 21145190, -811859, -21160709, 267377625, -10909811, -50727, 10939859, 268212436},
          {263819, 310498, 182606, 229035}},
         {40, {8388646, -2798053, 8388608}, {0, 4441, 0},
          {267996580, 15085747, -2801279, -15103072, 268005409, -1609845, 2706320, 1764822, 268416011},
          {229170, 214138, 272631, 257599}},
     }},
};

void MakeLevel(const Case& c, SimLevel& level) {
  if (std::string(c.name) == "slope") {
    level.Cover(level.AddTile([](int i, int j) { return -96 * j - 16 * i; }), -20000, 20000, -20000, 20000);
  } else if (std::string(c.name) == "fold") {
    level.Cover(level.AddTile([](int i, int j) { return (i + j) % 2 ? -80 : 0; }, 0x800), -20000, 20000, -20000,
                20000);
  } else {
    MakeFlatLevel(level);  // the terrain lies below the box top, which wins
    CollisionBox box = MakeBox(kCentre, kBoxY, kCentre, 1500);
    std::memcpy(box.model.matrix, kBoxMatrix, sizeof box.model.matrix);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) box.worldToLocal[3 * r + col] = kBoxMatrix[3 * col + r];
    level.boxes.push_back(box);
  }
  level.Bind();
}

TEST(VehicleStepFramesTest, SlopeFoldAndBoxTopStepsFromRest) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetVehicleState();
    ticksElapsed = 1;
    SimLevel level;
    MakeLevel(c, level);
    startSlots[0] = StartSlot{};
    startSlots[0].position[0] = kCentre * 4096;
    startSlots[0].position[1] = c.slotY * 4096;
    startSlots[0].position[2] = kCentre * 4096;
    IdentityMatrix(startSlots[0].matrix);
    Vehicle& v = vehicles[0];
    ResetVehicle(&v, 0);
    v.controllerType = CONTROLLER_DIGITAL;

    // The first step from the rules.
    Ground ground[4];
    for (int i = 0; i < 4; ++i) {
      const int32_t mount[3] = {kWheelX[i] * 4096, (c.slotY - 400 + v.wheels[i].mount[1]) * 4096, kWheelZ[i] * 4096};
      ground[i] = c.box ? BoxTopGround(mount) : TerrainGround(c.terrain[i].y, c.terrain[i].sx, c.terrain[i].sz);
    }
    const int32_t start[3] = {v.body.position[0], v.body.position[1], v.body.position[2]};
    const FirstStep first = AtRest(v, ground);
    const Matrix28 turn = FirstRotationStep(v, first.shareY);
    UpdateVehicle(&v);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(v.body.position[a], start[a]) << "at rest nothing moves in the first step";
      EXPECT_EQ(v.momentum[a], first.momentum[a]) << a;
    }
    for (int i = 0; i < 4; ++i) {
      const WheelState& w = v.wheels[i];
      EXPECT_EQ(w.groundY, ground[i].y) << i;
      EXPECT_EQ(w.groundNormal[0], ground[i].normal.x) << i;
      EXPECT_EQ(w.groundNormal[1], ground[i].normal.y) << i;
      EXPECT_EQ(w.groundNormal[2], ground[i].normal.z) << i;
      EXPECT_EQ(w.compression, first.compression[i]) << i;
      EXPECT_EQ(w.flags, c.box ? WHEEL_ON_GROUND | WHEEL_ON_BOX : WHEEL_ON_GROUND) << i;
    }
    EXPECT_EQ(std::memcmp(&v.rotationStep, &turn, sizeof turn), 0) << "the wheel loads tilt the body";

    // The second: the first step's momentum moves the body, and its turn turns it.
    const int32_t momentum[3] = {v.momentum[0], v.momentum[1], v.momentum[2]};
    int32_t position[3];
    for (int a = 0; a < 3; ++a) position[a] = v.body.position[a] + DivFix12(momentum[a], v.mass);
    Matrix28 orientation = turn;
    Orthonormalise28(&orientation);
    UpdateVehicle(&v);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(v.body.position[a], position[a]) << a;
    EXPECT_EQ(std::memcmp(&v.orientation, &orientation, sizeof orientation), 0);

    // The frames pinned, from the start again.
    ResetVehicle(&v, 0);
    v.controllerType = CONTROLLER_DIGITAL;
    int done = 0;
    for (const Frame& f : c.frames) {
      for (; done < f.frame; ++done) UpdateVehicle(&v);
      SCOPED_TRACE("frame " + std::to_string(f.frame));
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(v.body.position[a], f.position[a]) << a;
        EXPECT_EQ(v.momentum[a], f.momentum[a]) << a;
      }
      for (int e = 0; e < 9; ++e) EXPECT_EQ(v.orientation.m[e / 3][e % 3], f.orientation[e]) << e;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(v.wheels[i].compression, f.compression[i]) << i;
    }
    levelTables = LevelTables{};
  }
}

}  // namespace
