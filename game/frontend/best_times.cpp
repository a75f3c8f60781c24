/*
 * Empties the best-times table, copies it to and from the staging buffer, and splits tick counts
 * for display. An unset time is 0xFFFFFFFF, so an unsigned comparison finds it slower than any
 * real one.
 */
#include "game/frontend/best_times.h"

#include <cstring>

uint32_t recordsExtra = 0;

static_assert(sizeof trackRecords == 960, "the staged table is 240 words");

void ResetTrackRecords() {
  for (TrackRecord& record : trackRecords) {
    for (RecordEntry& entry : record.races) entry = RecordEntry{0xFFFFFFFFu, 0, {0, 0, 0, 0}};
    record.bestLap = RecordEntry{0xFFFFFFFFu, 0, {0, 0, 0, 0}};
    for (uint32_t& split : record.splits) split = 0xFFFFFFFFu;
  }
}

// The table is kept in memory in the byte order of the files (little-endian), so both copies are
// plain byte copies.
int32_t StoreTrackRecords() {
  std::memcpy(RecordsStaging, trackRecords, sizeof trackRecords);
  // Three bytes follow the 960 of the table; the top byte of recordsExtra is not staged, and
  // restoring leaves it as it was.
  std::memcpy(RecordsStaging + sizeof trackRecords, &recordsExtra, 3);
  return kRecordsStagingSize;
}

void RestoreTrackRecords() {
  std::memcpy(trackRecords, RecordsStaging, sizeof trackRecords);
  std::memcpy(&recordsExtra, RecordsStaging + sizeof trackRecords, 3);
}

SplitTime TicksToTime(uint32_t ticks) {
  int32_t t = static_cast<int32_t>(ticks);
  // Ticks are fiftieths of a second: 3725 gives h = 7450 and s = 74, so 1 minute, 14 seconds, 50
  // hundredths.
  int32_t h = static_cast<int32_t>(static_cast<uint32_t>(t) * 100u) / 50;
  int32_t s = h / 100;
  SplitTime out;
  out.hundredths = static_cast<int16_t>(h - 100 * s);
  out.minutes = s / 60;
  out.seconds = static_cast<int16_t>(s - 60 * out.minutes);
  if (out.minutes >= 60) out = SplitTime{59, 59, 99};
  return out;
}
