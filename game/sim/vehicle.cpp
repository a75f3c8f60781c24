#include "game/sim/vehicle.h"

#include <cstring>

RacerSlot racerSlots[kRacerSlotCount];
StartSlot startSlots[kStartSlotCount];
Vehicle vehicles[kVehicleCount];

void PlaceStartLineSlots() {
  // PLACEHOLDER(PlaceStartLineSlots)
  for (int k = 0; k < 4; ++k) {
    startSlots[k] = StartSlot{};
    startSlots[k].position[0] = (k - 2) * 0x100000;
  }
}

void PlaceStartSlots() {
  // PLACEHOLDER(PlaceStartSlots)
  for (int k = 0; k < 18; ++k) {
    startSlots[k] = StartSlot{};
    startSlots[k].position[2] = k * 0x100000;
  }
}

void PlaceShowcaseSlot(const Gate* gate) {
  // PLACEHOLDER(PlaceShowcaseSlot)
  startSlots[18] = StartSlot{};
  if (gate) std::memcpy(startSlots[18].position, gate->part3.position, sizeof startSlots[18].position);
}

int32_t IsVehicleTaken(int32_t slot, int32_t v) {
  // PLACEHOLDER(IsVehicleTaken)
  // Only another racer's vehicle is refused; the level's unlock switches are not read yet.
  for (int s = 0; s < kRacerSlotCount; ++s)
    if (s != slot && racerSlots[s].vehicleIndex == v) return 1;
  return 0;
}

int32_t PickBestFreeVehicle(int32_t slot) {
  // PLACEHOLDER(PickBestFreeVehicle)
  for (int v = 0; v < kVehicleCount; ++v)
    if (!IsVehicleTaken(slot, v)) return v;
  return -1;
}

void ResetVehicle(Vehicle* vehicle, int32_t startSlot) {
  // PLACEHOLDER(ResetVehicle)
  // On the slot, standing, with a clean state.
  vehicle->controlWord = 0;
  vehicle->powerUpFlags = 0;
  vehicle->displayFlags = 0;
  std::memset(vehicle->momentum, 0, sizeof vehicle->momentum);
  if (startSlot >= 0 && startSlot < kStartSlotCount) {
    const StartSlot& s = startSlots[startSlot];
    vehicle->body.position[0] = s.position[0];
    vehicle->body.position[1] = s.position[1] - 0x190000;
    vehicle->body.position[2] = s.position[2];
    std::memcpy(vehicle->localToWorld, s.matrix, sizeof vehicle->localToWorld);
  }
}

void InitVehicle(Vehicle* vehicle, int32_t) {
  // PLACEHOLDER(InitVehicle)
  vehicle->controlWord |= CONTROL_COMPUTER;
}

void StopVehicle(Vehicle* vehicle) {
  // PLACEHOLDER(StopVehicle)
  std::memset(vehicle->momentum, 0, sizeof vehicle->momentum);
}

void ResetVehicleState() {
  std::memset(racerSlots, 0, sizeof racerSlots);
  std::memset(startSlots, 0, sizeof startSlots);
  std::memset(vehicles, 0, sizeof vehicles);
}
