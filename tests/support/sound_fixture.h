// A clean headless host for the sound tests: virtual clock, the mix captured to a WAV file of the
// test's own folder, and every sound module reset.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/drivers/headless/headless.h"
#include "host/dsound/mixer.h"
#include "host/mci/mci.h"
#include "platform/audio_streams.h"
#include "platform/cd_audio.h"
#include "platform/fatal_errors.h"
#include "platform/sound.h"
#include "port/console_sound.h"
#include "port/sound_startup.h"
#include "tests/fixtures/wave_writer.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    HeadlessCatchExit();
    ResetSoundState();
    ResetCdAudioState();
    ResetConsoleSoundState();
    ResetConsolePadsState();
    ResetSoundStartupState();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              (std::string("dunex_sound_") + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    HostSetSetting("DUNEX_AUDIO_CAPTURE", Path("mix.wav"));
    HostSoundReset();
  }
  void TearDown() override {
    ResetSoundState();
    ResetCdAudioState();
    HostSoundReset();
    std::filesystem::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Wave(const std::string& name, const std::vector<uint8_t>& bytes) const {
    fixtures::WriteFile(Path(name), bytes);
    return Path(name);
  }
  fixtures::Capture Mix() {
    HostSoundPump();
    return fixtures::ReadCapture(Path("mix.wav"));
  }
  std::filesystem::path folder_;
};

// Peak absolute sample of a channel over frames [from, to).
inline int Peak(const fixtures::Capture& c, size_t from, size_t to, int channel = 0) {
  int peak = 0;
  for (size_t i = from; i < to && i < c.Frames(); ++i) peak = std::max(peak, std::abs(static_cast<int>(c.At(i, channel))));
  return peak;
}
// Frames from the first to the last non-silent one, and the sign changes between them.
inline size_t SoundingFrames(const fixtures::Capture& c, int channel = 0) {
  size_t first = c.Frames(), last = 0;
  for (size_t i = 0; i < c.Frames(); ++i)
    if (std::abs(c.At(i, channel)) > 64) {
      first = std::min(first, i);
      last = i;
    }
  return first <= last ? last - first + 1 : 0;
}
inline int Crossings(const fixtures::Capture& c, int channel = 0) {
  int n = 0;
  for (size_t i = 1; i < c.Frames(); ++i)
    if ((c.At(i - 1, channel) < 0) != (c.At(i, channel) < 0)) ++n;
  return n;
}
