/*
 * Advances what a vehicle carries besides its driving: power-up timers, the freeze, teleports, the
 * values for drawing them, contact sounds, the trail and the attached chain. A power-up arrives as
 * a request bit in powerUpFlags; UpdateVehicleState turns it into an active bit, runs its timer
 * and clears it at the end, working on a local copy of the flags that it writes back once.
 * UpdateTimeStop works across all racer slots and has to see a time-stop request before
 * UpdateVehicleState consumes it. While a teleport runs, the other power-ups stand still, and the
 * vehicle is moved at the bottom of the fade.
 */
#include "game/sim/vehicle_state.h"

#include <algorithm>
#include <cstring>

#include "game/sim/game_sound.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/vehicle_sound.h"
#include "game/world/geometry.h"
#include "game/world/race_views.h"
#include "game/world/upcalls.h"
#include "game/world/vehicle_records.h"
#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

// Set when a time-stop request is found and held until no vehicle has a time-stop bit left.
int32_t timeStopActive = 0;

namespace {
// One power-up of the table, in the order they run.
struct PowerUpRow {
  uint32_t request;
  uint32_t active;               // the field's active bits (the speed-up's three levels)
  // The vehicle's own timer: sweeps left, phase, and direction (1 up, -1 down), as RunPowerUpTimer
  // reads them.
  int32_t (Vehicle::*timer)[3];
  int32_t period;
  // The number of sweeps, each one period long. The speed-up lasts 30 sweeps of 25 ticks, which is
  // 750 ticks.
  int32_t startCount;
  int32_t oneShot;               // -1 none
  int32_t loop;
};
constexpr PowerUpRow kPowerUps[] = {
    {POWERUP_SPEED_UP_REQUEST, POWERUP_SPEED_UP, &Vehicle::speedUpTimer, 25, 30, 10, 11},
    {POWERUP_TIME_STOP_REQUEST, POWERUP_TIME_STOP, &Vehicle::timeStopTimer, 12, 10, 15, 16},
    {POWERUP_AGGRESSION_REQUEST, POWERUP_AGGRESSION, &Vehicle::aggressionTimer, 25, 30, 12, 13},
    {POWERUP_MEGA_GRIP_REQUEST, POWERUP_MEGA_GRIP, &Vehicle::megaGripTimer, 12, 80, 8, 9},
    {POWERUP_GHOST_REQUEST, POWERUP_GHOST, &Vehicle::ghostTimer, 50, 15, 4, 5},
    {POWERUP_GLIDE_REQUEST, POWERUP_GLIDE, &Vehicle::glideTimer, 25, 25, 6, 7},
    {POWERUP_SPECIAL_REQUEST, POWERUP_SPECIAL, &Vehicle::specialTimer, 50, 5, -1, 17},
};
constexpr uint32_t kTimeStopField = POWERUP_TIME_STOP_REQUEST | POWERUP_TIME_STOP;
constexpr uint32_t kAnyPowerUp = 0xFFFEB;        // every power-up bit but two spare ones
constexpr uint32_t kTargetPowerUps = 0xFFCEB;    // the flash's: no frozen bits
constexpr int32_t kTeleportPeriod = 25, kFrozenPeriod = 12;
constexpr int32_t kTeleportSample = 3, kBumpSample = 24, kFrozenLoop = 14;
constexpr int32_t kTimeStopPalette = 0xE0000;

RaceView& View(int i) { return raceArena.views[i]; }

// The next speed-up level for a request: none -> 1, 1 -> 2, 2 or 3 -> 3.
uint32_t NextSpeedUpLevel(uint32_t f) {
  if (f & (POWERUP_SPEED_UP_2 | POWERUP_SPEED_UP_3)) return POWERUP_SPEED_UP_3;
  if (f & POWERUP_SPEED_UP_1) return POWERUP_SPEED_UP_2;
  return POWERUP_SPEED_UP_1;
}

// 4096 is the plain pitch, so level 2 at 0x1400 (5120) plays a quarter higher and level 3 at
// 0x1800 (6144) half higher.
int32_t SpeedUpPitch(uint32_t level) {
  return level == POWERUP_SPEED_UP_3 ? 0x1800 : level == POWERUP_SPEED_UP_2 ? 0x1400 : 4096;
}

// Takes the flags by reference and changes only that copy; the caller stores it. A request
// restarts the timer even if the power-up is already active, and the timer first moves on the next
// call.
void RunPowerUps(Vehicle* v, uint32_t& f) {
  for (const PowerUpRow& row : kPowerUps) {
    if (!(f & (row.request | row.active))) continue;
    int32_t* timer = v->*row.timer;
    if (f & row.request) {
      v->flashLevel = 4096;
      uint32_t active = row.active;
      int32_t pitch = 4096;
      if (row.request == POWERUP_SPEED_UP_REQUEST) {
        // The new level depends on the old one, so it is worked out before the old level bits are
        // cleared.
        active = NextSpeedUpLevel(f);
        pitch = SpeedUpPitch(active);
        f &= ~POWERUP_SPEED_UP;
      }
      f = (f & ~row.request) | active;
      if (row.oneShot >= 0) PlayVehicleSound(kPoolVoice, row.oneShot, pitch, v);
      // The entry is stored as the request and active bits together, since PowerUpLoopSample
      // matches that exact pair. The speed-up stores its level bit alone.
      AddPowerUpLoopSound(v, row.request == POWERUP_SPEED_UP_REQUEST ? active : row.request | row.active, row.loop);
      const bool ghost = row.request == POWERUP_GHOST_REQUEST;
      timer[0] = row.startCount;
      // The ghost starts at the top of its phase and sweeps down; the others start at zero and
      // sweep up.
      timer[1] = ghost ? row.period : 0;
      timer[2] = ghost ? -1 : 1;
      if (row.request == POWERUP_GLIDE_REQUEST && v->effects) {
        // LaunchAttachedEffect picks its distance and spin from the mode, so the mode is set
        // first.
        v->effects->mode = 1;
        LaunchAttachedEffect(v->effects);
      }
    } else if (RunPowerUpTimer(timer, row.period, ticksElapsed)) {
      f &= ~(row.request | row.active);
    }
  }
  if (!(f & (POWERUP_GLIDE_REQUEST | POWERUP_GLIDE)) && v->effects) v->effects->mode = 0;
}

// The reflecting phase of a frozen vehicle's pulse: no count, the time stop ends it.
void RunFrozenPhase(int32_t phase[2], int32_t ticks) {
  // With the period at 12, phase 11 moving up by 3 ticks reaches 14 and is reflected to 10, now
  // moving down.
  int32_t p = phase[0] + phase[1] * ticks;
  if (phase[1] > 0 && p >= kFrozenPeriod) {
    phase[1] = -1;
    p = kFrozenPeriod - (p - kFrozenPeriod);
  } else if (phase[1] <= 0 && p <= 0) {
    phase[1] = 1;
    p = -p;
  }
  phase[0] = p;
}

void CutCameras(const Vehicle* v) {
  for (int i = 0; i < 2; ++i)
    if (View(i).racer && View(i).racer->vehicle == v) View(i).cameraCut = 1;
}

// Replaces bits 16 to 23 of the switch word and leaves the other three bytes as they are.
void SetSwitchTouchByte(int32_t entry, uint32_t byte) {
  SetLevelSwitch(entry, (LevelSwitch(entry) & 0xFF00FFFF) | (byte << 16));
}

// Where a vehicle comes out of the target gate: 512 units up and 512 to one side of the gate's
// middle, in the gate's frame.
void TeleportDestination(Vehicle* v) {
  const Gate* g = v->teleportTarget;
  if (!g) return;
  const int32_t offset[3] = {0, -512, v->teleportSide >= 1 ? 512 : -512};
  for (int r = 0; r < 3; ++r) {
    int32_t turned = 0;
    for (int c = 0; c < 3; ++c) turned += g->part1.matrix[r * 3 + c] * offset[c];
    const int32_t a = g->part1.position[r], b = g->part2.position[r];
    // Matrix elements count 4096 as one, and positions carry 12 fraction bits. Under an unturned
    // gate the -512 offset comes out of the shift as -512 and is scaled to -2097152. Adding half
    // the difference of the two parts to the first gives the gate's middle without summing two
    // large positions.
    v->teleportDestination[r] = WrapAdd(WrapAdd(WrapMul(turned >> 12, 4096), a), WrapSub(b, a) / 2);
  }
}

int32_t RosterStartSlot(const Vehicle* v) {
  const int32_t slot = v->slotNumber;
  const int32_t vehicle = slot >= 0 && slot < kRacerSlotCount ? racerSlots[slot].vehicleIndex : -1;
  const int32_t place = vehicle >= 0 && vehicle < kRosterSize ? vehicleRosterIndex[vehicle] : -1;
  // A vehicle that is not in the roster comes back on the first place.
  return place >= 0 && place < kStartSlotCount ? place : 0;
}

// The bottom of a teleport's fade: the vehicle is moved, and the scenes change state.
void ArriveAtTeleportBottom(Vehicle* v, uint32_t& f) {
  if (raceState == 2 || raceState == 7) {
    const Gate* target = v->teleportTarget;
    const Gate* source = v->teleportSource;
    // The source gate's inverse takes the vehicle out of that gate's frame and the target's matrix
    // puts it into the new one, so heading and speed keep their relation to the gate.
    if (target && source) MoveVehicle(v, v->teleportDestination, target->part1.matrix, source->inverse);
    if (target) {
      // 255 marks a gate without a node, and the count check keeps a bad index out of the vehicle.
      // Only computer vehicles have their route target changed.
      if ((v->controlWord & CONTROL_COMPUTER) && target->routeNode != 255 &&
          target->routeNode < levelTables.routeNodes.count)
        v->routeTarget = target->routeNode;
      if (target->lapNode != 255 && target->lapNode < levelTables.lapNodes.count) v->lapNode = target->lapNode;
    }
    CutCameras(v);
    if (source && source->switchIndex >= 96 && source->switchIndex <= 98) TouchSwitch(v, source->switchIndex);
  } else if (raceState == 3) {
    int32_t kept[3];
    // The fade is only half done, so its timer is carried across the reset and the step that
    // follows it.
    std::memcpy(kept, v->teleportTimer, sizeof kept);
    ResetVehicle(v, RosterStartSlot(v));
    UpdateVehicle(v);
    std::memcpy(v->teleportTimer, kept, sizeof kept);
    // Clears every bit of kAnyPowerUp in the caller's copy. Clearing them on the vehicle alone
    // would be undone when UpdateVehicleState writes the copy back.
    f &= 0xFFF00014;
    View(0).cameraMode = 8;
    raceState = 1;
    CutCameras(v);
    SetSwitchTouchByte(98, 0x11);
    gameType = 5;
    SetLevelSwitch(5, 0x01010001);
  } else if (raceState == 1) {
    const StartSlot& s = startSlots[16];
    MoveVehicle(v, s.position, s.matrix, v->worldToLocal);
    raceState = 2;
    View(0).cameraMode = View(0).chosenCameraMode;
    CutCameras(v);
    SetSwitchTouchByte(96, 0x11);
  }
}

// The timer makes two sweeps: the phase falls from 25 to 0 while the vehicle fades at the old
// place, then rises to 25 at the new one. The first call only sets this up and works out the
// destination.
void RunTeleport(Vehicle* v, uint32_t& f) {
  int32_t* timer = v->teleportTimer;
  if ((f & POWERUP_TELEPORT_ANY) == POWERUP_TELEPORT_REQUEST) {
    f = (f & ~POWERUP_TELEPORT_REQUEST) | POWERUP_TELEPORTING;
    if (raceState == 2 || raceState == 4 || raceState == 7) TeleportDestination(v);
    timer[0] = 2, timer[1] = kTeleportPeriod, timer[2] = -1;
    v->trailTimer = 0;
    return;
  }
  // The values from before the timer runs let the tests below fire once, as a threshold is
  // crossed, however many ticks pass. Falling from 5 by 2 ticks gives 3, which crosses 4 and plays
  // the departure effect.
  const int32_t oldPhase = timer[1], oldCount = timer[0];
  const bool ended = RunPowerUpTimer(timer, kTeleportPeriod, ticksElapsed);
  if (!ended) {
    if (timer[2] > 0 && oldPhase < 3 && timer[1] >= 3) {
      const int32_t still[3] = {0, 0, 0};
      CreateParticleEmitter(0, v->teleportDestination, still, &teleportPreset);
    }
    if (timer[2] < 0 && oldPhase >= 4 && timer[1] < 4) PlayTeleportEffect(v);
  }
  // The count drops from 2 to 1 only at the bottom of the fade.
  if (timer[0] == 1 && oldCount == 2) ArriveAtTeleportBottom(v, f);
  if (ended) {
    timer[0] = 0;
    if (raceState == 4) raceState = 5;
    if (raceState == 6) raceState = 7;
    f &= ~POWERUP_TELEPORT_ANY;
  }
}

// Turns timer phases into the scales, colours and matrices of the running power-ups. It runs after
// the timers, and values of a power-up that is not running are left as they were.
void DisplayValues(Vehicle* v, uint32_t f) {
  if (f & (POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION))
    v->aggressionPalette = ((v->aggressionTimer[1] * 11) / 25 + 2) << 16;
  if (f & (POWERUP_MEGA_GRIP_REQUEST | POWERUP_MEGA_GRIP)) {
    const int32_t count = v->megaGripTimer[0];
    // The wheels swell and shrink during the first seven sweeps (counts 80 to 74) and the last
    // seven (7 to 1), and stay full between. Count 74 sweeps up and count 7 sweeps down, so the
    // size does not jump at either join. At 12 the scales are 7372 and 4915, about 1.8 and 1.2
    // times.
    const int32_t p = count >= 8 && count <= 73 ? 12 : v->megaGripTimer[1];
    v->megaGripWheelScale[0] = v->megaGripWheelScale[2] = (p * 0xCCC) / 12 + 4096;
    v->megaGripWheelScale[1] = (p * 0x333) / 12 + 4096;
  }
  if (f & (POWERUP_GHOST_REQUEST | POWERUP_GHOST)) {
    const uint32_t g = static_cast<uint32_t>((v->ghostTimer[1] * 48) / 50 + 16);
    // The multiplication copies one grey level into all three colour bytes: phase 50 gives 64, or
    // 0x404040, and phase 0 gives 16.
    v->ghostColour = g * 0x010101u;
  }
  if (f & (POWERUP_GLIDE_REQUEST | POWERUP_GLIDE)) {
    const int32_t count = v->glideTimer[0];
    const int32_t p = count == 25 || count == 1 ? v->glideTimer[1] : 25;
    // At a phase of 25 the three scales are 1638, 1228 and 7372, about 0.4, 0.3 and 1.8 times.
    v->glideWheelScale[0] = (p * -0x99A) / 25 + 4096;
    v->glideWheelScale[1] = (p * -0xB34) / 25 + 4096;
    v->glideWheelScale[2] = (p * 0xCCC) / 25 + 4096;
    Matrix fold;
    BuildRotationMatrix(0, &fold, 0, (p << 10) / 25);
    std::memcpy(v->rightWheelFold, &fold, sizeof fold);
    // Changing the sign of these two elements reverses the turn, so the left wheels fold as the
    // mirror image of the right.
    fold.m[0][1] = static_cast<int16_t>(-fold.m[0][1]);
    fold.m[1][0] = static_cast<int16_t>(-fold.m[1][0]);
    std::memcpy(v->leftWheelFold, &fold, sizeof fold);
  }
  if (f & POWERUP_TELEPORT_ANY) {
    const int32_t count = v->teleportTimer[0];
    // State 4 stays black after the bottom of the fade and state 6 is black before it, so the
    // first only fades out and the second only fades in.
    const bool dark = (raceState == 4 && count < 2) || (raceState == 6 && count > 1);
    const uint32_t grey = dark ? 0 : static_cast<uint32_t>((v->teleportTimer[1] * 255) / 25);
    v->teleportColour = grey * 0x010101u;
  }
}

uint32_t DisplayFlags(const Vehicle* v, uint32_t f) {
  uint32_t d = 0;
  if (f & (POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION)) d |= DISPLAY_AGGRESSION;
  if (f & (POWERUP_MEGA_GRIP_REQUEST | POWERUP_MEGA_GRIP)) d |= DISPLAY_MEGA_GRIP;
  if (f & (POWERUP_GHOST_REQUEST | POWERUP_GHOST))
    d |= v->ghostTimer[0] == 1 || v->ghostTimer[0] == 15 ? DISPLAY_GHOST_FADE : DISPLAY_GHOST;
  if (f & (POWERUP_GLIDE_REQUEST | POWERUP_GLIDE)) d |= DISPLAY_GLIDE;
  if (f & POWERUP_TELEPORT_ANY) d |= DISPLAY_TELEPORT;
  return d;
}

// Takes a strength e of 4096 for the vehicle's full stereo levels. The low three random bits pick
// one of samples 25 to 30 unevenly: 7 gives 1 + 1 + 3 and sample 30, while 26 and 29 each come up
// for two of the eight values.
void PlayContactSample(Vehicle* v, int32_t e) {
  const int32_t r = GameRand();
  const int32_t k = ((r >> 2) & 1) + ((r >> 1) & 1) + (r & 3);
  PlaySample(kPoolVoice, 25 + k, 4096, (v->soundLeft * e) / 4096, (v->soundRight * e) / 4096, v->reverb);
}

void ContactSounds(Vehicle* v) {
  if (v->controlWord & CONTROL_KNOCKED) {
    // A knock sounds on at most two calls until the knocked bit clears and resets the count. While
    // knocked, ordinary vehicle contact is silent, but scene contact below still sounds.
    if (v->bumpSoundCount < 2) {
      v->bumpSoundCount += 1;
      PlayVehicleSound(kPoolVoice, kBumpSample, 4096, v);
    }
  } else {
    v->bumpSoundCount = 0;
    // The cap of 0x190000 divided by 400 is exactly 4096, so the hardest hit plays at full level.
    // The scene contact's cap and divisor give the same maximum.
    if (v->controlWord & CONTROL_VEHICLE_CONTACT) PlayContactSample(v, std::min(v->bumpImpact, 0x190000) / 400);
  }
  if (v->controlWord & CONTROL_SCENE_CONTACT) PlayContactSample(v, std::min(v->contactImpact, 0x200000) / 512);
}

// A matrix of the record as the coprocessor's type, and back.
Matrix AsMatrix(const int16_t m[9]) {
  Matrix out;
  std::memcpy(&out, m, sizeof out);
  return out;
}
void StoreMatrix(const Matrix& m, int16_t out[9]) { std::memcpy(out, &m, sizeof m); }

// Each row times the rotation registers, every element from the row's old values. (The
// coprocessor's in-place row turn reads elements it has already replaced, which wrecks a matrix
// under a large turn such as a teleport's.)
void RotateRows(int16_t m[9]) {
  const Matrix& r = GeometryRegisters.rotation;
  for (int row = 0; row < 3; ++row) {
    const int32_t old[3] = {m[row * 3], m[row * 3 + 1], m[row * 3 + 2]};
    for (int c = 0; c < 3; ++c)
      m[row * 3 + c] = static_cast<int16_t>((r.m[0][c] * old[0] + r.m[1][c] * old[1] + r.m[2][c] * old[2]) / 4096);
  }
}

void TurnVector(const Matrix& r, int32_t v[3]) {
  Vector in{v[0], v[1], v[2]}, out;
  TransformVector(&r, &in, &out);
  v[0] = out.x, v[1] = out.y, v[2] = out.z;
}

// Turns by whatever rotation the registers hold, so the caller has to load it first; TurnVector is
// given its matrix.
void RotateVector(int32_t v[3]) {
  Vector in{v[0], v[1], v[2]}, out;
  ApplyRotation(&in, &out);
  v[0] = out.x, v[1] = out.y, v[2] = out.z;
}

void Emit(const EmitterPreset* preset, const int32_t position[3], const int32_t velocity[3]) {
  CreateParticleEmitter(0, position, velocity, preset);
}
}  // namespace

