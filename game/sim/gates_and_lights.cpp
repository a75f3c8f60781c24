#include "game/sim/gates_and_lights.h"

void AssignLevelLights() {
  // PLACEHOLDER(AssignLevelLights)
}

void InitTextureAnimations(int32_t) {
  // PLACEHOLDER(InitTextureAnimations)
}

void InitGates() {
  // PLACEHOLDER(InitGates)
}

void UpdateTextureAnimations() {
  // PLACEHOLDER(UpdateTextureAnimations)
}

int32_t DrawGate(RaceView*, const Gate*) {
  // PLACEHOLDER(DrawGate)
  return 1;
}
