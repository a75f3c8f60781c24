#include <filesystem>

#include "host/win/files.h"
#include "port/config_files.h"
#include "tests/support/sound_fixture.h"

using namespace fixtures;

namespace {

class StartupCdTest : public SoundTest {
 protected:
  // A disc folder: track 1 data, tracks 2..n audio, track k lasting k/10 s plus a tone.
  void Disc(int lastTrack, uint32_t rate = 11025) {
    std::filesystem::create_directories(Path("cd"));
    for (int k = 2; k <= lastTrack; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "cd/track%02d.wav", k);
      Wave(name, PcmWave(rate, 1, Sine(rate, 100.0 * k, 0.1 * k, 12000)));
    }
    HostSetSetting("DUNEX_CD_FOLDER", Path("cd"));
  }
  void StartSound() {
    ASSERT_EQ(ExEnumSoundDevices(), 1);
    StartSoundOutput();
    ASSERT_EQ(soundEnabled, 1);
  }
};

TEST_F(StartupCdTest, GameBankAndAmbientSetFillTheSlots) {
  installMode = 2;
  char before[1024];
  GetCurrentDirectoryA(sizeof before, before);
  ASSERT_EQ(SetCurrentDirectoryA(folder_.c_str()), TRUE);
  std::vector<uint8_t> wave = PcmWave(11025, 1, Sine(11025, 200, 0.05, 1000));
  auto write = [&](const char* name) {
    std::string path = name;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    std::filesystem::create_directories(std::filesystem::path(Path(path)).parent_path());
    Wave(path, wave);
  };
  for (const char* name : waveFileList) write(name);
  for (const char* name : ambientSoundNames) write(name);
  StartSound();
  EXPECT_EQ(LoadFrontEndSounds(), 1);
  for (int slot = 0; slot < 4; ++slot) EXPECT_STREQ(sampleSlots[slot]->fileName, waveFileList[slot]);
  LoadGameSounds(7);
  EXPECT_EQ(soundSlotCount, 62);
  LoadGameSounds(8);
  EXPECT_EQ(soundSlotCount, 49);
  EXPECT_STREQ(sampleSlots[0]->fileName, "wav\\racefx\\engine0.wav");
  EXPECT_STREQ(sampleSlots[44]->fileName, "wav\\racefx\\pau_move.wav");
  const char* map8[] = {"wav\\_falls2.wav", "wav\\_trickle.wav", "wav\\Bchbll03.wav", "wav\\Crkshort.wav"};
  for (int j = 0; j < 4; ++j) {
    EXPECT_STREQ(sampleSlots[45 + j]->fileName, map8[j]);
    EXPECT_EQ(sampleSlots[45 + j]->valid, 1);
  }
  EXPECT_STREQ(sampleSlots[49]->fileName, "wav\\start1.wav");  // map 7's, kept
  uint32_t length = 0, rate = 0, spare = 7;
  GetSampleInfo(&length, &rate, &spare, 45);
  EXPECT_EQ(length, 1102u);
  EXPECT_EQ(rate, 11025u);
  EXPECT_EQ(spare, 0u);
  GetSampleInfo(&length, &rate, &spare, 63);  // empty slot
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(rate, 11025u);
  LoadGameSounds(17);
  EXPECT_EQ(soundSlotCount, 45);
  LoadGameSounds(99);  // not a map: no ambient set
  EXPECT_EQ(soundSlotCount, 45);
  SetCurrentDirectoryA(before);
  installMode = 0;
}

TEST_F(StartupCdTest, SoundOffLoadsNothingButOpensTheCd) {
  Disc(3);
  EXPECT_EQ(LoadFrontEndSounds(), 0);
  LoadGameSounds(3);
  EXPECT_EQ(soundSlotCount, 0);
  int32_t track = 2;
  PlayCDTrack(0, &track, 0);
  EXPECT_EQ(cdMusicPlaying, 0);
  ResetCDAudio();
  EXPECT_EQ(cdDeviceOpen, 1);
  EXPECT_EQ(cdTracks[2].audio, 1);
}

