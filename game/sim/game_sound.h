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

// Positional sounds of the world. `source` is the index of the race view that places the sound,
// `owner` the object that makes it.
void StopEmitter(uint32_t source, int32_t sample, const void* owner);
int32_t UpdateEmitter(uint32_t source, int32_t sample, int32_t unused, int32_t distance, int32_t left, int32_t right,
                      uint32_t active, const void* owner);
int32_t UpdateNearEmitter(uint32_t source, int32_t sample, int32_t range, int32_t distance, int32_t left, int32_t right,
                          uint32_t active, const void* owner);
int32_t RefreshEmitter(uint32_t source, int32_t sample, int32_t unused, int32_t distance, int32_t left, int32_t right,
                       uint32_t active, const void* owner);
