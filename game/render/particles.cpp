#include "game/render/particles.h"

void UpdateEffects() {
  // PLACEHOLDER(UpdateEffects)
}

void DrawEffects(RaceView*) {
  // PLACEHOLDER(DrawEffects)
}

void CreateParticleEmitter(int32_t hideMask, const int32_t position[3], const int32_t velocity[3], int32_t preset) {
  // PLACEHOLDER(CreateParticleEmitter)
  (void)hideMask, (void)position, (void)velocity, (void)preset;
}