// Bounces the phase between 0 and the period and counts one sweep off at each end; true when the
// last sweep is done. With a period of 25, phase 24 plus 2 ticks gives 26, reflected to 24 and
// moving down. Only one reflection is made per call, so the ticks must not exceed the period. On
// the final call the phase keeps its old value.
bool RunPowerUpTimer(int32_t timer[3], int32_t period, int32_t ticks) {
  int32_t phase = timer[1] + timer[2] * ticks;
  if (timer[2] > 0 && phase >= period) {
    if (--timer[0] <= 0) return true;
    timer[2] = -1;
    phase = period - (phase - period);
  } else if (timer[2] < 0 && phase <= 0) {
    if (--timer[0] <= 0) return true;
    timer[2] = 1;
    phase = -phase;
  }
  timer[1] = phase;
  return false;
}

// Runs one vehicle's state for the elapsed ticks. The flags live in f until they are stored below,
// so a helper that changes them has to do it through f.
void UpdateVehicleState(RacerSlot* racer) {
  Vehicle* v = racer ? racer->vehicle : nullptr;
  if (!v) return;
  uint32_t f = v->powerUpFlags;
  // A full flash of 4096 is gone after 103 ticks.
  v->flashLevel = std::max(v->flashLevel - 40 * ticksElapsed, 0);

  if (!(f & POWERUP_TELEPORT_ANY)) {
    // A frozen vehicle's power-up timers stand still, unless it holds the time stop itself.
    if (!(f & POWERUP_FROZEN_ANY) || (f & kTimeStopField)) RunPowerUps(v, f);
    if (f & POWERUP_FROZEN_ANY) {
      if (f & POWERUP_JUST_FROZEN) {
        f = (f & ~POWERUP_JUST_FROZEN) | POWERUP_FROZEN;
        AddPowerUpLoopSound(v, POWERUP_FROZEN_ANY, kFrozenLoop);
        v->frozenPhase[0] = 0;
        v->frozenPhase[1] = 1;
      } else {
        RunFrozenPhase(v->frozenPhase, ticksElapsed);
      }
    }
  } else {
    RunTeleport(v, f);
  }

  DisplayValues(v, f);
  v->powerUpFlags = f;
  v->displayFlags = DisplayFlags(v, f);

  // Reads the stored flags, so it has to come after they are written back.
  const uint32_t head = PrunePowerUpLoopSounds(v);
  // With no power-up left, the voice's levels go to zero. With the head unchanged, only its levels
  // follow the vehicle, so the loop does not restart. Otherwise the next older power-up's loop is
  // started.
  if (!(f & kAnyPowerUp))
    UpdateVoice(v->powerUpVoice, 0, -1, 0, 0, 0);
  else if (head == 0)
    UpdateVoice(v->powerUpVoice, 0, -1, v->soundLeft, v->soundRight, v->reverb);
  else
    PlayVehicleSound(v->powerUpVoice, PowerUpLoopSample(head), 4096, v);

  ContactSounds(v);
}

