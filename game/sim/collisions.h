// Vehicle contacts with the scene and with each other.
#pragma once

struct RacerSlot;

void ClearContacts(RacerSlot* racer);
void CollideVehicleWithScene(RacerSlot* racer);
void CollideVehicleWithVehicles(RacerSlot* racer);
