// The game's sound bookkeeping, as far as the game shell uses it: the voice states that the tick
// callback counts down and the level's sample registration.
#pragma once
#include <cstdint>

struct VoiceState {
  int32_t ticksLeft;   // of a one-shot sound
  int32_t looping;
};
constexpr int kVoiceStateCount = 24;
extern VoiceState voiceStates[kVoiceStateCount];

// Fills sampleTable for the loaded race bank from the loaded waves.
void RegisterLevelSamples(const void* waveData, int32_t map);
