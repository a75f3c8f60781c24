#include "game/sim/computer_drivers.h"

void DriveComputerRacer(RacerSlot*) {
  // PLACEHOLDER(DriveComputerRacer)
}

uint32_t FindStartNode() {
  // PLACEHOLDER(FindStartNode)
  return 0;
}
