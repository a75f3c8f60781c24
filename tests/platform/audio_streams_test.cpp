/*
 * Plays wave files through the stream module on a headless sound device and compares the captured
 * mix with the source samples. The fixture opens the device at 11025 Hz, 16-bit mono, and takes
 * over the worker's passes, so that refills happen at known points of a stepped clock. A stream is
 * then followed through its caller's handle, its buffer fields and the mix. The last test does
 * without the fixture, because the worker thread itself is its subject.
 */
#include <chrono>

#include "tests/support/sound_fixture.h"

using namespace fixtures;

namespace {

class StreamsTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(ExEnumSoundDevices(), 1);
    ASSERT_EQ(ExSoundOpen(11025, 16, 1, -1), 1);
    // The passes are the test's own, so the worker thread cannot race them.
    ExStreamWorkerPassesByCaller(true);
    // The switch to caller-run passes has to come before this call, which starts the thread;
    // TearDown undoes the steps in reverse. A failed assertion in SetUp skips the test body, but
    // TearDown still runs.
    ASSERT_EQ(ExStreamsInit(), 1);
  }
  void TearDown() override {
    ExStopAllStreams();
    ExStreamsShutdown();
    ExStreamWorkerPassesByCaller(false);
    SoundTest::TearDown();
  }
  // Runs the mix for `ms` in 250 ms steps, with a worker pass at each step.
  void Run(int ms) {
    // A time that is not a multiple of 250 is rounded up: Run(600) advances 750 ms. One step is
    // well under the 1.2 s that a buffer holds, so a pass comes before the data runs out.
    for (int t = 0; t < ms; t += 250) {
      HeadlessAdvanceClock(250);
      ExStreamWorkerPass();
    }
  }
  // A ramp: sample i has the value (i % 20000) - 10000 + 1 (never 0), so the order can be checked.
  static std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> s(n);
    // The step over zero is at 10000: i = 9999 gives -1 and i = 10000 gives 1. A zero in the
    // capture is therefore silence and not a sample.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(static_cast<int>(i % 20000) - 10000 + (i % 20000 >= 10000 ? 1 : 0));
    return s;
  }
};

