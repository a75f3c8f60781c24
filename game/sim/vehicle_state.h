// The per-frame vehicle state: power-ups and their timers, the race-wide time stop, teleports and
// the scene changes they carry, the rigid move of a vehicle with its parts, trails and wheel
// sparks, the sway and launch of attached effects, the idle phase of the scenes' vehicles, and the
// powered-up racer a view's flash aims at.
//
// A power-up timer is three words: count (half-cycles left), phase (0..period) and direction
// (+1 or -1). Each frame the phase moves by the ticks; reaching the period (or 0) costs one count,
// turns the direction and reflects the overshoot; at count 0 the power-up ends.
#pragma once
#include <cstdint>

struct AttachedEffect;
struct RaceView;
struct RacerSlot;
struct Vehicle;

extern int32_t timeStopActive;

// Once per frame and racer, after the time stop and before the vehicle step. Also moves the race
// states of the scene teleports (3 -> 1, 1 -> 2), of the arrivals (4 -> 5) and of the race start
// (6 -> 7).
void UpdateVehicleState(RacerSlot* racer);
// Once per frame before the racers' state updates.
void UpdateTimeStop();
// Moves and turns the vehicle rigidly with its wheels, effects and frames to `position`; the turn
// is a x b.
void MoveVehicle(Vehicle* vehicle, const int32_t position[3], const int16_t a[9], const int16_t b[9]);
// The point's offset from `from` (whole units), turned by the rotation registers, placed at `to`.
void CarryPoint(int32_t point[3], const int32_t from[3], const int32_t to[3]);
void UpdateVehicleTrail(Vehicle* vehicle);
// The racer slot of the nearest powered-up, unfrozen racer in front of the view's camera, or -1.
int32_t FindTargetVehicle(const RaceView* view);
void UpdateAttachedEffect(AttachedEffect* effect);
void LaunchAttachedEffect(AttachedEffect* effect);
void StepVehiclePhase(Vehicle* vehicle);
void PlayTeleportEffect(Vehicle* vehicle);

// One timer step; true when the power-up's count ran out.
bool RunPowerUpTimer(int32_t timer[3], int32_t period, int32_t ticks);
