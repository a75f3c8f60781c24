// A race run: loading its track, placing the racers for each race or scene, the views, sound and
// level state, and storing the level progress at its end.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"
#include "game/world/race_state.h"

constexpr int kMapNumbers = 17;
extern const uint8_t trackMusicTable[kMapNumbers];
extern const uint8_t skyTable[kMapNumbers];
extern const uint8_t aggressionTable[2][16];

struct RaceView;

// The view follows racer slot `slot` (slot, pointer and their copies).
void SetViewRacer(RaceView& view, int32_t slot);

// The loading picture of a run (0 none) and the layout file number of a race or scene.
int32_t LoadingPictureKind(bool attractDemo, bool fresh, int32_t chosen, int32_t state, int32_t split, int32_t type);
int32_t TrackLayoutNumber(int32_t state, int32_t split, int32_t type);

// The parts of a run, in the order RunRace takes them.
void PerRaceSetup();
void PlaceRacersForRace();
void PlaceRacersForScene();
void SetupViewsAndSound();
// Around the races on one loaded track: after its layout, the level's switches from the progress
// and the unlocked objects finished; after its models, views, sound, lights, model and frame
// packets, texture animations and the tick; at the end, the progress back from the level.
void LevelFromProgress();
void PrepareLoadedTrack();
void EndTrackRun();

void RunRace();

void ResetRaceSetupState();
