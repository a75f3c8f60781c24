#include "fuzz/race_support.h"

#include <vector>

#include "fuzz/seeds.h"
#include "fuzz/target_support.h"
#include "game/frontend/front_end.h"
#include "game/frontend/in_game_text.h"
#include "game/render/near_landscape_tiles.h"
#include "game/render/race_drawing_setup.h"
#include "game/shell/data_files.h"
#include "game/shell/game_loop.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/startup.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/lap_progress.h"
#include "game/sim/pad_controls.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/win/clock.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "port/renderer.h"
#include "tests/fixtures/data_set.h"

namespace {
const Bytes& DataSetModels() {
  static const Bytes models = WriteObjectsPin(DataSetTrackModels(0));
  return models;
}

void Start() {
  if (!FuzzUseSoftwareBackEnd()) __builtin_trap();
  HostClockUseVirtual(true, 0);  // the frames' waits for their ticks pass at once
  frontEndMode = 0;
  appActive = 1;      // the game's window has the focus: the frames wait for no message
  minimiseCount = 1;  // and no display is there: the frames are drawn, their pages not shown
  activeRenderer = RENDERER_SOFTWARE;
  for (int i = 0; i < kStartupFileCount; ++i) FuzzPutDataSetStartupFile(i, startupFiles[i].capacity);
  IndexInGameText();
}
}  // namespace

void FuzzResetRaceState() {
  ResetVehicleState();
  ResetRaceProgressState();
  ResetRaceLoopState();
  ResetRaceSetupState();
  ResetLapProgressState();
  ResetGatesAndLightsState();
  ResetPadControlsState();
  ResetRaceDrawingSetupState();
  ResetNearLandscapeTilesState();
}

const Bytes& FuzzDataSetLayout() {
  static const Bytes layout = WriteMapFile(DataSetTrackLayout(0, 0));
  return layout;
}

bool FuzzRaceOnLevel(bool attractDemo, int32_t frames) {
  static const bool started = (Start(), true);
  (void)started;
  // The models are read in place and the race set-up turns some of their textures: a fresh copy
  // of the file for every race, parsed as the track's load parses it.
  static std::vector<uint8_t> models;
  models.assign(DataSetModels().begin(), DataSetModels().end());
  int32_t count = 0;
  size_t used = 0;
  if (ParseTrackModels(models.data(), models.size(), modelTable, kModelTableSize, &count, &used) !=
      TrackFileError::None)
    __builtin_trap();
  modelTableEnd = modelTable + count;
  trackModelCount = count;
  if (CheckLevelModelNumbers(levelTables, count) != TrackFileError::None) return false;

  menuExitCode = attractDemo ? -1 : 0;
  raceState = 6;
  gameType = 0;
  splitScreen = twoViews = 0;
  trackIndex = 0;
  mapNumber = trackTable[trackIndex].map;
  raceLaps = 3;
  GameSrand(kGameRandomSeed);
  if (!attractDemo) {
    const int32_t chosen = vehicleRoster[0] >= 0 && vehicleRoster[0] < kVehicleCount ? vehicleRoster[0] : 0;
    racerSlots[0].player = 0;
    racerSlots[0].vehicleIndex = chosen;
    racerSlots[0].vehicle = &vehicles[chosen];
  }
  LevelFromProgress();
  PrepareLoadedTrack();
  PerRaceSetup();
  // The start's countdown at its last beep: the racers are let go on the first frame.
  countdownStep = 2;
  countdownTimer = 0;
  // Only the last frame is rasterised: the frames before it are drawn into the tables and handed
  // over with rendering paused (the module's own pause and resume around them), so that a run's
  // time goes on the race rather than on the rasteriser, which fuzz_track_layout covers.
  pause_render();
  renderPaused = 1;
  for (int32_t f = 0; f < frames && raceExitRequest == 0; ++f) {
    if (f == frames - 1) {
      unpause_render();
      renderPaused = 0;
    }
    frameTickCounter = 4;
    if (!RunRaceFrame()) break;
  }
  if (renderPaused) unpause_render();
  renderPaused = 0;
  EndTrackRun();
  raceExitRequest = 0;
  return true;
}
