// A race on the made data set heard through the headless host: its wave bank and CD tracks loaded
// by the sound start-up, the race frames run by the race loop with the player's forward key held,
// and the mix captured to a WAV file and taken apart by frequency. Every sample of the data set is
// a tone of its own (220 Hz + 20 Hz per place in the wave list, the CD track t at 110 t Hz), so
// each sound of the race can be found in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/game_sound.h"
#include "game/world/vehicle_records.h"
#include "host/dsound/mixer.h"
#include "platform/sound.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "port/sound_startup.h"
#include "tests/fixtures/data_set.h"
#include "tests/fixtures/wave_writer.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// The tone of game sample n in the data set (the race bank starts at place 4 of the wave list).
double SampleHertz(uint32_t n) { return 220.0 + 20.0 * ((n + 4) % 40); }
double CdHertz(int32_t track) { return 110.0 * track; }

// The amplitude of the sine at `hertz` in mix frames [from, to) (Goertzel).
double ToneLevel(const fixtures::Capture& c, size_t from, size_t to, double hertz) {
  if (to > c.Frames()) to = c.Frames();
  if (to <= from) return 0;
  const double k = 2 * std::cos(2 * M_PI * hertz / c.rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = c.At(i) + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(to - from);
}

// The loudest frequency of [low, high] Hz in 2 Hz steps, leaving out `skip` +- 20 Hz.
double LoudestHertz(const fixtures::Capture& c, size_t from, size_t to, double low, double high, double skip = 0) {
  double best = 0, bestLevel = -1;
  for (double f = low; f <= high; f += 2) {
    if (std::abs(f - skip) < 20) continue;
    const double level = ToneLevel(c, from, to, f);
    if (level > bestLevel) bestLevel = level, best = f;
  }
  return best;
}

class AudibleRaceTest : public RaceFrameFixture {
 protected:
  struct Moment {
    size_t mixFrame;       // frames of the mix rendered when the race frame ended
    int32_t speed;         // the player's
    bool touching;         // the player touches the scenery
    uint16_t enginePitch;  // the engine voice's pitch (1024: the sample's own rate)
  };
  // A one-shot started on a shared voice during a race frame, and the mix frame where it began.
  struct Start {
    size_t mixFrame;
    uint32_t sample;
    uint16_t pitch;
    int16_t volume;
  };

  void SetUp() override {
    RaceFrameFixture::SetUp();
    ASSERT_TRUE(WriteDataSet(folder.path()));
    installMode = 2;  // the waves are read from the current folder, the data set's
    HostSetSetting("DUNEX_CD_FOLDER", folder.path() + "/cdaudio");
    HostSetSetting("DUNEX_AUDIO_CAPTURE", folder.path() + "/mix.wav");
    HostSoundReset();
    ASSERT_EQ(ExEnumSoundDevices(), 1);
    StartSoundOutput();
    ASSERT_EQ(soundEnabled, 1);
    effectsVolume = 256;
    musicVolume = 160;

    // The first track of a one-player race, as the race set-up loads it.
    trackIndex = 0;
    gameType = 0;
    mapNumber = trackTable[trackIndex].map;
    raceState = 6;
    const std::string map = "MAPS/E_MAPS/MAP" + std::to_string(mapNumber) + "/MAP.PP" +
                            std::to_string(TrackLayoutNumber(raceState, 0, gameType));
    const std::string bytes = TempFolder::Read(map);
    track.assign(bytes.begin(), bytes.end());
    size_t used = 0;
    ASSERT_EQ(ParseTrackData(track.data(), track.size(), &levelTables, &used), TrackFileError::None);
    LoadTrackSamples(nullptr);
    ResetCDAudio();
    InitGameSound();
    InstallTickCallback();
    const int32_t keys[7] = {SCAN_LEFT, SCAN_RIGHT, SCAN_UP, SCAN_DOWN, 0, 0, SCAN_SPACE};
    for (int k = 0; k < 7; ++k) controlBindings[k] = keys[k];
    PerRaceSetup();
  }
  void TearDown() override {
    for (int code = 0; code < 256; ++code) keyState[code] = 0;
    ResetSoundState();
    ResetCdAudioState();
    HostSoundReset();
    RaceFrameFixture::TearDown();
  }

  // `frames` race frames with the forward key held or not.
  void Frames(int frames, bool forward) {
    for (int f = 0; f < frames; ++f) {
      keyState[SCAN_UP] = forward ? 0x80 : 0;
      int32_t ticks[7];
      for (int k = 0; k < 7; ++k) ticks[k] = voiceStates[8 + k].ticksLeft;
      HostSoundPump();
      const size_t before = static_cast<size_t>(HostSoundFramesRendered());
      RunRaceFrame();
      HostSoundPump();
      for (int k = 0; k < 7; ++k)
        if (voiceStates[8 + k].ticksLeft > ticks[k]) {
          const VoiceAttributes& a = consoleVoices[8 + k].attributes;
          starts.push_back(Start{before, a.sampleSlot, a.pitch, a.volumeLeft});
        }
      const Vehicle& player = *racerSlots[0].vehicle;
      moments.push_back(Moment{static_cast<size_t>(HostSoundFramesRendered()), player.speed,
                               (player.controlWord & CONTROL_SCENE_CONTACT) != 0,
                               consoleVoices[player.engineVoice].attributes.pitch});
    }
  }
  // The middle level at `hertz` over windows of five race frames from frame `from` to `to`: a CD
  // track starting again (it lasts a second) breaks the tone's phase inside a window.
  double MedianLevel(const fixtures::Capture& mix, size_t from, size_t to, double hertz) const {
    std::vector<double> levels;
    for (size_t m = from; m + 5 <= to; m += 5)
      levels.push_back(ToneLevel(mix, moments[m].mixFrame, moments[m + 5].mixFrame, hertz));
    std::sort(levels.begin(), levels.end());
    return levels.empty() ? 0 : levels[levels.size() / 2];
  }
  fixtures::Capture Mix() {
    HostSoundPump();
    return fixtures::ReadCapture(folder.path() + "/mix.wav");
  }

  TempFolder folder;
  std::vector<uint8_t> track;
  std::vector<Moment> moments;
  std::vector<Start> starts;
};

TEST_F(AudibleRaceTest, TheEngineRisesWithTheSpeedTheContactsSoundAndTheMusicPlays) {
  Frames(150, false);  // the start teleport and the countdown: the racers stand
  Frames(60, true);    // full ahead on the start line's heading, into the wall
  musicVolume = 80;    // the options page turns the music down
  ResetVolumes();
  Frames(40, false);
  const fixtures::Capture mix = Mix();
  ASSERT_EQ(mix.rate, 11025u);
  const Vehicle& player = *racerSlots[0].vehicle;
  const double engineHertz = SampleHertz(static_cast<uint32_t>(player.engineSample));

  // The CD track of the map plays at the music volume (the CD line's level musicVolume x 128 of
  // 32767), and follows the option.
  ASSERT_EQ(cdMusicTrack, trackMusicTable[mapNumber]);
  const double cd = CdHertz(cdMusicTrack);
  EXPECT_NEAR(MedianLevel(mix, 30, 140, cd), 6000.0 * 160 * 128 / 32767, 150);
  EXPECT_NEAR(MedianLevel(mix, 212, 250, cd), 6000.0 * 80 * 128 / 32767, 150);

  // The engine: silent while the vehicle stands, then heard at its voice's pitch, which rises with
  // the speed until the wall stops the vehicle. The scenery's ambient sound plays on too: where
  // the engine passes its tone, only the engine's level is checked.
  EXPECT_LT(ToneLevel(mix, moments[30].mixFrame, moments[140].mixFrame, engineHertz), 100);
  const double ambient = LoudestHertz(mix, moments[110].mixFrame, moments[140].mixFrame, 200, 1200, cd);
  size_t first = 0, wall = 0;
  for (size_t m = 150; m < moments.size() && !wall; ++m) {
    if (!first && moments[m].speed > 200000) first = m;
    if (moments[m].touching) wall = m;
  }
  ASSERT_GT(first, 0u);
  ASSERT_GT(wall, first + 15) << "the vehicle sped up before it met the wall";
  double previous = 0, lowest = 0;
  int windows = 0;
  for (size_t m = first + 2; m + 3 <= wall; m += 5, ++windows) {
    const double expected = engineHertz * moments[m].enginePitch / 1024.0;
    const size_t from = moments[m - 3].mixFrame, to = moments[m + 2].mixFrame;
    SCOPED_TRACE("frame " + std::to_string(m) + ", speed " + std::to_string(moments[m].speed));
    const double heard =
        std::abs(expected - ambient) < 30 ? expected : LoudestHertz(mix, from, to, expected - 30, expected + 30, cd);
    EXPECT_NEAR(heard, expected, 10);
    EXPECT_GT(ToneLevel(mix, from, to, expected), 1500) << "the engine sounds";
    if (windows == 0) lowest = heard;
    EXPECT_GT(heard, previous) << "higher as the vehicle goes faster";
    EXPECT_GT(moments[m].speed, moments[first].speed);
    previous = heard;
  }
  EXPECT_GE(windows, 3);
  EXPECT_GT(previous, lowest * 1.15);

  // The one-shots of the shared voices: the start teleport, the countdown beeps and the contacts
  // with the wall, each heard at its own tone from the frame it started in.
  bool contact = false;
  for (const Start& s : starts) {
    if (s.volume < 4096) continue;  // the soft touches of a vehicle pushing on
    const double hertz = SampleHertz(s.sample) * s.pitch / 1024.0;
    SCOPED_TRACE("sample " + std::to_string(s.sample) + " at " + std::to_string(hertz) + " Hz");
    EXPECT_GT(ToneLevel(mix, s.mixFrame, s.mixFrame + 800, hertz), 2000);
    contact = contact || (s.sample >= 24 && s.sample <= 30);
  }
  EXPECT_TRUE(contact) << "meeting the wall sounds";
}

}  // namespace
