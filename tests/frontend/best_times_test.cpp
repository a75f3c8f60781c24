/*
 * Checks the split of a tick count into clock parts, and the trip of the global record table
 * through its staging bytes and back.
 */
#include "game/frontend/best_times.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
TEST(BestTimesTest, TicksSplitIntoMinutesSecondsHundredths) {
  // At 50 ticks a second each tick is two hundredths: 3049 is 60 seconds and 49 ticks, so 1:00.98.
  struct Case {
    uint32_t ticks;
    int32_t minutes;
    int16_t seconds, hundredths;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 0, 0, 2},
      {50, 0, 1, 0},
      {3049, 1, 0, 98},
      {60 * 60 * 50 - 1, 59, 59, 98},
      {60 * 60 * 50, 59, 59, 99},   // one hour or more is held at 59:59.99
      {0xFFFFFFFFu, 0, 0, -2},      // an empty entry, if passed anyway
  };
  for (const Case& c : cases) {
    SplitTime t = TicksToTime(c.ticks);
    EXPECT_EQ(t.minutes, c.minutes) << c.ticks;
    EXPECT_EQ(t.seconds, c.seconds) << c.ticks;
    EXPECT_EQ(t.hundredths, c.hundredths) << c.ticks;
  }
}

TEST(BestTimesTest, StagingRoundTripsAndResetEmptiesEveryEntry) {
  ResetTrackRecords();
  EXPECT_EQ(trackRecords[15].bestLap.time, 0xFFFFFFFFu);
  EXPECT_EQ(trackRecords[3].splits[2], 0xFFFFFFFFu);
  EXPECT_EQ(trackRecords[3].races[1].tag, 0u);
  trackRecords[2].races[0].time = 1234;
  // The fourth byte is the terminating zero, needed by the string comparison below.
  std::memcpy(trackRecords[2].races[0].initials, "ABC", 4);
  recordsExtra = 0xAA112233u;
  EXPECT_EQ(StoreTrackRecords(), 963);
  // The extra value follows the records lowest byte first, so 0x33 precedes 0x11.
  EXPECT_EQ(RecordsStaging[960], 0x33);
  EXPECT_EQ(RecordsStaging[962], 0x11);
  // Wipes the live values, so that only the staged bytes can satisfy the checks below.
  ResetTrackRecords();
  recordsExtra = 0;
  RestoreTrackRecords();
  EXPECT_EQ(trackRecords[2].races[0].time, 1234u);
  EXPECT_STREQ(trackRecords[2].races[0].initials, "ABC");
  EXPECT_EQ(recordsExtra, 0x00112233u);  // only three bytes are staged
}
}  // namespace
