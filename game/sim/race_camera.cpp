#include "game/sim/race_camera.h"

void UpdateCamera(RaceView*) {
  // PLACEHOLDER(UpdateCamera)
}
