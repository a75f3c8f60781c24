#include "game/sim/game_sound.h"

VoiceState voiceStates[kVoiceStateCount];
SampleInfo sampleTable[kSampleTableEntries];

void RegisterLevelSamples(const void*, int32_t) {
  // PLACEHOLDER(RegisterLevelSamples)
}
