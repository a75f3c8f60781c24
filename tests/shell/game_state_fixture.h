// A clean game for the tests of the game loop, the race set-up and the race frames: every module
// back to its state at load, a headless host on the virtual clock, exits caught.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/front_end.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/startup_data.h"
#include "game/shell/data_files.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/game_sound.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/pad_controls.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/drivers/headless/headless.h"
#include "platform/app_shell.h"
#include "platform/cd_audio.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"

inline void ResetWholeGame() {
  HeadlessReset();
  HeadlessCatchExit();
  ResetAppShellState();
  ResetConfigState();
  ResetFatalErrorState();
  ResetInputState();
  ResetSoundState();
  ResetMovieState();
  ResetCdAudioState();
  ResetDisplayState();
  ResetRendererState();
  ResetVideoMemoryState();
  ResetSoundStartupState();
  ResetConsoleSoundState();
  ResetConsolePadsState();
  ResetInputMappingState();
  ResetConsoleGraphicsState();
  ResetFrameTimingState();
  ResetStartupDataState();
  ResetDataFilesState();
  // The race arena stays where it is (it is placed once in the packet arena); its views are set up
  // again by SetupRaceViews.
  ResetRaceSetupState();
  ResetRaceLoopState();
  ResetRaceProgressState();
  ResetGameSoundState();
  ResetGatesAndLightsState();
  ResetPadControlsState();
  ResetVehicleState();
  ResetFrontEndState();
  ResetGameRandom();
  netGameActive = netIsHost = 0;
}

// A level with a switch table of its own (all switches off) and one route node, so the frames
// run without a track loaded.
class RaceFrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWholeGame();
    appActive = 1;
    // No display exists: a minimised window presents nothing.
    minimiseCount = 1;
    switches.assign(kSwitchTableMinimum, 0);
    levelTables = LevelTables{};
    levelTables.switchTable = {static_cast<int32_t>(switches.size()), reinterpret_cast<uint8_t*>(switches.data())};
    SetupRaceViews(0, 0);
    for (int s = 0; s < kRacerSlotCount; ++s) {
      racerSlots[s].vehicleIndex = s;
      racerSlots[s].vehicle = &vehicles[s];
      vehicles[s].slotNumber = s;
    }
    SetViewRacer(raceArena.views[0], 0);
    SetViewRacer(raceArena.views[1], 1);
    raceArena.views[0].padInput = &padInputs[0];
    raceArena.views[1].padInput = &padInputs[1];
    // Both pads connected with nothing held, as the port layer fills their packets.
    FillPadBuffers(0);
    for (int p = 0; p < kRosterSize; ++p) {
      vehicleRoster[p] = static_cast<int8_t>(p < 4 ? p : -1);
      vehicleRosterIndex[p] = static_cast<int8_t>(p < 4 ? p : -1);
    }
    demoTimer = kDemoTimerStart;
    menuExitCode = 0;
    ResetTickBase();
  }
  void TearDown() override {
    levelTables = LevelTables{};
    HeadlessCatchExit(false);
  }

 public:
  void Switch(int entry, uint32_t word) { switches[entry] = word; }
  // Vehicles 0-3, those of the roster, unlocked (switch entries 99 + vehicle number).
  void UnlockRosterVehicles() {
    for (int v = 0; v < 4; ++v) Switch(99 + v, kSwitchOn);
  }
  std::vector<uint32_t> switches;
};