TEST_F(StreamsTest, LongFilePlaysWholeAndInOrder) {
  std::vector<int16_t> ramp = Ramp(11025 * 4);  // 4 s: more than three rings
  std::string path = Wave("long.wav", PcmWave(11025, 1, ramp));
  HostSoundPump();
  // Frames rendered so far, taken after the pump, so that sample i of the file is expected at
  // capture frame start + i.
  size_t start = static_cast<size_t>(HostSoundFramesRendered());
  ExStream* stream = nullptr;
  ASSERT_EQ(ExPlayStreamFile(&stream, path.c_str(), 0, 11025, 0, 0, 0), 1);
  EXPECT_EQ(stream->bufferSize, 26460u);  // 1.2 x 2 x 11025 bytes
  Run(6000);
  // The handle was passed only to ExPlayStreamFile, so the module keeps its address and clears it
  // when the stream ends.
  EXPECT_EQ(stream, nullptr);  // played out and removed: the handle is none
  EXPECT_EQ(ExIsStreamActive(stream), 0);
  Capture c = Mix();
  ASSERT_GE(c.Frames(), start + ramp.size());
  size_t wrong = 0;
  for (size_t i = 0; i < ramp.size(); ++i)
    if (c.At(start + i) != ramp[i]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(c.At(start + ramp.size() + 10), 0);  // then silence
}

TEST_F(StreamsTest, LoopingFileRepeats) {
  std::vector<int16_t> ramp = Ramp(3000);  // shorter than one refill
  std::string path = Wave("loop.wav", PcmWave(11025, 1, ramp));
  HostSoundPump();
  size_t start = static_cast<size_t>(HostSoundFramesRendered());
  ExStream* stream = nullptr;
  // The sixth argument is 1 here and 0 in the test above: it makes the stream loop.
  ASSERT_EQ(ExPlayStreamFile(&stream, path.c_str(), 0, 11025, 0, 1, 0), 1);
  Run(3000);
  EXPECT_EQ(ExIsStreamActive(stream), 1);
  Capture c = Mix();
  size_t wrong = 0;
  // Two of the three seconds are compared: 22050 frames, or 7.35 rounds of the 3000-sample file,
  // so seven joins are covered.
  for (size_t i = 0; i < 11025 * 2; ++i)
    if (c.At(start + i) != ramp[i % ramp.size()]) ++wrong;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(ExStopStream(&stream), 1);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(StreamsTest, LoopingStreamWithoutDataStops) {
  std::vector<uint8_t> chunks;
  WaveFormat f;
  f.rate = 11025;
  PutChunk(chunks, "fmt ", FormatChunk(f));
  // The data chunk is empty, so going back to the start never yields a sample; the stream must end
  // although it is set to loop.
  PutChunk(chunks, "data", {});
  std::string path = Wave("empty.wav", Riff(chunks));
  ExStream* stream = nullptr;
  ASSERT_EQ(ExPlayStreamFile(&stream, path.c_str(), 0, 11025, 0, 1, 0), 1);
  Run(1000);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(StreamsTest, OpenStopPauseAndRefusals) {
  std::string path = Wave("s.wav", PcmWave(22050, 1, Ramp(1000)));
  ExStream* stream = nullptr;
  ASSERT_EQ(ExOpenStreamFile(&stream, path.c_str(), 0, 22050, 0, 0, 0), 1);
  EXPECT_EQ(stream->bufferSize, 52920u);
  // The 1000 samples take 2000 bytes and fit in the 52920-byte buffer, so opening alone reads the
  // file to its end.
  EXPECT_EQ(stream->exhausted, 1);
  EXPECT_EQ(stream->tail, 2000u);
  EXPECT_EQ(ExStopStream(&stream), 0);  // not in the list: nothing freed
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(ExStartStream(&stream), 1);
  EXPECT_EQ(ExPauseStreams(), 1);
  EXPECT_EQ(ExPauseStreams(), 0);
  EXPECT_EQ(ExResumeStreams(), 1);
  EXPECT_EQ(ExResumeStreams(), 0);
  EXPECT_EQ(ExStopStream(&stream), 1);
  EXPECT_EQ(streamThreadSuspended, 1);  // the list became empty
  WaveFormat adpcm;
  adpcm.tag = 2;
  adpcm.extraSize = 0;
  std::vector<uint8_t> chunks;
  PutChunk(chunks, "fmt ", FormatChunk(adpcm));
  PutChunk(chunks, "data", {1, 2, 3, 4});
  EXPECT_EQ(ExPlayStreamFile(&stream, Wave("adpcm.wav", Riff(chunks)).c_str(), 0, 22050, 0, 0, 0), 0);
  EXPECT_EQ(ExPlayStreamFile(&stream, Path("none.wav").c_str(), 0, 22050, 0, 0, 0), 0);
}

TEST_F(StreamsTest, LostBufferIsRestoredAndRefilled) {
  std::string path = Wave("long.wav", PcmWave(11025, 1, Ramp(11025 * 3)));
  ExStream* stream = nullptr;
  ASSERT_EQ(ExPlayStreamFile(&stream, path.c_str(), 0, 11025, 0, 1, 0), 1);
  Run(500);
  HostSoundLoseBuffers();
  ExStreamWorkerPass();
  DWORD status = 0;
  stream->buffer->GetStatus(&status);
  EXPECT_EQ(status & DSBSTATUS_BUFFERLOST, 0u);
  EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
  // Two sixths of the buffer are 8820 bytes, or 0.4 s at 22050 bytes per second.
  EXPECT_EQ(stream->writePos, 26460u * 2 / 6);
}

TEST(StreamThread, ShutdownEndsTheWorkerPromptly) {
  HeadlessReset();
  ASSERT_EQ(ExStreamsInit(), 1);
  EXPECT_EQ(streamThreadStarted, 1);
  EXPECT_EQ(streamThreadSuspended, 1);
  EXPECT_EQ(ExStopAllStreams(), 1);
  auto before = std::chrono::steady_clock::now();
  ExStreamsShutdown();
  // The worker is still suspended at this point, so shutdown has to end a thread that is not
  // running.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
  EXPECT_EQ(streamThreadStarted, 0);
  EXPECT_EQ(streamThread, nullptr);
}

}  // namespace
