#include "game/sim/vehicle_state.h"

#include "game/shell/race_loop.h"
#include "game/sim/vehicle.h"

int32_t timeStopActive = 0;

namespace {
// Ticks the racers take to arrive at the start.
constexpr int32_t kPlaceholderArrivalTicks = 50;
}  // namespace

void UpdateVehicleState(RacerSlot* racer) {
  // PLACEHOLDER(UpdateVehicleState)
  // Teleports arrive at once; the race starts once the racers have had time to arrive.
  Vehicle* v = racer ? racer->vehicle : nullptr;
  switch (raceState) {
    case 1:
      if (v && (v->powerUpFlags & POWERUP_TELEPORT_REQUEST)) {
        v->powerUpFlags &= ~(POWERUP_TELEPORT_REQUEST | POWERUP_TELEPORTING);
        raceState = 2;
      }
      break;
    case 4:
      raceState = 5;
      break;
    case 6:
      if (kDemoTimerStart - demoTimer >= kPlaceholderArrivalTicks) raceState = 7;
      break;
    default:
      break;
  }
}

void UpdateTimeStop() {
  // PLACEHOLDER(UpdateTimeStop)
}

void StepVehiclePhase(Vehicle*) {
  // PLACEHOLDER(StepVehiclePhase)
}

void PlayTeleportEffect(Vehicle*) {
  // PLACEHOLDER(PlayTeleportEffect)
}

void UpdateAttachedEffect(AttachedEffect* effect) {
  // PLACEHOLDER(UpdateAttachedEffect)
  (void)effect;
}

void UpdateVehicleTrail(Vehicle* vehicle) {
  // PLACEHOLDER(UpdateVehicleTrail)
  (void)vehicle;
}
