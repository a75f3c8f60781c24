// The vehicle step: the rigid body on four sprung wheels turned and moved, the wheels' ground,
// suspension, grip and friction summed into a new momentum, the body tilted by the wheel loads,
// engine drive, steering, the spin turn and the glide, and the wheel models placed.
#pragma once

struct Vehicle;

// Once per race frame: the step (unless frozen or teleporting), the attached effects and trail.
void UpdateVehicle(Vehicle* vehicle);
void StepVehicleDynamics(Vehicle* vehicle);
