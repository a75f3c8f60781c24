#include "game/sim/game_sound.h"

VoiceState voiceStates[kVoiceStateCount];

void RegisterLevelSamples(const void*, int32_t) {
  // PLACEHOLDER(RegisterLevelSamples)
}
