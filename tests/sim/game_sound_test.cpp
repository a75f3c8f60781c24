/*
 * Checks how the sound code hands out voices and fills their records, working on global tables.
 * PlaySample looks a sound up in sampleTable, takes a named or pool voice, and writes the timer
 * and loop mark to voiceStates and the attributes to consoleVoices; UpdateVoice later alters or
 * stops that voice. The emitter calls share eight slots among owners by distance and loudness.
 * Other tests cover the loop flags of a registered race bank, the master levels, pausing and
 * music. The fixture resets the global state before and after each test.
 */
#include "game/sim/game_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/sound_startup.h"

namespace {

// Sound on, no device behind it: the voice records are kept, nothing is heard.
class GameSoundTest : public ::testing::Test {
 protected:
  // The settings and table entries are written after the resets, so each test starts from these
  // values whatever the resets leave behind. An effectsVolume of 256 passes requested levels
  // through unscaled.
  void SetUp() override {
    ResetConsoleSoundState();
    ResetSoundStartupState();
    ResetGameSoundState();
    soundEnabled = 1;
    effectsVolume = 256;
    musicVolume = 200;
    for (int s = 0; s < kSampleTableEntries; ++s) sampleTable[s] = SampleInfo{22050, 11025, 0, static_cast<uint32_t>(s)};
  }
  // The state is global, so it is cleared again here to keep a test's voices and tables from
  // reaching other tests in the same program.
  void TearDown() override {
    ResetGameSoundState();
    ResetSoundStartupState();
    ResetConsoleSoundState();
  }
  // Returns a reference into consoleVoices, so a record fetched before another call would show
  // that call's changes.
  static const VoiceAttributes& Record(int voice) { return consoleVoices[voice].attributes; }
};

// Pool entries are {ticks left, looping}. A one-shot voice with no time left is taken at once;
// otherwise the one-shot with the least time is stolen, the first winning a tie. In "least time
// left" voices 9 and 12 both have 3 ticks and 9 is chosen, while voice 10 has only 2 but loops.
// With every voice looping the request fails.
TEST_F(GameSoundTest, PoolRequestsTakeTheFreestOneShotVoiceAndNeverALoopingOne) {
  struct Case {
    const char* name;
    VoiceState pool[7];  // voices 8-14
    int32_t left, right;
    int32_t expected;
  } cases[] = {
      {"both levels 0", {}, 0, 0, -1},
      {"all free: the first", {}, 8192, 0, 8},
      {"first looping, second free", {{0, 1}}, 0, 8192, 9},
      {"all looping", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, 8192, 8192, -1},
      {"a later free voice wins at once", {{5, 0}, {3, 0}, {0, 1}, {0, 0}, {1, 0}}, 8192, 8192, 11},
      {"least time left", {{5, 0}, {3, 0}, {2, 1}, {4, 0}, {3, 0}, {9, 0}, {8, 0}}, 8192, 8192, 9},
      {"a looping voice with less time is not stolen", {{5, 0}, {0, 1}, {1, 1}, {4, 0}, {6, 0}, {7, 0}, {8, 0}},
       8192, 8192, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearVoices();
    for (int k = 0; k < 7; ++k) voiceStates[8 + k] = c.pool[k];
    EXPECT_EQ(PlaySample(kPoolVoice, 31, 4096, c.left, c.right, 0), c.expected);
  }
}

// The record's pitch is the requested one divided by 4 (8192 gives 2048), and volumes scale by
// effectsVolume / 256 (4000 at 128 gives 2000). The sample's rate affects only the timer: doubling
// either rate or pitch brings 175 ticks down to 87. The silent case still claims its voice.
TEST_F(GameSoundTest, APlayedSampleWritesTheVoiceRecordAndItsTimer) {
  struct Case {
    uint32_t length, rate;
    int32_t pitch, effects, left, right;
    int32_t ticks;
    uint16_t consolePitch;
    int16_t volumeLeft, volumeRight;
  } cases[] = {
      {22050, 11025, 4096, 256, 8192, 8192, 175, 1024, 8192, 8192},
      {22050, 11025, 8192, 128, 8192, 4000, 87, 2048, 4096, 2000},
      {22050, 22050, 4096, 256, 100, 0, 87, 1024, 100, 0},
      {22050, 11025, 0, 0, 8192, 8192, 0, 0, 0, 0},  // silent pitch: no time, no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " at " + std::to_string(c.pitch));
    sampleTable[20] = SampleInfo{c.length, c.rate, 1, 20};
    effectsVolume = c.effects;
    ASSERT_EQ(PlaySample(3, 20, c.pitch, c.left, c.right, 1), 3);
    EXPECT_EQ(voiceStates[3].ticksLeft, c.ticks);
    EXPECT_EQ(voiceStates[3].looping, 1);
    const VoiceAttributes& r = Record(3);
    EXPECT_EQ(r.voiceMask, 1u << 3);
    EXPECT_EQ(r.attributeMask, 0x1FF9Fu);
    EXPECT_EQ(r.pitch, c.consolePitch) << "the voice layer applies the sample's rate itself";
    EXPECT_EQ(r.volumeLeft, c.volumeLeft);
    EXPECT_EQ(r.volumeRight, c.volumeRight);
    EXPECT_EQ(r.sampleSlot, 20u);
    EXPECT_EQ(r.sampleStart, 20u);
    EXPECT_EQ(r.envelopeModes[2], 7u);
    EXPECT_EQ(r.sustainLevel, 31);
  }
}

TEST_F(GameSoundTest, BadRequestsPlayNothing) {
  sampleTable[40] = SampleInfo{};  // not in the loaded bank
  EXPECT_EQ(PlaySample(25, 1, 4096, 8192, 8192, 0), -1);
  // A voice of -1 is refused, not treated as a pool request, which would return 8 here because the
  // pool is idle.
  EXPECT_EQ(PlaySample(-1, 1, 4096, 8192, 8192, 0), -1);
  EXPECT_EQ(PlaySample(3, kSampleTableEntries, 4096, 8192, 8192, 0), -1);
  EXPECT_EQ(PlaySample(3, 40, 4096, 8192, 8192, 0), -1);
  // Only -1 is a meaningful negative sample number, as it stops a voice; other negatives like this
  // one are refused.
  EXPECT_EQ(PlaySample(3, -7, 4096, 8192, 8192, 0), -1);
  // Comes last because switching sound off refuses the request by itself and would hide the
  // reasons tested above.
  soundEnabled = 0;
  EXPECT_EQ(PlaySample(3, 1, 4096, 8192, 8192, 0), -1);
}

TEST_F(GameSoundTest, StoppingAndChangingAVoice) {
  ASSERT_EQ(PlaySample(5, 2, 4096, 8192, 8192, 0), 5);
  // A nonzero timer lets the check after the stop show that stopping cleared it.
  voiceStates[5].ticksLeft = 9;
  // Volumes go half-way each call; the pitch changes only when asked.
  const int16_t expected[] = {4096, 2048, 1024, 512};
  for (int16_t level : expected) {
    UpdateVoice(5, 2, -1, 0, 0, 0);
    EXPECT_EQ(Record(5).volumeLeft, level);
    EXPECT_EQ(Record(5).pitch, 1024);
  }
  // 6144 / 4 = 1536. The pitch is set directly, unlike the volumes, which approach their target in
  // steps.
  UpdateVoice(5, 2, 6144, -1, 0, 0);
  EXPECT_EQ(Record(5).pitch, 1536);
  EXPECT_EQ(Record(5).volumeLeft, 512) << "left < 0 keeps the volumes";
  // Sample -1 stops the voice, clearing both its timer and its loop mark.
  UpdateVoice(5, -1, 0, 0, 0, 0);
  EXPECT_EQ(voiceStates[5].ticksLeft, 0);
  EXPECT_EQ(voiceStates[5].looping, 0);
  EXPECT_EQ(PlaySample(5, -1, 0, 0, 0, 0), 5);
}

TEST_F(GameSoundTest, EmittersKeepTheNearerAndLouderSounds) {
  // The addresses of these ints identify the owners; the test gives them no values.
  int owners[10];
  sampleTable[50] = SampleInfo{22050, 11025, 1, 50};  // a looping ambient sound
  // Fills the eight slots in order, so owners[k] holds slot k at distance 1000 + k. The checks
  // below rely on that numbering.
  for (int k = 0; k < 8; ++k) ASSERT_EQ(UpdateEmitter(0, 50, 0, 1000 + k, 3000, 3000, 1, &owners[k]), 1);
  EXPECT_EQ(FindFreeEmitter(), -1);
  // Farther than every slot, or not louder than the slot it would take: refused.
  EXPECT_EQ(UpdateEmitter(0, 50, 0, 5000, 8000, 8000, 1, &owners[8]), 0);
  EXPECT_EQ(UpdateEmitter(0, 50, 0, 500, 3000, 3000, 1, &owners[8]), 0);
  // At 500 the newcomer is nearer than every slot and at 4000 louder, and slot 0 is picked
  // although slot 7 is farther away. Taking it evicts owners[0].
  EXPECT_EQ(FindEmitterSlot(500, 4000, 4000), 0);
  EXPECT_EQ(UpdateEmitter(0, 50, 0, 500, 4000, 4000, 1, &owners[8]), 1);
  EXPECT_EQ(FindEmitterOfOwner(&owners[8]), 0);
  EXPECT_EQ(FindEmitterOfOwner(&owners[0]), -1);

  // Another view's farther report does not move the sound; a nearer one does.
  EXPECT_EQ(UpdateEmitter(1, 50, 0, 2000, 100, 100, 1, &owners[1]), 0);
  // The quieter levels, 100 against 3000, do not matter when an owner updates the sound it already
  // has: being nearer than 1001 is enough for view 1 to take it over.
  EXPECT_EQ(UpdateEmitter(1, 50, 0, 800, 100, 100, 1, &owners[1]), 1);
  EXPECT_EQ(soundEmitters[1].source, 1u);
  EXPECT_EQ(RefreshEmitter(0, 50, 0, 1, 1, 1, 1, &owners[9]), -1) << "a refresh never starts a sound";

  // A one-shot that has run out is freed by its own source only.
  voiceStates[16 + 2] = VoiceState{};
  EXPECT_EQ(UpdateEmitter(1, 50, 0, 1002, 3000, 3000, 1, &owners[2]), 0);
  EXPECT_EQ(UpdateEmitter(0, 50, 0, 1002, 3000, 3000, 1, &owners[2]), -1);
  EXPECT_EQ(FindEmitterOfOwner(&owners[2]), -1);

  // A placed sound that moves out of range lets go.
  EXPECT_EQ(UpdateNearEmitter(0, 50, 100, 1003, 3000, 3000, 1, &owners[3]), 1);
  EXPECT_EQ(UpdateNearEmitter(0, 50, 40000, 1003, 3000, 3000, 1, &owners[3]), -1);
  EXPECT_EQ(FindEmitterOfOwner(&owners[3]), -1);
  StopEmitter(0, 50, &owners[4]);
  EXPECT_EQ(FindEmitterOfOwner(&owners[4]), -1);
  EXPECT_EQ(voiceStates[16 + 4].looping, 0);
}

TEST_F(GameSoundTest, TheRaceBankTakesTheFixedAndTheMapsLoopFlags) {
  soundSlotCount = 45 + 6;  // map 8 lists four ambient flags: the rest are one-shots
  RegisterLevelSamples(nullptr, 8);
  // The entries below 45 loop on every map, while 45 and 46 come from map 8's flags. Those flags
  // reach only to slot 48, so 49 and 50 fall back to one-shots.
  const int looping[] = {0, 1, 2, 5, 7, 9, 11, 13, 14, 16, 17, 45, 46};
  for (int s = 0; s < soundSlotCount; ++s) {
    bool loops = std::find(std::begin(looping), std::end(looping), s) != std::end(looping);
    EXPECT_EQ(sampleTable[s].loopFlag, loops ? 1u : 0u) << s;
    EXPECT_EQ(sampleTable[s].waveNumber, static_cast<uint32_t>(s));
    EXPECT_EQ(sampleTable[s].rate, 11025u) << "an empty slot reports the output rate";
  }
  // SetUp gave entry 51 a rate of 11025, so a zero here shows that registering a bank also clears
  // what lies behind it.
  EXPECT_EQ(sampleTable[51].rate, 0u) << "past the bank nothing is registered";
  EXPECT_EQ(PlaySample(3, 51, 4096, 8192, 8192, 0), -1);
}

TEST_F(GameSoundTest, VolumesPauseAndMusic) {
  ResetVolumes();
  EXPECT_EQ(masterLevels.mask, 0x3FCFu);
  EXPECT_EQ(masterLevels.masterLeft, 16384);
  EXPECT_EQ(masterLevels.masterRight, 16384);
  EXPECT_EQ(masterLevels.cdLeft, 200 * 128);
  EXPECT_EQ(masterLevels.cdRight, 200 * 128);
  EXPECT_EQ(masterVolumeLeft, 16384);
  // 256 * 128 = 32768 is one more than a signed 16-bit level can hold and would turn negative, so
  // it is capped at 32767.
  musicVolume = 256;
  ResetVolumes();
  EXPECT_EQ(masterLevels.cdLeft, 32767) << "full music volume stays a positive level";

  ASSERT_EQ(PlaySample(15, 42, 4096, 8192, 8192, 0), 15);
  ASSERT_EQ(PlaySample(0, 0, 4096, 8192, 8192, 0), 0);
  // Each call halves the playing voices' volumes, so two calls take voice 0 from 8192 through 4096
  // to 2048; voice 15 is left out of the fade.
  PauseSound();
  PauseSound();
  EXPECT_EQ(Record(0).volumeLeft, 2048) << "paused voices fade toward silence";
  EXPECT_EQ(Record(15).volumeLeft, 8192) << "the pause menu's voice plays on";
  ResumeSound();
  EXPECT_EQ(cdPauseState, 0);
  EXPECT_EQ(StartMusic(4), 0);
  EXPECT_EQ(cdMusicTrack, 4);
}

}  // namespace
