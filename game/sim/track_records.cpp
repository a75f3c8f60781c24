/*
 * Holds a record for each track beside the current one, and copies whole records between them.
 */
#include "game/sim/track_records.h"

#include <cstring>

TrackRecord trackRecords[kTrackCount];
TrackRecord currentTrackRecord;

void CopyTrackRecord(TrackRecord* destination, const TrackRecord* source) {
  // Null pointers and a copy onto itself are skipped, as memcpy allows neither.
  if (destination && source && destination != source) std::memcpy(destination, source, sizeof(TrackRecord));
}

int32_t lapResultFlags = 0;

void MeasureLap() {
  // PLACEHOLDER(MeasureLap)
}

void UpdateLapProgress(RacerSlot*) {
  // PLACEHOLDER(UpdateLapProgress)
}

void RankRacers() {
  // PLACEHOLDER(RankRacers)
}

int32_t lapLength = 0, lapSplitDifference = 0, bestLapNumber = 0;
