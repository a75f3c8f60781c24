#include "game/sim/demo_player.h"

#include <cstring>

#include "game/shell/level_tables.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_views.h"
#include "game/sim/computer_drivers.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "host/win/input.h"
#include "host/win/input_script.h"
#include "port/config_files.h"
#include "port/input_mapping.h"

namespace {
constexpr int32_t kChoiceTicks = 50;
constexpr int32_t kSceneTicks = 100;
// A race is driven this long and then left for the menus, as from the pause menu, unless it has
// ended by then.
constexpr int32_t kRaceTicks = 350;
constexpr int32_t kTrackSwitchFirst = 29;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
uint8_t heldKey = 0;
// The driving keys held (forward or reverse, then a steering key), the route node the driver
// aims at and the copy of the vehicle its decisions are made on.
uint8_t drivingKeys[2] = {0, 0};
bool drivingPostsMessages = true;
uint32_t drivingTarget = 0xFFFFFFFFu;
Vehicle drivingMind;

void Hold(uint8_t key) {
  if (heldKey == key) return;
  if (heldKey) HostKeyboardEvent(heldKey, false);
  heldKey = key;
  if (key) HostKeyboardEvent(key, true);
}

// Player 1's key of a slot (0 Left, 1 Right, 2 Forward, 3 Reverse) when it is bound to a key,
// else the cursor key.
uint8_t PlayerKey(int32_t slot, uint8_t cursorKey) {
  const int32_t code = controlBindings[slot];
  return (code > 0 && code < 256) ? static_cast<uint8_t>(code) : cursorKey;
}
uint8_t ForwardKey() { return PlayerKey(2, SCAN_UP); }

void HoldDrivingKey(int32_t which, uint8_t key) {
  uint8_t& held = drivingKeys[which];
  if (held == key) return;
  if (held) HostKeyboardEvent(held, false, drivingPostsMessages);
  held = key;
  if (key) HostKeyboardEvent(key, true, drivingPostsMessages);
}
}  // namespace

void RunDemoPlayer(const RaceView* view) {
  // A scripted user at the front-end pages leaves the race session between them to this player.
  if (HostInputScriptLeft() == 0 || !view || view != &raceArena.views[0]) return;
  Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  if (!vehicle || (vehicle->controlWord & CONTROL_COMPUTER)) {
    Hold(0);
    ReleaseScriptedKeys();
    return;
  }
  if (raceState == 2 && lastState != 2) {
    ++sceneVisits;
    sceneVisitStart = demoTimer;
  }
  lastState = raceState;
  if (raceState == 1) {
    ReleaseScriptedKeys();
    const bool teleporting = (vehicle->powerUpFlags & POWERUP_TELEPORT_ANY) != 0;
    // Enter down for a frame once the choice has been on show, then up again.
    Hold(!teleporting && kDemoTimerStart - demoTimer >= kChoiceTicks && heldKey != SCAN_ENTER ? SCAN_ENTER : 0);
  } else if (raceState == 2) {
    const int32_t shown = sceneVisitStart - demoTimer;
    Hold(0);
    if (shown < kSceneTicks)
      DriveScriptedRacer(nullptr, true);
    else
      ReleaseScriptedKeys();
    if (shown < kSceneTicks) return;
    if (sceneVisits & 1) {
      const LevelTable& switches = levelTables.switchTable;
      // The tour starts at track 13, whose map clears its view in a colour of its own.
      const int32_t entry = kTrackSwitchFirst + (13 + sceneVisits / 2) % 16;
      if (entry < switches.count) WriteTrackRecord<uint32_t>(switches, entry, kSwitchOn);
      // And the first game type's switch (a race against the computer racers for points).
      if (switches.count > 0) WriteTrackRecord<uint32_t>(switches, 0, kSwitchOn);
      // The track's gate teleports the vehicle on its way to the race.
      vehicle->powerUpFlags |= POWERUP_TELEPORT_REQUEST;
    } else {
      raceState = 0;
      raceExitRequest = 1;
    }
  } else if (raceState == 6 || raceState == 7) {
    const bool leave = !raceOver && kDemoTimerStart - demoTimer >= kRaceTicks;
    Hold(0);
    if (leave)
      ReleaseScriptedKeys();
    else
      DriveScriptedRacer(vehicle, true);
    if (leave) {
      raceState = 0;
      raceExitRequest = 1;
    }
  } else {
    Hold(0);
    ReleaseScriptedKeys();
  }
}

void DriveScriptedRacer(const Vehicle* vehicle, bool postMessages) {
  drivingPostsMessages = postMessages;
  if (!vehicle) {
    HoldDrivingKey(0, ForwardKey());
    HoldDrivingKey(1, 0);
    return;
  }
  // The player reads the road as a computer racer does: the computer driver decides on a copy of
  // the vehicle (its route target and stuck watch carried over from frame to frame), and its
  // control bits become the keys the player holds.
  Vehicle& mind = drivingMind;
  const uint32_t target = drivingTarget;
  const int8_t stuckTimer = mind.stuckTimer;
  const uint8_t stuck = mind.stuck;
  const int16_t stuckSteer = mind.stuckSteer;
  int32_t stuckSample[3];
  std::memcpy(stuckSample, mind.stuckSample, sizeof stuckSample);
  mind = *vehicle;
  mind.routeTarget = target;
  mind.stuckTimer = stuckTimer;
  mind.stuck = stuck;
  mind.stuckSteer = stuckSteer;
  std::memcpy(mind.stuckSample, stuckSample, sizeof stuckSample);
  mind.controlWord = (vehicle->controlWord | CONTROL_COMPUTER) & ~CONTROL_HELD;
  RacerSlot slot{};
  slot.vehicle = &mind;
  // The decision draws no number of the game's own sequence.
  const uint32_t random = GameRandState();
  DriveComputerRacer(&slot);
  GameSrand(random);
  drivingTarget = mind.routeTarget;
  const uint32_t cw = mind.controlWord;
  HoldDrivingKey(0, cw & CONTROL_ACCELERATE ? ForwardKey() : cw & CONTROL_BRAKE ? PlayerKey(3, SCAN_DOWN) : 0);
  HoldDrivingKey(1, cw & CONTROL_LEFT ? PlayerKey(0, SCAN_LEFT) : cw & CONTROL_RIGHT ? PlayerKey(1, SCAN_RIGHT) : 0);
}

void ReleaseScriptedKeys() {
  HoldDrivingKey(0, 0);
  HoldDrivingKey(1, 0);
  drivingTarget = 0xFFFFFFFFu;
  drivingMind = Vehicle{};
}

void ResetDemoPlayerState() {
  drivingKeys[0] = drivingKeys[1] = 0;
  drivingTarget = 0xFFFFFFFFu;
  drivingMind = Vehicle{};
  drivingPostsMessages = true;
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
  heldKey = 0;
}
