#include "host/drivers/sdl/sdl_audio.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {
// The mixer renders by the host clock and the device plays by its own, so the queue is kept
// between a small cushion (refilled with silence when the device ran dry) and a ceiling (frames
// beyond it are dropped, so a stall never turns into growing delay).
constexpr uint32_t kCushionMs = 60;
constexpr uint32_t kCeilingMs = 250;

// The sound libraries under SDL (ALSA and its kin) write their own error lines straight to
// standard error while a device is looked for. They are held aside while the device opens: shown
// when it opens after all, dropped when the game falls back to silence and says so in its own line.
class HeldErrorOutput {
 public:
  HeldErrorOutput() {
    std::fflush(stderr);
    held_ = std::tmpfile();
    saved_ = held_ ? ::dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) ::dup2(::fileno(held_), STDERR_FILENO);
  }
  // Gives standard error back; with `show`, what was held is written to it first.
  void Release(bool show) {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    if (show) {
      std::rewind(held_);
      char line[512];
      while (std::fgets(line, sizeof line, held_)) std::fputs(line, stderr);
    }
  }
  ~HeldErrorOutput() {
    Release(true);
    if (held_) std::fclose(held_);
  }

 private:
  FILE* held_ = nullptr;
  int saved_ = -1;
};

class SdlAudioOutput final : public HostAudioOutput {
 public:
  ~SdlAudioOutput() override { Stop(); }

  void Start(const HostAudioFormat& format) override {
    Stop();
    format_ = format;
    if (format.rate < 8000 || format.rate > 192000 || format.channels < 1 || format.channels > 2) {
      Warn("sound format out of range");
      return;
    }
    HeldErrorOutput held;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      held.Release(false);
      Warn(SDL_GetError());
      return;
    }
    ownsSubsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.rate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device_) {
      held.Release(false);
      Warn(SDL_GetError());
      return;
    }
    held.Release(true);
    Silence(kCushionMs);
    SDL_PauseAudioDevice(device_, 0);
  }

  void Write(const int16_t* samples, size_t frames) override {
    if (!device_ || !samples || frames == 0) return;
    const uint32_t bytesPerMs = BytesPerFrame() * format_.rate / 1000;
    uint32_t queued = SDL_GetQueuedAudioSize(device_);
    if (queued == 0) Silence(kCushionMs);
    if (queued > kCeilingMs * bytesPerMs) return;
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(frames * BytesPerFrame()));
  }

  void Stop() override {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
  }

 private:
  uint32_t BytesPerFrame() const { return 2u * format_.channels; }
  void Silence(uint32_t ms) {
    std::vector<uint8_t> zeros(static_cast<size_t>(BytesPerFrame()) * format_.rate * ms / 1000, 0);
    SDL_QueueAudio(device_, zeros.data(), static_cast<Uint32>(zeros.size()));
  }
  void Warn(const char* why) {
    if (warned_) return;
    warned_ = true;
    std::fprintf(stderr, "sdl: no sound (%s); playing silent\n", why && *why ? why : "no audio device");
  }

  HostAudioFormat format_;
  SDL_AudioDeviceID device_ = 0;
  bool ownsSubsystem_ = false;
  bool warned_ = false;
};
}  // namespace

std::unique_ptr<HostAudioOutput> HostSdlMakeAudioOutput() { return std::make_unique<SdlAudioOutput>(); }
