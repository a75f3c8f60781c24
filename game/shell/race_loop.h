// State of the race frame loop that other parts of the race read.
#pragma once
#include <cstdint>

extern int32_t promptHalt;   // a controller prompt or the pause menu holds the race
extern int32_t demoTimer;    // ticks left of the attract demo
