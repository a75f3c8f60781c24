// The race camera of a view: in the vehicle, three chase placements that ease toward their
// target by the ticks elapsed and keep above the ground and boxes and off walls, the orbit of the
// vehicle-choice turntable and teleports, and a fixed camera; then the matrices the world drawing
// uses.
#pragma once
#include <cstdint>

struct RaceView;

void UpdateCamera(RaceView* view);
void InVehicleCamera(RaceView* view);
void ChaseCamera(RaceView* view);
void OrbitCamera(RaceView* view);
void FixedCamera(RaceView* view);
void AimCamera(RaceView* view);
// A matrix whose third column looks along d (whole units), with no roll.
void LookAtMatrix(const int32_t d[3], int16_t out[9]);
