#include "game/shell/race_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/frontend/front_end.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/screen_particles.h"
#include "game/render/particles.h"
#include "game/render/race_drawing_setup.h"
#include "game/shell/data_files.h"
#include "game/shell/game_loop.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/computer_drivers.h"
#include "game/sim/game_sound.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/lap_progress.h"
#include "game/sim/level_objects.h"
#include "game/sim/pad_controls.h"
#include "game/sim/race_camera.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/track_records.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/sim/vehicle_sound.h"
#include "game/sim/vehicle_state.h"
#include "game/world/fixed_point.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"

const uint8_t trackMusicTable[kMapNumbers] = {3, 3, 4, 4, 9, 8, 9, 3, 4, 8, 7, 9, 6, 7, 10, 2, 5};
const uint8_t skyTable[kMapNumbers] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2};
const uint8_t aggressionTable[2][16] = {
    {0, 0, 255, 9, 3, 6, 2, 8, 4, 255, 12, 10, 0, 6, 255, 255},
    {12, 8, 12, 14, 12, 6, 10, 13, 10, 13, 15, 15, 15, 15, 15, 15},
};

namespace {
constexpr int kSceneStartPlaces = 18;

// The tracks' own tables are indexed by track; the scene's track (16) has no entry of its own
// in the 16-entry tables and takes that of the last track.
int32_t TrackRow(int32_t track) { return std::clamp(track, 0, 15); }

uint32_t SwitchWord(int32_t entry) { return LevelSwitch(entry); }
void SetSwitchWord(int32_t entry, uint32_t value) { SetLevelSwitch(entry, value); }

// The level progress between the switch table and switchProgress; a short table stops the copy.
void SwitchProgressIntoLevel() {
  for (int i = 0; i < kSwitchProgressWords; ++i) SetSwitchWord(SwitchEntryOfProgress(i), switchProgress[i]);
}
void SwitchProgressFromLevel() {
  for (int i = 0; i < kSwitchProgressWords; ++i) {
    int32_t entry = SwitchEntryOfProgress(i);
    if (HasLevelSwitch(entry)) switchProgress[i] = SwitchWord(entry);
  }
}

void TrackFileName(const char* tail, char* out, size_t capacity, bool pathRule) {
  char name[128];
  std::snprintf(name, sizeof name, "%s%d%s", "\\MAPS\\E_MAPS\\MAP", mapNumber, tail);
  if (pathRule) {
    ApplyDataPathRule(name, out, capacity);
  } else {
    std::snprintf(out, capacity, "%s", name);
  }
}

Vehicle* VehicleOf(int32_t index) { return index >= 0 && index < kVehicleCount ? &vehicles[index] : nullptr; }

// A racer slot takes vehicle v: the slot's vehicle number and pointer, the vehicle's slot number.
Vehicle* TakeVehicle(int32_t slot, int32_t v) {
  RacerSlot& racer = racerSlots[slot];
  racer.vehicleIndex = v;
  racer.vehicle = VehicleOf(v);
  if (racer.vehicle) racer.vehicle->slotNumber = slot;
  return racer.vehicle;
}

void ClearSlot(int32_t slot) {
  racerSlots[slot].vehicleIndex = -1;
  racerSlots[slot].vehicle = nullptr;
}

void PlaceAttractDemo() {
  for (int s = 0; s < kRacerSlotCount; ++s) ClearSlot(s);
  for (int slot = 0; slot < kRacerSlotCount; ++slot) {
    int32_t v = GameRand() & 15;
    // Sixteen steps at most: a level that locks every free vehicle gets the drawn one again.
    for (int step = 0; step < kVehicleCount && IsVehicleTaken(slot, v); ++step) v = (v + 1) & 15;
    Vehicle* vehicle = TakeVehicle(slot, v);
    vehicle->aggression = aggressionTable[1][TrackRow(trackIndex)];
    ResetVehicle(vehicle, slot);
    vehicle->controlWord |= CONTROL_HELD;
    InitVehicle(vehicle, -1);
    vehicle->computerSkill = 0;
  }
}

// The favoured computer racer: r = GameRand() & 0xFFF counted down in steps of `step` from the
// first slot `first`.
int32_t FavouredSlot(int32_t first, int32_t step) {
  int32_t r = GameRand() & 0xFFF;
  r -= step;
  int32_t k = first;
  while (r >= step) {
    k += 1;
    r -= step;
  }
  return k;
}

void PlaceComputerRacers(int32_t first, int32_t k, int32_t aggressionOf) {
  int32_t order[kRacerSlotCount];
  int count = 0;
  order[count++] = k;
  for (int s = first; s < kRacerSlotCount; ++s)
    if (s != k) order[count++] = s;
  for (int i = 0; i < count; ++i) {
    Vehicle* vehicle = TakeVehicle(order[i], PickBestFreeVehicle(order[i]));
    if (vehicle) vehicle->aggression = static_cast<uint8_t>(aggressionOf);
  }
}

void HoldRacersAtStart() {
  for (int s = 0; s < kRacerSlotCount; ++s) {
    Vehicle* vehicle = racerSlots[s].vehicle;
    if (!vehicle) continue;
    ResetVehicle(vehicle, s);
    vehicle->controlWord |= CONTROL_HELD;
  }
}

void PlaceNetworkRace() {
  NetSetupRace();
  if (raceExitRequest || !netIsHost) return;
  for (int s = 1; s < kRacerSlotCount; ++s) ClearSlot(s);
  CopyVehicleTemplate(racerSlots[0].vehicleIndex, 0);
  Vehicle* vehicle = &linkedVehicles[0];
  racerSlots[0].vehicle = vehicle;
  vehicle->slotNumber = 0;
  vehicle->effects = &linkedEffectRecords[0];
  ResetVehicle(vehicle, 0);
  vehicle->controlWord |= CONTROL_HELD;
  if (netPlayerCount >= 0 && netPlayerCount < kRacerSlotCount) netTakenSlots[netPlayerCount] = netHostSlot;
  netPlayerCount += 1;
}

void MarkVoicesLooping(Vehicle* vehicle, int32_t slot) {
  vehicle->engineVoice = static_cast<int16_t>(2 * slot);
  vehicle->powerUpVoice = 2 * slot + 1;
  voiceStates[2 * slot].looping = 1;
  voiceStates[2 * slot + 1].looping = 1;
}

void SendToStart(Vehicle* vehicle) {
  std::memcpy(vehicle->teleportDestination, vehicle->body.position, sizeof vehicle->teleportDestination);
  vehicle->powerUpFlags = (vehicle->powerUpFlags | POWERUP_TELEPORT_REQUEST) & ~POWERUP_TELEPORTING;
  vehicle->displayFlags = 32;
}
}  // namespace

