/*
 * Runs a race or a front-end scene frame by frame until raceExitRequest is set. Each frame swaps
 * buffers, reads the pads, steps the simulation unless promptHalt is set, builds the drawing
 * tables, applies the state changes, then waits out its ticks and submits the tables. raceState
 * selects what is simulated and drawn; since it changes after the views are built, a new state
 * takes effect in the next frame. ticksElapsed is fixed near the start of a frame and drives every
 * fade timer in it.
 */
#include "game/shell/race_loop.h"

#include <algorithm>
#include <cstring>

#include "game/frontend/front_end.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/picture.h"
#include "game/frontend/race_hud.h"
#include "game/render/particles.h"
#include "game/render/race_view_drawing.h"
#include "game/render/sky.h"
#include "game/shell/game_loop.h"
#include "game/shell/net_game.h"
#include "game/shell/race_setup.h"
#include "game/sim/collisions.h"
#include "game/sim/computer_drivers.h"
#include "game/sim/game_sound.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/lap_progress.h"
#include "game/sim/level_objects.h"
#include "game/sim/pad_controls.h"
#include "game/sim/race_camera.h"
#include "game/sim/race_progress.h"
#include "game/sim/track_records.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/vehicle_sound.h"
#include "game/sim/vehicle_state.h"
#include "game/world/fixed_point.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"


// Slot 1 survives only in split screen. The number -1 marks a slot as open, and VehicleChoiceDone
// later fills the slots that hold it.
void EmptySlotsAfterPlayers() {
  for (int s = splitScreen ? 2 : 1; s < kRacerSlotCount; ++s) {
    racerSlots[s].vehicleIndex = -1;
    racerSlots[s].vehicle = nullptr;
  }
}

