#include "game/render/particles.h"

void UpdateEffects() {
  // PLACEHOLDER(UpdateEffects)
}

void DrawEffects(RaceView*) {
  // PLACEHOLDER(DrawEffects)
}

void SpawnEffectPreset(RaceView*, const SceneryInstance*) {
  // PLACEHOLDER(SpawnEffectPreset)
}
