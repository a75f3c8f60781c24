/*
 * Feeds hand-built wave files and arguments to the sample player and checks return values, slot
 * and device globals, and the captured mix. A test that plays something first enumerates the
 * devices and opens one, then loads a wave into a numbered slot and plays that slot, which yields
 * a voice number or -1. Time for the voices is moved on by HeadlessAdvanceClock, so a test decides
 * when a one-shot has ended. The remaining tests look at the wave reader, the device list and the
 * open and close calls by themselves.
 */
#include "tests/support/sound_fixture.h"

using namespace fixtures;

namespace {

class SamplesTest : public SoundTest {
 protected:
  // Enumeration comes before the open, which picks a device by its index. A failed ASSERT leaves
  // only this helper, so the calling test still runs on.
  void Open(int rate = 11025, int channels = 1) {
    ASSERT_EQ(ExEnumSoundDevices(), 1);
    ASSERT_EQ(ExSoundOpen(rate, 16, channels, -1), 1);
  }
  std::string Tone(const std::string& name, uint32_t rate = 22050, double seconds = 0.5) {
    return Wave(name, PcmWave(rate, 1, Sine(rate, 441, seconds, 16000)));
  }
};

TEST_F(SamplesTest, MalformedWaveFilesAreRefusedWithoutCrash) {
  WaveFormat pcm;
  std::vector<int16_t> data(100, 1000);
  // Everything but the format chunk is good here, so a refusal comes from the one format value a
  // case changes.
  auto withFormat = [&](const WaveFormat& f) {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FormatChunk(f));
    PutChunk(c, "data", Samples16(data));
    return Riff(c);
  };
  WaveFormat zeroRate = pcm;
  zeroRate.rate = 0;
  WaveFormat zeroAlign = pcm;
  zeroAlign.blockAlign = 0;
  WaveFormat adpcm = pcm;
  adpcm.tag = 2;
  // The two extra bytes are declared and present, which leaves the tag as the reason for the
  // refusal.
  adpcm.extraSize = 2;
  adpcm.extra = {0, 0};
  WaveFormat bits12 = pcm;
  bits12.bits = 12;
  bits12.blockAlign = 2;
  WaveFormat hugeExtra = pcm;
  hugeExtra.tag = 2;
  // With a tag other than PCM the size counts, and 60000 bytes reach far beyond the format chunk.
  hugeExtra.extraSize = 60000;
  WaveFormat pcm18 = pcm;
  pcm18.extraSize = 77;  // PCM: the extra size is taken as 0 whatever the chunk holds
  std::vector<uint8_t> pastEnd, noData, shortFmt, oddPadded, oddUnpadded;
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FormatChunk(pcm));
    PutChunk(c, "data", Samples16(data), true, 0x7FFFFFF0);  // declares ~2 GB
    pastEnd = Riff(c);
  }
  {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FormatChunk(pcm));
    noData = Riff(c);
  }
  {
    std::vector<uint8_t> c;
    std::vector<uint8_t> f = FormatChunk(pcm);
    // Twelve bytes end after the byte rate, so the block align and the bits per sample, the last
    // four of the 16 bytes, are absent.
    f.resize(12);
    PutChunk(c, "fmt ", f);
    PutChunk(c, "data", Samples16(data));
    shortFmt = Riff(c);
  }
  // RIFF chunks start at even offsets, so a body of 3 bytes needs one pad byte. Without it the
  // reader looks for the data chunk one byte too late and finds none.
  for (bool pad : {true, false}) {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", FormatChunk(pcm));
    PutChunk(c, "LIST", {1, 2, 3}, pad);
    PutChunk(c, "data", Samples16(data));
    (pad ? oddPadded : oddUnpadded) = Riff(c);
  }
  std::vector<uint8_t> avi = withFormat(pcm);
  // Bytes 8 to 11 hold the form type, after "RIFF" and the size; the chunks behind it stay good.
  std::copy_n("AVI ", 4, avi.begin() + 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t valid;
  } cases[] = {
      {"good", withFormat(pcm), 1},
      {"pcm_with_extra_bytes", withFormat(pcm18), 1},
      {"odd_chunk_padded", oddPadded, 1},
      {"odd_chunk_unpadded", oddUnpadded, 0},
      {"zero_rate", withFormat(zeroRate), 0},
      {"zero_align", withFormat(zeroAlign), 0},
      {"not_pcm", withFormat(adpcm), 0},
      {"twelve_bits", withFormat(bits12), 0},
      {"extra_past_chunk", withFormat(hugeExtra), 0},
      {"data_past_end", pastEnd, 0},
      {"no_data", noData, 0},
      {"short_fmt", shortFmt, 0},
      {"not_wave", avi, 0},
      {"empty_file", {}, 0},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Wave(std::string(c.name) + ".wav", c.bytes);
    // Each case loads into slot 7 over the one before. A refused file still leaves an entry there,
    // with valid at 0, and it is this flag that the play call has to respect.
    EXPECT_EQ(ExLoadSample(7, path.c_str(), 0), c.valid);
    ASSERT_NE(sampleSlots[7], nullptr);
    EXPECT_EQ(sampleSlots[7]->valid, c.valid);
    EXPECT_EQ(ExPlaySample(7, 0, 22050, 0, 0) >= 0, c.valid == 1);
    ExStopAllVoices();
  }
  EXPECT_EQ(ExLoadSample(7, Path("missing.wav").c_str(), 0), 0);
}