namespace {
uint32_t SwitchWord(int32_t entry) { return LevelSwitch(entry); }
void SetSwitchWord(int32_t entry, uint32_t value) { SetLevelSwitch(entry, value); }
// Byte 3 of a switch word: non-zero while the switch is on.
uint32_t StateByte(uint32_t word) { return word >> 24; }

bool RaceStates() { return raceState == 6 || raceState == 7; }
bool SceneStates() { return raceState >= 1 && raceState <= 4; }
// Game types in which all four racers run the race (2 and 5 run racer 0 only).
bool FourRacers() { return gameType == 0 || gameType == 1 || gameType == 3 || gameType == 4; }

RaceView& View(int i) { return raceArena.views[i]; }

// Returns the lowest vehicle number open to this slot, or -1 when all are taken; VehicleChoiceDone
// turns -1 into a null vehicle pointer.
int32_t FirstFreeVehicle(int32_t slot) {
  for (int32_t v = 0; v < kVehicleCount; ++v)
    if (!IsVehicleTaken(slot, v)) return v;
  return -1;
}

// Only files a request: the position itself is not touched here. Clearing POWERUP_TELEPORTING in
// the same step drops a teleport already under way in favour of the new destination.
void MoveTo(Vehicle* vehicle, const StartSlot& slot) {
  std::memcpy(vehicle->teleportDestination, slot.position, sizeof vehicle->teleportDestination);
  vehicle->powerUpFlags = (vehicle->powerUpFlags | POWERUP_TELEPORT_REQUEST) & ~POWERUP_TELEPORTING;
}

void ComputerDrivers() {
  // promptHalt still holds the previous frame's value here, because PromptsAndPauseMenu recomputes
  // it later in the frame.
  if (!RaceStates() || promptHalt) return;
  int count = FourRacers() ? kRacerSlotCount : 1;
  for (int s = 0; s < count; ++s) DriveComputerRacer(&racerSlots[s]);
}

void PromptsAndPauseMenu() {
  // Rebuilt from zero each frame, so the halt ends by itself once the pad is back and the menu is
  // closed.
  promptHalt = 0;
  if (menuExitCode != -1) {
    auto padMissing = [](const RaceView& view) { return view.padInput && view.padInput->type == -1; };
    if (RaceStates()) {
      if (padMissing(View(0))) {
        DrawBlinkPrompt(&View(0), 0);
        promptHalt = 1;
      }
      if (splitScreen && padMissing(View(1))) {
        DrawBlinkPrompt(&View(1), 1);
        promptHalt = 1;
      }
    } else if (padMissing(View(0))) {
      // Outside a race, view 0 may be using player 2's pad during the second vehicle choice, so
      // the prompt number follows the pad and not the view.
      DrawBlinkPrompt(&View(0), View(0).padInput == &padInputs[0] ? 0 : 1);
      promptHalt = 1;
    }
  }
  if (raceState != 1 && !raceOver && !raceExitFadeTimer) {
    // A network guest reaches the menu only while netPaused is set; the host and offline players
    // always can.
    if (!netGameActive || netIsHost || netPaused) RunPauseMenu(twoViews);
    if (menuItem) promptHalt = 1;
  }
}

void SelectionPrompts() {
  // The argument is 0 for a lone player, 1 for the first of two and 2 for the second;
  // playersToChoose counts down from 2 in split screen.
  if (!splitScreen && playersToChoose == 1) DrawSelectPrompts(0);
  if (splitScreen && playersToChoose == 2) DrawSelectPrompts(1);
  if (splitScreen && playersToChoose == 1) DrawSelectPrompts(2);
  DrawVehicleSelect();
}

void RaceCountdown() {
  if (!netGameActive) {
    RunStartCountdown();
    return;
  }
  if (netSeriesStarted)
    HostJoinWindow();
  else
    RejoinWindow();
  // The start countdown does not advance while players may still join.
  if (netAcceptingJoins) return;
  RunStartCountdown();
  if (countdownStep != 0) return;
  if (!netIsHost) NetReportCountdownDone(netLocalSlot);
  // A barrier that never opens (a lost message, a peer gone) ends the series instead.
  if (netPlayerCount > 1 && !NetWaitFor(netAllReady)) netLeaveRequest = 1;
}

void RacePhases() {
  int count = FourRacers() ? kRacerSlotCount : 1;
  // Each phase finishes for all racers before the next begins. In a single loop, one racer's
  // contacts would be cleared after another's collision tests had already run.
  for (int s = 0; s < count; ++s) ClearContacts(&racerSlots[s]);
  for (int s = 0; s < count; ++s) CollideVehicleWithScene(&racerSlots[s]);
  if (FourRacers())
    for (int s = 0; s < count; ++s) CollideVehicleWithVehicles(&racerSlots[s]);
  UpdateTimeStop();
  for (int s = 0; s < count; ++s) UpdateVehicleState(&racerSlots[s]);
}

void StepRacers() {
  int count = gameType == 2 ? 1 : kRacerSlotCount;
  for (int s = 0; s < count; ++s)
    if (racerSlots[s].vehicle) UpdateVehicle(racerSlots[s].vehicle);
  // Lap progress is measured after every vehicle has moved, and ranking follows, so racers are
  // compared at the same moment of the race.
  for (int s = 0; s < count; ++s) UpdateLapProgress(&racerSlots[s]);
  if (gameType != 2) {
    if (netGameActive)
      RankLinkedRacers();
    else
      RankRacers();
  }
  if (netGameActive)
    RunLinkedRaceEnd();
  else
    RunRaceEnd();
}

void Simulation() {
  ResumeSound();
  // The level's moving parts step before the collision phases, so vehicles are tested against this
  // frame's positions. The cameras update last, after the vehicles have moved.
  UpdateAnimatedObjects();
  MoveAnimatedBoxes();
  MoveAnimatedScenery();
  MoveAnimatedSolids();
  UpdateEffects();
  if (RaceStates()) {
    RaceCountdown();
    RacePhases();
  } else if (SceneStates()) {
    RacerSlot* racer = View(0).racer;
    ClearContacts(racer);
    CollideVehicleWithScene(racer);
    UpdateVehicleState(racer);
  }
  AgeSwitches();
  // During the exit fade the racers stand still, unless raceOver is set, in which case they go on
  // moving behind it.
  if (RaceStates() && (raceExitFadeTimer == 0 || raceOver)) {
    StepRacers();
  } else if (SceneStates() && !saveOfferOpen) {
    if (View(0).racer && View(0).racer->vehicle) UpdateVehicle(View(0).racer->vehicle);
    for (Vehicle& vehicle : vehicles) StepVehiclePhase(&vehicle);
  }
  UpdateTextureAnimations();
  UpdateCamera(&View(0));
  if (twoViews) UpdateCamera(&View(1));
}

void DrawViews() {
  BuildSky(&View(0));
  if (twoViews) BuildSky(&View(1));
  DrawTrack(&View(0));
  if (twoViews) DrawTrack(&View(1));
  DrawEffects(&View(0));
  if (twoViews) DrawEffects(&View(1));
}

}  // namespace

