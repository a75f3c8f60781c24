// The race simulation's vehicle records, racer slots and start slots, and the functions that put
// a vehicle on a start slot and choose vehicles for computer racers.
#pragma once
#include <cstdint>

#include "game/shell/level_tables.h"

struct Vehicle;

struct RacerSlot {
  int32_t player;        // 0 or 1, -1 a computer racer
  int32_t vehicleIndex;  // 0..15, -1 none
  Vehicle* vehicle;
  int32_t points;
};
constexpr int kRacerSlotCount = 4;
extern RacerSlot racerSlots[kRacerSlotCount];

// Where a vehicle is put: a position and a matrix whose columns are the vehicle's axes.
struct StartSlot {
  int32_t position[3];
  int16_t matrix[9];
  uint8_t spare[2];
};
static_assert(sizeof(StartSlot) == 32);
// 0-3 the start line (0-17 the places along the route in the scenes), 16 the place a scene change
// moves to, 17 the return from the save screen, 18 the showcase place.
constexpr int kStartSlotCount = 19;
extern StartSlot startSlots[kStartSlotCount];

// Vehicle.controlWord bits the game shell uses.
constexpr uint32_t CONTROL_LAPS_SUSPENDED = 0x1000;
constexpr uint32_t CONTROL_HELD = 0x2000;
constexpr uint32_t CONTROL_COMPUTER = 0x4000;
constexpr uint32_t CONTROL_RECORD_ENTRY2 = 0x8000;   // race time entered the record table at 2
constexpr uint32_t CONTROL_RECORD_ENTRY1 = 0x10000;
constexpr uint32_t CONTROL_RECORD_ENTRY0 = 0x20000;
constexpr uint32_t CONTROL_BEST_LAP = 0x40000;
constexpr uint32_t CONTROL_FINISHED = 0x100000;
constexpr uint32_t CONTROL_CROSSED_START = 0x200000;
// Vehicle.powerUpFlags bits of the teleport.
constexpr uint32_t POWERUP_TELEPORT_REQUEST = 0x100000;
constexpr uint32_t POWERUP_TELEPORTING = 0x200000;

constexpr int kLapSlots = 3;
constexpr int kPowerUpComboRows = 7;

// The fields of a vehicle that the race set-up and the race loop read and write, in record order.
struct Vehicle {
  int32_t slotNumber;        // racer slot 0-3
  uint32_t controlWord;
  int32_t momentum[3];
  int16_t localToWorld[9];   // columns are the vehicle axes (4096 = 1.0)
  uint8_t spare0[2];
  int32_t mass;
  ModelInstance body;        // its position is the vehicle position
  void* effects;             // head of the attached-effect list
  uint32_t powerUpFlags;
  int16_t comboIndex;             // combination row partly matched, -1 none
  int16_t comboGatesLeft;
  int32_t powerUpIconTimers[kPowerUpComboRows];
  int16_t comboPulse[2];          // phase and step of the HUD's next-gate pulse
  uint32_t displayFlags;     // 32: glow of the teleport
  Gate* teleportSource;       // the gates of the teleport
  Gate* teleportTarget;
  int32_t teleportDestination[3];
  int32_t trailTimer;
  int32_t trailColour;
  int32_t flashLevel;             // power-up activation flash, 4096 -> 0
  uint16_t soundLeft, soundRight;
  int16_t engineVoice;
  uint32_t activePowerUps[kPowerUpComboRows];  // power-up bit sets held, newest first
  int32_t powerUpVoice;      // the vehicle's own voice
  uint8_t aggression;        // computer aggression 0..15
  uint8_t computerSkill;     // 0..2
  uint32_t routeTarget;      // route node the computer driver heads for
  int32_t markerLevel;            // 0..4096
  int32_t lapNode;
  int16_t lap, racePosition, lapsDone;
  int32_t distanceRun;
  int16_t wrongWayCount;          // 0..112
  int16_t wrongWayLevel;          // 0..25
  uint32_t lapTimes[kLapSlots];
  uint32_t splitTimes[kLapSlots];
  uint16_t switchMessage[2];      // shown flag, switch number
  int32_t switchMessageTimer;
  int32_t lapMessageTimer;
  int32_t hudLevel;               // 0..4096
};

constexpr int kVehicleCount = 16;
extern Vehicle vehicles[kVehicleCount];

void PlaceStartLineSlots();
void PlaceStartSlots();
void PlaceShowcaseSlot(const Gate* gate);
// 1 when vehicle v may not be chosen for the racer slot.
int32_t IsVehicleTaken(int32_t slot, int32_t v);
// The best vehicle still free for the racer slot, or -1.
int32_t PickBestFreeVehicle(int32_t slot);
void ResetVehicle(Vehicle* vehicle, int32_t startSlot);
// Makes the vehicle computer-driven; row >= 0 gives it the handling of that table row.
void InitVehicle(Vehicle* vehicle, int32_t row);
void StopVehicle(Vehicle* vehicle);

void ResetVehicleState();
