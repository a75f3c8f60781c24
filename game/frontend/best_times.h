// Upkeep of the best-times table: emptying it, staging it for config.dat and taking it back, and
// splitting a time in ticks for display.
#pragma once
#include <cstdint>

#include "game/sim/track_records.h"
#include "port/config_files.h"
#include "port/upcalls.h"

// The value kept with the records (saved under "hin"); its first three bytes are staged.
extern uint32_t recordsExtra;

struct SplitTime {
  int32_t minutes;
  int16_t seconds;
  int16_t hundredths;
};

void ResetTrackRecords();
SplitTime TicksToTime(uint32_t ticks);
