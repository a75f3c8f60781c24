/*
 * Turns raw controller packets into held and pressed buttons with scaled axes, then turns those
 * into control bits on the vehicle of a view. The pads need parsing before the controls are
 * applied, since the pressed bits come from comparing a packet with the one parsed before it. The
 * race state picks the path: driving in states 2 and 7, choosing a vehicle on the turntable in
 * state 1. A computer-driven vehicle skips both and can only end the demo. Spin and zoom are
 * globals, so the views share them.
 */
#include "game/sim/pad_controls.h"

#include "game/sim/game_sound.h"
#include "game/sim/pad_queries.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/fixed_point.h"
#include "game/world/race_views.h"
#include "game/world/upcalls.h"
#include "game/world/vehicle_records.h"
#include "platform/input_devices.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"

int32_t savedSplitScreen = 0;
int32_t turntableSpin = 0;
// A scale with 12 fraction bits, so 2048 halves the orbit camera's offset. Turntable keeps it
// within 1024..4096.
int32_t turntableZoom = 2048;

namespace {

// Bits of PadInput.held that the pad types give.
constexpr uint32_t PAD_LEFT = 0x0080, PAD_RIGHT = 0x0020, PAD_FORWARD = 0x0010, PAD_REVERSE = 0x0040;
constexpr uint32_t PAD_CLEAR = 0x2000;
constexpr uint32_t PAD_STEER = PAD_LEFT | PAD_RIGHT;
// The twist pad reuses 0x0040 and 0x0080, which mean reverse and left on the digital pad, so held
// bits have a meaning only together with the pad type.
constexpr uint32_t TWIST_THROTTLE = 0x0040, TWIST_BRAKE = 0x0080, TWIST_LEFT = 0x10000, TWIST_RIGHT = 0x20000;
constexpr uint32_t TWIST_CLEAR = 0x0020;
// These are the direction bits ParsePad derives from the axes: forward is a negative axis 1, left
// a negative axis 2 and right a positive one.
constexpr uint32_t ANALOGUE_FORWARD = 0x10000, ANALOGUE_LEFT = 0x40000, ANALOGUE_RIGHT = 0x80000;
constexpr uint32_t ANALOGUE_CLEAR = 0x0400, ANALOGUE_EXTRA = 0x0200;

constexpr int32_t kSampleTurntableStep = 41, kSampleTurntableChoose = 43;

bool ThirdTypedCodeOpen() { return (typedCodes[2] >> 24) != 0; }

// Buttons arrive active low with packet[2] as the high byte. Bytes FF 7F make the word 0xFF7F,
// which inverts to 0x0080, PAD_LEFT.
uint32_t SwappedButtons(const uint8_t* packet) {
  const uint32_t word = static_cast<uint32_t>(packet[3]) | (static_cast<uint32_t>(packet[2]) << 8);
  return ~word & 0xFFFF;
}

// Recentres an unsigned reading before scaling: 0 becomes -128, 128 becomes 0 and 255 becomes 127.
int8_t AxisByte(const uint8_t* packet, int index, const AxisSetup* setup) {
  return static_cast<int8_t>(ScaleAnalogAxis(static_cast<int8_t>(packet[index] - 128), setup));
}

// Drops -128, so both directions reach equally far and the value can be negated within a signed
// byte.
int8_t ClampAxis(int8_t a) { return a < -127 ? static_cast<int8_t>(-127) : a; }

// Writes the bit both ways, so a released button clears what an earlier frame set; the other bits
// of the word stay.
void Set(uint32_t& cw, uint32_t bit, bool on) { cw = on ? cw | bit : cw & ~bit; }

// The spin-turn request: accelerate held while pressing the brake with a steer held, or the
// reverse.
bool SpinRequested(const PadInput& pad, uint32_t brakeBit, uint32_t steerBits) {
  // Whichever of the two comes second must be newly pressed, so holding both does not repeat the
  // request.
  return ((pad.pressed & brakeBit) && (pad.held & steerBits)) || ((pad.held & brakeBit) && (pad.pressed & steerBits));
}

// Works on the caller's copy of the control word, which the caller must store back. Each
// accelerate bit is set before the spin request that reads it.
void MapPad(const PadInput& pad, Vehicle* v, uint32_t& cw) {
  switch (pad.type) {
    case 4: {
      v->throttleInput = ClampAxis(pad.axes[1]);
      v->steeringInput = ClampAxis(pad.axes[2]);
      v->controllerType = CONTROLLER_ANALOGUE;
      // Replaces the raw pad type stored just before the call: digital while a direction button is
      // held, otherwise analogue.
      if (pad.held & (PAD_FORWARD | PAD_REVERSE | PAD_LEFT | PAD_RIGHT)) v->controllerType = CONTROLLER_DIGITAL;
      Set(cw, CONTROL_ACCELERATE, pad.held & PAD_FORWARD);
      Set(cw, CONTROL_BRAKE, pad.held & PAD_REVERSE);
      Set(cw, CONTROL_LEFT, pad.held & PAD_LEFT);
      Set(cw, CONTROL_RIGHT, pad.held & PAD_RIGHT);
      Set(cw, CONTROL_CLEAR_GATES, pad.pressed & PAD_CLEAR);
      Set(cw, CONTROL_SPIN_REQUEST, (cw & CONTROL_ACCELERATE) && SpinRequested(pad, PAD_REVERSE, PAD_STEER));
      break;
    }
    case 2:
      v->throttleInput = static_cast<int8_t>(pad.buttonLevels[0]);
      v->brakeInput = static_cast<int8_t>(pad.buttonLevels[1]);
      v->steeringInput = ClampAxis(pad.axes[0]);
      Set(cw, CONTROL_ACCELERATE, pad.held & TWIST_THROTTLE);
      Set(cw, CONTROL_BRAKE, pad.held & TWIST_BRAKE);
      Set(cw, CONTROL_LEFT, pad.held & TWIST_LEFT);
      Set(cw, CONTROL_RIGHT, pad.held & TWIST_RIGHT);
      Set(cw, CONTROL_CLEAR_GATES, pad.pressed & TWIST_CLEAR);
      Set(cw, CONTROL_SPIN_REQUEST,
          (cw & CONTROL_ACCELERATE) && SpinRequested(pad, TWIST_BRAKE, TWIST_LEFT | TWIST_RIGHT));
      break;
    case 7: {
      v->throttleInput = ClampAxis(pad.axes[1]);
      v->steeringInput = ClampAxis(pad.axes[2]);
      // The sign of axis 1 chooses the pedal: -40 sets ANALOGUE_FORWARD and accelerates, +40
      // brakes, and 0 releases both. The spin request below accepts either sign.
      const bool throttle = pad.axes[1] != 0;
      Set(cw, CONTROL_ACCELERATE, throttle && (pad.held & ANALOGUE_FORWARD));
      Set(cw, CONTROL_BRAKE, throttle && !(pad.held & ANALOGUE_FORWARD));
      Set(cw, CONTROL_LEFT, pad.held & ANALOGUE_LEFT);
      Set(cw, CONTROL_RIGHT, pad.held & ANALOGUE_RIGHT);
      Set(cw, CONTROL_CLEAR_GATES, pad.pressed & ANALOGUE_CLEAR);
      Set(cw, CONTROL_EXTRA, pad.held & ANALOGUE_EXTRA);
      Set(cw, CONTROL_SPIN_REQUEST,
          throttle && SpinRequested(pad, ANALOGUE_EXTRA, ANALOGUE_LEFT | ANALOGUE_RIGHT));
      break;
    }
    default:
      break;  // no usable pad: no control changes
  }
}

// Ring of the roster: 0, 2, 4 ... 14, 15, 13 ... 1, and back to 0.
int32_t RingForward(int32_t p) {
  if (p % 2 == 0) return p == 14 ? 15 : p + 2;
  return p == 1 ? 0 : p - 2;
}
// The exact inverse of RingForward: 0 goes to 1, 15 to 14 and 13 to 15.
int32_t RingBackward(int32_t p) {
  if (p % 2 == 0) return p == 0 ? 1 : p - 2;
  return p == 15 ? 14 : p + 2;
}

void Turntable(RaceView* view, Vehicle* vehicle) {
  const int32_t t = ticksElapsed;
  if (fixedKeys.f1) turntableSpin += 256 * t;
  if (fixedKeys.f2) turntableSpin -= 256 * t;
  if (fixedKeys.down) turntableZoom = turntableZoom + 64 * t > 4096 ? 4096 : turntableZoom + 64 * t;
  if (fixedKeys.up) turntableZoom = turntableZoom - 64 * t < 1024 ? 1024 : turntableZoom - 64 * t;
  // Decays by a quarter once per call, whatever the ticks. With f1 held at one tick per call the
  // spin settles near 768, since (768 + 256) * 3/4 = 768; after release the vehicle coasts to
  // rest.
  turntableSpin = MulFix12(turntableSpin, 3072);
  if (vehicle) MatrixFromAngles28(0, &vehicle->rotationStep, static_cast<int16_t>(turntableSpin / 16), 0);
  RacerSlot* racer = view->racer;
  if (!racer || racer->vehicleIndex < 0 || racer->vehicleIndex >= kRosterSize) return;
  int32_t p = vehicleRosterIndex[racer->vehicleIndex];
  if (p < 0 || p >= kRosterSize) p = 0;
  // Only a fresh key press steps, so a held key moves one place; left wins when both are pressed.
  const bool left = fixedKeys.left && !fixedKeys.previousLeft;
  const bool right = fixedKeys.right && !fixedKeys.previousRight;
  if (left || right) {
    // The walk ends after one round of the ring at the latest (every place taken).
    for (int step = 0; step < kRosterSize; ++step) {
      p = left ? RingForward(p) : RingBackward(p);
      if (!IsPresetVehicleTaken(view->slotNumber, p)) break;
    }
    PlaySample(kPoolVoice, kSampleTurntableStep, 4096, 8192, 8192, 0);
  }
  // Runs on every call, not just after a step, and keeps the index and the pointer in agreement.
  // The turn above has already gone to the previous vehicle, so a new choice starts turning on the
  // next call.
  const int32_t chosen = vehicleRoster[p];
  if (chosen >= 0 && chosen < kVehicleCount) {
    racer->vehicleIndex = chosen;
    racer->vehicle = &vehicles[chosen];
  }
  if (fixedKeys.enter && !fixedKeys.previousEnter) {
    raceExitRequest = 1;
    PlaySample(kPoolVoice, kSampleTurntableChoose, 4096, 8192, 8192, 0);
  }
  // Both keys request the exit, but only escape also sets raceState to 0. Being tested last, it
  // wins over enter in the same frame.
  if (fixedKeys.escape && !fixedKeys.previousEscape) {
    raceState = 0;
    raceExitRequest = 1;
  }
}

}  // namespace