TEST_F(SamplesTest, PcmWithLongFormatChunkGetsNoExtraBytes) {
  WaveFormat f;
  f.extraSize = 4;
  f.extra = {9, 9, 9, 9};
  std::vector<uint8_t> c;
  PutChunk(c, "fmt ", FormatChunk(f));
  PutChunk(c, "data", Samples16({1, 2, 3}));
  std::string path = Wave("long_fmt.wav", Riff(c));
  HMMIO file = nullptr;
  WAVEFORMATEX* format = nullptr;
  MMCKINFO riff{};
  ASSERT_EQ(WaveOpenFile(path.c_str(), &file, &format, &riff, 0), 0);
  // The chunk declares 4 extra bytes and holds them, yet the size comes back as 0 because the tag
  // is PCM.
  EXPECT_EQ(format->cbSize, 0);
  EXPECT_EQ(format->nSamplesPerSec, 22050u);
  WaveCloseFile(&file, &format);
}

TEST_F(SamplesTest, EmptyAndOutOfRangeArgumentsPlayNothing) {
  Open();
  std::string tone = Tone("tone.wav");
  ASSERT_EQ(ExLoadSample(1, tone.c_str(), 0), 1);
  EXPECT_EQ(ExPlaySample(2, 0, 22050, 0, 0), -1);  // empty slot
  struct Args {
    // Each row spoils one argument of a call that is otherwise good. The volume, frequency and pan
    // values lie one step outside DirectSound's limits: -10000 to 0, 100 to 100000 and -10000 to
    // 10000.
    int32_t slot, volume, frequency, pan;
  } refused[] = {{64, 0, 22050, 0},  {-1, 0, 22050, 0},    {1, 1, 22050, 0},   {1, -10001, 22050, 0},
                 {1, 0, 99, 0},      {1, 0, 100001, 0},    {1, 0, 22050, 10001}, {1, 0, 22050, -10001}};
  for (const Args& a : refused) EXPECT_EQ(ExPlaySample(a.slot, a.volume, a.frequency, a.pan, 0), -1);
  EXPECT_EQ(ExStopVoice(-1), 0);
  EXPECT_EQ(ExStopVoice(5), 1);  // idle
  EXPECT_EQ(ExSetVoiceVolume(-1, 0), 0);
  EXPECT_EQ(ExSetVoiceVolume(32, 0), 0);
  EXPECT_EQ(ExIsVoicePlaying(-1), 0);
}

