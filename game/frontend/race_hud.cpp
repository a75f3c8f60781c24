#include "game/frontend/race_hud.h"

#include <cstdio>

#include "game/shell/data_files.h"
#include "game/shell/game_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_views.h"
#include "game/sim/vehicle.h"

int32_t screenFade = 0;
int32_t saveOfferOpen = 0;
int32_t lapTimeDisplayTimer = 0;
int32_t powerUpJingles[2] = {0, 0};

void ShowLoadingPicture(int32_t kind) {
  // PLACEHOLDER(ShowLoadingPicture)
  int32_t number = kind == 4 ? racerSlots[0].vehicleIndex : kind == 8 ? 17 : kind == 7 ? 16 : trackIndex;
  bool lores = !frontEndMode && activeRenderer == RENDERER_D3D;
  const char* stem = kind == 4 ? (lores ? "\\LOADINGS\\LORES\\DUNEXES\\LOAD" : "\\LOADINGS\\HIRES\\DUNEXES\\LOAD")
                               : (lores ? "\\LOADINGS\\LORES\\LEVELS\\LOAD" : "\\LOADINGS\\HIRES\\LEVELS\\LOAD");
  char name[64];
  std::snprintf(name, sizeof name, "%s%d%s", stem, number, ".MGL;1");
  char path[kDataPathCapacity];
  ApplyDataPathRule(name, path, sizeof path);
  int32_t size = ReadCdFileRetry(path, raceArena.trackLoadArea, static_cast<int32_t>(kTrackLoadAreaSize));
  DisplayPicture(raceArena.trackLoadArea, size);
}

void DrawBlinkPrompt(RaceView*, int32_t) {
  // PLACEHOLDER(DrawBlinkPrompt)
}

void DrawScreenFade() {
  // PLACEHOLDER(DrawScreenFade)
}

void UpdateVolumeFade() {
  // PLACEHOLDER(UpdateVolumeFade)
}

void DrawSelectPrompts(int32_t) {
  // PLACEHOLDER(DrawSelectPrompts)
}

void DrawSelectPrompt() {
  // PLACEHOLDER(DrawSelectPrompt)
}

void DrawPowerUpPanel(RaceView*) {
  // PLACEHOLDER(DrawPowerUpPanel)
}

void DrawLapCounter(RaceView*) {
  // PLACEHOLDER(DrawLapCounter)
}

void DrawPointsPanel(RaceView*) {
  // PLACEHOLDER(DrawPointsPanel)
}

void DrawProgressMarkers(int32_t) {
  // PLACEHOLDER(DrawProgressMarkers)
}

void DrawTimesPanel(RaceView*) {
  // PLACEHOLDER(DrawTimesPanel)
}

void CheckSavePoint() {
  // PLACEHOLDER(CheckSavePoint)
}

int32_t DrawGlyph(int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(DrawGlyph)
  return 0;
}

void AddRacePoints(RacerSlot*) {
  // PLACEHOLDER(AddRacePoints)
}