// The first vehicle with a time-stop request not yet active freezes the others and takes away a
// time stop they were running. Vehicles with a request of their own are passed over.
void UpdateTimeStop() {
  Vehicle* requester = nullptr;
  for (RacerSlot& racer : racerSlots)
    if (racer.vehicle && (racer.vehicle->powerUpFlags & kTimeStopField) == POWERUP_TIME_STOP_REQUEST) {
      requester = racer.vehicle;
      break;
    }
  if (requester) {
    for (RacerSlot& racer : racerSlots) {
      Vehicle* v = racer.vehicle;
      if (!v || (v->powerUpFlags & (POWERUP_TIME_STOP_REQUEST | 0x3300))) continue;
      v->powerUpFlags = (v->powerUpFlags & ~kTimeStopField) | POWERUP_JUST_FROZEN;
    }
    View(0).paletteOffset = View(1).paletteOffset = kTimeStopPalette;
    timeStopActive = 1;
    return;
  }
  // Nobody is released while any vehicle still holds a time-stop bit. After that each call clears
  // the frozen bits and the palette again, which changes nothing when no stop was running.
  for (const RacerSlot& racer : racerSlots)
    if (racer.vehicle && (racer.vehicle->powerUpFlags & kTimeStopField)) return;
  for (RacerSlot& racer : racerSlots)
    if (racer.vehicle) racer.vehicle->powerUpFlags &= ~POWERUP_FROZEN_ANY;
  View(0).paletteOffset = View(1).paletteOffset = 0;
  timeStopActive = 0;
}