// The high half of packet[1] is the pad type, the low half the number of 16-bit data words. An
// absent or unsupported pad changes only the type, to -1, for which MapPad does nothing.
void ParsePad(const uint8_t* packet, PadInput* pad, const AxisSetup* setup) {
  const int32_t type = packet[1] >> 4, words = packet[1] & 0xF;
  if (packet[0] == 255 || !IsSupportedPadType(type)) {
    pad->type = -1;
    return;
  }
  pad->type = type;
  uint32_t held;
  if (type == 4 && words == 1) {
    held = SwappedButtons(packet);
  } else if (type == 2 && words == 3) {
    pad->axes[0] = AxisByte(packet, 4, setup);
    pad->buttonLevels[0] = packet[5];
    pad->buttonLevels[1] = packet[6];
    pad->buttonLevels[2] = packet[7];
    // Listed buttons keep the positions SwappedButtons would give them. Bits 0x0040, 0x0080 and
    // 0x0004 come from the analogue buttons instead, where any level above 0 counts as held.
    const uint8_t lo = static_cast<uint8_t>(~packet[2]), hi = static_cast<uint8_t>(~packet[3]);
    held = 0;
    if (lo & 0x10) held |= 0x1000;
    if (lo & 0x40) held |= 0x4000;
    if (lo & 0x80) held |= 0x8000;
    if (lo & 0x20) held |= 0x2000;
    if (lo & 0x08) held |= 0x0800;
    if (hi & 0x10) held |= 0x0010;
    if (hi & 0x08) held |= 0x0008;
    if (hi & 0x20) held |= 0x0020;
    if (packet[5]) held |= 0x0040;
    if (packet[6]) held |= 0x0080;
    if (packet[7]) held |= 0x0004;
    if (pad->axes[0] < 0) held |= 0x10000;
    if (pad->axes[0] > 0) held |= 0x20000;
  } else if (type == 7 && words == 3) {
    pad->axes[0] = AxisByte(packet, 6, setup);
    pad->axes[3] = AxisByte(packet, 5, setup);
    pad->axes[2] = AxisByte(packet, 4, setup);
    pad->axes[1] = AxisByte(packet, 7, setup);
    held = SwappedButtons(packet);
    // Each axis owns two neighbouring bits above the 16 button bits, negative first: axis 2 gives
    // 0x40000 or 0x80000. An axis inside its dead zone is 0 and sets neither.
    const auto direction = [&](int axis, uint32_t negative) {
      if (pad->axes[axis] < 0) held |= negative;
      if (pad->axes[axis] > 0) held |= negative << 1;
    };
    direction(1, 0x10000);
    direction(2, 0x40000);
    direction(0, 0x100000);
    direction(3, 0x400000);
  } else {
    return;
  }
  pad->held = held;
  // With 0x0080 held before and 0x0090 now, only 0x0010 is pressed. Parsing the same packet twice
  // would therefore lose the press.
  pad->pressed = held & ~pad->heldBefore;
  pad->heldBefore = held;
}

