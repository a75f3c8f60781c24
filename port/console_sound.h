// The console's 24 sound voices, master levels and CD calls, on the PC's DirectSound voices and MCI
// CD audio. The pad buffers, which the console library kept beside them, are in port/console_pads.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/console_pads.h"

// The record the game's sound code fills and hands to UpdateVoiceSettings: 16 words. This one
// layout is shared by the writer (the game's sound code) and the reader below.
//
// pitch: 1024 plays the sample at its own rate (frequency = pitch / 1024 x the sample's rate).
// The game's pitch argument has 4096 for the sample's own rate, so its writer stores that pitch
// >> 2 here and does not fold the sample's rate in a second time.
struct VoiceAttributes {
  uint32_t voiceMask;        // +0: bit k = console voice k
  uint32_t attributeMask;    // +4: bits 0/1 volumes, bit 4 pitch, bit 7 whole record
  int16_t volumeLeft;        // +8
  int16_t volumeRight;       // +10
  int16_t levelA;            // +12
  int16_t levelB;            // +14
  int16_t volumeModes[2];    // +16, not read
  uint16_t pitch;            // +20
  uint16_t notes[3];         // +22, not read
  uint32_t sampleStart;      // +28: the game writes the sample number here too
  uint32_t sampleSlot;       // +32: game sample number = platform sample slot
  uint32_t envelopeModes[3]; // +36: the game writes 5, 5, 7; not read
  int16_t envelopeRates[4];  // +48: 1 each; not read
  int16_t sustainLevel;      // +56: 31; not read
  int16_t spare[3];          // +58
};
static_assert(sizeof(VoiceAttributes) == 64);
static_assert(offsetof(VoiceAttributes, attributeMask) == 4 && offsetof(VoiceAttributes, volumeLeft) == 8 &&
              offsetof(VoiceAttributes, volumeRight) == 10 && offsetof(VoiceAttributes, levelA) == 12 &&
              offsetof(VoiceAttributes, levelB) == 14 && offsetof(VoiceAttributes, pitch) == 20 &&
              offsetof(VoiceAttributes, sampleStart) == 28 && offsetof(VoiceAttributes, sampleSlot) == 32);

constexpr uint32_t kVoiceAttrVolumeLeft = 0x01;
constexpr uint32_t kVoiceAttrVolumeRight = 0x02;
constexpr uint32_t kVoiceAttrPitch = 0x10;
constexpr uint32_t kVoiceAttrWhole = 0x80;
constexpr uint16_t kVoicePitchOwnRate = 1024;

// The game's common sound-attribute record handed to SetMasterLevels: 40 bytes.
struct MasterLevels {
  uint32_t mask;            // +0: bits 0 and 1 master volumes, bits 6 and 7 CD volume
  int16_t masterLeft;       // +4
  int16_t masterRight;      // +6
  int16_t unreadLevels[4];  // +8, not read
  int16_t cdLeft;           // +16
  int16_t cdRight;          // +18
  uint32_t words20[2];      // +20, not read
  int16_t halves28[2];      // +28, not read
  uint32_t words32[2];      // +32, not read
};
static_assert(sizeof(MasterLevels) == 40);
static_assert(offsetof(MasterLevels, masterLeft) == 4 && offsetof(MasterLevels, masterRight) == 6 &&
              offsetof(MasterLevels, cdLeft) == 16 && offsetof(MasterLevels, cdRight) == 18);

// A CD level from the music volume (0..256): music volume x 128, held to the int16 range, since
// 256 x 128 would wrap to -32768 and read as "CD off".
// The product is taken in 64 bits: the stored word may be any value.
constexpr int16_t CdLevelFromMusicVolume(int64_t musicVolume) {
  int64_t level = musicVolume * 128;
  return static_cast<int16_t>(level < 0 ? 0 : level > 32767 ? 32767 : level);
}

struct ConsoleVoice {
  int32_t state;          // 1 keyed on, -1 free
  int32_t platformVoice;  // DirectSound voice 0..31, -1 none
  int32_t volume;         // hundredths of a decibel, -10000..0 (-1 when free)
  VoiceAttributes attributes;
};

// One game sample as the game's sample registration fills it from GetSampleInfo; the voices read
// its rate and loop flag. The table is the game's (game/sim/game_sound.cpp).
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

constexpr int kConsoleVoices = 24;
extern ConsoleVoice consoleVoices[kConsoleVoices];
extern int32_t masterVolumeLeft, masterVolumeRight;

void VoiceKeyOnOff(int32_t on, uint32_t voiceMask);
int32_t UpdateVoiceSettings(const VoiceAttributes* attributes);
void SetMasterLevels(const MasterLevels* levels);
int32_t ComputeVoiceVolume(int32_t voice);
void ReadVoiceLevels(int32_t voice, int16_t* outLeft, int16_t* outRight, int16_t* outA, int16_t* outB);
int32_t SetVoiceEffectFlag(int32_t on, uint32_t voiceMask);
// The end of every vertical-blank wait: voices whose platform voice stopped are free again.
void ReleaseFinishedVoices();
// The sound glue's first step before loading samples: stops and frees every keyed voice.
void FreeConsoleVoices();

int32_t MaximiseCdVolume(void* record);
int32_t QueryCdStatus(int32_t a, void* b);
int32_t ResetCdState(int32_t x);
int32_t IssueCdSetup(int32_t command, void* parameters, void* result);
int32_t IssueCdCommand(int32_t command, void* parameters, void* result);

int32_t OpenSoundLayer(int32_t x);
int32_t SetSoundLayerParams(void* record);
int32_t SetSoundLayerMode(int32_t mode);
int32_t CommitSoundLayerParams(void* record);
int32_t EnableSoundLayer(int32_t x);
void StopSoundLayer();
void ResetSoundLayer();
int32_t FreeSoundLayerBuffer(int32_t size, void* buffer);
int32_t CloseSoundLayer(int32_t x);

// Back to the values at program start (tests start clean).
void ResetConsoleSoundState();
