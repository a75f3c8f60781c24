// The best-times records of the race tracks: the three best race times, the splits of the fastest
// race and the best lap of each track, and the working copy of the running track's record.
#pragma once
#include <cstdint>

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

constexpr uint32_t kEmptyRecordTime = 0xFFFFFFFF;
constexpr int kTrackCount = 16;
extern TrackRecord trackRecords[kTrackCount];
extern TrackRecord currentTrackRecord;

// Copies the 60 bytes of one record.
void CopyTrackRecord(TrackRecord* destination, const TrackRecord* source);

void ResetTrackRecordsState();

// Laps, distance and positions, which the HUD reads beside the records.
#include "game/sim/lap_progress.h"
