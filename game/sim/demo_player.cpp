#include "game/sim/demo_player.h"

#include <cstdio>
#include <cstring>

#include "game/frontend/end_of_race_dialogs.h"
#include "game/frontend/front_end.h"
#include "game/shell/level_tables.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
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
// ended by then; a timed-laps run, worth only at its end, is driven to its end (or for the longest
// time a stuck run is given).
constexpr int32_t kRaceTicks = 350;
constexpr int32_t kLongestRace = 6000;
// Into a race this far, the player opens the pause menu once and resumes from it.
constexpr int32_t kPauseAt = 150;
// The game types: the first (points against the computer racers) and timed laps.
constexpr int32_t kPointsRaceSwitch = 0;
constexpr int32_t kTimedLapsSwitch = 2;
constexpr int32_t kTrackSwitchFirst = 29;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
uint8_t heldKey = 0;
int32_t raceTicks = 0;
bool raceEndSaid = false;
int32_t pauseStep = 0;  // 0 not yet, 1 Esc pressed, 2 the menu is open, 3 resumed
int32_t answeredStep = 0;
bool retryAnswered = false;
// A key tapped at the end-of-race dialogs: down for two frames, then up for two.
uint8_t tapKey = 0;
int32_t tapFrames = 0;
// The driving keys held (forward or reverse, then a steering key), the route node the driver
// aims at and the copy of the vehicle its decisions are made on.
uint8_t drivingKeys[2] = {0, 0};
bool drivingPostsMessages = true;
uint32_t drivingTarget = 0xFFFFFFFFu;
Vehicle drivingMind;

// Lets go of the key `held` holds and holds `key` instead (0: none).
void HoldKey(uint8_t& held, uint8_t key, bool postMessages) {
  if (held == key) return;
  if (held) HostKeyboardEvent(held, false, postMessages);
  held = key;
  if (key) HostKeyboardEvent(key, true, postMessages);
}
void Hold(uint8_t key) { HoldKey(heldKey, key, true); }

// Player 1's key of a slot (0 Left, 1 Right, 2 Forward, 3 Reverse) when it is bound to a key,
// else the cursor key.
uint8_t PlayerKey(int32_t slot, uint8_t cursorKey) {
  const int32_t code = controlBindings[slot];
  return (code > 0 && code < 256) ? static_cast<uint8_t>(code) : cursorKey;
}
uint8_t ForwardKey() { return PlayerKey(2, SCAN_UP); }

void HoldDrivingKey(int32_t which, uint8_t key) { HoldKey(drivingKeys[which], key, drivingPostsMessages); }

void Tap(uint8_t key) {
  tapFrames += 1;
  if (tapKey && tapFrames >= 2) {
    HostKeyboardEvent(tapKey, false);
    tapKey = 0;
    tapFrames = 0;
  } else if (!tapKey && tapFrames >= 2 && key) {
    HostKeyboardEvent(key, true);
    tapKey = key;
    tapFrames = 0;
  }
}

// One line on the terminal for each thing the player does.
void Say(const char* what) {
  std::printf("script: %s\n", what);
  std::fflush(stdout);
}

// Once a race the pause menu: Esc opens it, Enter on its first item (resume) closes it. True while
// the player is at the menu.
bool VisitPauseMenu() {
  if (pauseStep == 0 && (raceTicks < kPauseAt || menuItem != 0)) return false;
  if (pauseStep == 0) {
    Tap(SCAN_ESCAPE);
    if (tapKey == SCAN_ESCAPE) pauseStep = 1;
  } else if (pauseStep == 1) {
    Tap(0);
    if (menuItem != 0) {
      Say("the pause menu is open");
      pauseStep = 2;
    }
  } else if (pauseStep == 2) {
    Tap(menuItem == 1 ? SCAN_ENTER : SCAN_UP);
    if (menuItem == 0) {
      Say("the race goes on from the pause menu");
      pauseStep = 3;
    }
  } else {
    Tap(0);
    return false;
  }
  return true;
}

