/*
 * Implements the DirectSound interfaces on top of the software mixer. DirectSoundCreate picks a
 * device and returns a DirectSound object, whose buffers register themselves with the mixer; the
 * mixer then calls back into each one to add its sound. Nothing plays on a thread here: the calls
 * that read or change playback first pump the mixer, which renders up to the present host clock
 * time. Buffers, the device list and the mixer share one recursive lock. Scripted failures are
 * tested before a call changes how a buffer plays.
 */
#include "host/dsound/dsound.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "host/dsound/mixer.h"
#include "host/win/faults.h"
#include "host/win/reset_hooks.h"

namespace {

// Built from the defaults on first use, then replaced whole by HostSoundSetDevices or a reset.
// Callers hold the mixer lock.
std::vector<HostSoundDevice>& Devices() {
  static std::vector<HostSoundDevice> devices = HostSoundDefaultDevices();
  return devices;
}

class SoundBuffer;
// Pointers to the existing buffers, primary ones included, without owning them. The constructor
// adds a buffer and its last Release takes it out, so calls that reach all buffers can walk this
// set under the mixer lock.
std::set<SoundBuffer*>& LiveBuffers() {
  static std::set<SoundBuffer*> buffers;
  return buffers;
}

// The mixing code relies on these limits: Frame reads only 8 or 16 bit samples in one or two
// channels, and sizes are divided by nBlockAlign, which cannot be 0 once this has passed.
bool ValidPcm(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels < 1 || f.nChannels > 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  // The frame size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4 bytes,
  // 8-bit mono needs 1.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  return true;
}

// One class serves both kinds of buffer. A primary buffer has no data and is never mixed; it only
// carries the mix format. A secondary buffer holds samples, possibly shared with duplicates, and
// its own position and settings. References start at 1, owned by whoever created it.
class SoundBuffer final : public IDirectSoundBuffer, public HostMixerSource {
 public:
  SoundBuffer(bool primary, DWORD flags, const WAVEFORMATEX& format, std::shared_ptr<std::vector<uint8_t>> data)
      : primary_(primary), flags_(flags), format_(format), data_(std::move(data)) {
    frequency_ = format_.nSamplesPerSec;
    LiveBuffers().insert(this);
    // Only secondary buffers have samples to mix, so a primary buffer stays out of the mixer's
    // list.
    if (!primary_) HostMixerAdd(this);
  }

  ULONG AddRef() override {
    std::lock_guard lock(HostMixerLock());
    return ++references_;
  }

  ULONG Release() override {
    std::lock_guard lock(HostMixerLock());
    ULONG left = --references_;
    if (left == 0) {
      // The mixer and the live set hold bare pointers, so both must forget the buffer before it is
      // deleted, or the next render would call into freed memory. The lock is global and outlives
      // the object, so the guard can still unlock it afterwards.
      HostMixerRemove(this);
      LiveBuffers().erase(this);
      delete this;
    }
    return left;
  }

  HRESULT GetStatus(DWORD* outStatus) override {
    if (!outStatus) return DSERR_INVALIDPARAM;
    std::lock_guard lock(HostMixerLock());
    if (HostCallFails("IDirectSoundBuffer::GetStatus")) return DSERR_GENERIC;
    // Rendering up to now lets a sound that has reached its end clear playing_ before the flags
    // are read.
    HostSoundPump();
    DWORD status = 0;
    if (playing_) status |= DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
    if (lost_) status |= DSBSTATUS_BUFFERLOST;
    *outStatus = status;
    return DS_OK;
  }

  HRESULT GetCurrentPosition(DWORD* outPlay, DWORD* outWrite) override {
    std::lock_guard lock(HostMixerLock());
    HostSoundPump();
    // The upper 32 bits of the position are whole frames; frame 300 of a 16-bit stereo buffer is
    // byte 1200. Both cursors report this same place.
    DWORD play = primary_ ? 0 : static_cast<DWORD>(position_ >> 32) * format_.nBlockAlign;
    if (outPlay) *outPlay = play;
    if (outWrite) *outWrite = play;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    std::lock_guard lock(HostMixerLock());
    if (primary_) return DSERR_INVALIDCALL;
    if (position >= Size()) return DSERR_INVALIDPARAM;
    HostSoundPump();
    // Rounds down to a whole frame and drops the fraction: with 4-byte frames, byte 10 becomes
    // frame 2, which reads back as byte 8.
    position_ = static_cast<uint64_t>(position / format_.nBlockAlign) << 32;
    return DS_OK;
  }

