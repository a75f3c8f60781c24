#include "game/render/particles.h"

void UpdateEffects() {
  // PLACEHOLDER(UpdateEffects)
}

void DrawEffects(RaceView*) {
  // PLACEHOLDER(DrawEffects)
}

struct EmitterPreset {
  int32_t unused;
};
const EmitterPreset teleportPreset{}, glidePreset{}, wheelSparkPresetA{}, wheelSparkPresetB{}, wheelSparkPresetC{};

void CreateParticleEmitter(uint32_t, const int32_t*, const int32_t*, const EmitterPreset*) {
  // PLACEHOLDER(CreateParticleEmitter)
}

void AddTrailPoint(const int32_t*, int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(AddTrailPoint)
}
