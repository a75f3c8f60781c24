// The vehicle step: drive, steering, wheels and the body's motion.
#pragma once

struct Vehicle;

void UpdateVehicle(Vehicle* vehicle);
