/*
 * Checks the console voice layer against a headless host whose clock the tests move by hand. A
 * playing case follows a fixed order: StartSound opens the output and sets the master levels,
 * Sample fills a slot, Play stores a voice's attributes, and VoiceKeyOnOff ties that console voice
 * to the platform voice that sounds it. Results are read from the global voice tables, the
 * rendered mix or the host's mixer line. The last case covers pad buffers instead.
 */
#include "game/world/race_views.h"
#include "game/sim/game_sound.h"
#include "port/input_mapping.h"
#include "tests/support/sound_fixture.h"

using namespace fixtures;

namespace {

class ConsoleVoicesTest : public SoundTest {
 protected:
  void StartSound() {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(ExEnumSoundDevices(), 1);
    StartSoundOutput();
    ASSERT_EQ(soundEnabled, 1);
    MasterLevels m{};
    // Mask 0x03 selects the two master fields; the CD pair is selected by 0xC0.
    m.mask = 0x03;
    m.masterLeft = m.masterRight = 16384;
    SetMasterLevels(&m);
  }
  // Loads a sample into slot s and registers it as the game does.
  void Sample(int32_t s, const std::string& path, uint32_t loop = 0) {
    ASSERT_EQ(ExLoadSample(s, path.c_str(), 0), 1);
    uint32_t length = 0, rate = 0, spare = 9;
    GetSampleInfo(&length, &rate, &spare, s);
    // Key-on takes the rate from this table, so a test can change the playing frequency without
    // loading the sample again.
    sampleTable[s] = SampleInfo{length, rate, loop, static_cast<uint32_t>(s)};
  }
  // Only stores the attributes; nothing sounds until VoiceKeyOnOff is called with the same voice's
  // bit.
  VoiceAttributes Play(int voice, int16_t left, int16_t right, uint16_t pitch, uint32_t slot) {
    VoiceAttributes r{};
    r.voiceMask = 1u << voice;
    r.attributeMask = 0x1FF9F;
    r.volumeLeft = left;
    r.volumeRight = right;
    r.pitch = pitch;
    r.sampleStart = r.sampleSlot = slot;
    UpdateVoiceSettings(&r);
    return r;
  }
};

TEST_F(ConsoleVoicesTest, VolumeFromLevels) {
  struct Case {
    int16_t left, right;
    // Volumes are in hundredths of a decibel, from 0 (full) to -10000 (silent). Level 1099 is the
    // lowest here that still gives full volume, and the scale drops from -1498 at level 2 straight
    // to silence at level 1. A master level of 1 does not attenuate, but 0 silences.
    int32_t master, expected;
  } cases[] = {{0x3FFF, 0x3FFF, 1, 0}, {1099, 1099, 1, 0},      {1098, 1098, 1, -1},     {100, 100, 1, -1364},
               {2, 2, 1, -1498},       {1, 1, 1, -10000},       {0, 0, 1, -10000},       {8192, 8192, 0, -10000},
               {1000, 0, 1, -818},     {659, 659, 16384, -601}};
  for (const Case& c : cases) {
    masterVolumeLeft = masterVolumeRight = c.master;
    consoleVoices[4].attributes.volumeLeft = c.left;
    consoleVoices[4].attributes.volumeRight = c.right;
    EXPECT_EQ(ComputeVoiceVolume(4), c.expected) << c.left << "," << c.right;
  }
}

// A 22050 Hz sample at pitch 1024 plays at 22050 Hz (one second lasts one second of the 11025 Hz
// mix, and its 441 Hz tone stays 441 Hz), at the voice's volume; when it ends the voice is free
// after the next vertical-blank wait.
TEST_F(ConsoleVoicesTest, SamplePlaysAtItsOwnRateAndVolumeAndIsReleased) {
  StartSound();
  Sample(5, Wave("s.wav", PcmWave(22050, 1, Sine(22050, 441, 1.0, 16000))));
  for (int16_t level : {int16_t{0x3FFF}, int16_t{659}}) {
    SCOPED_TRACE(level);
    HostSoundPump();
    // Marks where this round begins in the mix, so that the second level is not measured together
    // with the first round's audio.
    size_t start = static_cast<size_t>(HostSoundFramesRendered());
    Play(3, level, level, 1024, 5);
    VoiceKeyOnOff(1, 1u << 3);
    ASSERT_GE(consoleVoices[3].platformVoice, 0);
    // Half of the one-second sample has played, so the release pass must leave the voice alone.
    // The further 1000 ms carry the clock past its end.
    HeadlessAdvanceClock(500);
    ReleaseFinishedVoices();
    EXPECT_EQ(consoleVoices[3].state, 1);  // still playing
    HeadlessAdvanceClock(1000);
    Capture c = Mix();
    // Erasing by frame count fits a mono mix, where one frame is one sample; the channel count is
    // asserted below.
    c.samples.erase(c.samples.begin(), c.samples.begin() + static_cast<long>(start));
    ASSERT_EQ(c.rate, 11025u);
    ASSERT_EQ(c.channels, 1);
    EXPECT_NEAR(static_cast<double>(SoundingFrames(c)), 11025.0, 20.0);
    EXPECT_NEAR(Crossings(c), 2 * 441, 4);
    // Level 659 gives -601, that is -6.01 dB, and 10^(-6.01 / 20) = 0.5006.
    double gain = level == 659 ? 0.5006 : 1.0;
    EXPECT_NEAR(Peak(c, 0, c.Frames()), 16000 * gain, 250);
    ReleaseFinishedVoices();
    EXPECT_EQ(consoleVoices[3].state, -1);
    EXPECT_EQ(consoleVoices[3].platformVoice, -1);
    EXPECT_EQ(consoleVoices[3].volume, -1);
    EXPECT_EQ(static_cast<uint16_t>(consoleVoices[3].attributes.volumeLeft), 0xFFFF);
  }
}

TEST_F(ConsoleVoicesTest, FrequencyFromPitchAndRate) {
  StartSound();
  Sample(0, Wave("a.wav", PcmWave(11025, 1, Sine(11025, 100, 0.5, 8000))));
  struct Case {
    uint16_t pitch;
    uint32_t rate;
    DWORD expected;
  } cases[] = {{1024, 22050, 22050}, {8, 11025, 100}, {1022, 11025, 11003}, {8192, 22050, 100000}};
  for (const Case& c : cases) {
    sampleTable[0].rate = c.rate;
    Play(2, 0x3FFF, 0x3FFF, c.pitch, 0);
    VoiceKeyOnOff(1, 1u << 2);
    ASSERT_GE(consoleVoices[2].platformVoice, 0);
    DWORD f = 0;
    voices[consoleVoices[2].platformVoice]->buffer->GetFrequency(&f);
    EXPECT_EQ(f, c.expected) << c.pitch;
    // Keys the voice off so that the next case starts it afresh with its own pitch and rate.
    VoiceKeyOnOff(0, 1u << 2);
  }
}

TEST_F(ConsoleVoicesTest, VoiceChoiceStealingAndEmptySlots) {
  StartSound();
  Sample(0, Wave("a.wav", PcmWave(11025, 1, Sine(11025, 100, 0.5, 8000))));
  Play(5, 0x3FFF, 0x3FFF, 1024, 0);  // mask with one bit: voice 5
  VoiceKeyOnOff(1, 0b101000);        // two bits: the higher one, voice 5
  int32_t platform = consoleVoices[5].platformVoice;
  ASSERT_GE(platform, 0);
  ExStopVoice(platform);  // its platform voice ends and is taken by voice 3
  // Points lastVoice at the platform voice just stopped, so that the next key-on takes that one
  // and the case can check who owns it.
  lastVoice = platform;
  Play(3, 0x3FFF, 0x3FFF, 1024, 0);
  VoiceKeyOnOff(1, 1u << 3);
  EXPECT_EQ(consoleVoices[3].platformVoice, platform);
  // ReleaseFinishedVoices has not run yet: voice 5 must already have lost its claim, or two
  // console voices would refer to one platform voice.
  EXPECT_EQ(consoleVoices[5].platformVoice, -1);
  EXPECT_EQ(consoleVoices[5].state, -1);
  // A slot that holds no sample plays nothing; the voice is freed at the next wait.
  Play(6, 0x3FFF, 0x3FFF, 1024, 40);
  VoiceKeyOnOff(1, 1u << 6);
  EXPECT_EQ(consoleVoices[6].platformVoice, -1);
  Play(7, 0x3FFF, 0x3FFF, 1024, 5000);  // beyond the sample table
  VoiceKeyOnOff(1, 1u << 7);
  EXPECT_EQ(consoleVoices[7].platformVoice, -1);
  ReleaseFinishedVoices();
  EXPECT_EQ(consoleVoices[6].state, -1);
  EXPECT_EQ(consoleVoices[7].state, -1);
}

TEST_F(ConsoleVoicesTest, MasterLevelsDriveTheCdAndTheVoices) {
  StartSound();
  ASSERT_EQ(ResetCDAudio(), 0);
  ASSERT_EQ(cdDeviceOpen, 1);
  MasterLevels m{};
  m.mask = 0xC0;
  m.cdLeft = 600;
  m.cdRight = 400;
  SetMasterLevels(&m);
  // The mixer line gets the sum of both sides, 600 + 400; below, 2 x 32767 gives 65534.
  EXPECT_EQ(HostMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), 1000u);
  // The game's music volume 256: the writer's level is held at 32767 and the CD keeps playing.
  cdMusicPlaying = 1;
  m.mask = 0x3FCF;
  m.cdLeft = m.cdRight = CdLevelFromMusicVolume(256);
  m.masterLeft = m.masterRight = 16384;
  SetMasterLevels(&m);
  EXPECT_EQ(cdMusicPlaying, 1);
  EXPECT_EQ(HostMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), 65534u);
  // A negative sum also clears cdMusicPlaying.
  m.cdLeft = -5;
  m.cdRight = 0;
  SetMasterLevels(&m);
  EXPECT_EQ(cdMusicPlaying, 0);
  MaximiseCdVolume(nullptr);
  EXPECT_EQ(HostMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), 65535u);
  // Master volumes of 0 silence every playing voice.
  Sample(0, Wave("a.wav", PcmWave(11025, 1, Sine(11025, 100, 0.5, 8000))));
  Play(1, 0x3FFF, 0x3FFF, 1024, 0);
  VoiceKeyOnOff(1, 1u << 1);
  // With mask 0x03 the CD fields still holding -5 and 0 are not selected. The new master level
  // must reach a buffer that is already playing.
  m.mask = 0x03;
  m.masterLeft = m.masterRight = 0;
  SetMasterLevels(&m);
  LONG volume = 0;
  voices[consoleVoices[1].platformVoice]->buffer->GetVolume(&volume);
  EXPECT_EQ(volume, -10000);
}