// Keeps a point's place relative to a body moved from one position to another, turned by the
// rotation already in the registers. The offset is cut to whole units for the turn, so its low 12
// bits are lost: 8292 becomes 2, and comes back as 8192.
void CarryPoint(int32_t point[3], const int32_t from[3], const int32_t to[3]) {
  Vector offset{(point[0] - from[0]) / 4096, (point[1] - from[1]) / 4096, (point[2] - from[2]) / 4096};
  ApplyRotation(&offset, &offset);
  point[0] = offset.x * 4096 + to[0];
  point[1] = offset.y * 4096 + to[1];
  point[2] = offset.z * 4096 + to[2];
}

// Moves the vehicle and all that hangs on it as one rigid piece, turned by a times b: b leads out
// of the old frame and a into the new. Given the vehicle's own worldToLocal as b, it ends up
// facing as a does.
void MoveVehicle(Vehicle* v, const int32_t position[3], const int16_t a[9], const int16_t b[9]) {
  if (!v) return;
  const Matrix ma = AsMatrix(a), mb = AsMatrix(b);
  Matrix r;
  MultiplyMatrices(&ma, &mb, &r);
  // CarryPoint, RotateRows and RotateVector below all read this rotation, so nothing between them
  // may load another.
  GeometryRegisters.rotation = r;
  // The old position is copied before it is overwritten, since every carried point is measured
  // from it.
  int32_t from[3];
  std::copy(v->body.position, v->body.position + 3, from);
  const int32_t to[3] = {position[0], position[1], position[2]};
  std::copy(to, to + 3, v->body.position);
  CarryPoint(v->previousPosition, from, to);
  CarryPoint(v->boundsMin, from, to);
  CarryPoint(v->boundsMax, from, to);
  for (WheelState& w : v->wheels) {
    CarryPoint(w.model.position, from, to);
    RotateRows(w.model.matrix);
  }
  for (AttachedEffect* e = v->effects; e; e = e->next) {
    CarryPoint(e->model.position, from, to);
    RotateRows(e->model.matrix);
  }
  RotateRows(v->frontWheelFrame);
  RotateRows(v->localToWorld);
  RotateRows(v->body.matrix);
  // The transposes are rebuilt from the turned matrices instead of being turned themselves, so
  // each pair stays consistent.
  Matrix front = AsMatrix(v->frontWheelFrame), frontT;
  TransposeMatrixCopy(&front, &frontT);
  StoreMatrix(frontT, v->frontWheelFrameT);
  TurnVector(r, v->momentumDirection);
  TurnVector(r, v->spinHeading);
  RotateVector(v->momentum);
  RotateVector(v->velocity);
  Matrix local = AsMatrix(v->localToWorld), world;
  TransposeMatrixCopy(&local, &world);
  StoreMatrix(world, v->worldToLocal);
  // The orientation is the transpose of localToWorld with 16 more fraction bits, so an element of
  // 4096 is stored as 1 << 28.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) v->orientation.m[row][c] = static_cast<int32_t>(local.m[c][row]) * 65536;
}

