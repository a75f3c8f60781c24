// The best-times records of the race tracks.
#pragma once
#include <cstdint>

#include "game/sim/vehicle.h"

struct RecordEntry {
  uint32_t time;        // ticks; 0xFFFFFFFF = empty
  uint32_t tag;         // drawn when the initials are confirmed; 0 when reset
  char initials[4];     // three characters and a NUL
};
static_assert(sizeof(RecordEntry) == 12, "RecordEntry is stored byte for byte");

struct TrackRecord {
  RecordEntry races[3];   // the three best race times, fastest first
  uint32_t splits[3];     // race clock at the end of laps 0, 1, 2 of the fastest race
  RecordEntry bestLap;
};
static_assert(sizeof(TrackRecord) == 60, "TrackRecord is stored byte for byte");

constexpr int kTrackCount = 16;
extern TrackRecord trackRecords[kTrackCount];
extern TrackRecord currentTrackRecord;

// Copies the 60 bytes of one record.
void CopyTrackRecord(TrackRecord* destination, const TrackRecord* source);

// Bits of the lap results shown by the HUD.
extern int32_t lapResultFlags;
// Length of the level's lap chain, the split against the record of the lap just done and the
// number of the best lap of the race.
extern int32_t lapLength, lapSplitDifference, bestLapNumber;

// Measures the level's lap for the distance run.
void MeasureLap();
void UpdateLapProgress(RacerSlot* racer);
void RankRacers();
