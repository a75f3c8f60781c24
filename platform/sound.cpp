/*
 * Plays samples from wave files through DirectSound and parses those files through the multimedia
 * I/O calls. ExEnumSoundDevices fills the device table, ExSoundOpen opens one entry, ExLoadSample
 * reads a file into a slot's buffer, and ExPlaySample gives a free voice a duplicate of that
 * buffer. directSound is shared by all of these steps, and soundOpen becomes 1 only when the whole
 * opening has succeeded. Closing runs the other way: voices, samples, primary buffer, device.
 */
#include "platform/sound.h"

#include <cstring>
#include <new>
#include <string>
#include <cstdio>

#include "platform/app_shell.h"
#include "platform/fatal_errors.h"
#include "platform/memory_blocks.h"

SoundDevice soundDevices[kMaxSoundDevices];
int32_t soundDeviceCount = 0;
// The device last opened with success, used when ExSoundOpen is asked for device -1.
int32_t currentSoundDevice = 0;
// What the latest ExSoundOpen asked for. These are stored before the attempt, so they may describe
// one that failed.
int32_t soundRate = 0, soundBits = 0, soundChannels = 0, soundDeviceOpened = 0;
LPDIRECTSOUND directSound = nullptr;
LPDIRECTSOUNDBUFFER primarySoundBuffer = nullptr;
int32_t soundOpen = 0;
// Each slot owns its record; null means an empty slot.
ExSample* sampleSlots[kSampleSlots];
// Voices are made on first use and then reused until the device is closed.
ExSoundBuffer* voices[kVoiceCount];
// The voice given out last, where the next search for a free one starts.
int32_t lastVoice = 0;

