/*
 * Advances a vehicle by one frame in fixed-point arithmetic, in place on its record. The body
 * first moves and turns with the momentum and rotation step left by the previous frame; steering
 * and yaw then settle the axes, and the momentum is split over the wheels and rebuilt from their
 * ground contact. Glide lift and engine drive act on that sum, and the derived speed and velocity
 * are what the next frame starts from. The order of the numbered steps therefore matters. Control
 * flags are gathered in a local copy and stored near the end. Y grows downward.
 */
#include "game/sim/vehicle_dynamics.h"

#include <cstdlib>
#include <cstring>

#include "game/sim/game_sound.h"
#include "game/sim/random.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/vehicle_sound.h"
#include "game/sim/vehicle_state.h"
#include "game/sim/wheel_contact.h"
#include "game/world/geometry.h"
#include "game/world/race_state.h"
#include "game/world/upcalls.h"
#include "game/world/vehicle_records.h"

namespace {

// The handling constants: they are what a player feels.
constexpr int32_t kPositionClamp = 0x3F000000;
// The largest clamped position plus this, 0x3F000000 + 0x2000000 = 0x41000000, still fits 32 bits,
// so the bounds cannot overflow.
constexpr int32_t kBoundsHalf = 0x2000000;
constexpr int32_t kCarrierShiftYLimit = 0x1000000;
// With 28 fractional bits this is about 0.1736, the cosine of 80 degrees: a vehicle leaning
// further than that counts as tipped.
constexpr int32_t kTippedCosine = 0x2C74350;
constexpr int32_t kSpinLeastSpeed = 0x64000;
constexpr int16_t kSpinTicks = 100;
constexpr int8_t kSpinCooldown = 12;
constexpr int32_t kSpinBoost = 800;
constexpr int32_t kSpinYaw = 0x20000;
// Equal to 133 x 4096, so dividing by kYawDivisor after the 12-bit shift gives a factor of exactly
// 1 at standstill.
constexpr int32_t kSteerReturnScale = 0x85000;
constexpr int32_t kContactSpeedCap = 0x42800;
constexpr int32_t kYawGain = 341, kYawDivisor = 133;
// 300 whole units with 12 fractional bits.
constexpr int32_t kJumpIgnored = 0x12C000;
constexpr int32_t kLeastSlide = 499;
constexpr int32_t kGlideLateralKeep = 0xE66;
// 6000 and 3000 whole units with 12 fractional bits.
constexpr int32_t kGlideHeight = 0x1770000, kGlideLowHeight = 0xBB8000;
constexpr int32_t kGlideLevelling = 0xCCCCCCD;
// About 0.9903 with 28 fractional bits, the cosine of 8 degrees.
constexpr int32_t kRightingCosine = 0xFD82355;
constexpr int16_t kRightingKick = 45;
constexpr int32_t kDriveGain = 4000;
constexpr int32_t kEngineTarget = 0xFE000;
constexpr int32_t kGlideWheelTurn = 0x199;
constexpr int32_t kOne28 = 1 << 28;

constexpr uint32_t kContactBits = CONTROL_VEHICLE_CONTACT | CONTROL_SCENE_CONTACT;
// Touching anything, a vehicle or the scenery, keeps a spin turn from starting and ends one.
constexpr uint32_t kNoSpinStart = CONTROL_UPSIDE_DOWN | CONTROL_AIRBORNE | kContactBits | CONTROL_COMPUTER;
// Being airborne is left out on purpose of the stop set: it keeps a spin turn from starting but
// does not end one already running.
constexpr uint32_t kSpinStop = CONTROL_UPSIDE_DOWN | kContactBits | CONTROL_COMPUTER;
static_assert(kNoSpinStart == 0xAC004000u && kSpinStop == 0x8C004000u);
constexpr uint32_t kOffWheels = CONTROL_UPSIDE_DOWN | CONTROL_AIRBORNE;
constexpr uint32_t kGlideBits = POWERUP_GLIDE_REQUEST | POWERUP_GLIDE;
constexpr uint16_t kLowGlideSurface = 0x4;
constexpr int kBubbleVehicle = 9;
// The skid and bubble numbers are the first of a run: a random 0 to 1 is added to the skid and 0
// to 3 to the bubble.
constexpr int32_t kSampleCancel = 23, kSampleSkid = 33, kSampleBoost = 18, kSampleBubble = 19;

// 32-bit results of wider arithmetic wrap as the game's 32-bit registers do.
inline int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint64_t>(x)); }
// The shift rounds toward minus infinity while / 4096 rounds toward zero: -1 gives -1 here and 0
// there. The two are not interchangeable in the steps below.
inline int32_t Shr12(int64_t x) { return Wrap(x >> 12); }
// Division with a defined result for a zero divisor: 0.
inline int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : Wrap(a / b); }
// The most negative value has no positive counterpart and comes back unchanged, still negative.
inline int32_t Abs(int32_t x) { return x < 0 ? Wrap(-int64_t{x}) : x; }

