// The game's sound over the 24 console voices: the sample table of the loaded wave bank, samples
// played on a chosen voice or on a free voice of the shared pool, the one-shot timers the tick
// callback counts down, eight positional sounds of the world, the master and music volumes and
// the CD music.
//
// Voices: 0-7 the racers' engine and own voices (looping, so nothing else takes them), 8-14 the
// pool that voice number 24 asks for, 15 the pause menu and in-race boxes, 16-23 the positional
// sounds. Pitches are the game's: 4096 plays a sample at its own rate. Volumes are console
// units, 8192 on both sides a centred sound at full level, scaled by the effects volume.
#pragma once
#include <cstdint>

#include "port/console_sound.h"

struct VoiceState {
  int32_t ticksLeft;   // of a one-shot sound
  int32_t looping;
};
constexpr int kVoiceStateCount = 24;
extern VoiceState voiceStates[kVoiceStateCount];

constexpr int32_t kPoolVoice = 24;
constexpr int32_t kPoolFirst = 8, kPoolLast = 14;
constexpr int32_t kMenuVoice = 15;
constexpr int32_t kEmitterVoiceFirst = 16;

// SampleInfo and sampleTable, which the console voices read, are in port/console_sound.h.
// Game samples 0-44 are the race bank's fixed samples; the map's ambient sounds follow.
constexpr int kGameSampleCount = 45;

// A positional sound of the world on voice kEmitterVoiceFirst + slot.
struct SoundEmitter {
  uint16_t left, right;   // target volumes
  int32_t distance;       // smaller is nearer
  uint32_t sample;
  uint32_t active;
  const void* owner;      // the object that makes the sound
  uint32_t source;        // who placed it (the drawing code passes its race view)
};
constexpr int kSoundEmitterCount = 8;
extern SoundEmitter soundEmitters[kSoundEmitterCount];

extern MasterLevels masterLevels;
extern int32_t cdPauseState;

// Plays sample `sample` (-1 stops the voice) on voice 0-23, or on a pool voice for 24, at
// `pitch` (4096 = the sample's own rate) with the volumes before the effects volume. Returns the
// voice used, or -1 (sound off, a bad voice or sample number, no pool voice free, or a pool
// request with both volumes 0).
int32_t PlaySample(int32_t voice, int32_t sample, int32_t pitch, int32_t left, int32_t right, int32_t reverb);
// Changes a playing voice: pitch (-1 keeps it), volumes moved half-way to left and right (left < 0
// keeps both); sample -1 stops it.
void UpdateVoice(int32_t voice, int32_t sample, int32_t pitch, int32_t left, int32_t right, int32_t reverb);

// Fills sampleTable for the loaded race bank from the loaded waves.
void RegisterLevelSamples(const void* waveData, int32_t map);
// Loads the four front-end sounds into entries 0-3.
void RegisterMenuSamples(const void* waveData);

// Lowering of the music while a jingle plays.
extern int32_t musicDuck;
extern int32_t musicDuckTotal;

void ShutdownGameSound();
void InitGameSound();
void ResetVolumes();
void SetCdMix();
void ClearVoices();
void ClearEmitter(int32_t slot);
void ClearEmitters();
// Plays a CD track as the music of the run.
int32_t StartMusic(int32_t track);
// Every frame while the race is halted: the voices fade toward silence.
void PauseSound();
// Every running frame.
void ResumeSound();
int32_t PauseCd();
int32_t ResumeCd();

int32_t FindFreeEmitter();
int32_t FindEmitterOfOwner(const void* owner);
int32_t FindEmitterSlot(int32_t distance, int32_t left, int32_t right);
void StopEmitter(uint32_t source, int32_t sample, const void* owner);
// 1 playing, 0 refused, -1 stopped.
int32_t UpdateEmitter(uint32_t source, int32_t sample, int32_t unused, int32_t distance, int32_t left, int32_t right,
                      uint32_t active, const void* owner);
int32_t UpdateNearEmitter(uint32_t source, int32_t sample, int32_t range, int32_t distance, int32_t left, int32_t right,
                          uint32_t active, const void* owner);
int32_t RefreshEmitter(uint32_t source, int32_t sample, int32_t unused, int32_t distance, int32_t left, int32_t right,
                       uint32_t active, const void* owner);

// The console pitch (1024 = own rate) that a game pitch (4096 = own rate) asks for.
uint16_t ConsolePitch(int32_t pitch);
// Ticks a one-shot sound of `sample` lasts at `pitch`; 0 for a silent pitch.
int32_t SampleTicks(int32_t sample, int32_t pitch);

void ResetGameSoundState();