  HRESULT GetFormat(WAVEFORMATEX* outFormat, DWORD size, DWORD* outWritten) override {
    std::lock_guard lock(HostMixerLock());
    // The size is written even when no record is asked for or the given space is too small, so a
    // caller can ask for it first with a null outFormat.
    if (outWritten) *outWritten = sizeof(WAVEFORMATEX);
    if (!outFormat) return DS_OK;
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    std::memcpy(outFormat, &format_, sizeof(WAVEFORMATEX));
    return DS_OK;
  }

  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    std::lock_guard lock(HostMixerLock());
    if (!primary_) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    if (HostCallFails("IDirectSoundBuffer::SetFormat")) return DSERR_GENERIC;
    WAVEFORMATEX f;
    std::memcpy(&f, format, sizeof f);
    if (!ValidPcm(f)) return DSERR_BADFORMAT;
    format_ = f;
    // The mixer renders what is due in the old format, then restarts its output if the new one
    // differs. Secondary buffers keep their own formats and are converted as they are mixed.
    HostMixerSetFormat(HostAudioFormat{f.nSamplesPerSec, f.nChannels, f.wBitsPerSample});
    return DS_OK;
  }

  // Hands out pointers straight into the sample data. The range may run past the end of the buffer
  // and continue at its start, which is why there are two parts.
  HRESULT Lock(DWORD offset, DWORD bytes, void** outPart1, DWORD* outBytes1, void** outPart2, DWORD* outBytes2,
               DWORD flags) override {
    std::lock_guard lock(HostMixerLock());
    if (!outPart1 || !outBytes1) return DSERR_INVALIDPARAM;
    *outPart1 = nullptr;
    *outBytes1 = 0;
    if (outPart2) *outPart2 = nullptr;
    if (outBytes2) *outBytes2 = 0;
    // A primary buffer has no sample memory to hand out.
    if (primary_) return DSERR_PRIOLEVELNEEDED;
    if (lost_) return DSERR_BUFFERLOST;
    if (HostCallFails("IDirectSoundBuffer::Lock")) return DSERR_GENERIC;
    DWORD size = Size();
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      DWORD play = 0;
      GetCurrentPosition(&play, nullptr);
      // The caller's offset is replaced by the current position, brought up to the present by
      // GetCurrentPosition, which takes the recursive lock again.
      offset = play;
    }
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // Bytes up to the end of the buffer; the rest is the second part. With a size of 1000, offset
    // 900 and 300 bytes, the first part is 100 bytes and the second is 200 from the start.
    DWORD first = std::min(bytes, size - offset);
    *outPart1 = data_->data() + offset;
    *outBytes1 = first;
    if (bytes > first) {
      if (!outPart2 || !outBytes2) return DSERR_INVALIDPARAM;
      *outPart2 = data_->data();
      *outBytes2 = bytes - first;
    }
    return DS_OK;
  }

  // Writes went directly into the sample data, so there is nothing to copy back.
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }

  // Starts from the current position, so a stopped sound resumes where it was and one that ran out
  // begins again at frame 0. On a buffer already playing, only the looping flag can change.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    std::lock_guard lock(HostMixerLock());
    if (lost_) return DSERR_BUFFERLOST;
    if (HostCallFails("IDirectSoundBuffer::Play")) return DSERR_GENERIC;
    // The time before this call must be rendered while the buffer is still silent; otherwise the
    // next render would play it as if it had started earlier.
    HostSoundPump();
    if (primary_) return DS_OK;
    playing_ = true;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }

  HRESULT Stop() override {
    std::lock_guard lock(HostMixerLock());
    if (HostCallFails("IDirectSoundBuffer::Stop")) return DSERR_GENERIC;
    // The sound still due up to this moment is rendered before the flag is cleared. The position
    // stays, so Play can resume.
    HostSoundPump();
    playing_ = false;
    looping_ = false;
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    std::lock_guard lock(HostMixerLock());
    // A setting can be changed only if the buffer was created with the matching control flag; pan
    // and frequency follow the same rule.
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    // Time already past is mixed at the old volume; the new one applies from now on.
    HostSoundPump();
    volume_ = volume;
    return DS_OK;
  }

  HRESULT GetVolume(LONG* outVolume) override {
    if (!outVolume) return DSERR_INVALIDPARAM;
    std::lock_guard lock(HostMixerLock());
    *outVolume = volume_;
    return DS_OK;
  }

  HRESULT SetPan(LONG pan) override {
    std::lock_guard lock(HostMixerLock());
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    HostSoundPump();
    pan_ = pan;
    return DS_OK;
  }

  HRESULT GetPan(LONG* outPan) override {
    if (!outPan) return DSERR_INVALIDPARAM;
    std::lock_guard lock(HostMixerLock());
    *outPan = pan_;
    return DS_OK;
  }

  HRESULT SetFrequency(DWORD frequency) override {
    std::lock_guard lock(HostMixerLock());
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // The constant is 0, below the allowed minimum, so it has to be turned into the format's own
    // rate before the range check.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    HostSoundPump();
    frequency_ = frequency;
    return DS_OK;
  }

  HRESULT GetFrequency(DWORD* outFrequency) override {
    if (!outFrequency) return DSERR_INVALIDPARAM;
    std::lock_guard lock(HostMixerLock());
    *outFrequency = frequency_;
    return DS_OK;
  }

  // Only clears the lost mark. Samples, position and the playing flag were left alone by the loss,
  // so a buffer that was playing is mixed again from its old position.
  HRESULT Restore() override {
    std::lock_guard lock(HostMixerLock());
    if (HostCallFails("IDirectSoundBuffer::Restore")) return DSERR_BUFFERLOST;
    lost_ = false;
    return DS_OK;
  }

  // Called by the mixer with the lock held. Resamples from the buffer's frequency to the output
  // rate by linear interpolation and adds to what other sources have put in the accumulator. A
  // stopped or lost buffer adds nothing and its position stands still.
  void MixInto(int32_t* accumulator, size_t frames, const HostAudioFormat& out) override {
    if (!playing_ || lost_ || primary_) return;
    const uint64_t count = Size() / format_.nBlockAlign;
    if (count == 0) {
      playing_ = false;
      return;
    }
    const double gain = HostCentibelsToGain(volume_);
    double left = gain, right = gain;
    // Pan only weakens the opposite side: at 1000 (10 dB to the right) the left gain is multiplied
    // by about 0.316 and the right is unchanged.
    if (pan_ > 0) left *= HostCentibelsToGain(-pan_);
    if (pan_ < 0) right *= HostCentibelsToGain(pan_);
    // Source frames to advance for each output frame, in 32.32 fixed point: 22050 Hz into a 44100
    // Hz mix gives 0.5, or 0x80000000.
    const uint64_t step = (static_cast<uint64_t>(frequency_) << 32) / out.rate;
    const uint64_t end = count << 32;
    for (size_t n = 0; n < frames; ++n) {
      uint64_t index = position_ >> 32;
      double frac = static_cast<double>(position_ & 0xFFFFFFFFu) / 4294967296.0;
      uint64_t nextIndex = index + 1;
      // The last frame blends into the first when looping, and otherwise with itself, so nothing
      // is read past the end of the data.
      if (nextIndex >= count) nextIndex = looping_ ? 0 : index;
      double l0, r0, l1, r1;
      Frame(index, l0, r0);
      Frame(nextIndex, l1, r1);
      double l = l0 + (l1 - l0) * frac, r = r0 + (r1 - r0) * frac;
      int32_t* slot = accumulator + n * out.channels;
      if (out.channels == 1) {
        slot[0] += static_cast<int32_t>((l + r) * 0.5 * gain);
      } else {
        slot[0] += static_cast<int32_t>(l * left);
        slot[1] += static_cast<int32_t>(r * right);
      }
      position_ += step;
      if (position_ >= end) {
        if (looping_) {
          // A remainder, since one step can be longer than a tiny buffer: with 2 frames and a step
          // of 12.5, position 1 goes to 13.5 and wraps to 1.5.
          position_ %= end;
        } else {
          playing_ = false;
          // Rewinds so that the next Play starts from the beginning; the rest of this chunk gets
          // nothing from this buffer.
          position_ = 0;
          return;
        }
      }
    }
  }

  void Lose() {
    // Primary buffers are never lost.
    if (!primary_) lost_ = true;
  }
  void Silence() {
    playing_ = false;
    looping_ = false;
  }
  bool Playing() const { return playing_; }
  bool Primary() const { return primary_; }
  DWORD Flags() const { return flags_; }
  const WAVEFORMATEX& Format() const { return format_; }
  std::shared_ptr<std::vector<uint8_t>> Data() const { return data_; }
  // For duplicates: takes over volume, pan and frequency, but not position or playing state.
  void CopySettings(const SoundBuffer& from) {
    volume_ = from.volume_;
    pan_ = from.pan_;
    frequency_ = from.frequency_;
  }

 private:
  // In bytes; 0 for a primary buffer, which has no data.
  DWORD Size() const { return static_cast<DWORD>(data_ ? data_->size() : 0); }

  // One source frame as left and right values in 16-bit scale.
  void Frame(uint64_t index, double& left, double& right) const {
    const uint8_t* p = data_->data() + index * format_.nBlockAlign;
    auto sample = [&](int channel) -> double {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512. 16-bit samples are signed, low byte first.
      if (format_.wBitsPerSample == 8) return (static_cast<int>(p[channel]) - 128) * 256.0;
      const uint8_t* s = p + channel * 2;
      return static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
    };
    left = sample(0);
    right = format_.nChannels == 2 ? sample(1) : left;
  }

  ULONG references_ = 1;
  bool primary_;
  DWORD flags_;
  WAVEFORMATEX format_;
  // Shared by a buffer and its duplicates, so samples written through one are heard in all; freed
  // with the last of them.
  std::shared_ptr<std::vector<uint8_t>> data_;
  LONG volume_ = 0;
  LONG pan_ = 0;
  DWORD frequency_ = 0;
  bool playing_ = false;
  bool looping_ = false;
  bool lost_ = false;
  uint64_t position_ = 0;  // source frames, 32.32 fixed point
};