Vector Column(const int16_t m[9], int c) { return Vector{m[c], m[3 + c], m[6 + c]}; }
// The 4.28 orientation is stored transposed to localToWorld, so its row 2 is the same forward axis
// that Column(localToWorld, 2) gives.
Vector Row28(const Matrix28& m, int r) { return Vector{m.m[r][0], m.m[r][1], m.m[r][2]}; }
// Terms (a x b) / 4096 toward zero, summed.
int32_t DotTowardZero(const Vector& a, const Vector& b) {
  return Wrap(int64_t{a.x} * b.x / 4096 + int64_t{a.y} * b.y / 4096 + int64_t{a.z} * b.z / 4096);
}
// Terms (a x b) >> 12, summed.
int32_t DotShifted(const Vector& a, const Vector& b) {
  return Wrap(int64_t{Shr12(int64_t{a.x} * b.x)} + Shr12(int64_t{a.y} * b.y) + Shr12(int64_t{a.z} * b.z));
}
Vector Scale12(const Vector& v, int32_t s) {
  return Vector{Shr12(int64_t{v.x} * s), Shr12(int64_t{v.y} * s), Shr12(int64_t{v.z} * s)};
}
Vector Add(const Vector& a, const Vector& b) {
  return Vector{Wrap(int64_t{a.x} + b.x), Wrap(int64_t{a.y} + b.y), Wrap(int64_t{a.z} + b.z)};
}
Vector Sub(const Vector& a, const Vector& b) {
  return Vector{Wrap(int64_t{a.x} - b.x), Wrap(int64_t{a.y} - b.y), Wrap(int64_t{a.z} - b.z)};
}

// Rows 0 (and 1) of a 4.28 matrix move 1/8 of the way toward the identity.
void EaseRowsTowardIdentity(Matrix28* m, int rows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) {
      const int32_t target = r == c ? kOne28 : 0;
      // The division truncates, so an element within 7 of its target no longer moves. The rows
      // also lose unit length, which is why callers orthonormalise afterwards.
      m->m[r][c] = Wrap(m->m[r][c] + (int64_t{target} - m->m[r][c]) / 8);
    }
}

// Leaves spinVoice as it is; the caller must set it to -1 when it gives the voice up.
void StopSpinVoice(Vehicle* v) {
  if (v->spinVoice >= 0) UpdateVoice(v->spinVoice, -1, -1, 0, 0, 0);
}

// Digital and twist controllers hold a spin with accelerate and brake together, the analogue one
// with either of them plus the extra control. Other controller types never report a release, so
// their spin lasts until the timer or a stop condition ends it.
bool SpinReleased(const Vehicle* v, uint32_t cw) {
  switch (v->controllerType) {
    case CONTROLLER_DIGITAL:
    case CONTROLLER_TWIST:
      return !(cw & CONTROL_ACCELERATE) || !(cw & CONTROL_BRAKE);
    case CONTROLLER_ANALOGUE:
      return !(cw & (CONTROL_ACCELERATE | CONTROL_BRAKE)) || !(cw & CONTROL_EXTRA);
    default:
      return false;
  }
}

// Step 8: holding the spin-turn controls on the ground with some speed turns the vehicle on the
// spot; releasing them after a quarter turn boosts it along its forward axis.
void StepSpinTurn(Vehicle* v, uint32_t& cw, bool gliding) {
  // A zero timer means no spin is running. The call that brings the cooldown to 0 also returns, so
  // with 2 ticks per frame a cooldown of 12 blocks six calls.
  if (v->spinTimer == 0) {
    if (v->spinCooldown > 0) {
      v->spinCooldown = static_cast<int8_t>(v->spinCooldown - ticksElapsed < 0 ? 0 : v->spinCooldown - ticksElapsed);
      return;
    }
    if (!(cw & CONTROL_SPIN_REQUEST) || (cw & kNoSpinStart) || gliding || v->speed < kSpinLeastSpeed) return;
    Vector heading = Row28(v->orientation, 2);
    NormalizeVector(&heading);
    // The starting heading is kept in world axes so the yaw step can measure how far the vehicle
    // has turned since.
    StoreVector(heading, v->spinHeading);
    v->spinDirection = (cw & CONTROL_LEFT) ? 0 : 1;
    v->spinTimer = kSpinTicks;
    // Two separate draws fix which random number serves which purpose; as call arguments their
    // order would be unspecified.
    const int32_t r1 = GameRand(), r2 = GameRand();
    v->spinVoice = static_cast<int8_t>(PlayVehicleSound(kPoolVoice, kSampleSkid + (r2 & 1), 3840 + (r1 & 0x1FF), v));
    return;
  }
  // A cancelled spin gives neither boost nor cooldown.
  if ((cw & kSpinStop) || gliding) {
    StopSpinVoice(v);
    v->spinVoice = -1;
    v->spinTimer = 0;
    return;
  }
  if (SpinReleased(v, cw)) {
    // The quarter-turn flag was set by the yaw step of an earlier frame, because this function
    // runs before that step. A release without it ends the spin with no boost and no cooldown.
    if (!(cw & CONTROL_SPIN_QUARTER)) {
      StopSpinVoice(v);
    } else {
      // The pedal still held picks the direction: with brake down the boost goes backward,
      // otherwise forward.
      const int32_t boost = (cw & CONTROL_BRAKE) ? -kSpinBoost : kSpinBoost;
      // Column 2 of localToWorld is the forward axis as of the last frame. A component of 4096
      // adds 800 x 4096 = 3276800 to the momentum.
      for (int a = 0; a < 3; ++a) v->momentum[a] = Wrap(v->momentum[a] + int64_t{boost} * v->localToWorld[3 * a + 2]);
      // A spin voice of -1 (none was free) plays nothing rather than taking voice 0.
      if (v->spinVoice >= 0) PlayVehicleSound(v->spinVoice, kSampleBoost, 4096, v);
      v->spinCooldown = kSpinCooldown;
    }
    // The pool voice is given back: later stops must not reach a voice another sound took.
    v->spinVoice = -1;
    v->spinTimer = 0;
    return;
  }
  const int32_t left = v->spinTimer - ticksElapsed;
  v->spinTimer = static_cast<int16_t>(left < 1 ? 0 : left);
  // The skid is muted in the air but keeps its voice, so it can be heard again after landing.
  if (v->spinTimer > 0 && v->spinVoice >= 0) {
    const bool air = (cw & CONTROL_AIRBORNE) != 0;
    UpdateVoice(v->spinVoice, 0, -1, air ? 0 : v->soundLeft, air ? 0 : v->soundRight, v->reverb);
  }
}

}  // namespace