void ReadPads() {
  const int32_t types[2] = {GetPad1Type(), GetPad2Type()};
  for (int port = 0; port < 2; ++port) {
    // Set-ups 0 and 1 serve type 2 in either port, 2 and 3 every other type.
    const AxisSetup* setup = &axisSetups[types[port] == 2 ? port : port + 2];
    ParsePad(reinterpret_cast<const uint8_t*>(&padBuffers[port]), &padInputs[port], setup);
  }
}

void ApplyPlayerControls(RaceView* view) {
  if (!view) return;
  Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  const PadInput* pad = view->padInput;
  uint32_t cw = vehicle ? vehicle->controlWord : 0;
  if (cw & CONTROL_COMPUTER) {
    // A computer-driven view serves only the end of the attract demo.
    if (menuExitCode == -1 && ((pad && pad->pressed) || demoTimer == 0 || ExKeyAvailable())) {
      splitScreen = savedSplitScreen;
      raceState = 0;
      raceExitRequest = 1;
    }
    // A scripted player whose vehicle has finished still answers the race's end.
    RunDemoPlayer(view);
    return;
  }
  if (vehicle && pad) vehicle->controllerType = static_cast<uint8_t>(pad->type);
  if (raceState == 2 || raceState == 7) {
    // Returns before mapping, so the control word keeps its bits while the menu or the exit fade
    // is up.
    if (menuItem != 0 || raceExitFadeTimer != 0) {
      RunDemoPlayer(view);  // a scripted player works the pause menu too
      return;
    }
    if (vehicle && pad && !(cw & CONTROL_HELD)) {
      MapPad(*pad, vehicle, cw);
      vehicle->controlWord = cw;
    }
    if (ThirdTypedCodeOpen()) {
      // The mask wraps mode 3 back to 0. Copying the choice each frame overrides whatever else set
      // cameraMode.
      if (fixedKeys.up && !fixedKeys.previousUp) view->chosenCameraMode = static_cast<uint16_t>((view->chosenCameraMode + 1) & 3);
      view->cameraMode = view->chosenCameraMode;
    }
  } else if (raceState == 1) {
    if (!vehicle || !(vehicle->powerUpFlags & POWERUP_TELEPORT_ANY)) Turntable(view, vehicle);
  }
  RunDemoPlayer(view);
}

void ResetPadControlsState() {
  savedSplitScreen = 0;
  turntableSpin = 0;
  turntableZoom = 2048;
  ResetDemoPlayerState();
}
