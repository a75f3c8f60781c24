// The game's sound bookkeeping, as far as the game shell uses it: the voice states that the tick
// callback counts down and the level's sample registration.
#pragma once
#include <cstdint>

#include "port/console_sound.h"

struct VoiceState {
  int32_t ticksLeft;   // of a one-shot sound
  int32_t looping;
};
constexpr int kVoiceStateCount = 24;
extern VoiceState voiceStates[kVoiceStateCount];

// One game sample as the sample registration fills it from GetSampleInfo.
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

// Fills sampleTable for the loaded race bank from the loaded waves.
void RegisterLevelSamples(const void* waveData, int32_t map);

// The master and CD volumes the race sound hands to SetMasterLevels every frame.
extern MasterLevels masterLevels;
// Plays sample `sample` (-1 stops the voice) on voice 0-23, or on a pool voice for 24, at `pitch`
// (4096 = the sample's own rate); returns the voice used or -1.
int32_t PlaySample(int32_t voice, int32_t sample, int32_t pitch, int32_t left, int32_t right, int32_t reverb);

// Lowering of the music while a jingle plays.
extern int32_t musicDuck;
extern int32_t musicDuckTotal;

// The race wave bank and the voices of a race: stopped and released, and set up again.
void ShutdownGameSound();
void InitGameSound();
void ClearVoices();
void ClearEmitters();
// Plays a CD track as the music of the run.
void StartMusic(int32_t track);
void PauseSound();
void ResumeSound();