TEST_F(StartupCdTest, TrackTableAndEndPositions) {
  Disc(10);
  ASSERT_EQ(ExCDOpen(), 1);
  ASSERT_EQ(ExCDReadTracks(), 1);
  EXPECT_EQ(cdTracks[1].audio, 0);
  for (int k = 2; k <= 10; ++k) EXPECT_EQ(cdTracks[k].audio, 1) << k;
  EXPECT_EQ(cdTracks[11].audio, 0);
  EXPECT_EQ(MCI_MSF_SECOND(cdTracks[10].length), 1);  // one second
  EXPECT_EQ(ExCDPlayTrack(10, 11), 0u);               // to its last whole second
  EXPECT_EQ(ExCDIsPlaying(), 1u);
  HeadlessAdvanceClock(990);
  EXPECT_EQ(ExCDIsPlaying(), 1u);
  HeadlessAdvanceClock(20);
  EXPECT_EQ(ExCDIsPlaying(), 0u);
  EXPECT_EQ(ExCDPlayTrack(4, 5), 0u);  // up to the start of track 5
  HeadlessAdvanceClock(390);
  EXPECT_EQ(ExCDIsPlaying(), 1u);
  HeadlessAdvanceClock(20);
  EXPECT_EQ(ExCDIsPlaying(), 0u);
  for (int32_t bad : {0, -7, 100, 150}) EXPECT_NE(ExCDPlayTrack(bad, bad + 1), 0u) << bad;
  EXPECT_NE(ExCDPlayTrack(99, 100), 0u);
  EXPECT_NE(ExCDPlayTrack(1, 2), 0u);  // the data track does not play
  EXPECT_EQ(ExCDIsPlaying(), 0u);
  ExCDClose();
  EXPECT_NE(ExCDIsPlaying(), 0u);  // closed: the error code, which callers take as playing
}

TEST_F(StartupCdTest, NoFolderMeansNoDisc) {
  HostSetSetting("DUNEX_CD_FOLDER", Path("nowhere"));
  ASSERT_EQ(ExCDOpen(), 1);
  EXPECT_EQ(ExCDReadTracks(), 0);
  EXPECT_NE(ExCDPlayTrack(2, 3), 0u);
  EXPECT_EQ(ExCDIsPlaying(), 0u);
}

// CD track t plays from t to t + 1 through the mixer at the line's volume, is restarted by the
// music upkeep when it stops, and stops at shut-down.
TEST_F(StartupCdTest, CdMusicLoopsUntilStopped) {
  Disc(10);
  StartSound();
  ResetCDAudio();
  int32_t track = 3;
  PlayCDTrack(0, &track, 0);
  EXPECT_EQ(cdMusicPlaying, 1);
  EXPECT_EQ(cdMusicNextTrack, 4);
  ExCDSetVolume(32768);
  HeadlessAdvanceClock(350);  // past the 0.3 s track
  UpdateCDMusic();             // the drive stopped: play again
  EXPECT_EQ(ExCDIsPlaying(), 1u);
  HeadlessAdvanceClock(100);
  ExCDStop();
  Capture c = Mix();
  // 300 Hz at half volume: 12000 x 32768/65535 on the mono 11025 Hz mix.
  EXPECT_NEAR(Peak(c, 0, 3300), 6000, 150);
  EXPECT_LT(Peak(c, 3320, 3850), 100);  // the gap until the upkeep ran
  EXPECT_NEAR(Peak(c, 3900, 4900), 6000, 150);
  track = 10;  // the last audio track: to the end of the disc
  PlayCDTrack(0, &track, 0);
  EXPECT_EQ(cdMusicPlaying, 1);
  track = 120;  // out of range: nothing plays
  PlayCDTrack(0, &track, 0);
  EXPECT_EQ(cdMusicPlaying, 0);
}

}  // namespace
