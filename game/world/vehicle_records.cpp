/*
 * Defines the shared race record arrays, zero-filled at program start.
 */
#include "game/world/vehicle_records.h"

// Until set, vehicleIndex reads 0, not -1 for none.
RacerSlot racerSlots[kRacerSlotCount];
StartSlot startSlots[kStartSlotCount];
Vehicle vehicles[kVehicleCount];