void SetViewRacer(RaceView& view, int32_t slot) {
  view.slotNumber = view.slotNumberCopy = slot;
  view.racer = view.racerCopy = view.controlledRacer = &racerSlots[slot];
}

int32_t LoadingPictureKind(bool attractDemo, bool fresh, int32_t chosen, int32_t state, int32_t split, int32_t type) {
  if (attractDemo || fresh) return 0;
  if (chosen >= 0) return 4;
  if (state == 11) return 0;
  if (state == 1 || state == 2) return split ? 8 : 7;
  if (type == 0 || type == 1) return 1;
  return type == 2 ? 2 : 3;
}

int32_t TrackLayoutNumber(int32_t state, int32_t split, int32_t type) {
  if (state == 1 || state == 2 || state == 11) return split ? 2 : 0;
  switch (type) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 4;
  }
}

void PlaceRacersForRace() {
  PlaceStartLineSlots();
  if (netGameActive) {
    PlaceNetworkRace();
    if (raceExitRequest) return;
  } else if (menuExitCode == -1) {
    PlaceAttractDemo();
  } else if (gameType == 0 || gameType == 1) {
    for (int s = 1; s < kRacerSlotCount; ++s) ClearSlot(s);
    int32_t k = FavouredSlot(1, 1365);
    PlaceComputerRacers(1, k, aggressionTable[gameType][TrackRow(trackIndex)]);
    HoldRacersAtStart();
    int32_t row = 1, skill = 0;
    for (int s = 1; s < kRacerSlotCount; ++s) {
      Vehicle* vehicle = racerSlots[s].vehicle;
      if (!vehicle) continue;
      bool favoured = s == k;
      InitVehicle(vehicle, favoured ? 0 : row++);
      vehicle->computerSkill = static_cast<uint8_t>(gameType == 0 ? 0 : favoured ? 2 : skill++);
    }
  } else {
    // Racer slot 1 keeps its vehicle (player 2's in split screen).
    for (int s = 2; s < kRacerSlotCount; ++s) ClearSlot(s);
    int32_t k = FavouredSlot(2, 2047);
    PlaceComputerRacers(2, k, aiAggression);
    HoldRacersAtStart();
    for (int s = 2; s < kRacerSlotCount; ++s) {
      Vehicle* vehicle = racerSlots[s].vehicle;
      if (!vehicle) continue;
      InitVehicle(vehicle, s == k ? 0 : 1);
      vehicle->computerSkill = s == k ? 2 : 0;
    }
  }

  uint32_t firstTarget = 0;
  if (levelTables.routeNodes.count > 0) firstTarget = ReadTrackRecord<RouteNode>(levelTables.routeNodes, 0).next[0];
  // The vehicle keeps three lap and split times; a longer race (a network peer's lap count)
  // clears only those.
  const int32_t laps = std::clamp(raceLaps, 0, kLapSlots);
  for (RacerSlot& racer : racerSlots) {
    Vehicle* vehicle = racer.vehicle;
    if (!vehicle) continue;
    UpdateVehicle(vehicle);
    StopVehicle(vehicle);
    vehicle->routeTarget = firstTarget;
    vehicle->lapNode = 0;
    vehicle->lap = vehicle->racePosition = vehicle->lapsDone = -1;
    for (int l = 0; l < laps; ++l) vehicle->lapTimes[l] = vehicle->splitTimes[l] = 0;
  }
  if (racerSlots[0].vehicle) racerSlots[0].vehicle->routeTarget = FindStartNode();
  if (splitScreen && racerSlots[1].vehicle) racerSlots[1].vehicle->routeTarget = FindStartNode();
  countdownTimer = 50;
  countdownStep = 5;
  raceClock = 0;
  raceClockRunning = 0;
  lapResultTimer = 0;
  lapResultFlags = 0;
}

