// The sound glue of the port: sound output at start-up, the wave banks that stand in for the
// console's sample banks, and the CD music that keeps playing.
#pragma once
#include <cstdint>

constexpr int kWaveFileCount = 49;
constexpr int kMapCount = 18;
constexpr int kAmbientNameCount = 183;
constexpr int kFrontEndSounds = 4;
constexpr int kRaceSounds = 45;

extern const char* const waveFileList[kWaveFileCount];
extern const int32_t ambientSoundCount[kMapCount];
extern const int32_t ambientSoundFirst[kMapCount];
extern const char* const ambientSoundNames[kAmbientNameCount];

extern int32_t soundEnabled;
extern int32_t soundSlotCount;
extern int32_t cdMusicPlaying;
extern int32_t cdMusicTrack;
extern int32_t cdMusicNextTrack;

void StartSoundOutput();
int32_t LoadFrontEndSounds();
void LoadGameSounds(int32_t map);
// A slot without a loaded wave reports length 0 (silent) and 11025 Hz, the output rate, so that a
// caller dividing by the rate never divides by 0.
void GetSampleInfo(uint32_t* outLength, uint32_t* outRate, uint32_t* outSpare, int32_t slot);
void FreeSampleSlots(int32_t n);
int32_t PlayCDTrack(int32_t x, const int32_t* track, int32_t y);
void UpdateCDMusic();
int32_t ResetCDAudio();

// Back to the values at load (tests start clean).
void ResetSoundStartupState();
