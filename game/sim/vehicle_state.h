// The per-frame vehicle state: teleports, power-ups, the time stop and the scene phases.
#pragma once
#include <cstdint>

struct RacerSlot;
struct Vehicle;

extern int32_t timeStopActive;

// Moves the race states of the scenes (1 -> 2 at the teleport's arrival, 4 -> 5) and of the race
// start (6 -> 7).
void UpdateVehicleState(RacerSlot* racer);
void UpdateTimeStop();
void StepVehiclePhase(Vehicle* vehicle);
void PlayTeleportEffect(Vehicle* vehicle);

struct AttachedEffect;
// The sway, launch and raise of one attached effect, once per vehicle step.
void UpdateAttachedEffect(AttachedEffect* effect);
// The coloured trail and the exhaust emitters of the vehicle, once per frame.
void UpdateVehicleTrail(Vehicle* vehicle);
