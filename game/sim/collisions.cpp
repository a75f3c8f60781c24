#include "game/sim/collisions.h"

void ClearContacts(RacerSlot*) {
  // PLACEHOLDER(ClearContacts)
}

void CollideVehicleWithScene(RacerSlot*) {
  // PLACEHOLDER(CollideVehicleWithScene)
}

void CollideVehicleWithVehicles(RacerSlot*) {
  // PLACEHOLDER(CollideVehicleWithVehicles)
}
