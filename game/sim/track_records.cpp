#include "game/sim/track_records.h"

#include <cstring>

TrackRecord trackRecords[kTrackCount];
TrackRecord currentTrackRecord;

void CopyTrackRecord(TrackRecord* destination, const TrackRecord* source) {
  if (destination && source && destination != source) std::memcpy(destination, source, sizeof(TrackRecord));
}

void ResetTrackRecordsState() {
  std::memset(trackRecords, 0, sizeof trackRecords);
  std::memset(&currentTrackRecord, 0, sizeof currentTrackRecord);
}