void PlaceRacersForScene() {
  racerSlots[0].vehicle = VehicleOf(racerSlots[0].vehicleIndex);
  PlaceStartSlots();
  // The offered vehicles in roster order, then those not offered; a roster from a damaged save
  // cannot place more vehicles than the scene has places.
  int32_t place = 0;
  for (int p = 0; p < kRosterSize && vehicleRoster[p] >= 0 && place < kSceneStartPlaces; ++p)
    if (Vehicle* vehicle = VehicleOf(vehicleRoster[p])) ResetVehicle(vehicle, place++);
  for (int v = 0; v < kVehicleCount && place < kSceneStartPlaces; ++v)
    if (vehicleRosterIndex[v] < 0) ResetVehicle(&vehicles[v], place++);

  Vehicle* player = racerSlots[0].vehicle;
  if (raceState == 2) {
    PlaceShowcaseSlot(&sceneGateCopy);
    if (player) ResetVehicle(player, 18);
  } else if (raceState == 11) {
    if (player) ResetVehicle(player, 17);
    gameType = savedGameType;
    for (int s = 0; s < kRacerSlotCount; ++s) TakeVehicle(s, racerSlots[s].vehicleIndex);
  }
  for (Vehicle& vehicle : vehicles) {
    UpdateVehicle(&vehicle);
    StopVehicle(&vehicle);
  }
  playersToChoose = splitScreen ? 2 : 1;
}

