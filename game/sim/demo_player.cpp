#include "game/sim/demo_player.h"

#include "game/shell/level_tables.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_views.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "host/win/input.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"
#include "port/config_files.h"
#include "port/input_mapping.h"

namespace {
constexpr int32_t kChoiceTicks = 50;
constexpr int32_t kSceneTicks = 100;
constexpr int32_t kTrackSwitchFirst = 29;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
int32_t enabled = -1;
uint8_t heldKey = 0;

void Hold(uint8_t key) {
  if (heldKey == key) return;
  if (heldKey) HostKeyboardEvent(heldKey, false);
  heldKey = key;
  if (key) HostKeyboardEvent(key, true);
}

// Player 1's Forward key when it is bound to a key, else the cursor key up.
uint8_t ForwardKey() {
  const int32_t code = controlBindings[2];
  return (code > 0 && code < 256) ? static_cast<uint8_t>(code) : SCAN_UP;
}
}  // namespace

void RunDemoPlayer(const RaceView* view) {
  if (enabled < 0) enabled = HostSetting("DUNEX_DEMO_RUNS").empty() ? 0 : 1;
  // A scripted user at the front-end pages leaves the race session between them to this player.
  if ((!enabled && HostInputScriptLeft() == 0) || !view || view != &raceArena.views[0]) return;
  const Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  if (!vehicle || (vehicle->controlWord & CONTROL_COMPUTER)) {
    Hold(0);
    return;
  }
  if (raceState == 2 && lastState != 2) {
    ++sceneVisits;
    sceneVisitStart = demoTimer;
  }
  lastState = raceState;
  if (raceState == 1) {
    const bool teleporting = (vehicle->powerUpFlags & POWERUP_TELEPORT_ANY) != 0;
    // Enter down for a frame once the choice has been on show, then up again.
    Hold(!teleporting && kDemoTimerStart - demoTimer >= kChoiceTicks && heldKey != SCAN_ENTER ? SCAN_ENTER : 0);
  } else if (raceState == 2) {
    const int32_t shown = sceneVisitStart - demoTimer;
    Hold(shown < kSceneTicks ? ForwardKey() : 0);
    if (shown < kSceneTicks) return;
    if (sceneVisits & 1) {
      const LevelTable& switches = levelTables.switchTable;
      // The tour starts at track 13, whose map clears its view in a colour of its own.
      const int32_t entry = kTrackSwitchFirst + (13 + sceneVisits / 2) % 16;
      if (entry < switches.count) WriteTrackRecord<uint32_t>(switches, entry, kSwitchOn);
    } else {
      raceState = 0;
      raceExitRequest = 1;
    }
  } else {
    Hold(0);
  }
}

void ResetDemoPlayerState() {
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
  enabled = -1;
  heldKey = 0;
}
