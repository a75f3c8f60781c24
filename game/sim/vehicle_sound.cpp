#include "game/sim/vehicle_sound.h"

void StartEngineSound(int32_t) {
  // PLACEHOLDER(StartEngineSound)
}

int32_t PlayVehicleSound(int32_t voice, int32_t sample, int32_t pitch, const Vehicle* vehicle) {
  // PLACEHOLDER(PlayVehicleSound)
  (void)voice, (void)sample, (void)pitch, (void)vehicle;
  return -1;
}