namespace {

// DirectSound objects are released until no reference is left.
template <typename T>
void ReleaseAll(T*& object) {
  if (!object) return;
  while (object->Release() > 0) {
  }
  object = nullptr;
}

// Unlike a plain copy, null becomes an empty string, and a refused allocation goes to
// ExOutOfMemory.
char* CopyString(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(ExAlloc(static_cast<uint32_t>(n)));
  if (!copy) ExOutOfMemory();
  std::memcpy(copy, text, n);
  return copy;
}

// Fills the entry at count but advances count only once the device has opened and told its
// capabilities. If device 1 of three fails, the third is written over it at index 1, so the
// counted entries have no gaps.
BOOL EnumCallback(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context) {
  int32_t& count = *static_cast<int32_t*>(context);
  // The table holds 16 devices; the rest are not listed.
  if (count >= kMaxSoundDevices) return TRUE;
  SoundDevice& d = soundDevices[count];
  // An entry left by a device that was not counted is written again: free its strings first.
  ExFree(d.moduleName);
  ExFree(d.description);
  d.moduleName = CopyString(module);
  d.description = CopyString(description);
  // DirectSound reports its default device with a null GUID. hasGuid keeps that fact, so that
  // ExSoundOpen can pass null again.
  if (guid) {
    d.guid = *guid;
    d.hasGuid = 1;
  } else {
    std::memset(&d.guid, 0, sizeof d.guid);
    d.hasGuid = 0;
  }
  // The shared pointer serves as the probe, so it must be null here. While a device is open, no
  // entry is counted.
  if (directSound || FAILED(DirectSoundCreate(guid, &directSound, nullptr))) return TRUE;
  // DirectSound checks the size member and refuses the structure without it.
  d.caps.dwSize = sizeof(DSCAPS);
  if (FAILED(directSound->GetCaps(&d.caps))) {
    ReleaseAll(directSound);
    return TRUE;
  }
  ReleaseAll(directSound);
  ++count;
  return TRUE;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSampleSlots; }
bool ValidVoice(int32_t voice) { return voice >= 0 && voice < kVoiceCount; }

// The format came from ExAlloc and the record from new, so each is freed in its own way. The raw
// data is not handled here, because ExLoadSample frees it before it returns.
void FreeSampleRecord(ExSample* sample) {
  if (!sample) return;
  ExFree(sample->format);
  sample->format = nullptr;
  if (sample->buffer) sample->buffer->Release();
  sample->buffer = nullptr;
  sample->valid = 0;
  delete sample;
}

// The size of the open file, keeping the file position.
LONG FileSize(HMMIO handle) {
  LONG here = mmioSeek(handle, 0, SEEK_CUR);
  LONG size = mmioSeek(handle, 0, SEEK_END);
  mmioSeek(handle, here, SEEK_SET);
  return size;
}

// Wave files are little-endian. Building the value from bytes works at any alignment: 0x44, 0xAC
// gives 0xAC44, which is 44100.
WORD U16(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD U32(const uint8_t* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

// Steps 3 and 4 of opening a wave file: the RIFF chunk, the "fmt " chunk and the format record.
// Outside input: the chunk must lie inside the file, the extra bytes inside the chunk, and a
// format must have a rate and a block alignment; PCM must be 8 or 16 bits, one or two channels.
HRESULT ReadFormat(HMMIO handle, WAVEFORMATEX** outFormat, MMCKINFO* outRiff) {
  // The position is kept because the RIFF search starts from it, and the caller may have moved it
  // to an offset.
  LONG fileSize = FileSize(handle);
  outRiff->fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(handle, outRiff, nullptr, MMIO_FINDRIFF) != 0) return E_FAIL;
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(handle, &fmt, outRiff, MMIO_FINDCHUNK) != 0) return E_FAIL;
  if (fmt.cksize < 16) return E_FAIL;
  // The sum is made in 64 bits because a large chunk size would wrap in 32: 20 + 0xFFFFFFF0 would
  // come out as 4 and pass.
  if (fileSize < 0 || static_cast<uint64_t>(fmt.dwDataOffset) + fmt.cksize > static_cast<uint64_t>(fileSize))
    return E_FAIL;
  uint8_t pcm[16];
  if (mmioRead(handle, reinterpret_cast<HPSTR>(pcm), 16) != 16) return E_FAIL;
  WAVEFORMATEX head{};
  head.wFormatTag = U16(pcm);
  head.nChannels = U16(pcm + 2);
  head.nSamplesPerSec = U32(pcm + 4);
  head.nAvgBytesPerSec = U32(pcm + 8);
  head.nBlockAlign = U16(pcm + 12);
  head.wBitsPerSample = U16(pcm + 14);
  if (head.nSamplesPerSec == 0 || head.nBlockAlign == 0 || head.nChannels == 0) return E_FAIL;
  if (head.wFormatTag == WAVE_FORMAT_PCM) {
    // The derived fields must agree with the basic ones. For 16-bit stereo at 22050 the block
    // alignment is 2 * 16 / 8 = 4 and the byte rate 22050 * 4 = 88200.
    if ((head.wBitsPerSample != 8 && head.wBitsPerSample != 16) || head.nChannels > 2 ||
        head.nBlockAlign != head.nChannels * head.wBitsPerSample / 8 ||
        head.nAvgBytesPerSec != head.nSamplesPerSec * head.nBlockAlign)
      return E_FAIL;
    head.cbSize = 0;
  } else {
    uint8_t extra[2];
    // Other formats add a 2-byte count after the 16 basic bytes, so their chunk needs at least 18.
    // That also keeps the subtraction below from wrapping.
    if (fmt.cksize < 18 || mmioRead(handle, reinterpret_cast<HPSTR>(extra), 2) != 2) return E_FAIL;
    head.cbSize = U16(extra);
    if (head.cbSize > fmt.cksize - 18) return E_FAIL;
  }
  // The extra bytes follow directly after the 18 bytes of WAVEFORMATEX in one block. On success
  // the caller owns it and frees it with ExFree.
  auto* format = static_cast<WAVEFORMATEX*>(ExAlloc(18u + head.cbSize));
  if (!format) return E_FAIL;
  std::memcpy(format, &head, sizeof head);
  if (head.cbSize > 0 &&
      mmioRead(handle, reinterpret_cast<HPSTR>(format) + 18, head.cbSize) != static_cast<LONG>(head.cbSize)) {
    ExFree(format);
    return E_FAIL;
  }
  if (mmioAscend(handle, &fmt, 0) != 0) {
    ExFree(format);
    return E_FAIL;
  }
  *outFormat = format;
  return S_OK;
}

}  // namespace

