// State of a race run's set-up that the track loaders and the race read.
#pragma once
#include <cstdint>

extern int32_t mapNumber;   // 0..16: the map folder of the running track
