// The sound cues of a vehicle: its samples placed by its stereo levels, the list of wanted
// power-up loop sounds (the racer's own voice plays the newest), and its engine.
//
// Racer slot n plays its engine on voice 2n and its power-up loop on voice 2n + 1; voice 24 asks
// the game sound for a pool voice. A vehicle drawn in no view has both levels 0, so its pooled
// one-shots are not played at all while sounds on its own voices play silently.
#pragma once
#include <cstdint>

struct Vehicle;

// PlaySample with the vehicle's levels and reverb; the voice played, or -1.
int32_t PlayVehicleSound(int32_t voice, int32_t sample, int32_t pitch, const Vehicle* vehicle);
// Puts `bits` at the head of the vehicle's wanted loops (a speed-up level replaces the entry of
// another level) and plays `sample` on the vehicle's own voice.
int32_t AddPowerUpLoopSound(Vehicle* vehicle, uint32_t bits, int32_t sample);
// Drops the entries whose power-ups have ended; the new head when the old head went, else 0.
uint32_t PrunePowerUpLoopSounds(Vehicle* vehicle);
// The loop sample of a wanted-loop entry.
int32_t PowerUpLoopSample(uint32_t bits);

// Starts (silent until the vehicle step sets its volume) or stops the engine sound of the vehicle
// of racer slot `slot`.
void StartEngineSound(int32_t slot);
void StopEngineSound(int32_t slot);
