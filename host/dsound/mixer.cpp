/*
 * Mixes the registered sources into one 16-bit stream, paced by the host clock. Each pump works
 * out how many frames should exist by now, has every source add its part in chunks, clamps the
 * sums and writes them to the output. The output is started by the first pump or format change,
 * and a reset drops it together with the sources. All shared state sits behind one recursive lock.
 */
#include "host/dsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/win/clock.h"
#include "host/win/driver.h"
#include "host/win/settings.h"

std::unique_ptr<HostAudioOutput> HostMakeCaptureOutput(const std::string& path);

namespace {

struct MixerState {
  std::vector<HostMixerSource*> sources;
  HostAudioFormat format;
  std::unique_ptr<HostAudioOutput> output;
  bool started = false;
  uint64_t startMs = 0;
  uint64_t rendered = 0;
};

MixerState& State() {
  static MixerState state;
  return state;
}

// Reuses an existing output after a format change. Without any output the mixer still renders, so
// play positions keep moving. The frame count restarts at 0 here.
void StartOutput(MixerState& s) {
  if (!s.output) {
    if (HostActiveDriver().audioOutput)
      s.output = HostActiveDriver().audioOutput();
    else
      s.output = HostMakeCaptureOutput(HostSetting("DUNEX_AUDIO_CAPTURE"));
  }
  if (s.output) s.output->Start(s.format);
  s.started = true;
  s.startMs = HostClockNowMs();
  s.rendered = 0;
}

void Render(MixerState& s) {
  if (!s.started) StartOutput(s);
  uint64_t now = HostClockNowMs();
  // Without this the unsigned subtraction below would wrap to a huge frame count.
  if (now < s.startMs) {  // the clock was set back: start counting again from here
    s.startMs = now;
    s.rendered = 0;
  }
  // Counted from the start, not added up per call, so rounding does not build up: at 22050 Hz, 1
  // ms gives 22 frames, yet 20 ms gives exactly 441.
  uint64_t target = (now - s.startMs) * s.format.rate / 1000;
  if (target <= s.rendered) return;
  constexpr size_t kChunk = 1024;
  const size_t channels = s.format.channels;
  // Sums are kept in 32 bits so that loud sources can exceed the 16-bit range until the clamp.
  std::vector<int32_t> accumulator(kChunk * channels);
  std::vector<int16_t> samples(kChunk * channels);
  while (s.rendered < target) {
    size_t frames = static_cast<size_t>(std::min<uint64_t>(kChunk, target - s.rendered));
    std::fill(accumulator.begin(), accumulator.end(), 0);
    // A source may leave the list while it mixes (a sound that ended); walk a copy.
    std::vector<HostMixerSource*> sources = s.sources;
    for (HostMixerSource* source : sources) source->MixInto(accumulator.data(), frames, s.format);
    for (size_t i = 0; i < frames * channels; ++i)
      samples[i] = static_cast<int16_t>(std::clamp(accumulator[i], -32768, 32767));
    if (s.output) s.output->Write(samples.data(), frames);
    s.rendered += frames;
  }
}

}  // namespace

// Recursive because calls nest: a buffer's method holds it while it calls HostSoundPump, which
// locks again.
std::recursive_mutex& HostMixerLock() {
  static std::recursive_mutex lock;
  return lock;
}

void HostMixerAdd(HostMixerSource* source) {
  std::lock_guard lock(HostMixerLock());
  MixerState& s = State();
  // A source listed twice would be mixed twice and run at double speed.
  if (std::find(s.sources.begin(), s.sources.end(), source) == s.sources.end()) s.sources.push_back(source);
}

void HostMixerRemove(HostMixerSource* source) {
  std::lock_guard lock(HostMixerLock());
  MixerState& s = State();
  s.sources.erase(std::remove(s.sources.begin(), s.sources.end(), source), s.sources.end());
}

void HostMixerSetFormat(const HostAudioFormat& format) {
  std::lock_guard lock(HostMixerLock());
  MixerState& s = State();
  if (s.started) {
    // Time already past is rendered in the old format before anything changes.
    Render(s);
    if (format.rate == s.format.rate && format.channels == s.format.channels && format.bits == s.format.bits) return;
    if (s.output) s.output->Stop();
  }
  s.format = format;
  StartOutput(s);
}

HostAudioFormat HostMixerFormat() {
  std::lock_guard lock(HostMixerLock());
  return State().format;
}

void HostSoundPump() {
  std::lock_guard lock(HostMixerLock());
  Render(State());
}

uint64_t HostSoundFramesRendered() {
  std::lock_guard lock(HostMixerLock());
  return State().rendered;
}

void HostSoundResetDevices();

void HostSoundReset() {
  std::lock_guard lock(HostMixerLock());
  MixerState& s = State();
  if (s.output) s.output->Stop();
  s.output.reset();
  // Sources are not owned; they are only forgotten. The next pump starts a new output.
  s.sources.clear();
  s.format = HostAudioFormat{};
  s.started = false;
  s.rendered = 0;
  HostSoundResetDevices();
}

double HostCentibelsToGain(int32_t hundredthsOfDb) {
  // The lowest setting is full silence; the formula alone would give 0.00001. For comparison,
  // -2000 (-20 dB) gives 0.1.
  if (hundredthsOfDb <= -10000) return 0.0;
  if (hundredthsOfDb >= 0) return 1.0;
  return std::pow(10.0, hundredthsOfDb / 2000.0);
}