// --- devices and output ---

int32_t ExEnumSoundDevices() {
  for (SoundDevice& d : soundDevices) {
    ExFree(d.moduleName);
    ExFree(d.description);
    d = SoundDevice{};
  }
  soundDeviceCount = 0;
  int32_t count = 0;
  // The callback counts in a local variable, so soundDeviceCount stays 0 when the enumeration
  // fails.
  if (FAILED(DirectSoundEnumerateA(EnumCallback, &count))) return 0;
  soundDeviceCount = count;
  for (ExSample*& slot : sampleSlots) slot = nullptr;
  return 1;
}

// The pointers are cleared along with the strings, so a later enumeration or a second call does
// not free them twice. The other members stay as they were.
int32_t ExFreeSoundDevices() {
  for (SoundDevice& d : soundDevices) {
    ExFree(d.moduleName);
    ExFree(d.description);
    d.moduleName = nullptr;
    d.description = nullptr;
  }
  return 1;
}

int32_t ExSoundOpen(int32_t rate, int32_t bits, int32_t channels, int32_t device) {
  // A device that is already open has to be closed first.
  if (directSound) return 0;
  if (channels < 1 || channels > 2) return 0;
  if (device == -1) device = currentSoundDevice;
  if (device < 0 || device >= kMaxSoundDevices) return 0;
  soundRate = rate;
  soundBits = bits;
  soundChannels = channels;
  soundDeviceOpened = device;
  const SoundDevice& d = soundDevices[device];
  // From here each step runs only if `ok` still holds, and any failure ends in the one clean-up
  // below.
  bool ok = SUCCEEDED(DirectSoundCreate(d.hasGuid ? &d.guid : nullptr, &directSound, nullptr));
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  ok = ok && SUCCEEDED(directSound->GetCaps(&caps));
  if (ok) {
    // Collects every capability the request needs. Stereo at 16 bits needs both PRIMARYSTEREO and
    // PRIMARY16BIT, so the test compares with the whole mask instead of looking for any common
    // bit.
    DWORD need = (channels == 1 ? DSCAPS_PRIMARYMONO : DSCAPS_PRIMARYSTEREO) |
                 (bits == 8 ? DSCAPS_PRIMARY8BIT : bits == 16 ? DSCAPS_PRIMARY16BIT : 0);
    // The sign is tested before the cast, because a negative rate would turn into a huge unsigned
    // one and pass the minimum.
    ok = (bits == 8 || bits == 16) && (caps.dwFlags & need) == need && rate >= 0 &&
         static_cast<DWORD>(rate) >= caps.dwMinSecondarySampleRate;
  }
  ok = ok && SUCCEEDED(directSound->SetSpeakerConfig(channels == 1 ? DSSPEAKER_MONO : DSSPEAKER_STEREO));
  // DirectSound lets a program set the primary buffer's format only above the normal cooperative
  // level, so this comes before SetFormat.
  ok = ok && SUCCEEDED(directSound->SetCooperativeLevel(mainWindow, DSSCL_EXCLUSIVE));
  if (ok) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ok = SUCCEEDED(directSound->CreateSoundBuffer(&desc, &primarySoundBuffer, nullptr));
  }
  if (ok) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = static_cast<WORD>(bits);
    ok = SUCCEEDED(primarySoundBuffer->SetFormat(&f));
  }
  // Either pointer may still be null here, which ReleaseAll accepts. With directSound null again,
  // another open can be tried.
  if (!ok) {
    ReleaseAll(primarySoundBuffer);
    ReleaseAll(directSound);
    soundOpen = 0;
    return 0;
  }
  for (ExSoundBuffer*& v : voices) v = nullptr;
  soundOpen = 1;
  currentSoundDevice = device;
  return 1;
}