void SetupViewsAndSound() {
  RaceView& view0 = raceArena.views[0];
  RaceView& view1 = raceArena.views[1];
  Vehicle* player = racerSlots[0].vehicle;

  if (raceState == 1) {
    view0.cameraMode = 8;
    gameType = 5;
    SetSwitchWord(5, kSwitchOn);
    for (int e = 0; e <= 4; ++e) SetSwitchWord(e, 1);
    for (int i = 0; i <= 5; ++i) switchProgress[i] = 1;
  } else {
    view0.cameraMode = view0.chosenCameraMode;
  }
  if (raceState == 2 && player) {
    // The camera starts behind and above the vehicle, which comes out of the gate moving.
    view0.cameraCut = 0;
    for (int a = 0; a < 3; ++a) {
      int32_t f = -player->localToWorld[a * 3 + 2];
      int32_t u = player->localToWorld[a * 3 + 0];
      player->momentum[a] = MulFix12(85 * f, player->mass);
      view0.cameraPosition[a] = player->body.position[a] + f * 8192 + u * 1024;
    }
  } else {
    view0.cameraCut = 1;
  }
  view0.spareWord = 0;
  view0.surfaceFlags = 0;
  SetViewRacer(view0, 0);
  // Scenes show the normal sky over the front-end map, whose own table entry has none.
  view0.skyId = raceState == 2 || raceState == 11 ? 0 : skyTable[mapNumber];
  view0.cameraSphere[0] = 400;
  view0.cameraSphere[1] = 160000;
  UpdateCamera(&view0);
  view0.padInput = &padInputs[0];
  view0.paletteOffset = 0;

  view1.cameraMode = view1.chosenCameraMode;
  view1.cameraCut = 1;
  view1.spareWord = 0;
  view1.surfaceFlags = 0;
  SetViewRacer(view1, 1);
  view1.skyId = skyTable[mapNumber];
  view1.cameraSphere[0] = 400;
  view1.cameraSphere[1] = 160000;
  if (twoViews) UpdateCamera(&view1);
  view1.padInput = &padInputs[1];
  view1.paletteOffset = 0;

  if (netGameActive && !netIsHost && raceState == 6 && netSeriesStarted &&
      netLocalSlot >= 0 && netLocalSlot < kRacerSlotCount) {
    SetViewRacer(view0, netLocalSlot);
    UpdateCamera(&view0);
  }

  if (player) MarkVoicesLooping(player, 0);
  if (raceState == 2 || raceState == 6 || raceState == 11)
    for (int s = 1; s < kRacerSlotCount; ++s)
      if (racerSlots[s].vehicle) MarkVoicesLooping(racerSlots[s].vehicle, s);
  if (raceState == 6) {
    for (int s = 0; s < kRacerSlotCount; ++s) StartEngineSound(s);
    if (player) SendToStart(player);
    if (splitScreen && racerSlots[1].vehicle) SendToStart(racerSlots[1].vehicle);
  }
  if (raceState == 2) {
    if (player) {
      player->soundLeft = player->soundRight = 8192;
      PlayTeleportEffect(player);
    }
    StartEngineSound(0);
  } else if (raceState == 11) {
    raceState = 2;
    StartEngineSound(0);
  }
  ResetMenuItem();
  InitScreenParticles();
  // The effects pools are not emptied here: a restart's effects live on until their particles
  // die, and the teleport ring just started above stays.

  demoTimer = kDemoTimerStart;
  promptHalt = 0;
  raceOver = 0;
  timeStopActive = 0;
  finalSwitchFanfarePlayed = switchFanfarePlayed = 0;
  gameCompletion = 0;
  musicDuck = 0;
  musicDuckTotal = 0;
  screenFade = 4096;
}

void PerRaceSetup() {
  FrameSync(0);
  SetDisplayEnabled(0);
  SetDisplayEnabled(1);
  ClearVoices();
  ClearEmitters();
  InitGates();
  ResetAnimatedObjects(128, 143);
  ClearSwitchRange(128, 143);
  ResetAnimatedObjects(144, 189);
  ClearSwitchRange(144, 189);
  SetSwitchWord(117, 1);
  ResetAnimatedObjects(117, 117);
  if (trackIndex >= 0 && trackIndex < kTrackCount) {
    CopyTrackRecord(&currentTrackRecord, &trackRecords[trackIndex]);
  } else {
    // The front-end scene's track has no record of its own.
    std::memset(&currentTrackRecord, 0xFF, sizeof currentTrackRecord);
  }
  MeasureLap();
  StartMusic(trackMusicTable[mapNumber]);
  ticksElapsed = 1;
  raceFadeTimer = 25;
  raceExitFadeTimer = 0;
  if (raceState == 6) {
    PlaceRacersForRace();
    if (raceExitRequest) return;
  } else {
    PlaceRacersForScene();
  }
  SetupViewsAndSound();
}