TEST_F(SamplesTest, VoicesAreSearchedRoundRobinFromTheLastUsed) {
  Open();
  std::string tone = Tone("tone.wav", 22050, 0.1);
  std::string loop = Tone("loop.wav", 22050, 0.1);
  ASSERT_EQ(ExLoadSample(0, tone.c_str(), 0), 1);
  ASSERT_EQ(ExLoadSample(1, loop.c_str(), 0), 1);
  // Voice 7 gets the one-shot and the other 31 get loops, so later exactly one voice falls free by
  // itself. The returned numbers must run from 0 to 31 in order.
  for (int v = 0; v < 32; ++v) ASSERT_EQ(ExPlaySample(v == 7 ? 0 : 1, 0, 22050, 0, v == 7 ? 0 : 1), v);
  EXPECT_EQ(ExPlaySample(0, 0, 22050, 0, 0), -1);  // all 32 busy
  HeadlessAdvanceClock(200);                        // voice 7's one-shot ends; the loops go on
  EXPECT_EQ(ExIsVoicePlaying(7), 0);
  EXPECT_EQ(ExIsVoicePlaying(8), 1);
  EXPECT_EQ(ExSetVoiceVolume(7, -100), 0);  // finished: nothing changes
  // Moves the start of the search: the looping voices after 5 are passed over until the free voice
  // 7. That one is then busy again, so the next play gets voice 8, just stopped.
  lastVoice = 5;
  EXPECT_EQ(ExPlaySample(0, 0, 22050, 0, 0), 7);
  EXPECT_EQ(ExStopVoice(8), 1);
  EXPECT_EQ(ExPlaySample(0, 0, 22050, 0, 0), 8);
}

TEST_F(SamplesTest, VolumeAndPanReachTheStereoMix) {
  Open(22050, 2);
  ASSERT_EQ(ExLoadSample(0, Tone("tone.wav", 22050, 0.5).c_str(), 0), 1);
  // Volume and pan are in hundredths of a decibel, so -600 is a factor of 10^(-6/20) = 0.501 and a
  // right peak near 8016.
  ASSERT_GE(ExPlaySample(0, -600, 22050, 600, 0), 0);
  HeadlessAdvanceClock(600);
  Capture c = Mix();
  ASSERT_EQ(c.channels, 2);
  // -6 dB overall, and a pan of +6 dB to the right takes 6 dB more off the left.
  EXPECT_NEAR(Peak(c, 0, c.Frames(), 1), 16000 * 0.501, 200);
  // The left side has -6 dB twice, 0.251 in all, for a peak near 4016.
  EXPECT_NEAR(Peak(c, 0, c.Frames(), 0), 16000 * 0.251, 200);
}

TEST_F(SamplesTest, OnlySixteenDevicesAreListed) {
  std::vector<HostSoundDevice> devices(17);
  for (int i = 0; i < 17; ++i) {
    devices[i].description = "card " + std::to_string(i);
    devices[i].hasGuid = true;
    devices[i].guid.Data1 = static_cast<DWORD>(i + 1);
  }
  // From here on entry n holds card n + 1, so the 16 usable cards end with card 16 in entry 15.
  devices[3].createFails = true;  // not counted: its entry is written by the next device
  HostSoundSetDevices(devices);
  ASSERT_EQ(ExEnumSoundDevices(), 1);
  EXPECT_EQ(soundDeviceCount, 16);
  EXPECT_STREQ(soundDevices[3].description, "card 4");
  EXPECT_STREQ(soundDevices[15].description, "card 16");
  EXPECT_EQ(ExFreeSoundDevices(), 1);
}

TEST_F(SamplesTest, OpenChecksTheDeviceAndReleasesOnFailure) {
  HostSoundDevice eightBitOnly;
  eightBitOnly.description = "old card";
  eightBitOnly.capsFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARY8BIT;
  HostSoundSetDevices({eightBitOnly});
  ASSERT_EQ(ExEnumSoundDevices(), 1);
  EXPECT_EQ(ExSoundOpen(11025, 16, 1, -1), 0);
  // A refused open must leave the same state as no open at all, or the good open further down
  // would be taken for a second one.
  EXPECT_EQ(directSound, nullptr);
  EXPECT_EQ(primarySoundBuffer, nullptr);
  EXPECT_EQ(soundOpen, 0);
  EXPECT_EQ(ExSoundOpen(11025, 8, 3, -1), 0);
  ASSERT_EQ(ExSoundOpen(11025, 8, 1, 0), 1);
  EXPECT_EQ(ExSoundOpen(11025, 8, 1, 0), 0);  // already open
  EXPECT_EQ(ExSoundClose(), 1);
  EXPECT_EQ(ExSoundClose(), 0);
}

}  // namespace