int32_t ExSoundClose() {
  if (!soundOpen) return 0;
  // This and ExFreeSample refuse to work once soundOpen is 0, so the flag is cleared last.
  ExStopAllVoices();
  for (int slot = 0; slot < kSampleSlots; ++slot) ExFreeSample(slot);
  for (ExSoundBuffer*& v : voices) {
    delete v;
    v = nullptr;
  }
  lastVoice = 0;
  ReleaseAll(primarySoundBuffer);
  ReleaseAll(directSound);
  soundOpen = 0;
  return 1;
}

// --- samples ---

int32_t ExLoadSample(int32_t slot, const char* fileName, uint32_t offset) {
  if (!soundOpen || !ValidSlot(slot)) return 0;
  auto* sample = new (std::nothrow) ExSample{};
  if (!sample) return 0;
  // A record already in the slot is freed rather than lost.
  FreeSampleRecord(sampleSlots[slot]);
  // The record goes into the slot before the file is read and stays there even if loading fails,
  // with valid 0.
  sampleSlots[slot] = sample;
  sample->valid = 1;
  std::snprintf(sample->fileName, sizeof sample->fileName, "%s", fileName ? fileName : "");
  // A name too long for the record is refused, so a shortened name is never the only trace of a
  // loaded file.
  if (!fileName || std::strlen(fileName) >= sizeof sample->fileName ||
      WaveLoadWhole(fileName, &sample->dataSize, &sample->format, &sample->data, offset) != 0)
    sample->valid = 0;
  // The steps below run even after a failed load, then with size 0 and no format. valid is only
  // ever cleared from here on, so the result stays 0 whatever they return.
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // DirectSound refuses volume, pan and frequency changes on a buffer made without these flags,
  // and the voices' duplicates take them over.
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  desc.dwBufferBytes = sample->dataSize;
  desc.lpwfxFormat = sample->format;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  if (FAILED(directSound->CreateSoundBuffer(&desc, &sample->buffer, nullptr))) {
    sample->valid = 0;
  } else if (FAILED(sample->buffer->Lock(0, sample->dataSize, &part1, &bytes1, &part2, &bytes2, 0))) {
    sample->valid = 0;
  } else {
    // The lock covers the whole buffer from position 0, so it does not wrap and the first part
    // holds all the data.
    std::memcpy(part1, sample->data, bytes1);
    if (FAILED(sample->buffer->Unlock(part1, bytes1, part2, bytes2)) || FAILED(sample->buffer->SetVolume(0)) ||
        FAILED(sample->buffer->SetPan(0)))
      sample->valid = 0;
  }
  // The sound buffer has its own copy by now, so the file data is dropped on success and on
  // failure alike.
  ExFree(sample->data);
  sample->data = nullptr;
  return sample->valid;
}

int32_t ExFreeSample(int32_t slot) {
  if (!soundOpen || !ValidSlot(slot)) return 0;
  FreeSampleRecord(sampleSlots[slot]);
  sampleSlots[slot] = nullptr;
  return 1;
}

// --- voices ---

ExSoundBuffer::~ExSoundBuffer() {
  if (buffer) buffer->Stop();
  ReleaseBuffer();
}

void ExSoundBuffer::ReleaseBuffer() { ReleaseAll(buffer); }

