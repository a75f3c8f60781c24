#include "game/sim/race_progress.h"

int32_t raceClock = 0;
int32_t raceClockRunning = 0;
uint32_t typedCodes[6];
