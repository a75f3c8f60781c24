/*
 * Starting values of the race-wide words, and the fixed table that pairs a track with its map
 * number and name.
 */
#include "game/world/race_state.h"

int32_t raceState = 0;
int32_t promptHalt = 0;
int32_t demoTimer = 0;
int32_t ticksElapsed = 1;
int32_t raceFadeTimer = 0;
int32_t raceExitFadeTimer = 0;
int32_t playersToChoose = 0;

int32_t mapNumber = 0;
int32_t trackIndex = 0;
int32_t chosenVehicle = -1;
int32_t freshFromFrontEnd = 0;
int32_t twoViews = 0;
int32_t raceLaps = 3;
int32_t savedGameType = 0;
int32_t sceneTrackIndex = 0;
Gate sceneGateCopy;

// Rows follow trackIndex, and map numbers run in another order, so the two can't be swapped: row 1
// gives map 10, and row 16, the front end, gives map 15.
const TrackEntry trackTable[kTrackTableSize] = {
    {0, "TRACK 1"},   {10, "TRACK 2"},  {9, "TRACK 3"},   {7, "TRACK 4"},   {8, "TRACK 5"},   {5, "TRACK 6"},
    {1, "TRACK 7"},   {3, "TRACK 8"},   {6, "TRACK 9"},   {14, "TRACK 10"}, {13, "TRACK 11"}, {2, "TRACK 12"},
    {12, "TRACK 13"}, {4, "TRACK 14"},  {11, "TRACK 15"}, {16, "TRACK 16"}, {15, "FRONT END"},
};

int32_t gameType = 0;
int32_t splitScreen = 0;
int32_t menuExitCode = 0;
int32_t menuItem = 0;
int32_t saveOfferOpen = 0;
