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

void StopEmitter(uint32_t, int32_t, const void*) {
  // PLACEHOLDER(StopEmitter)
}

int32_t UpdateEmitter(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, const void*) {
  // PLACEHOLDER(UpdateEmitter)
  return 0;
}

int32_t UpdateNearEmitter(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, const void*) {
  // PLACEHOLDER(UpdateNearEmitter)
  return 0;
}

int32_t RefreshEmitter(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, const void*) {
  // PLACEHOLDER(RefreshEmitter)
  return 0;
}
