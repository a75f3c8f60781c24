#include "game/sim/vehicle_sound.h"

void StartEngineSound(int32_t) {
  // PLACEHOLDER(StartEngineSound)
}
