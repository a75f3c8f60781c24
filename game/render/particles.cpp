#include "game/render/particles.h"

void UpdateEffects() {
  // PLACEHOLDER(UpdateEffects)
}

void DrawEffects(RaceView*) {
  // PLACEHOLDER(DrawEffects)
}
