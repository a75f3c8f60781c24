#include "game/sim/game_sound.h"

VoiceState voiceStates[kVoiceStateCount];
SampleInfo sampleTable[kSampleTableEntries];

void RegisterLevelSamples(const void*, int32_t) {
  // PLACEHOLDER(RegisterLevelSamples)
}

int32_t musicDuck = 0;
int32_t musicDuckTotal = 0;

void ShutdownGameSound() {
  // PLACEHOLDER(ShutdownGameSound)
}

void InitGameSound() {
  // PLACEHOLDER(InitGameSound)
}

void ClearVoices() {
  // PLACEHOLDER(ClearVoices)
}

void ClearEmitters() {
  // PLACEHOLDER(ClearEmitters)
}

void StartMusic(int32_t) {
  // PLACEHOLDER(StartMusic)
}

void PauseSound() {
  // PLACEHOLDER(PauseSound)
}

void ResumeSound() {
  // PLACEHOLDER(ResumeSound)
}

MasterLevels masterLevels{};

int32_t PlaySample(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(PlaySample)
  return -1;
}