// Says the race's result once it is over: one line on the terminal.
void SayRaceOver(const Vehicle* vehicle) {
  std::printf("script: race over on track %d (game type %d), lap times %u %u %u", trackIndex, gameType,
              vehicle->lapTimes[0], vehicle->lapTimes[1], vehicle->lapTimes[2]);
  if (vehicle->racePosition >= 0) std::printf(", place %d", vehicle->racePosition + 1);
  std::printf("\n");
  std::fflush(stdout);
}

// The dialogs after a race: the initials of a new record are left as they come and confirmed,
// and the race is not run again.
void AnswerRaceEnd() {
  if (raceEndStep != answeredStep) {
    if (answeredStep == 3 && gameType == 2) Say("initials of the new record entered");
    answeredStep = raceEndStep;
  }
  if (gameType == 2 && raceEndStep == 3) {
    Tap(initialsOkStage ? SCAN_ENTER : SCAN_DOWN);
  } else if (raceEndStep == 1 && retryRaceChoice != 0) {
    const bool answer = retryRaceChoice == 2;
    Tap(answer ? SCAN_ENTER : SCAN_DOWN);
    if (answer && tapKey == SCAN_ENTER && !retryAnswered) {
      Say("not racing again");
      retryAnswered = true;
    }
  } else {
    Tap(0);
  }
}
}  // namespace

void RunDemoPlayer(const RaceView* view) {
  // A scripted user at the front-end pages leaves the race session between them to this player.
  if (HostInputScriptLeft() == 0 || !view || view != &raceArena.views[0]) return;
  // The attract demo is the computer's alone: a key pressed there would end it.
  if (menuExitCode == -1) return;
  Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  // A vehicle that has finished drives on by itself; the player still answers the race's end.
  const bool racing = raceState == 6 || raceState == 7;
  if (!vehicle || ((vehicle->controlWord & CONTROL_COMPUTER) && !(racing && raceOver))) {
    Hold(0);
    ReleaseScriptedKeys();
    return;
  }
  if (raceState == 2 && lastState != 2) {
    ++sceneVisits;
    sceneVisitStart = demoTimer;
  }
  if ((raceState == 6 || raceState == 7) && lastState != 6 && lastState != 7) {
    raceTicks = 0;
    raceEndSaid = false;
    pauseStep = 0;
    answeredStep = 0;
    retryAnswered = false;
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
      // And a game type's switch: timed laps on the first visit, a race for points after it.
      const int32_t type = sceneVisits == 1 ? kTimedLapsSwitch : kPointsRaceSwitch;
      if (type < switches.count) WriteTrackRecord<uint32_t>(switches, type, kSwitchOn);
      // The track's gate teleports the vehicle on its way to the race.
      vehicle->powerUpFlags |= POWERUP_TELEPORT_REQUEST;
    } else {
      raceState = 0;
      raceExitRequest = 1;
    }
  } else if (raceState == 6 || raceState == 7) {
    Hold(0);
    raceTicks += ticksElapsed;
    if (raceOver) {
      ReleaseScriptedKeys();
      if (!raceEndSaid) SayRaceOver(vehicle);
      raceEndSaid = true;
      AnswerRaceEnd();
      return;
    }
    if (VisitPauseMenu()) {
      ReleaseScriptedKeys();
      return;
    }
    // Without a Forward key bound the vehicle goes nowhere: such a run is left like any other.
    const bool drivesToTheEnd = gameType == 2 && controlBindings[2] > 0 && controlBindings[2] < 256;
    const bool leave = raceTicks >= (drivesToTheEnd ? kLongestRace : kRaceTicks);
    if (!leave) {
      DriveScriptedRacer(vehicle, true);
      return;
    }
    ReleaseScriptedKeys();
    Say("leaves the race for the menus");
    raceState = 0;
    raceExitRequest = 1;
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
  raceTicks = 0;
  raceEndSaid = false;
  pauseStep = 0;
  answeredStep = 0;
  retryAnswered = false;
  tapKey = 0;
  tapFrames = 0;
  drivingKeys[0] = drivingKeys[1] = 0;
  drivingTarget = 0xFFFFFFFFu;
  drivingMind = Vehicle{};
  drivingPostsMessages = true;
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
  heldKey = 0;
}