// Drops the voice's previous buffer and starts a duplicate of the source. If a later step fails,
// the duplicate stays in the voice but is not playing, so ExPlaySample can pick that voice again.
HRESULT ExSoundBuffer::Play(LPDIRECTSOUNDBUFFER source, int32_t volume, int32_t frequency, int32_t pan,
                            int32_t loop) {
  ReleaseBuffer();
  // A duplicate shares the sample memory but has its own position and settings, so one sample can
  // sound in several voices at once.
  HRESULT r = directSound ? directSound->DuplicateSoundBuffer(source, &buffer) : DSERR_INVALIDCALL;
  if (FAILED(r)) return r;
  looping = loop != 0;
  if (FAILED(r = buffer->SetVolume(volume))) return r;
  if (FAILED(r = buffer->SetFrequency(static_cast<DWORD>(frequency)))) return r;
  if (FAILED(r = buffer->SetPan(pan))) return r;
  if (FAILED(r = buffer->SetCurrentPosition(0))) return r;
  if (FAILED(r = buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0))) return r;
  return 0;
}

int32_t ExSoundBuffer::Stop() {
  // A voice without a buffer counts as stopped. If the stop below fails, the buffer is kept so
  // that it can be tried again.
  if (!buffer) return 1;
  if (FAILED(buffer->Stop())) return 0;
  ReleaseBuffer();
  looping = 0;
  return 1;
}

int32_t ExSoundBuffer::IsPlaying() {
  DWORD status = 0;
  if (!buffer || FAILED(buffer->GetStatus(&status))) return 0;
  return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int32_t ExSoundBuffer::SetVolume(int32_t volume) {
  // Settings change only while the voice sounds; a finished one gives 0. This test also covers a
  // null buffer, as it does in the next two methods.
  if (!IsPlaying()) return 0;
  return SUCCEEDED(buffer->SetVolume(volume)) ? 1 : 0;
}

int32_t ExSoundBuffer::SetFrequency(int32_t frequency) {
  if (!IsPlaying()) return 0;
  return SUCCEEDED(buffer->SetFrequency(static_cast<DWORD>(frequency))) ? 1 : 0;
}

int32_t ExSoundBuffer::SetPan(int32_t pan) {
  if (!IsPlaying()) return 0;
  return SUCCEEDED(buffer->SetPan(pan)) ? 1 : 0;
}

int32_t ExPlaySample(int32_t slot, int32_t volume, int32_t frequency, int32_t pan, int32_t loop) {
  // These are DirectSound's own ranges, with volume and pan in hundredths of a decibel: a volume
  // of -600 is 6 dB quieter. Values outside are refused, not clamped.
  if (!soundOpen || !ValidSlot(slot) || volume < -10000 || volume > 0 || frequency < 100 || frequency > 100000 ||
      pan < -10000 || pan > 10000)
    return -1;
  // An empty slot plays nothing (the slot number alone says nothing about its record).
  ExSample* sample = sampleSlots[slot];
  if (!sample || !sample->buffer) return -1;
  int32_t found = -1;
  for (int n = 0; n < kVoiceCount; ++n) {
    // Looks at each voice once, from lastVoice onwards and round through 0. When all are busy the
    // sample is not played, so a sounding voice is never cut off.
    int32_t v = (lastVoice + n) % kVoiceCount;
    ExSoundBuffer* voice = voices[v];
    if (!voice || !voice->buffer) {
      found = v;
      break;
    }
    DWORD status = 0;
    if (FAILED(voice->buffer->GetStatus(&status))) return -1;
    if (!(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING))) {
      found = v;
      break;
    }
  }
  if (found < 0) return -1;
  lastVoice = found;
  // The voice object is made at its first use. Later plays reuse it and only exchange its buffer.
  if (!voices[found]) voices[found] = new (std::nothrow) ExSoundBuffer;
  if (!voices[found]) return -1;
  if (voices[found]->Play(sample->buffer, volume, frequency, pan, loop) != 0) return -1;
  return found;
}

int32_t ExIsVoicePlaying(int32_t voice) {
  if (!soundOpen || !ValidVoice(voice) || !voices[voice]) return 0;
  return voices[voice]->IsPlaying();
}

int32_t ExStopVoice(int32_t voice) {
  if (!soundOpen || !ValidVoice(voice)) return 0;
  // A voice that was never used is already silent, which counts as success.
  if (!voices[voice]) return 1;
  return voices[voice]->Stop();
}