// Adds a trail point while the trail timer runs, then emits wheel particles. The particles are
// left out with two views, but the trail is not.
void UpdateVehicleTrail(Vehicle* v) {
  if (!v) return;
  const int32_t ticks = ticksElapsed;
  if (v->trailTimer > 0) {
    v->trailTimer -= ticks;
    int32_t mid[3];
    for (int axis = 0; axis < 3; ++axis) {
      const int32_t a = v->wheels[2].model.position[axis], b = v->wheels[3].model.position[axis];
      mid[axis] = a + (b - a) / 2;
    }
    int32_t colour = v->trailColour;
    // A negative colour stands for a new random colour at each point.
    if (colour < 0) colour = (GameRand() & 0xFF) | (GameRand() & 0xFF) << 8 | (GameRand() & 0xFF) << 16;
    AddTrailPoint(mid, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, v->slotNumber);
  }
  if (twoViews) return;
  const uint32_t f = v->powerUpFlags;
  int32_t half[3] = {v->velocity[0] / 2, v->velocity[1] / 2, v->velocity[2] / 2};
  if (f & (POWERUP_SPEED_UP | POWERUP_SPEED_UP_REQUEST)) {
    // The highest level is tested first, and a request without a level yet gets the first preset.
    const EmitterPreset* preset = (f & POWERUP_SPEED_UP_3)   ? &wheelSparkPresetC
                                  : (f & POWERUP_SPEED_UP_2) ? &wheelSparkPresetB
                                                             : &wheelSparkPresetA;
    for (const WheelState& w : v->wheels) Emit(preset, w.model.position, half);
  }
  if ((f & (POWERUP_GLIDE_REQUEST | POWERUP_GLIDE)) || v->spinCooldown != 0) {
    const EmitterPreset* preset = v->spinCooldown != 0 ? &wheelSparkPresetB : &glidePreset;
    for (int w = 2; w < 4; ++w) Emit(preset, v->wheels[w].model.position, half);
  }
}

