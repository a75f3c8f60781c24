#include "game/sim/vehicle.h"

RacerSlot racerSlots[kRacerSlotCount];