void DrawHud() {
  DrawPowerUpPanel(&View(0));
  if (!RaceStates()) return;
  DrawLapCounter(&View(0));
  if (gameType == 0 || gameType == 1) {
    DrawPointsPanel(&View(0));
    if (!netGameActive) DrawProgressMarkers(0);
  } else if (gameType == 2) {
    // Type 2 has no opponents to rank, so it shows times in place of points and markers.
    DrawTimesPanel(&View(0));
  } else if (!netGameActive) {
    DrawPointsPanel(&View(0));
    DrawPointsPanel(&View(1));
    DrawPowerUpPanel(&View(1));
    DrawLapCounter(&View(1));
    DrawProgressMarkers(1);
  } else if (gameType == 4) {
    DrawPointsPanel(&View(0));
    DrawPointsPanel(&View(1));
    DrawPowerUpPanel(&View(1));
    DrawLapCounter(&View(1));
  }
}

namespace {

// Switches 96-98 set the sky of a view whose racer fired them (the racer's bit in bits 28-31).
void SkySwitches() {
  for (int v = 0; v < (twoViews ? 2 : 1); ++v) {
    RaceView& view = View(v);
    for (int32_t entry = 96; entry <= 98; ++entry) {
      uint32_t word = SwitchWord(entry);
      // The range test keeps the shift within the four racer bits. For example, word 0x20000000 in
      // entry 97 holds racer 1's bit and gives that racer's view sky 1. If several entries match,
      // the highest one wins.
      if (StateByte(word) && view.slotNumber >= 0 && view.slotNumber < 4 && ((word >> 28) & (1u << view.slotNumber)))
        view.skyId = entry - 96;
    }
  }
}

// Switches 94 and 95 suspend and resume the lap processing of player i (state-byte bit 4 + i).
void PlayerSwitches() {
  for (int i = 0; i < 2; ++i) {
    // Player 0 uses bit 28 and player 1 bit 29. Only the player's own bit is cleared, so the
    // other's request survives, and it is consumed even if the slot has no vehicle. When both
    // switches are set, suspend goes first and resume waits for the next frame.
    const uint32_t bit = 1u << (24 + 4 + i);
    Vehicle* vehicle = racerSlots[i].vehicle;
    uint32_t suspend = SwitchWord(94), resume = SwitchWord(95);
    if (suspend & bit) {
      SetSwitchWord(94, suspend & ~bit);
      if (vehicle) vehicle->controlWord |= CONTROL_LAPS_SUSPENDED;
    } else if (resume & bit) {
      SetSwitchWord(95, resume & ~bit);
      if (vehicle) vehicle->controlWord &= ~CONTROL_LAPS_SUSPENDED;
    }
  }
}

void Fades() {
  if (raceExitFadeTimer > 0) {
    raceExitFadeTimer -= ticksElapsed;
    screenFade = FadeOutLevel(raceExitFadeTimer, 44);
    if (raceExitFadeTimer <= 0) raceExitRequest = 1;
  }
  // This fade-in is limited to these states because states 5, 8, 9 and 10 count raceFadeTimer down
  // in StateChanges; including them here would run their timer twice per frame.
  if ((raceState == 1 || raceState == 2 || raceState == 6 || raceState == 7) && raceFadeTimer > 0) {
    raceFadeTimer -= ticksElapsed;
    screenFade = DivFix12(std::max(raceFadeTimer, 0), 25);
  }
}

void UnlockVehicle() {
  if (raceState != 2 && raceState != 7) return;
  const int32_t v = FindUnlockedVehicle();
  if (v >= 0) TakeUnlockedVehicle(v);
}

void EndOfRaceRun() {
  if ((gameType == 0 || gameType == 1) && gameCompletion == 1) raceState = 13;
  if ((gameType == 0 || gameType == 1) && gameCompletion == 2) raceState = 12;
  if (netGameActive) {
    if (netIsHost) NetSendEndRace();
    raceExitRequest = 1;
    raceState = 6;
    // Must come after raceState is set to 6, since NextSeriesTrack overwrites it with 0 once the
    // series is past its last race.
    NextSeriesTrack();
    gameType = 0;
    netStartAllowed = 1;
  } else if (menuExitCode == -1) {
    // The attract demo's race is over: back to the front end, as when the demo is left (the
    // front-end scene has no player to drive it and no way out of the demo).
    splitScreen = savedSplitScreen;
    raceState = 0;
  } else {
    trackIndex = 16;
    // States 12 and 13, set above for a completed game, must not be replaced by the return to the
    // scene.
    if (raceState != 12 && raceState != 13) raceState = 2;
  }
}

void SceneChoice() {
  if (raceExitRequest || StateByte(SwitchWord(26))) {
    raceState = 3;
    // Clearing the request keeps RunFrameLoop going, so the move to the vehicle choice happens
    // without reloading the track.
    raceExitRequest = 0;
    Vehicle* player = racerSlots[0].vehicle;
    int32_t index = racerSlots[0].vehicleIndex;
    // The vehicle's place in the roster is also its start slot. One that is not in the roster
    // gives a negative place and stays where it is.
    int32_t place = index >= 0 && index < kRosterSize ? vehicleRosterIndex[index] : -1;
    if (player && place >= 0 && place < kStartSlotCount) MoveTo(player, startSlots[place]);
    EmptySlotsAfterPlayers();
    playersToChoose = splitScreen ? 2 : 1;
    return;
  }
  for (int32_t entry = 29; entry <= 44; ++entry) {
    uint32_t word = SwitchWord(entry);
    if (!StateByte(word)) continue;
    // Switches 29 to 44 stand for tracks 0 to 15, so switch 34 selects track 5. The lowest one
    // that is on wins.
    trackIndex = sceneTrackIndex = entry - 29;
    // Keeping only the low half clears the state byte, so the switch does not select the track
    // again.
    SetSwitchWord(entry, word & 0xFFFF);
    raceState = 4;
    break;
  }
  SelectGameType();
  UpdateUnlockFanfare();
}

void VehicleChoiceDone() {
  raceExitRequest = 0;
  playersToChoose -= 1;
  if (netGameActive) {
    raceExitRequest = 1;
    raceState = 6;
    NextSeriesTrack();
    gameType = 0;
    netStartAllowed = 1;
    return;
  }
  RaceView& view0 = View(0);
  // With two players, the first confirmation leaves 1 to choose: view 0 passes to slot 1 and the
  // second pad. The second confirmation leaves 0 and hands the view back to player 1 below.
  if (playersToChoose > 0) {
    SetViewRacer(view0, 1);
    view0.padInput = &padInputs[1];
    if (racerSlots[1].vehicleIndex < 0) racerSlots[1].vehicleIndex = FirstFreeVehicle(1);
    return;
  }
  SetViewRacer(view0, 0);
  view0.padInput = &padInputs[0];
  for (int s = 1; s < kRacerSlotCount; ++s)
    if (racerSlots[s].vehicleIndex < 0) racerSlots[s].vehicleIndex = FirstFreeVehicle(s);
  for (int s = 0; s < kRacerSlotCount; ++s) {
    int32_t v = racerSlots[s].vehicleIndex;
    racerSlots[s].vehicle = v >= 0 && v < kVehicleCount ? &vehicles[v] : nullptr;
    if (racerSlots[s].vehicle) racerSlots[s].vehicle->slotNumber = s;
  }
  if (Vehicle* player = racerSlots[0].vehicle) MoveTo(player, startSlots[16]);
  voiceStates[0].looping = voiceStates[1].looping = 1;
  StartEngineSound(0);
}

// A fade-out of `length` ticks that ends the frame loop in `nextState` (-1: the state stays);
// `holdAtZero` keeps the timer at 0 once it has run out.
void TimedFadeOut(int32_t length, int32_t nextState, bool holdAtZero) {
  // A timer of 0 means the fade has not started, so the first call only loads it and counting
  // begins on the next frame.
  if (raceFadeTimer == 0) {
    raceFadeTimer = length;
    return;
  }
  raceFadeTimer -= ticksElapsed;
  if (raceFadeTimer <= 0) {
    raceExitRequest = 1;
    if (nextState >= 0) raceState = nextState;
    if (holdAtZero) raceFadeTimer = 0;
  }
  // The picture is left alone until the last 50 ticks, where FadeOutLevel starts from 0, so a
  // 200-tick wait stays clear for about 150 ticks and then darkens without a jump.
  if (raceFadeTimer < 50) screenFade = FadeOutLevel(raceFadeTimer, 44);
}

void StateChanges() {
  switch (raceState) {
    case 6:
    case 7:
      if (raceExitRequest == 1) EndOfRaceRun();
      break;
    case 5:
      if (raceFadeTimer == 0) {
        raceFadeTimer = 50;
        break;
      }
      raceFadeTimer -= ticksElapsed;
      screenFade = FadeOutLevel(raceFadeTimer, 44);
      if (raceFadeTimer <= 0) {
        raceExitRequest = 1;
        Vehicle* player = View(0).racer ? View(0).racer->vehicle : nullptr;
        // Kept by value for the later return to the scene, where PlaceRacersForScene builds the
        // showcase slot from it after other tracks have been loaded.
        if (player && player->teleportSource) sceneGateCopy = *player->teleportSource;
        raceState = 6;
      }
      break;
    case 2:
      SceneChoice();
      break;
    case 1:
      if (raceExitRequest) VehicleChoiceDone();
      break;
    case 8:
    case 9:
      TimedFadeOut(200, 1, false);
      break;
    case 10:
      TimedFadeOut(100, -1, true);
      break;
    default:
      break;
  }
}

void WalkTables() {
  RaceView& view0 = View(0);
  RaceView& view1 = View(1);
  ApplyDisplayEnv(&currentFrameBlock->displayEnv);
  ApplyDrawEnv(&view0.currentDrawBlock->drawEnv);
  DrawDepthSortTable(&view0.currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
  if (twoViews) {
    // The overlay walk starts at its highest entry, so entry 0 is reached last and the divider is
    // drawn after the HUD. It has to be linked before that walk begins.
    LinkPacket(&currentFrameBlock->overlayTable[0], currentFrameBlock->dividerPacket);
    ApplyDrawEnv(&view1.currentDrawBlock->drawEnv);
    DrawDepthSortTable(&view1.currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
  }
  ApplyDrawEnv(&currentFrameBlock->overlayDrawEnv);
  DrawDepthSortTable(&currentFrameBlock->overlayTable[kOverlayTableSize - 1]);
}
}  // namespace

// A frame of 0 ticks counts as 1 and one of 9 as 4, so a long frame slows the game down instead of
// moving vehicles too far in one step.
int32_t FrameTicks(int32_t frameTicks, int32_t slow) { return slow ? 1 : std::clamp(frameTicks, 1, 4); }

// In slow motion a frame asks for 4 ticks while FrameTicks advances 1, which gives about quarter
// speed. It takes precedence over the network rate.
int32_t FrameWaitTicks() { return slowMotionFlag ? 4 : netGameActive ? 6 : 2; }

// With a span of 44, timer 50 gives 0, timer 28 gives 2048, and 6 or less gives the full 4096.
int32_t FadeOutLevel(int32_t timer, int32_t span) { return 4096 - DivFix12(std::max(timer - 6, 0), span); }

void NextSeriesTrack() {
  // The series' tracks are read only for a race that is still to come: past the last race there
  // is no entry to read.
  if (netRaceNumber >= 0 && netRaceNumber < kNetTrackCount && netRaceNumber < netRaceCount &&
      netTracks[netRaceNumber] >= 0 && netTracks[netRaceNumber] < kTrackCount)
    trackIndex = netTracks[netRaceNumber];
  // The number is read as an index before it is raised. With three races, calls at 0, 1 and 2 pick
  // tracks; the call at 3 picks none, makes it 4 and ends the series.
  netRaceNumber += 1;
  if (netRaceNumber > netRaceCount) raceState = 0;
}

bool RunRaceFrame() {
  if (netGameActive && netLeaveRequest) {
    raceExitRequest = 1;
    netRaceNumber = netRaceCount + 1;
    raceState = 0;
    return false;
  }
  if (netGameActive && netIsHost && raceState == 7 && netAcceptingJoins) NetSendHostRacing();
  StartUpdateTimer();
  // A network frame slower than 8 ticks drops the detail to 0, which also shortens the view
  // distance computed next.
  if (netGameActive && frameTickCounter > 8) detailLevel = 0;
  farDistance = viewDistanceBase + detailLevel * 4096;
  farDistanceFixed = farDistance * 4096;
  landscapeDepthLimit = farDistance / 4;
  // Has to run before the next two lines: it pairs the fresh tick count with the ticksElapsed of
  // the previous frame, and both are about to be overwritten.
  if (netGameActive && netIsHost) NetRecordHostTicks(frameTickCounter, ticksElapsed);
  ticksElapsed = FrameTicks(frameTickCounter, slowMotionFlag);
  frameTickCounter = 0;

  SwapFrameBlocks();
  ClearFrameTables(twoViews);
  ComputerDrivers();
  ReadPads();
  ApplyPlayerControls(&View(0));
  if (twoViews) ApplyPlayerControls(&View(1));
  PromptsAndPauseMenu();
  DrawScreenFade();
  UpdateVolumeFade();
  if (raceState == 1) SelectionPrompts();
  if (!promptHalt)
    Simulation();
  else
    PauseSound();
  // The views are built even when halted, so the stopped scene stays visible behind the prompt or
  // menu.
  DrawViews();
  DrawHud();
  CheckSavePoint();

  if (!promptHalt) {
    SkySwitches();
    PlayerSwitches();
    Fades();
    UnlockVehicle();
    StateChanges();
    if (menuExitCode == -1) {
      // The span of 94 is the 100 ticks less the 6 black ones, so the fade starts near 0. It comes
      // after Fades and replaces any level set there.
      if (demoTimer < 100) screenFade = 4096 - DivFix12(std::max(demoTimer - 6, 0), 94);
      DrawSelectPrompt();
    }
  }

  WaitDrawingDone(0);
  FrameSync(FrameWaitTicks());
  if (netGameActive && raceState == 7) {
    NetCopyDistanceRun();
    SendOwnVehicle(netIsHost ? 0 : netLocalSlot);
  }
  StopUpdateTimer();
  StartDrawTimer();
  WalkTables();
  PresentIfPending();
  StopDrawTimer();
  return true;
}

void RunFrameLoop() {
  // The request stays set for RunRace to read: 2 sets the race up again on the loaded track, while
  // other values end the run.
  while (raceExitRequest == 0)
    if (!RunRaceFrame()) break;
}

void ResetRaceLoopState() {
  raceState = 0;
  promptHalt = 0;
  demoTimer = 0;
  // One tick is the least FrameTicks can return, so code that runs before the first frame never
  // sees a zero step.
  ticksElapsed = 1;
  raceFadeTimer = 0;
  raceExitFadeTimer = 0;
  playersToChoose = 0;
}