// Finds the slot of the nearest vehicle in front of the camera that has a power-up and is not
// frozen, or -1. On equal distances the lower slot wins.
int32_t FindTargetVehicle(const RaceView* view) {
  if (!view) return -1;
  int32_t choice = -1;
  int32_t best = 0;
  for (int32_t slot = 0; slot < kRacerSlotCount; ++slot) {
    const Vehicle* v = racerSlots[slot].vehicle;
    if (!v) continue;
    const int32_t* at = v->effects ? v->effects->model.position : v->body.position;
    int32_t d[3];
    // The division brings each difference down to at most 4096 in size, so the matrix sums and the
    // squared distance fit in 32 bits.
    for (int axis = 0; axis < 3; ++axis) d[axis] = WrapSub(at[axis], view->cameraPosition[axis]) / (1 << 19);
    int16_t l[3];
    for (int row = 0; row < 3; ++row) {
      int32_t sum = 0;
      for (int c = 0; c < 3; ++c) sum += view->cameraTranspose[row * 3 + c] * d[c];
      l[row] = static_cast<int16_t>(sum >> 12);
    }
    const uint32_t f = v->powerUpFlags;
    if (l[2] < 0 || !(f & kTargetPowerUps) || (f & POWERUP_FROZEN_ANY)) continue;
    const int32_t distance = l[0] * l[0] + l[1] * l[1] + l[2] * l[2];
    if (choice < 0 || distance < best) {
      choice = slot;
      best = distance;
    }
  }
  return choice;
}

