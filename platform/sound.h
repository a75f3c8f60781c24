// DirectSound devices, samples and voices, and the RIFF wave-file readers.
#pragma once
#include <cstdint>

#include "host/dsound/dsound.h"
#include "host/mci/mmio.h"

constexpr int kMaxSoundDevices = 16;
constexpr int kSampleSlots = 64;
constexpr int kVoiceCount = 32;

struct SoundDevice {
  char* moduleName;
  char* description;
  DSCAPS caps;
  int32_t hasGuid;
  GUID guid;
};

// One loaded wave file and its DirectSound buffer; valid is 1 when it loaded.
struct ExSample {
  int32_t valid;
  char fileName[256];
  LPDIRECTSOUNDBUFFER buffer;
  WAVEFORMATEX* format;
  uint8_t* data;
  uint32_t dataSize;
};

// One voice: a duplicate of a sample's buffer with its own volume, frequency and pan.
class ExSoundBuffer {
 public:
  ExSoundBuffer() = default;
  ~ExSoundBuffer();
  ExSoundBuffer(const ExSoundBuffer&) = delete;
  ExSoundBuffer& operator=(const ExSoundBuffer&) = delete;

  HRESULT Play(LPDIRECTSOUNDBUFFER source, int32_t volume, int32_t frequency, int32_t pan, int32_t loop);
  int32_t Stop();
  int32_t IsPlaying();
  int32_t SetVolume(int32_t volume);
  int32_t SetFrequency(int32_t frequency);
  int32_t SetPan(int32_t pan);
  void ReleaseBuffer();

  LPDIRECTSOUNDBUFFER buffer = nullptr;
  int32_t looping = 0;
};

extern SoundDevice soundDevices[kMaxSoundDevices];
extern int32_t soundDeviceCount;
extern int32_t currentSoundDevice;
extern int32_t soundRate, soundBits, soundChannels, soundDeviceOpened;
extern LPDIRECTSOUND directSound;
extern LPDIRECTSOUNDBUFFER primarySoundBuffer;
// 1 while sound output is open.
extern int32_t soundOpen;
extern ExSample* sampleSlots[kSampleSlots];
extern ExSoundBuffer* voices[kVoiceCount];
extern int32_t lastVoice;

int32_t ExEnumSoundDevices();
int32_t ExFreeSoundDevices();
int32_t ExSoundOpen(int32_t rate, int32_t bits, int32_t channels, int32_t device);
int32_t ExSoundClose();

int32_t ExLoadSample(int32_t slot, const char* fileName, uint32_t offset);
int32_t ExFreeSample(int32_t slot);

int32_t ExPlaySample(int32_t slot, int32_t volume, int32_t frequency, int32_t pan, int32_t loop);
int32_t ExIsVoicePlaying(int32_t voice);
int32_t ExStopVoice(int32_t voice);
int32_t ExStopAllVoices();
int32_t ExSetVoiceVolume(int32_t voice, int32_t volume);
int32_t ExSetVoiceFrequency(int32_t voice, int32_t frequency);
int32_t ExSetVoicePan(int32_t voice, int32_t pan);

// RIFF WAVE readers. The format record is allocated (18 bytes plus its extra bytes) and freed by
// WaveCloseFile or by the caller with ExFree.
HRESULT WaveOpenFile(const char* fileName, HMMIO* outHandle, WAVEFORMATEX** outFormat, MMCKINFO* outRiffChunk,
                     uint32_t offset);
HRESULT WaveSeekFile(HMMIO handle, WAVEFORMATEX** outFormat, MMCKINFO* outRiffChunk, uint32_t offset);
HRESULT WaveFindData(HMMIO handle, MMCKINFO* outDataChunk, const MMCKINFO* riffChunk);
HRESULT WaveReadData(HMMIO handle, uint32_t size, uint8_t* destination, MMCKINFO* dataChunk, uint32_t* outRead);
HRESULT WaveLoadWhole(const char* fileName, uint32_t* outSize, WAVEFORMATEX** outFormat, uint8_t** outData,
                      uint32_t offset);
HRESULT WaveCloseFile(HMMIO* handle, WAVEFORMATEX** format);

// Closes sound and clears every table (tests start clean).
void ResetSoundState();
