// The vehicle's sound cues as the console voice records receive them: one-shots placed by the
// vehicle's stereo levels, the power-up loop on the racer's own voice, the engine started silent,
// moved by the vehicle step and stopped.
#include "game/sim/vehicle_sound.h"

#include <gtest/gtest.h>

#include "game/shell/race_loop.h"
#include "game/sim/game_sound.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/world/vehicle_records.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/sound_startup.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

class VehicleSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleSoundState();
    ResetSoundStartupState();
    ResetGameSoundState();
    ResetVehicleState();
    soundEnabled = 1;
    effectsVolume = 128;
    for (int s = 0; s < kSampleTableEntries; ++s)
      sampleTable[s] = SampleInfo{22050, 11025, s < 3 ? 1u : 0u, static_cast<uint32_t>(s)};
    racerSlots[1].vehicle = &vehicles[5];
    Vehicle& v = vehicles[5];
    v.engineVoice = 2;
    v.powerUpVoice = 3;
    v.engineSample = 1;
  }
  void TearDown() override {
    ResetGameSoundState();
    ResetSoundStartupState();
    ResetConsoleSoundState();
    levelTables = LevelTables{};
  }
  static const VoiceAttributes& Record(int voice) { return consoleVoices[voice].attributes; }
};

TEST_F(VehicleSoundTest, OneShotsFollowTheVehiclesLevelsAndAnUndrawnVehicleIsNotHeard) {
  struct Case {
    const char* name;
    int32_t voice;
    int16_t left, right;  // the vehicle's levels
    int32_t played;       // the voice, -1 none
  } cases[] = {
      {"pooled, drawn", kPoolVoice, 8192, 2000, 8},
      {"pooled, drawn in no view", kPoolVoice, 0, 0, -1},
      {"own voice, drawn in no view: plays silently", 3, 0, 0, 3},
      {"own voice", 3, 100, 6000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearVoices();
    Vehicle& v = vehicles[5];
    v.soundLeft = c.left;
    v.soundRight = c.right;
    v.reverb = 1;
    EXPECT_EQ(PlayVehicleSound(c.voice, 31, 6144, &v), c.played);
    if (c.played < 0) {
      for (int k = 8; k <= 14; ++k) EXPECT_EQ(voiceStates[k].ticksLeft, 0);
      continue;
    }
    EXPECT_EQ(Record(c.played).sampleSlot, 31u);
    EXPECT_EQ(Record(c.played).pitch, 1536) << "pitch 4096 is the sample's own rate";
    EXPECT_EQ(Record(c.played).volumeLeft, c.left / 2) << "the effects volume halves it";
    EXPECT_EQ(Record(c.played).volumeRight, c.right / 2);
    EXPECT_GT(voiceStates[c.played].ticksLeft, 0);
  }
  EXPECT_EQ(PlayVehicleSound(kPoolVoice, 31, 4096, nullptr), -1);
}

TEST_F(VehicleSoundTest, TheLoopOfTheNewestPowerUpPlaysOnTheRacersOwnVoice) {
  Vehicle& v = vehicles[5];
  v.soundLeft = v.soundRight = 4096;
  EXPECT_EQ(AddPowerUpLoopSound(&v, POWERUP_GLIDE_REQUEST | POWERUP_GLIDE, 7), 3);
  EXPECT_EQ(Record(3).sampleSlot, 7u);
  EXPECT_EQ(Record(3).pitch, 1024);
  EXPECT_EQ(Record(3).volumeLeft, 2048);
  EXPECT_EQ(AddPowerUpLoopSound(&v, POWERUP_SPEED_UP_1, 11), 3);
  EXPECT_EQ(Record(3).sampleSlot, 11u) << "the newest wanted loop takes the voice";
  EXPECT_EQ(v.activePowerUps[0], POWERUP_SPEED_UP_1);
  EXPECT_EQ(v.activePowerUps[1], POWERUP_GLIDE_REQUEST | POWERUP_GLIDE);
}

TEST_F(VehicleSoundTest, TheEngineStartsSilentFollowsTheStepAndStops) {
  StartEngineSound(1);
  EXPECT_EQ(Record(2).sampleSlot, 1u) << "the vehicle's own engine sample";
  EXPECT_EQ(Record(2).volumeLeft, 0);
  EXPECT_EQ(Record(2).volumeRight, 0);
  EXPECT_EQ(Record(2).pitch, 1024);
  EXPECT_EQ(voiceStates[2].looping, 1);
  StartEngineSound(7);  // no such slot: nothing
  StartEngineSound(-1);

  // Driven on the flat with the vehicle drawn left of the middle: the engine voice rises in pitch
  // and moves half-way to its level each frame, louder on the left.
  SimLevel level;
  MakeFlatLevel(level);
  level.Bind();
  Vehicle& v = vehicles[5];
  startSlots[0] = StartSlot{};
  IdentityMatrix(startSlots[0].matrix);
  ResetVehicle(&v, 0);
  v.controllerType = CONTROLLER_DIGITAL;
  ticksElapsed = 1;
  for (int f = 0; f < 100; ++f) UpdateVehicle(&v);
  uint16_t pitch = 0;
  int16_t left = 0;
  for (int f = 0; f < 400; ++f) {
    v.controlWord = CONTROL_ACCELERATE;
    v.soundLeft = 8192;
    v.soundRight = 2048;
    UpdateVehicle(&v);
    EXPECT_GE(Record(2).volumeLeft, left) << f;
    left = Record(2).volumeLeft;
    // The first frames spin the wheels (the engine runs up toward its target level); from then on
    // it follows the forward speed, up to the top speed, where it moves at more than 2^19.
    if (f >= 8) {
      EXPECT_GE(Record(2).pitch, pitch) << f;
    }
    pitch = Record(2).pitch;
  }
  EXPECT_GT(v.velocity[2], 1 << 19);
  EXPECT_NEAR(v.engineRevs, v.velocity[2], v.velocity[2] / 100) << "the engine runs at the forward speed";
  EXPECT_EQ(Record(2).pitch, (((v.engineRevs * 16) >> 12) + v.enginePitch) >> 2);
  // Full level: revs past 0x10000 give 4096, times the view's levels, halved by the effects
  // volume; each frame moves half-way, so the level settles one short.
  EXPECT_EQ(left, 4096 - 1);
  EXPECT_EQ(Record(2).volumeRight, 1024 - 1);

  // Gliding, the engine fades while the voice keeps playing.
  v.powerUpFlags = POWERUP_GLIDE;
  v.soundLeft = 8192;
  UpdateVehicle(&v);
  EXPECT_EQ(Record(2).volumeLeft, left - left / 2) << "half-way toward silence";
  EXPECT_EQ(Record(2).pitch, pitch);
  EXPECT_EQ(voiceStates[2].looping, 1);

  StopEngineSound(1);
  EXPECT_EQ(voiceStates[2].looping, 0);
  EXPECT_EQ(voiceStates[2].ticksLeft, 0);
}

}  // namespace