void RunRace() {
  StopCDMusic();
  if (menuExitCode == -1) {
    trackIndex = GameRand() & 1;
    savedSplitScreen = splitScreen;
    if (GameRand() & 1) {
      splitScreen = 1;
      gameType = 3;
    } else {
      splitScreen = 0;
      gameType = 0;
    }
    twoViews = splitScreen;
  }
  if (netGameActive) {
    gameType = netBonusGates ? 4 : 0;
    raceLaps = netLapCount;
  } else {
    raceLaps = 3;
  }
  // A two-player race always runs a two-player type: the scene's gates choose one (3 or 4), but a
  // track gate driven through before any post leaves the vehicle choice's type 5, in which
  // player 2 would not race and the race would never end (the same mend as SelectGameType's).
  if (splitScreen && raceState == 6 && gameType != 3 && gameType != 4) gameType = 3;
  if (trackIndex < 0 || trackIndex >= kTrackTableSize) trackIndex = 16;
  mapNumber = trackTable[trackIndex].map;

  const int32_t kind = LoadingPictureKind(menuExitCode == -1, freshFromFrontEnd != 0, chosenVehicle, raceState,
                                          splitScreen, gameType);
  if (menuExitCode != -1) {
    if (freshFromFrontEnd) {
      freshFromFrontEnd = 0;
      turntableSpin = 0;
      turntableZoom = 2048;
    } else if (chosenVehicle >= 0) {
      racerSlots[0].vehicleIndex = chosenVehicle;
      chosenVehicle = -1;
      turntableSpin = 0;
      turntableZoom = 2048;
    }
  }
  if (kind) ShowLoadingPicture(kind);

  raceArena.trackLoadCursor = raceArena.trackLoadArea;
  char name[kDataPathCapacity];
  TrackFileName("\\PIMS\\TIMS.PIM;1", name, sizeof name, true);
  LoadTrackTextures(name);
  ShutdownGameSound();
  TrackFileName("\\SFX\\SAMPLES.PND;1", name, sizeof name, false);
  LoadTrackSamples(name);
  char tail[16];
  std::snprintf(tail, sizeof tail, "\\MAP.PP%d;1", TrackLayoutNumber(raceState, splitScreen, gameType));
  TrackFileName(tail, name, sizeof name, true);
  LoadTrackData(name, &raceArena.trackLoadCursor);

  LevelFromProgress();
  modelTableEnd = &modelTable[0];
  TrackFileName("\\PINS\\OBJECTS.PIN;1", name, sizeof name, true);
  LoadTrackModels(name, &raceArena.trackLoadCursor, &modelTableEnd);

  // A track just loaded empties the effects pools. Their emitters, particles and trail points
  // hold world positions of the level left behind: kept, the last scene's glows are drawn at
  // those places in the new level (one filled the whole screen at a race's start) and hold pool
  // records its own effects need. Restarts of this track keep them, and the set-up's teleport
  // ring is made after this.
  ResetEffects();
  PrepareLoadedTrack();
  while (raceExitRequest == 0) {
    PerRaceSetup();
    // A network guest that may not start leaves before any frame.
    if (raceExitRequest) break;
    RunFrameLoop();
    if (raceExitRequest == 2) {
      raceExitRequest = 0;
      raceState = 6;
    }
  }
  EndTrackRun();
}

void LevelFromProgress() {
  SwitchProgressIntoLevel();
  FinishAnimatedObjects(99, 114);
  if (SwitchWord(127) >> 24) FinishAnimatedObjects(127, 127);
}

void PrepareLoadedTrack() {
  SetupRaceViews(twoViews, mapNumber);
  ResetCDAudio();
  InitGameSound();
  AssignLevelLights();
  MarkBoxCarriers();
  PrepareRaceModels();
  InitFramePackets();
  InitTextureAnimations(mapNumber);
  InstallTickCallback();
  raceExitRequest = 0;
}

void EndTrackRun() {
  SwitchProgressFromLevel();
  RemoveTickCallback();
  ShutdownGameSound();
}

void ResetRaceSetupState() {
  mapNumber = 0;
  trackIndex = 0;
  chosenVehicle = -1;
  freshFromFrontEnd = 0;
  twoViews = 0;
  raceLaps = 3;
  savedGameType = 0;
  sceneTrackIndex = 0;
  std::memset(&sceneGateCopy, 0, sizeof sceneGateCopy);
}