// Keeps its own copy of the chosen device, so replacing the device list later does not affect
// objects already created.
class DirectSound final : public IDirectSound {
 public:
  explicit DirectSound(const HostSoundDevice& device) : device_(device) {}

  ULONG AddRef() override {
    std::lock_guard lock(HostMixerLock());
    return ++references_;
  }

  ULONG Release() override {
    std::lock_guard lock(HostMixerLock());
    ULONG left = --references_;
    if (left == 0) {
      // The buffers of a released object fall silent.
      for (SoundBuffer* buffer : LiveBuffers()) buffer->Silence();
      delete this;
    }
    return left;
  }

  HRESULT GetCaps(DSCAPS* outCaps) override {
    if (!outCaps) return DSERR_INVALIDPARAM;
    if (HostCallFails("IDirectSound::GetCaps")) return DSERR_GENERIC;
    DSCAPS caps{};
    caps.dwSize = sizeof(DSCAPS);
    caps.dwFlags = device_.capsFlags;
    caps.dwMinSecondarySampleRate = device_.minSecondaryRate;
    caps.dwMaxSecondarySampleRate = device_.maxSecondaryRate;
    caps.dwPrimaryBuffers = 1;
    *outCaps = caps;
    return DS_OK;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, LPDIRECTSOUNDBUFFER* outBuffer, void*) override {
    if (!d || !outBuffer) return DSERR_INVALIDPARAM;
    *outBuffer = nullptr;
    std::lock_guard lock(HostMixerLock());
    if (HostCallFails("IDirectSound::CreateSoundBuffer")) return DSERR_GENERIC;
    if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      // A primary buffer takes no size or format from the caller; it starts with the mixer's
      // present format, which SetFormat can change.
      if (d->dwBufferBytes != 0 || d->lpwfxFormat) return DSERR_INVALIDPARAM;
      HostAudioFormat mix = HostMixerFormat();
      WAVEFORMATEX f{WAVE_FORMAT_PCM, mix.channels, mix.rate, 0, static_cast<WORD>(mix.channels * mix.bits / 8),
                     mix.bits, 0};
      f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
      *outBuffer = new SoundBuffer(true, d->dwFlags, f, nullptr);
      return DS_OK;
    }
    if (!d->lpwfxFormat) return DSERR_INVALIDPARAM;
    WAVEFORMATEX f;
    std::memcpy(&f, d->lpwfxFormat, sizeof f);
    if (!ValidPcm(f)) return DSERR_BADFORMAT;
    if (d->dwBufferBytes < DSBSIZE_MIN || d->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    // Whole frames only: a buffer ends on a frame boundary.
    DWORD size = d->dwBufferBytes - d->dwBufferBytes % f.nBlockAlign;
    if (size == 0) return DSERR_INVALIDPARAM;
    std::shared_ptr<std::vector<uint8_t>> data;
    try {
      // New buffers start silent: the middle value 0x80 for unsigned 8-bit samples, 0 for 16-bit
      // ones.
      data = std::make_shared<std::vector<uint8_t>>(size, f.wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    *outBuffer = new SoundBuffer(false, d->dwFlags, f, std::move(data));
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* outDuplicate) override {
    if (!original || !outDuplicate) return DSERR_INVALIDPARAM;
    *outDuplicate = nullptr;
    std::lock_guard lock(HostMixerLock());
    if (HostCallFails("IDirectSound::DuplicateSoundBuffer")) return DSERR_GENERIC;
    // Valid only for buffers made by this implementation.
    auto* source = static_cast<SoundBuffer*>(original);
    if (source->Primary()) return DSERR_INVALIDCALL;
    // The copy shares the samples but starts stopped at frame 0, so one sound can play several
    // times at once.
    auto* copy = new SoundBuffer(false, source->Flags(), source->Format(), source->Data());
    copy->CopySettings(*source);
    *outDuplicate = copy;
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    // The level is only checked for range; it changes nothing in how sound is mixed.
    return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
  }

  HRESULT SetSpeakerConfig(DWORD config) override {
    speakers_ = config;
    return DS_OK;
  }

  HRESULT GetSpeakerConfig(DWORD* outConfig) override {
    if (!outConfig) return DSERR_INVALIDPARAM;
    *outConfig = speakers_;
    return DS_OK;
  }

 private:
  HostSoundDevice device_;
  ULONG references_ = 1;
  DWORD speakers_ = DSSPEAKER_STEREO;
};

// Adds the reset hook once, however often it is called.
void RegisterReset() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    HostAddResetHook(HostSoundReset);
  }
}

}  // namespace