TEST_F(ConsoleVoicesTest, FailingCdVolumeShowsOneBox) {
  StartSound();
  ResetCDAudio();
  HeadlessFailCall("mixerSetControlDetails");
  // Each call reports failure by returning 0, but only the first may show the box, since a caller
  // may set the volume every frame.
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(ExCDSetVolume(1000), 0);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "ExCDSetVolume: Error");
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Couldn't set CD volume level");
}

TEST_F(ConsoleVoicesTest, SoundOffTouchesNothing) {
  ASSERT_EQ(soundEnabled, 0);
  ResetCDAudio();
  MasterLevels m{};
  m.mask = 0xC0;
  m.cdLeft = 1000;
  SetMasterLevels(&m);
  MaximiseCdVolume(nullptr);
  EXPECT_EQ(HostMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC), 65535u);
  // The level 100 is not stored: the voice keeps the all-ones mark of a free one.
  Play(2, 100, 100, 1024, 0);
  EXPECT_EQ(consoleVoices[2].attributes.volumeLeft, static_cast<int16_t>(0xFFFF));
}

TEST_F(ConsoleVoicesTest, PadBuffersFromPadWords) {
  // Buttons are stored inverted, low byte first: 0x10 becomes 0xEF, 0x80 becomes 0x7F, and a pad
  // with nothing pressed reads 0xFF.
  padWords[0] = 0x8010;
  padWords[1] = 0;
  padAnalog[0] = PadAnalog{-5, 127};
  EXPECT_EQ(FillPadBuffers(0), 0);
  EXPECT_EQ(padBuffers[0].status, 0);
  EXPECT_EQ(padBuffers[0].kind, 0x41);
  EXPECT_EQ(padBuffers[0].buttons[0], 0xEF);
  EXPECT_EQ(padBuffers[0].buttons[1], 0x7F);
  EXPECT_EQ(padBuffers[1].buttons[0], 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(padInputs[0].axes[1]), 0xFB);
  EXPECT_EQ(static_cast<uint8_t>(padInputs[0].axes[2]), 0x7F);
  EXPECT_EQ(QueryCdStatus(0, nullptr), 2);
}

}  // namespace
