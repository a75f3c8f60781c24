// The computer drivers.
#pragma once
#include <cstdint>

struct RacerSlot;

void DriveComputerRacer(RacerSlot* racer);
// The route node a racer on the start line heads for first.
uint32_t FindStartNode();