// Goes on after a failure, so one voice that will not stop does not keep the others playing. The
// result is 1 only when all of them stopped.
int32_t ExStopAllVoices() {
  if (!soundOpen) return 0;
  int32_t all = 1;
  for (int v = 0; v < kVoiceCount; ++v)
    if (ExStopVoice(v) != 1) all = 0;
  return all;
}

// Takes the same range as ExPlaySample and gives 0 for anything outside it, for an unused voice
// and for one that has ended.
int32_t ExSetVoiceVolume(int32_t voice, int32_t volume) {
  if (!ValidVoice(voice) || volume < -10000 || volume > 0 || !voices[voice]) return 0;
  return voices[voice]->SetVolume(volume);
}

int32_t ExSetVoiceFrequency(int32_t voice, int32_t frequency) {
  if (!soundOpen || !ValidVoice(voice) || frequency < 100 || frequency > 100000 || !voices[voice]) return 0;
  return voices[voice]->SetFrequency(frequency);
}

int32_t ExSetVoicePan(int32_t voice, int32_t pan) {
  if (!soundOpen || !ValidVoice(voice) || pan < -10000 || pan > 10000 || !voices[voice]) return 0;
  return voices[voice]->SetPan(pan);
}

// --- wave files ---

HRESULT WaveOpenFile(const char* fileName, HMMIO* outHandle, WAVEFORMATEX** outFormat, MMCKINFO* outRiffChunk,
                     uint32_t offset) {
  *outFormat = nullptr;
  // mmioOpenA takes a writable string, so it gets a copy instead of the caller's constant one.
  std::string name = fileName ? fileName : "";
  HMMIO handle = mmioOpenA(name.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (!handle) return E_FAIL;
  // A wave may start inside a larger file. The RIFF search begins at this offset.
  if (offset > 0 && mmioSeek(handle, static_cast<LONG>(offset), SEEK_SET) < 0)
    ExFatalError("WaveOpenFile: Seek", "Seek failed SR");
  if (ReadFormat(handle, outFormat, outRiffChunk) != S_OK) {
    mmioClose(handle, 0);
    *outHandle = nullptr;
    return E_FAIL;
  }
  *outHandle = handle;
  return S_OK;
}

// Reads another wave header through a handle that is already open. The pointer in outFormat is
// overwritten without being freed, so the caller must have dealt with the earlier format.
HRESULT WaveSeekFile(HMMIO handle, WAVEFORMATEX** outFormat, MMCKINFO* outRiffChunk, uint32_t offset) {
  if (!handle) ExFatalError("WaveSeekFile", "Seek failed SR");
  *outFormat = nullptr;
  if (mmioSeek(handle, static_cast<LONG>(offset), SEEK_SET) < 0) ExFatalError("WaveSeekFile: Seek", "Seek failed SR");
  return ReadFormat(handle, outFormat, outRiffChunk);
}

HRESULT WaveFindData(HMMIO handle, MMCKINFO* outDataChunk, const MMCKINFO* riffChunk) {
  // The RIFF chunk's data begins with the 4-byte form type, and its sub-chunks follow. With the
  // RIFF header at 0 the data offset is 8, so the search starts at 12.
  if (mmioSeek(handle, static_cast<LONG>(riffChunk->dwDataOffset + 4), SEEK_SET) < 0) return -1;
  outDataChunk->ckid = mmioFOURCC('d', 'a', 't', 'a');
  return static_cast<HRESULT>(mmioDescend(handle, outDataChunk, riffChunk, MMIO_FINDCHUNK));
}

// Copies straight out of the I/O buffer and lowers the chunk's remaining size by what it read, so
// repeated calls stream the data. With 10000 bytes left and a size of 4096, three calls give 4096,
// 4096 and 1808.
HRESULT WaveReadData(HMMIO handle, uint32_t size, uint8_t* destination, MMCKINFO* dataChunk, uint32_t* outRead) {
  MMIOINFO info{};
  *outRead = 0;
  if (HRESULT r = static_cast<HRESULT>(mmioGetInfo(handle, &info, 0))) return r;
  uint32_t n = size < dataChunk->cksize ? size : dataChunk->cksize;
  uint32_t done = 0;
  while (done < n) {
    // The buffer is used up and must be refilled. If it is still empty after that, the file ended
    // before the chunk did, and the result is 1 with outRead left at 0.
    if (info.pchNext == info.pchEndRead) {
      if (HRESULT r = static_cast<HRESULT>(mmioAdvance(handle, &info, MMIO_READ))) return r;
      if (info.pchNext == info.pchEndRead) return 1;
    }
    uint32_t here = static_cast<uint32_t>(info.pchEndRead - info.pchNext);
    if (here > n - done) here = n - done;
    std::memcpy(destination + done, info.pchNext, here);
    info.pchNext += here;
    done += here;
  }
  dataChunk->cksize -= n;
  // Hands the moved read pointer back to the file. Without this the next read would start again at
  // the old place.
  if (HRESULT r = static_cast<HRESULT>(mmioSetInfo(handle, &info, 0))) return r;
  *outRead = n;
  return 0;
}

// On success the caller owns the format and the data, both to be freed with ExFree. On failure
// both are null, the size is 0 and the result is nonzero; the file is closed in either case.
HRESULT WaveLoadWhole(const char* fileName, uint32_t* outSize, WAVEFORMATEX** outFormat, uint8_t** outData,
                      uint32_t offset) {
  HMMIO handle = nullptr;
  MMCKINFO riff{}, data{};
  *outData = nullptr;
  *outSize = 0;
  HRESULT r = WaveOpenFile(fileName, &handle, outFormat, &riff, offset);
  if (r != 0) return r;
  r = WaveFindData(handle, &data, &riff);
  // Only PCM data that the file really holds is read: the declared size is never allocated blind.
  if (r == 0) {
    LONG fileSize = FileSize(handle);
    if ((*outFormat)->wFormatTag != WAVE_FORMAT_PCM || data.cksize == 0 || fileSize < 0 ||
        static_cast<uint64_t>(data.dwDataOffset) + data.cksize > static_cast<uint64_t>(fileSize))
      r = E_FAIL;
  }
  if (r == 0) {
    *outData = static_cast<uint8_t*>(ExAlloc(data.cksize));
    if (!*outData) r = 1;
  }
  uint32_t read = 0;
  if (r == 0) r = WaveReadData(handle, data.cksize, *outData, &data, &read);
  if (r == 0) *outSize = read;
  if (r != 0) {
    ExFree(*outData);
    *outData = nullptr;
    ExFree(*outFormat);
    *outFormat = nullptr;
  }
  mmioClose(handle, 0);
  return r;
}

// Clears what it frees, so a second call with the same variables does nothing. Either argument may
// be null.
HRESULT WaveCloseFile(HMMIO* handle, WAVEFORMATEX** format) {
  if (format) {
    ExFree(*format);
    *format = nullptr;
  }
  if (handle && *handle) {
    mmioClose(*handle, 0);
    *handle = nullptr;
  }
  return 0;
}

void ResetSoundState() {
  if (soundOpen) ExSoundClose();
  ReleaseAll(primarySoundBuffer);
  ReleaseAll(directSound);
  soundOpen = 0;
  // Frees the records directly, because ExFreeSample refuses to work when sound is not open.
  for (ExSample*& slot : sampleSlots) {
    FreeSampleRecord(slot);
    slot = nullptr;
  }
  ExFreeSoundDevices();
  // The strings were freed just above; overwriting the entries first would lose them.
  for (SoundDevice& d : soundDevices) d = SoundDevice{};
  soundDeviceCount = 0;
  currentSoundDevice = 0;
  lastVoice = 0;
}
