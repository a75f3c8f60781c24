#include "game/render/race_drawing_setup.h"

void PrepareRaceModels() {
  // PLACEHOLDER(PrepareRaceModels)
}

void InitFramePackets() {
  // PLACEHOLDER(InitFramePackets)
}
