// The built-in vehicles, and the functions that put a vehicle on a start slot and choose vehicles
// for computer racers.
#pragma once
#include <cstdint>

#include "game/world/vehicle_records.h"

void PlaceStartLineSlots();
void PlaceStartSlots();
void PlaceShowcaseSlot(const Gate* gate);
// 1 when vehicle v may not be chosen for the racer slot.
int32_t IsVehicleTaken(int32_t slot, int32_t v);
// 1 when the roster position holds no vehicle or one another racer slot drives.
int32_t IsPresetVehicleTaken(int32_t slot, int32_t rosterPosition);
// The best vehicle still free for the racer slot, or -1.
int32_t PickBestFreeVehicle(int32_t slot);
void ResetVehicle(Vehicle* vehicle, int32_t startSlot);
// Makes the vehicle computer-driven; row >= 0 gives it the handling of that table row.
void InitVehicle(Vehicle* vehicle, int32_t row);
void StopVehicle(Vehicle* vehicle);

// Racer slots and start slots cleared; the sixteen vehicles back to their built-in values.
void ResetVehicleState();
