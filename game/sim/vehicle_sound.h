// The sound cues of a vehicle: engine, power-ups, bumps.
#pragma once
#include <cstdint>

// Starts the engine sound of the vehicle of racer slot `slot`.
void StartEngineSound(int32_t slot);

struct Vehicle;
// Plays the sample on the voice (24: a pool voice) at the vehicle's stereo levels and reverb;
// the voice played, or -1.
int32_t PlayVehicleSound(int32_t voice, int32_t sample, int32_t pitch, const Vehicle* vehicle);
