// Laps, race distance and positions.
//
// A track's lap nodes form a closed chain from node 0, the start and finish line. Each racer's
// race distance (whole world units) is the laps it has done times the lap length, plus the chain
// up to the node ahead, less what is left to it. Laps count at forward crossings of node 0;
// crossing it backwards takes the lap back. Racers are ranked by distance; finished racers keep
// their places. Timed laps (game type 2) keep lap and split times and the track's records.
#pragma once
#include <cstdint>

#include "game/sim/track_records.h"
#include "game/world/vehicle_records.h"

extern int32_t lapLength;       // whole world units
extern uint32_t raceLength;     // lapLength x raceLaps
// Results of the timed lap just completed: bit 0 a new best lap; bit 1 its split beat the best
// race's split of that lap (or the record has none).
extern int32_t lapResultFlags;
extern int32_t lapSplitDifference;
extern int32_t bestLapNumber;

// The distance between the midpoints of two lap nodes, whole units.
uint32_t LapNodeLength(int32_t a, int32_t b);
// Measures the level's lap for the distance run.
void MeasureLap();
// The race distance of the vehicle, whole units; `scratch` takes the frame of node 0 when used.
int32_t GetRaceDistance(const Vehicle* vehicle, int16_t scratch[9]);
void UpdateLapProgress(RacerSlot* racer);
// Positions 0..3 of the four racers by their distance run.
void RankRacers();
// The ranking of four (key, distance) entries: the keys in order of place, finished racers kept
// where they are. Shared by the local and the network ranking.
void RankByDistance(const int32_t distances[kRacerSlotCount], int32_t keys[kRacerSlotCount]);

void ResetLapProgressState();
