// Declared for the console sound voices until the game's sound code arrives (the lead reconciles).
#pragma once
#include <cstdint>

// One game sample as the game's sample registration fills it from GetSampleInfo.
struct SampleInfo {
  uint32_t length;      // bytes
  uint32_t rate;        // Hz
  uint32_t loopFlag;    // 1: loops until stopped
  uint32_t waveNumber;  // the platform's sample slot
};
static_assert(sizeof(SampleInfo) == 16);

// Indexed by game sample number; sized for every platform sample slot.
constexpr int kSampleTableEntries = 64;
extern SampleInfo sampleTable[kSampleTableEntries];
