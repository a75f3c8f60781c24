// The headless audio output: the mix goes to a WAV file (PCM, 16-bit, the mix's rate and channel
// count) when a path is given, else nowhere. The header is brought up to date after every write,
// so the file can be read while the program runs.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "host/dsound/mixer.h"

namespace {

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

class DiscardOutput : public HostAudioOutput {
 public:
  void Start(const HostAudioFormat&) override {}
  void Write(const int16_t*, size_t) override {}
  void Stop() override {}
};

class CaptureOutput : public HostAudioOutput {
 public:
  explicit CaptureOutput(std::string path) : path_(std::move(path)) {}
  ~CaptureOutput() override { Stop(); }

  void Start(const HostAudioFormat& format) override {
    Stop();
    channels_ = format.channels;
    rate_ = format.rate;
    dataBytes_ = 0;
    file_ = std::fopen(path_.c_str(), "wb");
    WriteHeader();
  }

  void Write(const int16_t* samples, size_t frames) override {
    if (!file_) return;
    std::fseek(file_, 0, SEEK_END);
    size_t count = frames * channels_;
    unsigned char bytes[2];
    for (size_t i = 0; i < count; ++i) {
      PutU16(bytes, static_cast<uint16_t>(samples[i]));
      std::fwrite(bytes, 1, 2, file_);
    }
    dataBytes_ += static_cast<uint32_t>(count * 2);
    WriteHeader();
  }

  void Stop() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  void WriteHeader() {
    if (!file_) return;
    unsigned char h[44];
    std::copy_n("RIFF", 4, h);
    PutU32(h + 4, 36 + dataBytes_);
    std::copy_n("WAVEfmt ", 8, h + 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, channels_);
    PutU32(h + 24, rate_);
    PutU32(h + 28, rate_ * channels_ * 2);
    PutU16(h + 32, static_cast<uint16_t>(channels_ * 2));
    PutU16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    PutU32(h + 40, dataBytes_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fflush(file_);
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  uint16_t channels_ = 2;
  uint32_t rate_ = 22050;
  uint32_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<HostAudioOutput> HostMakeCaptureOutput(const std::string& path) {
  if (path.empty()) return std::make_unique<DiscardOutput>();
  return std::make_unique<CaptureOutput>(path);
}
