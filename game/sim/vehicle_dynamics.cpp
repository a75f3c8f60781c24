#include "game/sim/vehicle_dynamics.h"

void UpdateVehicle(Vehicle*) {
  // PLACEHOLDER(UpdateVehicle)
  // The vehicle stands where it was put.
}
