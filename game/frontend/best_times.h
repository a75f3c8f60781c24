// Upkeep of the best-times table: emptying it, staging it for config.dat and taking it back, and
// splitting a time in ticks for display.
#pragma once
#include <cstdint>

#include "game/sim/track_records.h"

constexpr int kRecordsStagingSize = 963;
// The 960 bytes of trackRecords followed by the three bytes kept with them (recordsExtra).
extern uint8_t RecordsStaging[kRecordsStagingSize];
// The value kept with the records (saved under "hin"); its first three bytes are staged.
extern uint32_t recordsExtra;

struct SplitTime {
  int32_t minutes;
  int16_t seconds;
  int16_t hundredths;
};

void ResetTrackRecords();
int32_t StoreTrackRecords();  // returns 963
void RestoreTrackRecords();
SplitTime TicksToTime(uint32_t ticks);
