// The sound cues of a vehicle: engine, power-ups, bumps.
#pragma once
#include <cstdint>

// Starts the engine sound of the vehicle of racer slot `slot`.
void StartEngineSound(int32_t slot);
