// The race simulation's vehicle records and racer slots, as far as the game shell uses them.
#pragma once
#include <cstdint>

struct Vehicle;

struct RacerSlot {
  int32_t player;        // 0 or 1, -1 a computer racer
  int32_t vehicleIndex;  // 0..15, -1 none
  Vehicle* vehicle;
  int32_t points;
};
constexpr int kRacerSlotCount = 4;
extern RacerSlot racerSlots[kRacerSlotCount];
