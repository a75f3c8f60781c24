// The host's software mixer. Every sound source (DirectSound-style buffers, the CD-audio device)
// adds its frames into one mix, which goes to the driver's audio output in 16-bit samples.
//
// The mix follows the host clock: whenever a sound call or HostSoundPump comes, the mixer renders
// the output frames from where it stopped up to the clock's present time, with the sources as they
// were. So a buffer's play position, and the moment a sound ends, are fixed by the clock (the
// virtual clock in tests) and not by a device's own timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct HostAudioFormat {
  uint32_t rate = 22050;
  uint16_t channels = 2;
  uint16_t bits = 16;  // the primary format's depth; the output always receives 16-bit samples
};

// Where the mix goes. The mixer pushes frames as the clock moves; a live driver queues them to its
// device (its own device clock then plays them at the same rate), the headless one writes them to
// a WAV file or drops them.
class HostAudioOutput {
 public:
  virtual ~HostAudioOutput() = default;
  // A new stream of frames in `format` begins (at start and after every format change).
  virtual void Start(const HostAudioFormat& format) = 0;
  // `frames` frames of interleaved signed 16-bit samples, `format.channels` per frame.
  virtual void Write(const int16_t* samples, size_t frames) = 0;
  virtual void Stop() = 0;
};

// The driver's output (host/win/driver.h) is used when it offers one; else the headless output:
// it writes to the WAV file named by the setting DUNEX_AUDIO_CAPTURE, or discards the mix when
// that is empty.

// A source of the mix. MixInto is called with the mixer lock held and adds `frames` frames of the
// output format into `accumulator` (interleaved, 32-bit, full scale = 32767).
class HostMixerSource {
 public:
  virtual ~HostMixerSource() = default;
  virtual void MixInto(int32_t* accumulator, size_t frames, const HostAudioFormat& format) = 0;
};

// The one lock of the sound host: the mixer, every buffer and the CD device take it.
std::recursive_mutex& HostMixerLock();
void HostMixerAdd(HostMixerSource* source);
void HostMixerRemove(HostMixerSource* source);
// Renders up to the present time, then goes on in `format` (the primary buffer's SetFormat).
void HostMixerSetFormat(const HostAudioFormat& format);
HostAudioFormat HostMixerFormat();

// Renders the mix up to the present time of the host clock.
void HostSoundPump();
// Output frames rendered since the output (re)started.
uint64_t HostSoundFramesRendered();
// Back to the state at load: no sources, output closed, default format, default device list.
void HostSoundReset();

// Converts a level in hundredths of a decibel (-10000..0) to a linear gain.
double HostCentibelsToGain(int32_t hundredthsOfDb);
