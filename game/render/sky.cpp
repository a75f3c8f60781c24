#include "game/render/sky.h"

uint8_t* skyCellCursor = nullptr;

void BuildSky(RaceView*) {
  // PLACEHOLDER(BuildSky)
}