// In mode 0 the chain swings as a damped spring; in the other modes it is flung outwards and
// whirled round. The base angle and the pulse along the segments run in every mode.
void UpdateAttachedEffect(AttachedEffect* e) {
  if (!e) return;
  const int32_t t = ticksElapsed;
  if (e->mode != 0) {
    if (e->launchStepsLeft > 0) {
      // Clamped to the steps left, so a long frame does not carry the chain past its target.
      const int32_t n = std::min(e->launchStepsLeft, t);
      e->launchStepsLeft -= n;
      e->launchOffset[0] += n * e->launchStepX;
      e->launchOffset[2] += n * e->launchStepZ;
    }
    e->spinAngle += e->spinRate * t;
    Matrix spin;
    BuildRotationMatrix(0, &spin, e->spinAngle, 0);
    GeometryRegisters.rotation = spin;
    Vector offset{e->launchOffset[0], 0, e->launchOffset[2]}, turned;
    ApplyRotation(&offset, &turned);
    e->bendZ = turned.x, e->bendY = turned.y, e->bendX = turned.z;
  } else {
    // The products are 64-bit: a fast vehicle bends its chain far enough that a 32-bit product of
    // the swing and the damping overflows.
    const auto mul12 = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 12); };
    // The spring runs tick by tick, so the result does not depend on how ticks are grouped into
    // frames. With a bend of 4096 and both factors at 2048, the swing becomes 2048, is damped to
    // 1024, and leaves a bend of 3072.
    for (int n = 0; n < t; ++n) {
      e->swingZ = WrapAdd(e->swingZ, mul12(e->bendZ, e->springFactor));
      e->swingZ = mul12(e->swingZ, e->damping);
      e->bendZ = WrapSub(e->bendZ, e->swingZ);
      e->swingX = WrapAdd(e->swingX, mul12(e->bendX, e->springFactor));
      e->swingX = mul12(e->swingX, e->damping);
      e->bendX = WrapSub(e->bendX, e->swingX);
    }
  }
  bool raised = false;
  // The timer runs up to 32 in mode 2 and back to 0 in the others. Both ways use the same rate per
  // tick, so the base returns to the angle it left.
  if (e->mode != 2 && e->raiseTimer > 0) {
    const int32_t n = std::min(e->raiseTimer, t);
    e->raiseTimer -= n;
    e->baseAngles[0] = static_cast<int16_t>(e->baseAngles[0] - e->raiseRate * n);
    raised = true;
  } else if (e->mode == 2 && e->raiseTimer < 32) {
    const int32_t n = std::min(32 - e->raiseTimer, t);
    e->raiseTimer += n;
    e->baseAngles[0] = static_cast<int16_t>(e->baseAngles[0] + e->raiseRate * n);
    raised = true;
  }
  if (raised) {
    Matrix base;
    BuildRotationMatrixFromVector(e->baseAngles, &base);
    StoreMatrix(base, e->baseMatrix);
  }
  if (e->pulseActive > 0) {
    e->pulseActive -= t;
    e->pulsePosition -= 200 * t;
    // Scales the position to segments with 12 fraction bits, in 64 bits because the product can
    // outgrow 32. With 5 segments, position 2900 gives 14500: segment 3, with 2212 left over,
    // which is past the half and sets pulseReverse to 1.
    const int32_t r = static_cast<int32_t>((static_cast<int64_t>(e->segmentCount) * 4096 * e->pulsePosition) >> 12);
    const int32_t segment = r / 4096;
    e->pulseSegment = static_cast<uint16_t>(segment);
    e->pulseReverse = static_cast<uint16_t>((r - segment * 4096) / 2048);
    if (e->pulsePosition < 0) e->pulsePosition = 4096;
  }
}

