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

// SampleInfo and sampleTable, which the console voices read, are in port/console_sound.h.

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