// Needs a non-null vehicle. Step 23 overwrites v->controlWord with the local cw, so functions
// called on the way see the flags as they were on entry, and a change they made to that field
// would be lost.
void StepVehicleDynamics(Vehicle* v) {
  uint32_t cw = v->controlWord;
  const int32_t ticks = ticksElapsed;
  const bool gliding = (v->powerUpFlags & kGlideBits) != 0;
  int32_t* pos = v->body.position;

  // 1-2. Turn once per frame; a turning carrier turns the body and its position about the pivot.
  Matrix28 r;
  // Applied once whatever the tick count, unlike the movement below, which is multiplied by ticks.
  MatMul28(&v->orientation, &v->rotationStep, &r);
  if (v->carrierFlags & CARRIER_TURNS) {
    const Matrix28 k = WidenTransposed16(v->carrierTurn);
    MatMul28(&k, &r, &v->orientation);
    // Position and orientation take the same turn, so the body keeps its place on the carrier
    // instead of turning on the spot.
    const Vector rel{Wrap(int64_t{pos[0]} - v->carrierPivot[0]), Wrap(int64_t{pos[1]} - v->carrierPivot[1]),
                     Wrap(int64_t{pos[2]} - v->carrierPivot[2])};
    const Vector turned = Rotate64(ToMatrix(v->carrierTurn), rel);
    pos[0] = Wrap(int64_t{v->carrierPivot[0]} + turned.x);
    pos[1] = Wrap(int64_t{v->carrierPivot[1]} + turned.y);
    pos[2] = Wrap(int64_t{v->carrierPivot[2]} + turned.z);
  } else {
    v->orientation = r;
  }

  // 3. Move.
  int64_t p[3] = {pos[0], pos[1], pos[2]};
  // The shifts of the wheels are added up, not averaged. The sum is kept in 64 bits so that the
  // clamp below sees the true value before it is narrowed.
  for (const WheelState& w : v->wheels) {
    p[0] += w.carrierShift[0];
    if (w.carrierShift[1] < kCarrierShiftYLimit) p[1] += w.carrierShift[1];
    p[2] += w.carrierShift[2];
  }
  for (int a = 0; a < 3; ++a) {
    // Momentum over mass is the velocity; both are still those of the previous frame.
    p[a] += int64_t{DivFix12(v->momentum[a], v->mass)} * ticks;
    if (p[a] > kPositionClamp) p[a] = kPositionClamp;
    if (p[a] < -kPositionClamp) p[a] = -kPositionClamp;
    pos[a] = static_cast<int32_t>(p[a]);
    v->boundsMin[a] = pos[a] - kBoundsHalf;
    v->boundsMax[a] = pos[a] + kBoundsHalf;
  }

  // 4. Sweep radii.
  const int32_t moved = Div(v->momentumSize, v->mass) * ticks;
  if (moved > v->wallReach) {
    v->wallRadius = moved / 2;
    v->bumpRadius = (v->bumpReach > moved ? v->bumpReach : moved) / 2;
  } else {
    v->wallRadius = v->wallReach / 2;
  }

  // 5-6. Body state.
  Orthonormalise28(&v->orientation);
  // The y part of the body's own y axis: 1 when level, 0 on its side, negative when turned over.
  // An upside-down vehicle is therefore tipped as well.
  const int32_t up = v->orientation.m[1][1];
  cw = up < kTippedCosine ? cw | CONTROL_TIPPED : cw & ~CONTROL_TIPPED;
  cw = up <= 0 ? cw | CONTROL_UPSIDE_DOWN : cw & ~CONTROL_UPSIDE_DOWN;
  bool anyGround = false;
  // These wheel flags date from before this frame's contact loop, which sets them anew in step 15.
  for (const WheelState& w : v->wheels) anyGround = anyGround || (w.flags & WHEEL_ON_GROUND);
  cw = anyGround ? cw & ~CONTROL_AIRBORNE : cw | CONTROL_AIRBORNE;
  const bool upsideDown = (cw & CONTROL_UPSIDE_DOWN) != 0;

  // 7. Combination cancel.
  if ((cw & CONTROL_CLEAR_GATES) && v->comboIndex >= 0) {
    v->comboIndex = -1;
    std::memset(v->gateColours, 0, sizeof v->gateColours);
    PlayVehicleSound(kPoolVoice, kSampleCancel, 4096, v);
  }

  // 8. Spin turn.
  StepSpinTurn(v, cw, gliding);
  // True already on the frame a spin starts, false again on the frame the timer runs out.
  const bool spinning = v->spinTimer != 0;

  // 9. Steering.
  int32_t s = v->steering;
  const int32_t limit = gliding ? 0x200000 : v->steeringLimit;
  const int32_t rate = v->steeringRate * ticks;
  const uint32_t steer = cw & (CONTROL_LEFT | CONTROL_RIGHT);
  // With left and right both held neither branch runs, and the return to centre is skipped too, so
  // the steering stays where it is.
  if (steer == CONTROL_LEFT) s = s - rate < -limit ? -limit : s - rate;
  if (steer == CONTROL_RIGHT) s = s + rate > limit ? limit : s + rate;
  Vector unitVelocity = ToVector(v->velocity);
  int32_t speedTerm = static_cast<int32_t>(NormalizeVector(&unitVelocity));
  // In contact, any speed from 0x4000 up is replaced by this fixed value, half of the usual
  // ceiling, even when the real speed is lower. The negative test below catches a length too large
  // for 32 bits.
  if ((cw & kContactBits) && speedTerm >= 0x4000) {
    speedTerm = kContactSpeedCap;
  } else if (speedTerm > kSteerReturnScale || speedTerm < 0) {
    speedTerm = kSteerReturnScale;
  }
  const Vector forward28{v->orientation.m[2][0] / 65536, v->orientation.m[2][1] / 65536, v->orientation.m[2][2] / 65536};
  // The cosine between heading and motion: 4096 straight ahead, negative when rolling backward.
  const int32_t f = DotTowardZero(forward28, unitVelocity);
  // The wheel centres itself only while rolling forward, and faster at speed. At the ceiling of
  // 0x85000 the factor is (544768 - 34048) / 4096 / 133 = 0.9375 per tick; at standstill it is 1.
  if (steer == 0 && (!upsideDown || gliding) && f > 0)
    for (int t = 0; t < ticks; ++t) s = Wrap((int64_t{s} * (kSteerReturnScale - speedTerm / 16) >> 12) / kYawDivisor);
  // A stick position replaces the steering built up above; 127 is full lock.
  if (!gliding && v->controllerType == CONTROLLER_ANALOGUE) s = Wrap(int64_t{v->steeringLimit} * v->steeringInput / 127);
  // Full lock is reached at an input of 40, so larger inputs need the clamp: 60 would give one and
  // a half times the limit.
  if (!gliding && v->controllerType == CONTROLLER_TWIST) {
    s = Wrap(int64_t{v->steeringLimit} * v->steeringInput / 40);
    if (s > v->steeringLimit) s = v->steeringLimit;
    if (s < -v->steeringLimit) s = -v->steeringLimit;
  }
  v->steering = s;
  v->steeringAngle = s / 4096;

  // 10. Yaw.
  if (!upsideDown || gliding) {
    int32_t yaw;
    if (!spinning) {
      const int32_t speedUnits = speedTerm / 4096;
      // Grows with speed and takes the sign of f, so the turn reverses when rolling backward. With
      // f = 4096, 133 speed units and s = 0x100000 the yaw is 87296, an angle of 21 per tick.
      yaw = Shr12(int64_t{f} * (int64_t{speedUnits} * Shr12(int64_t{s} * kYawGain) / kYawDivisor));
    } else {
      int32_t d[3];
      MatVec16(v->worldToLocal, v->spinHeading, d);
      // The old heading seen from the vehicle has a negative forward part once it has turned past
      // 90 degrees. Turning then stops and the flag arms the boost.
      if (d[2] < 0) {
        yaw = 0;
        cw |= CONTROL_SPIN_QUARTER;
      } else {
        yaw = v->spinDirection == 1 ? kSpinYaw : -kSpinYaw;
        cw &= ~CONTROL_SPIN_QUARTER;
      }
    }
    const int32_t angle = (yaw / 4096) * ticks;
    Matrix28 y;
    MatrixFromAngles28(0, &y, static_cast<int16_t>(angle), 0);
    MatMulInPlace28(&v->orientation, &y);
    v->orientation = y;
  }

  // 11. 16-bit frames.
  NarrowTransposed28(v->orientation, v->localToWorld);
  Transpose16(v->localToWorld, v->worldToLocal);
  const Matrix l2w = ToMatrix(v->localToWorld);
  Matrix turn, front;
  // On the ground steering turns the front wheels alone. In a glide it goes into a different angle
  // and tilts the whole displayed body, while localToWorld stays untilted for the physics.
  if (!gliding) {
    BuildRotationMatrix(0, &turn, v->steeringAngle, 0);
    front = MatrixProduct12(l2w, turn);
    StoreMatrix(front, v->frontWheelFrame);
    std::memcpy(v->body.matrix, v->localToWorld, sizeof v->body.matrix);
  } else {
    BuildRotationMatrix(0, &turn, 0, v->steeringAngle);
    front = MatrixProduct12(l2w, turn);
    StoreMatrix(front, v->body.matrix);
    StoreMatrix(front, v->frontWheelFrame);
  }
  Transpose16(v->frontWheelFrame, v->frontWheelFrameT);

  // 12. Wheel mounts.
  for (WheelState& w : v->wheels) {
    int32_t mount[3] = {w.mount[0], w.mount[1], w.mount[2]}, m[3];
    MatVec16(v->localToWorld, mount, m);
    // Saves what step 24 left last frame, before the mount overwrites it; the contact loop
    // measures the wheel's motion from it.
    std::memcpy(w.previousMount, w.model.position, sizeof w.previousMount);
    for (int a = 0; a < 3; ++a) w.model.position[a] = Wrap((int64_t{m[a]} + pos[a] / 4096) * 4096);
  }

  // 13. Momentum split into the part in the vehicle's plane and the part along its y axis.
  const Matrix w2l = ToMatrix(v->worldToLocal);
  const Vector local = Rotate64(w2l, ToVector(v->momentum));
  Vector plane = Rotate64(l2w, Vector{local.x, 0, local.z});
  const Vector along = Rotate64(l2w, Vector{0, local.y, 0});
  // A quarter for each wheel. The copies must be taken before plane is normalised in place below.
  const Vector pq{plane.x / 4, plane.y / 4, plane.z / 4};
  const Vector uq{along.x / 4, along.y / 4, along.z / 4};
  const int32_t pn = static_cast<int32_t>(NormalizeVector(&plane) / 4);
  // The old momentum now lives in the quarters, and the wheel loop sums its shares into the
  // cleared field.
  std::memset(v->momentum, 0, sizeof v->momentum);
  UpdateWheelContacts(v);

  // 14. Grip overrides.
  for (WheelState& w : v->wheels) {
    // Computer racers get at least full grip, while mega grip and glide set exactly 4096 and so
    // also lower a higher value. This has to follow the contact update and precede the loop that
    // reads grip.
    if ((cw & CONTROL_COMPUTER) && w.grip < 4096) w.grip = 4096;
    if (v->powerUpFlags & (POWERUP_MEGA_GRIP_REQUEST | POWERUP_MEGA_GRIP | kGlideBits)) w.grip = 4096;
  }

  // 15. Wheel shares.
  bool underBox = false;
  // One wheel under a box changes the sign rule for all of them below.
  for (const WheelState& w : v->wheels) underBox = underBox || w.groundSource == GROUND_UNDER_BOX;
  const Vector forwardAxis = Column(v->localToWorld, 2);
  const Vector sideAxis = Column(v->localToWorld, 0);
  Vector shares[kWheelCount];
  for (int i = 0; i < kWheelCount; ++i) {
    WheelState& w = v->wheels[i];
    const Vector n = ToVector(w.groundNormal);
    const int32_t k = w.springRate;
    int32_t lx = uq.x, lz = uq.z;
    // The lowest point of the wheel with its spring fully extended; ground at a smaller y than
    // this is contact.
    const int32_t free = Wrap(int64_t{w.model.position[1]} + w.travel + w.radius);
    int32_t jump = 0;
    for (int a = 0; a < 3; ++a)
      jump = Wrap(int64_t{jump} + Shr12(int64_t{w.groundNormal[a]} * (int64_t{w.previousMount[a]} - w.model.position[a])));
    // How far the wheel moved into the ground along its normal this frame, less 300 units. A fall
    // of 500 units raises the ground by 200, which makes contact more likely after a fast drop.
    jump = jump <= kJumpIgnored ? 0 : jump - kJumpIgnored;
    int32_t comp = 0;
    Vector share;
    const int32_t ground = Wrap(int64_t{w.groundY} - jump);
    if (ground < free) {
      w.flags |= WHEEL_ON_GROUND;
      comp = Wrap(int64_t{free} - ground);
      // The spring counts as bottomed when it is pressed past its travel or when the downward
      // momentum exceeds its full force.
      const bool bottomed = -Shr12(int64_t{k} * n.y) < uq.y || comp > w.travel;
      if (bottomed) comp = w.travel;
      // Proportional to compression: half the travel gives half the spring rate.
      const int32_t force = Shr12(int64_t{k} * DivFix12(comp, w.travel));
      if (!spinning && !(cw & CONTROL_HELD)) {
        lx = Wrap(int64_t{lx} + Shr12(int64_t{n.x} * force));
        lz = Wrap(int64_t{lz} + Shr12(int64_t{n.z} * force));
      }
      const int32_t push = Shr12(int64_t{n.y} * force);
      // Bottomed, the downward momentum is absorbed and only an upward part is kept. Otherwise at
      // least the wheel's load presses down against the spring, so on level ground a rate of four
      // times the load rests at a quarter of the travel.
      const int32_t vy = bottomed ? Wrap(int64_t{uq.y < 0 ? uq.y : 0} + push)
                                  : Wrap(int64_t{uq.y > v->wheelLoad ? uq.y : v->wheelLoad} + push);
      const int32_t g = Shr12(int64_t{v->wheelLoad} * w.grip);
      Vector wv = pq;
      if (!upsideDown && !spinning) {
        Vector a = forwardAxis;
        // The axis is flipped when rolling backward, so that grip does not turn the motion round.
        if (DotTowardZero(a, plane) < 0) a = Vector{-a.x, -a.y, -a.z};
        // The change that would put the whole speed along the vehicle's axis. Its length is capped
        // by the grip limit g; what is left over is a slide.
        Vector side = Sub(Scale12(a, pn), pq);
        int32_t m = static_cast<int32_t>(NormalizeVector(&side));
        if (m > g || m < 0) m = g;
        wv = Add(Scale12(side, m), pq);
      }
      wv.x = Wrap(int64_t{wv.x} + lx);
      wv.z = Wrap(int64_t{wv.z} + lz);
      int32_t friction;
      if (spinning) {
        friction = 0;
      } else if (upsideDown) {
        friction = g;
      } else {
        int32_t h = Abs(DotTowardZero(sideAxis, plane));
        // Rolling straight still costs 499/4096, about 12 percent, of the grip limit; moving fully
        // sideways costs all of it.
        if (h < kLeastSlide) h = kLeastSlide;
        friction = Shr12(int64_t{g} * h);
      }
      const int64_t length = NormalizeVector(&wv);
      int64_t reduced = length - friction;
      // Friction can stop the wheel's share but not reverse it.
      if (reduced < 0) reduced = 0;
      wv = Vector{Shr12(wv.x * reduced), Shr12(wv.y * reduced), Shr12(wv.z * reduced)};
      int32_t q = 0;
      // The part of the motion heading into the surface is cancelled along the normal; motion away
      // from it gives a negative q and is kept.
      for (int a = 0; a < 3; ++a) q = Wrap(int64_t{q} + Shr12(-int64_t{w.groundNormal[a]} * (&wv.x)[a]));
      if (q < 0) q = 0;
      wv = Add(wv, Scale12(n, q));
      // Down is positive, so under a box the vertical parts are forced to press the vehicle
      // downward.
      const int32_t wy = underBox ? Abs(wv.y) : wv.y;
      const int32_t vyy = underBox ? Abs(vy) : vy;
      share = Vector{wv.x, Wrap(int64_t{wy} + vyy), wv.z};
    } else {
      w.flags &= ~WHEEL_ON_GROUND;
      // A wheel in the air keeps its quarter and gains its load downward, which is how gravity
      // acts.
      share = Add(Scale12(plane, pn), Vector{lx, Wrap(int64_t{uq.y} + v->wheelLoad), lz});
    }
    w.compression = comp;
    shares[i] = share;
    v->momentum[0] = Wrap(int64_t{v->momentum[0]} + share.x);
    v->momentum[1] = Wrap(int64_t{v->momentum[1]} + share.y);
    v->momentum[2] = Wrap(int64_t{v->momentum[2]} + share.z);
  }

  // 16. Glide lift.
  if (gliding) {
    Vector l = Rotate64(w2l, ToVector(v->momentum));
    l.x = Shr12(int64_t{l.x} * kGlideLateralKeep);
    StoreVector(Rotate64(l2w, l), v->momentum);
    int32_t height = kGlideHeight;
    for (const WheelState& w : v->wheels)
      if (w.surface & kLowGlideSurface) height = kGlideLowHeight;
    // Body height against the mean ground height under the wheels; positive means it is lower than
    // the wanted glide height.
    int64_t e = int64_t{pos[1]} + height;
    for (const WheelState& w : v->wheels) e -= w.groundY / 4;
    if (e > 0) {
      if (e > height) e = height;
      int64_t ratio = e / (height >> 12);
      // Squaring makes the lift soft near the wanted height: half the height too low gives 2048,
      // squared 1024, a quarter of the full lift.
      ratio = (ratio * ratio) >> 12;
      const int32_t my = v->momentum[1];
      const int64_t target = (my >= 0 && my <= v->weight) ? v->weight : (int64_t{my} - v->weight) / 2 + v->weight;
      v->momentum[1] = Wrap(my - (((int64_t{v->weight} * 4 + target) * ratio) >> 12));
    }
  }

  // 17. Rotation step: the wheel loads tilt the body; a tipped vehicle rights itself.
  if (!(cw & CONTROL_TIPPED) && !gliding) {
    Matrix28 a = Identity28();
    const int32_t divisor = Wrap(int64_t{v->wheelLoad} * v->tiltInertia) / 4096;
    for (int i = 0; i < kWheelCount; ++i) {
      const WheelState& w = v->wheels[i];
      Matrix28 m, mt, x, tt, xt, b, next;
      // Each wheel's share is seen in its own torque frame, its y part becomes a tilt about that
      // frame's x axis, and the tilt is brought back to body axes. The products do not commute, so
      // the order of wheels and factors matters.
      MatMul28(&v->orientation, &w.torqueFrame, &m);
      Transpose28(&m, &mt);
      Vector wv;
      MatVec28(&mt, &shares[i], &wv);
      const int32_t tilt = Div(wv.y, divisor);
      MatrixFromAngles28(static_cast<int16_t>(tilt), &x, 0, 0);
      Transpose28(&w.torqueFrame, &tt);
      MatMul28(&w.torqueFrame, &x, &xt);
      MatMul28(&xt, &tt, &b);
      MatMul28(&b, &a, &next);
      a = next;
    }
    Orthonormalise28(&a);
    Matrix28 step;
    MatMul28(&a, &v->rotationStep, &step);
    v->rotationStep = step;
    Orthonormalise28(&v->rotationStep);
    // Damps the turning so that it dies away unless the loads renew it; the matrix is a rotation
    // again only after the next call.
    EaseRowsTowardIdentity(&v->rotationStep, 2);
    Orthonormalise28(&v->rotationStep);
  } else if (!(cw & CONTROL_TIPPED)) {
    // Levels the body's y axis with a factor of 0.8: a y part of 0.5 becomes 0.9. The rotation
    // step is reset so that no earlier tumbling carries on.
    int32_t* row = v->orientation.m[1];
    const int32_t e0 = row[0], e1 = row[1], e2 = row[2];
    row[0] = Wrap((int64_t{e0} * kGlideLevelling) >> 28);
    row[1] = Wrap(e1 + ((int64_t{kOne28} - e1) * kGlideLevelling >> 28));
    row[2] = Wrap((int64_t{e2} * kGlideLevelling) >> 28);
    Orthonormalise28(&v->orientation);
    v->rotationStep = Identity28();
  } else {
    if (v->rotationStep.m[1][1] >= kRightingCosine) {
      // Nearly on its roof and hardly turning, the vehicle gets a kick, because squaring a step
      // that turns nothing would change nothing. Elsewhere squaring doubles the angle, 3 degrees
      // to 6, until a step exceeds 8 degrees.
      if (v->orientation.m[1][1] <= -kRightingCosine) {
        MatrixFromAngles28(kRightingKick, &v->rotationStep, 0, kRightingKick);
      } else {
        Matrix28 sq;
        MatMul28(&v->rotationStep, &v->rotationStep, &sq);
        v->rotationStep = sq;
      }
    }
    EaseRowsTowardIdentity(&v->rotationStep, 1);
    Orthonormalise28(&v->rotationStep);
  }

  // 18. Drive.
  cw &= ~CONTROL_TRACTION_FLOOR;
  // Accelerate wins when both pedals are held.
  const bool reversing = !(cw & CONTROL_ACCELERATE);
  int32_t power = v->enginePower;
  const auto scaleByPowerUps = [&]() {
    const uint32_t pf = v->powerUpFlags;
    int32_t factor = 0;
    // Only the strongest active power-up counts; the factors are about 1.35, 1.2, 1.1 and 1.05.
    if (pf & POWERUP_SPEED_UP_3) factor = 0x1599;
    else if (pf & POWERUP_SPEED_UP_2) factor = 0x1333;
    else if (pf & (POWERUP_SPEED_UP_REQUEST | POWERUP_SPEED_UP_1)) factor = 0x1199;
    else if (pf & (POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION)) factor = 0x10CC;
    if (factor) power = Shr12(int64_t{power} * factor);
  };
  const auto scaleByBoost = [&]() {
    // An aggression of 15 gives 4096 + 819 = 4915, a factor of 1.2.
    if (cw & CONTROL_BOOST) power = Shr12((int64_t{v->aggression} * 0x333 / 15 + 4096) * power);
  };
  Vector drive{0, 0, 0};
  bool driven = false;
  const auto wheelForce = [&](const WheelState& w, int32_t along) {
    // Captures power and cw by reference, so power must be fully scaled before the first call. The
    // force follows the momentum along the drive direction up to power: 2000 against a power of
    // 8000 gives 2000. A slow vehicle gets the floor instead, and the flag tells the engine sound.
    const int32_t floor = Shr12(int64_t{3} * v->weight * w.grip);
    if (along < floor) {
      cw |= CONTROL_TRACTION_FLOOR;
      along = floor;
    }
    int32_t ratio = DivFix12(along, power);
    if (ratio > 4096) ratio = 4096;
    return Shr12(int64_t{power} * ratio);
  };
  if (!gliding) {
    if (!spinning && (cw & (CONTROL_ACCELERATE | CONTROL_BRAKE))) {
      scaleByPowerUps();
      if (v->controllerType == CONTROLLER_ANALOGUE) power = Wrap(int64_t{power} * Abs(v->throttleInput) / 127);
      if (v->controllerType == CONTROLLER_TWIST) {
        // Read as an unsigned byte and capped, so 127 and above mean full power.
        int32_t n = static_cast<uint8_t>(reversing ? v->brakeInput : v->throttleInput);
        if (n > 127) n = 127;
        power = Wrap(int64_t{power} * n / 127);
      }
      scaleByBoost();
      if (!(cw & kOffWheels)) {
        const Vector l = Rotate64(w2l, ToVector(v->momentum));
        for (const WheelState& w : v->wheels) {
          int32_t force = wheelForce(w, reversing ? -l.z : l.z);
          const int32_t d = DotShifted(ToVector(w.groundNormal), forwardAxis);
          // d is the sine of the slope along the forward axis, this its cosine: 0.6 gives 0.8 of
          // the force.
          const int32_t slope = FixedSqrt12(4096 - Shr12(int64_t{d} * d));
          force = Shr12(int64_t{force} * slope);
          drive = Add(drive, Scale12(forwardAxis, reversing ? -force : force));
        }
        driven = true;
      }
    }
  } else {
    scaleByPowerUps();
    scaleByBoost();
    const Vector l = Rotate64(w2l, ToVector(v->momentum));
    // A glide drives forward without any pedal.
    for (const WheelState& w : v->wheels) drive = Add(drive, Scale12(forwardAxis, wheelForce(w, l.z)));
    driven = true;
  }
  if (driven) {
    const int32_t k = 4096 - v->handling * kDriveGain / 4096;
    const Vector m = Add(ToVector(v->momentum), Scale12(drive, k));
    Vector u = drive;
    NormalizeVector(&u);
    const int32_t j = DotShifted(u, m);
    // Only the part of the momentum along the drive is scaled by handling; the rest is kept. A
    // handling of 4096 keeps all of it but lets just 96/4096 of the drive in.
    const Vector result = Add(Sub(m, Scale12(u, j)), Scale12(u, Shr12(int64_t{v->handling} * j)));
    StoreVector(result, v->momentum);
  }

  // 19. Derived values.
  Vector direction = ToVector(v->momentum);
  // Must follow the last change to momentum, since the next frame moves, steers and sizes its
  // sweep from these values.
  v->momentumSize = static_cast<int32_t>(NormalizeVector(&direction));
  StoreVector(direction, v->momentumDirection);
  for (int a = 0; a < 3; ++a) v->velocity[a] = DivFix12(v->momentum[a], v->mass);
  v->speed = DivFix12(v->momentumSize, v->mass);

  // 20. The attached effects bend against the motion.
  const Vector bendWind{Wrap(-(v->velocity[0] / 2) + Shr12(int64_t{v->rotationStep.m[1][0] / 65536} * -kSteerReturnScale)),
                        -(v->velocity[1] / 2),
                        Wrap(-(v->velocity[2] / 2) + Shr12(int64_t{v->rotationStep.m[1][2] / 65536} * -kSteerReturnScale))};
  for (AttachedEffect* e = v->effects; e; e = e->next) {
    const Matrix baseT = ToMatrix(e->baseMatrixT);
    const Matrix rel = MatrixProduct12(baseT, w2l);
    const Vector b = Rotate64(rel, bendWind);
    // The parts cross over: a push along x bends the effect about z, and one along z about x.
    e->bendZ = Wrap(e->bendZ + int64_t{ticks} * b.x);
    e->bendX = Wrap(e->bendX + int64_t{ticks} * b.z);
  }

  // 21. Engine sound and wheel roll.
  if (!gliding) {
    const bool accelerating = (cw & CONTROL_ACCELERATE) != 0;
    const auto throttleTarget = [&]() {
      // On the analogue controller negative input is forward: -127 gives +0xFE000.
      if (v->controllerType == CONTROLLER_ANALOGUE) return Wrap(int64_t{v->throttleInput} * -kEngineTarget / 127);
      return accelerating ? kEngineTarget : -kEngineTarget;
    };
    int32_t target;
    if (!(cw & kOffWheels)) {
      // The forward speed with 64-bit products: the coprocessor's 32-bit products wrap from a
      // speed of 2^19 (below every vehicle's top speed), which would turn the engine down and
      // the wheels backward as the vehicle goes faster.
      const int16_t* w2l = v->worldToLocal;
      // This w2l hides the matrix of the same name above; its last row is the forward axis.
      target =
          Shr12(int64_t{w2l[6]} * v->velocity[0] + int64_t{w2l[7]} * v->velocity[1] + int64_t{w2l[8]} * v->velocity[2]);
      // While the drive is at its floor, revs and wheel roll follow the pedal rather than the road
      // speed.
      if (cw & CONTROL_TRACTION_FLOOR) {
        if (v->controllerType == CONTROLLER_TWIST) {
          int32_t n = static_cast<uint8_t>(accelerating ? v->throttleInput : v->brakeInput);
          if (n > 127) n = 127;
          target = Wrap(int64_t{accelerating ? n : -n} * kEngineTarget / 127);
        } else {
          target = throttleTarget();
        }
      }
    } else if (!(cw & (CONTROL_ACCELERATE | CONTROL_BRAKE))) {
      target = v->engineRevs;  // no throttle: the level is kept
    } else {
      target = throttleTarget();
    }
    // Closes an eighth of the gap per tick. Revs use the size of the target, so they also rise in
    // reverse, while the wheel roll below keeps the sign.
    for (int t = 0; t < ticks; ++t) v->engineRevs = Wrap(v->engineRevs + (int64_t{Abs(target)} - v->engineRevs) / 8);
    const int32_t pitch = Shr12(int64_t{v->engineRevs} * 16) + v->enginePitch;
    // Full volume, 0x1000, is reached at 0x10000 revs, long before full pitch; an engineLoud
    // vehicle stays at half or more.
    int32_t level = Shr12(int64_t{v->engineRevs < 0x10000 ? v->engineRevs : 0x10000} * 256);
    if (v->engineLoud && level < 0x800) level = 0x800;
    UpdateVoice(v->engineVoice, 0, pitch, Shr12(int64_t{level} * v->soundLeft), Shr12(int64_t{level} * v->soundRight),
                v->reverb);
    for (WheelState& w : v->wheels)
      w.spinAngles[0] = static_cast<int16_t>(w.spinAngles[0] - DivFix12(Wrap(int64_t{ticks} * target), w.circumference));
  } else {
    if (v->glideTimer[0] < 25)
      for (WheelState& w : v->wheels) w.spinAngles[0] = static_cast<int16_t>(w.spinAngles[0] + ticks * kGlideWheelTurn);
    UpdateVoice(v->engineVoice, 0, -1, 0, 0, 0);
  }

  // 22. Bubbles of vehicle 9.
  if (v == &vehicles[kBubbleVehicle]) {
    if (v->bubbleTimer <= 0) {
      // A new wait of 200 to 999 ticks.
      v->bubbleTimer = static_cast<int16_t>(200 + (((GameRand() & 0xFF) * 0x323) >> 8));
    } else {
      v->bubbleTimer = static_cast<int16_t>(v->bubbleTimer - ticks);
      if (v->bubbleTimer <= 0) {
        const int32_t k = GameRand() & 3;
        PlayVehicleSound(kPoolVoice, kSampleBubble + k, 0xE00 + ((GameRand() >> 2) & 0x3FF), v);
        const int32_t velocity[3] = {v->velocity[0] / 8, v->velocity[1] / 8, v->velocity[2] / 8};
        // One emitter more than the sound's offset, so 1 to 4. The zero timer makes the next frame
        // draw a new wait.
        for (int e = 0; e <= k; ++e) CreateParticleEmitter(0, pos, velocity, &bubblePreset);
        v->bubbleTimer = 0;
      }
    }
  }

  // 23.
  v->controlWord = cw & ~CONTROL_BOOST;

  // 24. Wheel models hang along the body's y axis and roll.
  const Vector down = Column(v->body.matrix, 1);
  const Matrix bodyMatrix = ToMatrix(v->body.matrix);
  for (int i = 0; i < kWheelCount; ++i) {
    WheelState& w = v->wheels[i];
    // The unused travel in whole units, not negative for a wheel in contact because compression is
    // capped at travel.
    const int32_t e = (w.travel - w.compression) / 4096;
    w.model.position[0] = Wrap(w.model.position[0] + int64_t{down.x} * e);
    w.model.position[1] = Wrap(w.model.position[1] + int64_t{down.y} * e);
    w.model.position[2] = Wrap(w.model.position[2] + int64_t{down.z} * e);
    Matrix q;
    BuildRotationMatrixFromVector(w.spinAngles, &q);
    if (v->displayFlags & (DISPLAY_MEGA_GRIP | DISPLAY_GLIDE)) {
      // Mega grip decides the scale when both display flags are set.
      const int32_t* scale = (v->displayFlags & DISPLAY_MEGA_GRIP) ? v->megaGripWheelScale : v->glideWheelScale;
      Matrix diag{};
      for (int a = 0; a < 3; ++a) diag.m[a][a] = static_cast<int16_t>(scale[a]);
      q = MatrixProduct12(q, diag);
      if (v->displayFlags & DISPLAY_GLIDE) {
        const Matrix fold = ToMatrix((i & 1) ? v->rightWheelFold : v->leftWheelFold);
        q = MatrixProduct12(fold, q);
      }
    }
    // Wheels 0 and 1 are the steered front pair.
    const Matrix frame = i < 2 ? ToMatrix(v->frontWheelFrame) : bodyMatrix;
    StoreMatrix(MatrixProduct12(frame, q), w.model.matrix);
  }
}

// A null vehicle is ignored. A frozen one skips everything but the bookkeeping; a teleporting one
// stands still yet still updates its trail.
void UpdateVehicle(Vehicle* v) {
  if (!v) return;
  // Saved ahead of the freeze test, so a vehicle that stays put has equal previous and current
  // positions.
  std::memcpy(v->previousPosition, v->body.position, sizeof v->previousPosition);
  if (!(v->powerUpFlags & POWERUP_FROZEN_ANY)) {
    if (!(v->powerUpFlags & POWERUP_TELEPORT_ANY)) {
      StepVehicleDynamics(v);
      for (AttachedEffect* e = v->effects; e; e = e->next) UpdateAttachedEffect(e);
    }
    UpdateVehicleTrail(v);
  }
  // Cleared even when frozen, after the voices have used them, so the volumes must be set again
  // before the next call or the engine is silent.
  v->soundLeft = v->soundRight = 0;
}
