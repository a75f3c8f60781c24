#include "game/frontend/screen_particles.h"

void InitScreenParticles() {
  // PLACEHOLDER(InitScreenParticles)
}
