#include "game/sim/pad_controls.h"

#include "game/frontend/front_end.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_views.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "platform/input_devices.h"

int32_t savedSplitScreen = 0;
int32_t turntableSpin = 0;
int32_t turntableZoom = 2048;

namespace {
// Until the controls exist, a scripted player stands in for the one at the pad: it confirms its
// vehicle on the turntable, and in the front-end scene drives into a track switch on every other
// visit and leaves for the menus on the others.
constexpr int32_t kChoiceTicks = 50;
constexpr int32_t kSceneTicks = 100;
constexpr int32_t kRaceTicks = 350;
constexpr int32_t kTrackSwitchFirst = 29;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
}  // namespace

void ReadPads() {
  // PLACEHOLDER(ReadPads)
}

void ApplyPlayerControls(RaceView* view) {
  // PLACEHOLDER(ApplyPlayerControls)
  Vehicle* vehicle = view && view->racer ? view->racer->vehicle : nullptr;
  if (view == &raceArena.views[0] && menuExitCode != -1 && (raceState == 6 || raceState == 7)) {
    // In a race the scripted player lets the computer driver steer its vehicle; a race that has
    // not ended after a while is left for the menus, as from the pause menu.
    if (vehicle) vehicle->controlWord |= CONTROL_COMPUTER;
    if (!raceOver && kDemoTimerStart - demoTimer >= kRaceTicks) {
      raceState = 0;
      raceExitRequest = 1;
    }
    return;
  }
  if (vehicle && (vehicle->controlWord & CONTROL_COMPUTER)) {
    // A computer-driven view serves only the end of the attract demo.
    if (menuExitCode == -1 && (demoTimer == 0 || (view->padInput && view->padInput->pressed) || ExKeyAvailable())) {
      splitScreen = savedSplitScreen;
      raceState = 0;
      raceExitRequest = 1;
    }
    return;
  }
  if (view != &raceArena.views[0]) return;
  if (raceState == 2 && lastState != 2) {
    ++sceneVisits;
    sceneVisitStart = demoTimer;
  }
  lastState = raceState;
  if (raceState == 1) {
    bool teleporting = vehicle && (vehicle->powerUpFlags & (POWERUP_TELEPORT_REQUEST | POWERUP_TELEPORTING));
    if (!teleporting && kDemoTimerStart - demoTimer >= kChoiceTicks) raceExitRequest = 1;
  } else if (raceState == 2 && sceneVisitStart - demoTimer >= kSceneTicks) {
    if (sceneVisits & 1) {
      const LevelTable& switches = levelTables.switchTable;
      // The tour starts at track 13, whose map clears its view in a colour of its own.
      int32_t entry = kTrackSwitchFirst + (13 + sceneVisits / 2) % 16;
      if (entry < switches.count) WriteTrackRecord<uint32_t>(switches, entry, kSwitchOn);
      // The track's gate teleports the vehicle on its way to the race.
      if (vehicle) vehicle->powerUpFlags |= POWERUP_TELEPORT_REQUEST;
    } else {
      raceState = 0;
      raceExitRequest = 1;
    }
  }
}

void ResetPadControlsState() {
  savedSplitScreen = 0;
  turntableSpin = 0;
  turntableZoom = 2048;
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
}
