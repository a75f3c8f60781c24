// Race-wide state of the race rules that the game shell reads and resets.
#pragma once
#include <cstdint>

extern int32_t raceClock;
extern int32_t raceClockRunning;
// Six typed codes in their low three bytes, each one's used flag in its top byte (entries 1-6).
extern uint32_t typedCodes[6];