// Plans a straight move of 32 ticks from the present bend out to the launch distance, which
// UpdateAttachedEffect then carries out. The mode must already be set.
void LaunchAttachedEffect(AttachedEffect* e) {
  if (!e) return;
  const bool launched = e->mode == 1;
  e->launchDistance = launched ? 288 : 30;
  e->spinRate = launched ? 160 : 320;
  Vector d{e->bendZ, 0, e->bendX};
  const uint32_t length = NormalizeVector(&d);
  int32_t start[2], target[2];
  // A bend of one unit or less gives no useful direction, so the chain starts from the centre
  // along x. In mode 1 the target is then 288 << 12, or 1179648, reached in 32 steps of 36864.
  if (length <= 4096) {
    start[0] = start[1] = 0;
    target[0] = e->launchDistance << 12;
    target[1] = 0;
  } else {
    start[0] = e->bendZ, start[1] = e->bendX;
    target[0] = d.x * e->launchDistance;
    target[1] = d.z * e->launchDistance;
  }
  e->launchOffset[0] = start[0];
  e->launchOffset[1] = 0;
  e->launchOffset[2] = start[1];
  e->launchStepX = (target[0] - start[0]) / 32;
  e->launchStepZ = (target[1] - start[1]) / 32;
  e->launchStepsLeft = 32;
  e->spinAngle = 0;
}

// The marker level bounces between 0 and 4096: an overshoot is clamped and the rate changes sign.
// At a rate of 1 the climb takes 50 ticks.
void StepVehiclePhase(Vehicle* v) {
  if (!v) return;
  const int32_t t = ticksElapsed;
  v->idlePhase += 41 * t;
  v->markerLevel += 82 * v->markerRate * t;
  if (v->markerLevel > 4096) {
    v->markerLevel = 4096;
    v->markerRate = -v->markerRate;
  } else if (v->markerLevel < 0) {
    v->markerLevel = 0;
    v->markerRate = -v->markerRate;
  }
}

// Uses the body's present position, so RunTeleport calls it before the move to mark the place the
// vehicle leaves.
void PlayTeleportEffect(Vehicle* v) {
  if (!v) return;
  PlayVehicleSound(kPoolVoice, kTeleportSample, 4096, v);
  const int32_t still[3] = {0, 0, 0};
  CreateParticleEmitter(0, v->body.position, still, &teleportPreset);
}