// The first device has no GUID, so a null GUID chooses it; the second is found by its GUID.
std::vector<HostSoundDevice> HostSoundDefaultDevices() {
  HostSoundDevice primary;
  primary.description = "Primary Sound Driver";
  HostSoundDevice mixer;
  mixer.description = "Software mixer";
  mixer.module = "hostmix";
  mixer.hasGuid = true;
  mixer.guid = GUID{0x484F5354u, 0x4D49, 0x5845, {0x52, 0x00, 0x53, 0x4F, 0x55, 0x4E, 0x44, 0x01}};
  return {primary, mixer};
}

// Called by HostSoundReset, which already holds the mixer lock and has emptied the mixer's list.
void HostSoundResetDevices() {
  Devices() = HostSoundDefaultDevices();
  // Buffers a test left behind fall silent and are forgotten (their Release still works).
  for (SoundBuffer* buffer : LiveBuffers()) buffer->Silence();
  LiveBuffers().clear();
}

void HostSoundSetDevices(std::vector<HostSoundDevice> devices) {
  std::lock_guard lock(HostMixerLock());
  RegisterReset();
  Devices() = std::move(devices);
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  RegisterReset();
  if (HostCallFails("DirectSoundEnumerateA")) return DSERR_GENERIC;
  std::vector<HostSoundDevice> devices;
  {
    std::lock_guard lock(HostMixerLock());
    // The callback runs on a copy and without the lock, so it may replace the device list without
    // disturbing this loop.
    devices = Devices();
  }
  for (HostSoundDevice& d : devices) {
    // The callback gets a pointer to this local copy, good only during the call; writing to it
    // does not alter the list.
    GUID guid = d.guid;
    if (!callback(d.hasGuid ? &guid : nullptr, d.description.c_str(), d.module.c_str(), context)) break;
  }
  return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* guid, LPDIRECTSOUND* outSound, void*) {
  if (!outSound) return DSERR_INVALIDPARAM;
  *outSound = nullptr;
  RegisterReset();
  std::lock_guard lock(HostMixerLock());
  if (HostCallFails("DirectSoundCreate")) return DSERR_NODRIVER;
  const std::vector<HostSoundDevice>& devices = Devices();
  const HostSoundDevice* chosen = nullptr;
  for (const HostSoundDevice& d : devices) {
    // A given GUID must match exactly and has no fallback. A null one takes the first device
    // listed without a GUID.
    if (guid ? (d.hasGuid && IsEqualGUID(d.guid, *guid)) : !d.hasGuid) {
      chosen = &d;
      break;
    }
  }
  // No GUID and no device listed without one: the first device is the default.
  if (!chosen && !guid && !devices.empty()) chosen = &devices.front();
  if (!chosen) return DSERR_NODRIVER;
  if (chosen->createFails) return DSERR_NODRIVER;
  *outSound = new DirectSound(*chosen);
  return DS_OK;
}

void HostSoundLoseBuffers() {
  std::lock_guard lock(HostMixerLock());
  for (SoundBuffer* buffer : LiveBuffers()) buffer->Lose();
}

int HostSoundPlayingBuffers() {
  std::lock_guard lock(HostMixerLock());
  // Sounds that ended before now drop out of the count. Primary buffers never set their playing
  // flag, so they do not count.
  HostSoundPump();
  int n = 0;
  for (SoundBuffer* buffer : LiveBuffers())
    if (buffer->Playing()) ++n;
  return n;
}
