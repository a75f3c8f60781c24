#include "game/frontend/save_slots.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "game/frontend/best_times.h"
#include "game/frontend/front_end.h"
#include "game/frontend/startup_data.h"
#include "game/shell/demo_player.h"
#include "game/sim/pad_queries.h"
#include "game/sim/race_progress.h"
#include "game/sim/track_records.h"
#include "host/drivers/headless/headless.h"
#include "host/win/atomic_file.h"
#include "host/win/faults.h"
#include "host/win/files.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"
#include "port/config_files.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/video_memory.h"
#include "tests/support/game_devices.h"
#include "tests/support/temp_folder.h"

namespace {
uint32_t Word(const std::string& file, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])) << (8 * i);
  return v;
}

class SaveSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetFrontEndState();
    ResetTrackRecords();
    configBlock = kDefaultConfig;
    for (int a = 0; a < 4; ++a) axisSetups[a] = AxisSetup{0, 10, 100};
    std::memset(switchProgress, 0, sizeof switchProgress);
    for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = vehicleRosterIndex[p] = -1;
  }
  void TearDown() override {
    ResetFrontEndState();
    configBlock = kDefaultConfig;
  }
  TempFolder folder;
};

TEST_F(SaveSlotsTest, AFirstStartWritesEightFreeSlotsAndItsFolder) {
  ASSERT_EQ(LoadSaveData(), 1);
  const std::string file = TempFolder::Read("savedata/savedata.dat");
  ASSERT_EQ(file.size(), 17344u);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(Word(file, n * 2168), 0u);
    EXPECT_EQ(std::string(file.c_str() + n * 2168 + 4), "SAVE GAME " + std::to_string(n + 1));
  }
  // Slot 0 holds unset best times: time and splits 0xFFFFFFFF, tag and initials 0.
  for (int t = 0; t < 16; ++t) {
    const size_t r = 44 + 60 * t;
    for (size_t e : {r, r + 12, r + 24, r + 48}) {
      EXPECT_EQ(Word(file, e), 0xFFFFFFFFu);
      EXPECT_EQ(Word(file, e + 4), 0u);
      EXPECT_EQ(Word(file, e + 8), 0u);
    }
    for (size_t s : {r + 36, r + 40, r + 44}) EXPECT_EQ(Word(file, s), 0xFFFFFFFFu);
  }
  EXPECT_EQ(TempFolder::Read(HostTemporaryPath(HostMapPath("savedata\\savedata.dat"))), "<missing>");
}

TEST_F(SaveSlotsTest, ASavedSlotHasTheLayoutsBytesAndLoadsBackExactly) {
  ASSERT_EQ(LoadSaveData(), 1);
  screenOffsetX = -3;
  screenOffsetY = 16;
  effectsVolume = 200;
  musicVolume = 100;
  musicOrder = 1;
  language = 4;
  trackRecords[5].races[0] = RecordEntry{3151, 7, {'A', 'B', 'C', 0}};
  trackRecords[5].bestLap = RecordEntry{900, 8, {'X', 'Y', 'Z', 0}};
  recordsExtra = 0x00ABCD12;
  axisSetups[2] = AxisSetup{5, 12, 90};
  for (int i = 0; i < kSwitchProgressWords; ++i) switchProgress[i] = 0xA1B2C300u + static_cast<uint32_t>(i);
  for (int p = 0; p < 4; ++p) vehicleRoster[p] = static_cast<int8_t>(3 - p), vehicleRosterIndex[3 - p] = static_cast<int8_t>(p);
  ASSERT_EQ(SaveIntoSlot(2, "MY GAME"), 1);

  const std::string file = TempFolder::Read("savedata/savedata.dat");
  ASSERT_EQ(file.size(), 17344u);
  const size_t s = 2 * 2168;
  struct Field {
    size_t offset;
    uint32_t value;
  } fields[] = {
      {0, 1},
      {20, static_cast<uint32_t>(-3)},
      {24, 16},
      {28, 200},   // fxv: the effects volume
      {32, 100},   // msv: the music volume
      {36, 1},
      {40, 4},
      {44 + 60 * 5, 3151},
      {44 + 60 * 5 + 4, 7},
      {44 + 60 * 5 + 48, 900},
      {1008 + 24, 5},
      {1008 + 28, 12},
      {1008 + 32, 90},
      {1056, 0xA1B2C300u},             // switch progress word 0
      {1568, 0xA1B2C300u + 128},       // scene progress: progress word 128
  };
  for (const Field& f : fields) EXPECT_EQ(Word(file, s + f.offset), f.value) << f.offset;
  EXPECT_EQ(std::string(file.c_str() + s + 4), "MY GAME");
  EXPECT_EQ(std::string(file.c_str() + s + 44 + 60 * 5 + 8), "ABC");
  EXPECT_EQ(static_cast<uint8_t>(file[s + 1004]), 0x12) << "only the first byte of hin";
  EXPECT_EQ(file[s + 1005], 0);
  // 509 and 565 bytes of the progress fields; the rest stays as it was (zero).
  EXPECT_EQ(static_cast<uint8_t>(file[s + 1056 + 508]), 127) << "the low byte of word 127";
  EXPECT_EQ(file[s + 1056 + 509], 0);
  EXPECT_EQ(file[s + 1568 + 565], 0);
  EXPECT_EQ(static_cast<int8_t>(file[s + 2136]), 3);
  EXPECT_EQ(static_cast<int8_t>(file[s + 2136 + 4]), -1);
  EXPECT_EQ(static_cast<int8_t>(file[s + 2152 + 3]), 0);

  // Everything back after the live values changed, and the game counts as in progress.
  ResetTrackRecords();
  effectsVolume = musicVolume = musicOrder = language = 0;
  std::memset(switchProgress, 0, sizeof switchProgress);
  gameInProgress = 0;
  ASSERT_EQ(LoadSaveData(), 1);
  ASSERT_EQ(LoadFromSlot(2), 1);
  EXPECT_EQ(gameInProgress, 1);
  EXPECT_EQ(effectsVolume, 200);
  EXPECT_EQ(musicVolume, 100);
  EXPECT_EQ(language, 4);
  EXPECT_EQ(trackRecords[5].races[0].time, 3151u);
  EXPECT_STREQ(trackRecords[5].bestLap.initials, "XYZ");
  EXPECT_EQ(axisSetups[2].fullScale, 90);
  EXPECT_EQ(switchProgress[0], 0xA1B2C300u);
  EXPECT_EQ(switchProgress[128], 0xA1B2C300u + 128);
  EXPECT_EQ(switchProgress[127], 127u) << "bytes past the 509 saved are not loaded";
  EXPECT_EQ(vehicleRoster[0], 3);
  EXPECT_EQ(LoadFromSlot(3), 0) << "a free slot is not loaded";
}

TEST_F(SaveSlotsTest, DamagedSlotsAreRefusedOneByOneAndTheFileIsKept) {
  ASSERT_EQ(LoadSaveData(), 1);
  for (int n = 0; n < 8; ++n) ASSERT_EQ(SaveIntoSlot(n, "GOOD"), 1);
  std::string file = TempFolder::Read("savedata/savedata.dat");
  auto poke = [&](int slot, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[slot * 2168 + offset + i] = static_cast<char>(v >> (8 * i));
  };
  poke(1, 40, 6);                    // a language past the six
  poke(2, 1008 + 8, 10);             // an axis whose full scale equals its dead zone: a division by 0
  poke(3, 2136, 0x7F);               // a roster entry past the sixteen vehicles
  std::memset(&file[4 * 2168 + 4], 'N', 16);  // a name without its end
  poke(5, 36, 9);                    // a music order that would be taken as a CD track
  poke(6, 0, 2);                     // an in-use word that is neither
  file.resize(7 * 2168 + 100);       // slot 7 cut short
  TempFolder::Write("savedata/savedata.dat", file);
  ASSERT_EQ(LoadSaveData(), 1);
  EXPECT_EQ(slotDamage[0], nullptr);
  for (int n = 1; n <= 7; ++n) {
    EXPECT_NE(slotDamage[n], nullptr) << n;
    EXPECT_EQ(LoadFromSlot(n), 0) << n;
    EXPECT_STREQ(SlotLabel(n), "DAMAGED SAVE");
  }
  EXPECT_EQ(LoadFromSlot(0), 1);
  EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), file) << "nothing is written until the player saves";
  // A save writes the damaged slots back as they were.
  ASSERT_EQ(SaveIntoSlot(0, "AGAIN"), 1);
  const std::string after = TempFolder::Read("savedata/savedata.dat");
  EXPECT_EQ(after.substr(2168, 6 * 2168), file.substr(2168, 6 * 2168));
}

TEST_F(SaveSlotsTest, SlotsPastTheEndOfAShortFileStayZeroAndFree) {
  ASSERT_EQ(LoadSaveData(), 1);
  ASSERT_EQ(SaveIntoSlot(0, "FIRST"), 1);
  std::string file = TempFolder::Read("savedata/savedata.dat");
  file.resize(2 * 2168);  // slots 0 and 1 whole, nothing of the rest
  TempFolder::Write("savedata/savedata.dat", file);
  ASSERT_EQ(LoadSaveData(), 1);
  const std::string zero(2168, '\0');
  for (int n = 2; n < 8; ++n) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saveSlots[n].bytes), 2168), zero) << n;
    EXPECT_EQ(slotDamage[n], nullptr) << n;
    EXPECT_STREQ(SlotLabel(n), "") << n;
    EXPECT_EQ(LoadFromSlot(n), 0) << "free: " << n;
  }
  EXPECT_EQ(LoadFromSlot(0), 1);
  // A save writes them back as they are.
  ASSERT_EQ(SaveIntoSlot(1, "SECOND"), 1);
  const std::string after = TempFolder::Read("savedata/savedata.dat");
  ASSERT_EQ(after.size(), 17344u);
  for (int n = 2; n < 8; ++n) EXPECT_EQ(after.substr(n * 2168, 2168), zero) << n;
}

TEST_F(SaveSlotsTest, OnlyAnAxisSetUpThatWouldBreakTheScalingIsRefused) {
  ASSERT_EQ(LoadSaveData(), 1);
  ASSERT_EQ(SaveIntoSlot(0, "AXES"), 1);
  struct Case {
    int32_t centre, deadZone, fullScale;
    bool refused;
  } cases[] = {
      {0, -5, 0, false},        // f - d = 5
      {0, 10, 5, false},        // a full scale below the dead zone counts as d + 16
      {300, 0, 1, false},       // a centre past the stick: always full deflection
      {10000000, 0, 1, false},  // (-10000128) x 128 still fits 32 bits
      {0, 0, INT32_MAX, false},
      {0, 10, 10, true},                   // f - d = 0: a division by zero
      {20000000, 0, 1, true},              // (-20000128) x 128 is past 32 bits
      {-20000000, 0, 1, true},             // 20000127 x 127 is past 32 bits
      {INT32_MAX, 0, 1, true},             // the reading less the centre is past 32 bits
      {0, INT32_MIN, 0, true},             // -d is past 32 bits
      {0, INT32_MAX - 10, 0, true},        // d + 16 is past 32 bits
      {0, -1073741824, 1073741824, true},  // f - d is past 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.centre) + " " + std::to_string(c.deadZone) + " " + std::to_string(c.fullScale));
    SaveSlot slot = saveSlots[0];
    uint8_t* axis = slot.bytes + kSlotAxisSetups + 12 * 3;
    const int32_t values[3] = {c.centre, c.deadZone, c.fullScale};
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) axis[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * b));
    EXPECT_EQ(CheckSaveSlot(slot.bytes) != nullptr, c.refused);
    const AxisSetup setup{c.centre, c.deadZone, c.fullScale};
    EXPECT_EQ(AxisSetupFaults(&setup), c.refused ? 1 : 0);
    if (!c.refused)
      for (int raw = -128; raw <= 127; ++raw) {
        const int32_t scaled = ScaleAnalogAxis(raw, &setup);
        EXPECT_TRUE(scaled >= -128 && scaled <= 127) << raw;
      }
  }
}

TEST_F(SaveSlotsTest, AFileThatIsThereButCannotBeReadIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void()> breakIt, mendIt;
    const char* why;
  } cases[] = {
      {"the read is refused", [] { HeadlessFailCall("open"); }, [] { HostClearFailures(); }, "Permission denied"},
      {"a folder in its place",
       [] {
         ASSERT_EQ(std::rename("savedata/savedata.dat", "savedata/kept.dat"), 0);
         ASSERT_EQ(::mkdir("savedata/savedata.dat", 0755), 0);
       },
       [] {
         ASSERT_EQ(::rmdir("savedata/savedata.dat"), 0);
         ASSERT_EQ(std::rename("savedata/kept.dat", "savedata/savedata.dat"), 0);
       },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("savedata/savedata.dat");
    ResetSaveSlotsState();
    ASSERT_EQ(LoadSaveData(), 1);
    ASSERT_EQ(SaveIntoSlot(0, "KEPT"), 1);
    const std::string file = TempFolder::Read("savedata/savedata.dat");
    c.breakIt();

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSaveData(), 1) << "the game goes on";
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("savedata.dat exists but cannot be read (" + std::string(c.why) + ")"), std::string::npos)
        << said;
    EXPECT_STREQ(SaveFileProblem(), c.why);
    EXPECT_STREQ(SlotLabel(0), "SAVE GAME 1") << "the defaults, in memory";
    EXPECT_EQ(LoadFromSlot(0), 0);

    // Every save is refused and says why while the file cannot be read; nothing is kept of it.
    for (int attempt = 0; attempt < 2; ++attempt) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(SaveIntoSlot(2, "NEW"), 0);
      said = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find("not written"), std::string::npos) << said;
      EXPECT_NE(said.find(c.why), std::string::npos) << said;
      EXPECT_EQ(WriteSaveData(), 0);
      EXPECT_EQ(saveSlots[2].bytes[kSlotInUse], 0);
    }
    c.mendIt();
    EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), file) << "the file was never replaced";

    // Readable again: the next save takes the file's slots first, so the old game is kept.
    ASSERT_EQ(SaveIntoSlot(2, "NEW"), 1);
    EXPECT_EQ(SaveFileProblem(), nullptr);
    const std::string after = TempFolder::Read("savedata/savedata.dat");
    EXPECT_EQ(after.substr(0, 2168), file.substr(0, 2168));
    EXPECT_EQ(std::string(after.c_str() + 2 * 2168 + 4), "NEW");
    EXPECT_EQ(std::string(after.c_str() + 3 * 2168 + 4), "SAVE GAME 4");
  }
}

TEST_F(SaveSlotsTest, ASaveThatCannotBeWrittenSaysSoAndLeavesTheOldFile) {
  ASSERT_EQ(LoadSaveData(), 1);
  const std::string before = TempFolder::Read("savedata/savedata.dat");
  // A full disk, then a folder that cannot be written: the old file stays, no temporary is left.
  for (const char* call : {"ReplaceFileWrite", "ReplaceFileRename"}) {
    HeadlessFailCall(call, 1);
    EXPECT_EQ(SaveIntoSlot(0, "LOST"), 0) << call;
    EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), before) << call;
    EXPECT_EQ(TempFolder::Read(HostTemporaryPath(HostMapPath("savedata\\savedata.dat"))), "<missing>");
  }
}

// A data folder where the savedata folder cannot be made: the message gives that reason, not the
// missing file the write would meet after it.
TEST_F(SaveSlotsTest, ASaveFolderThatCannotBeMadeIsTheReasonSaid) {
  std::filesystem::remove_all("savedata");
  HeadlessFailCall("mkdir", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SaveIntoSlot(0, "LOST"), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot make the folder"), std::string::npos) << said;
  EXPECT_NE(said.find(std::strerror(EROFS)), std::string::npos) << said;
  EXPECT_EQ(said.find(std::strerror(ENOENT)), std::string::npos) << said;
  // Where the folder is there, the save goes on as before.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SaveIntoSlot(0, "KEPT"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SaveSlotsTest, AKillDuringASaveLeavesTheOldOrTheNewFileWhole) {
  ASSERT_EQ(LoadSaveData(), 1);
  for (int round = 0; round < 3; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves without end, each file one byte value throughout.
      for (uint8_t k = 1;; k = static_cast<uint8_t>(k % 250 + 1)) {
        std::memset(saveSlots, k, sizeof saveSlots);
        WriteSaveData();
      }
    }
    // Killed once the saves have replaced the file a few times (a different number each round).
    std::string first = TempFolder::Read("savedata/savedata.dat");
    int changes = 0;
    for (int looks = 0; changes < 3 + 5 * round && looks < 1000000; ++looks) {
      const std::string now = TempFolder::Read("savedata/savedata.dat");
      if (now != first) ++changes, first = now;
    }
    EXPECT_GE(changes, 3) << "the saves went on";
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string file = TempFolder::Read("savedata/savedata.dat");
    ASSERT_EQ(file.size(), 17344u) << round;
    EXPECT_EQ(file.find_first_not_of(file[0]), std::string::npos) << "one save whole, not two mixed";
    // The next start removes what the killed save left behind.
    LoadSaveData();
    EXPECT_EQ(TempFolder::Read(HostMapPath("savedata\\savedata.dat") + ".tmp." + std::to_string(child)), "<missing>");
  }
}

TEST_F(SaveSlotsTest, LoadingMergesTheBetterOldTimes) {
  auto entry = [](uint32_t time, char c) { return RecordEntry{time, 0, {c, c, c, 0}}; };
  const RecordEntry unset{0xFFFFFFFFu, 0, {0, 0, 0, 0}};
  struct Case {
    RecordEntry old[3];
    RecordEntry loaded[3];
    uint32_t want[3];
  } cases[] = {
      {{entry(50, 'A'), unset, unset}, {entry(100, 'B'), entry(200, 'C'), entry(300, 'D')}, {50, 100, 200}},
      {{entry(250, 'A'), unset, unset}, {entry(100, 'B'), entry(200, 'C'), entry(300, 'D')}, {100, 200, 250}},
      // An old entry the loaded table has already is skipped; the next old one still counts.
      {{entry(100, 'A'), entry(200, 'B'), unset}, {entry(100, 'A'), entry(150, 'X'), entry(400, 'Y')}, {100, 150, 200}},
      {{unset, unset, unset}, {entry(100, 'B'), unset, unset}, {100, 0xFFFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    ResetTrackRecords();
    for (int i = 0; i < 3; ++i) trackRecords[3].races[i] = c.old[i];
    trackRecords[3].bestLap = entry(40, 'L');
    std::memcpy(recordsBeforeLoad, trackRecords, sizeof recordsBeforeLoad);
    for (int i = 0; i < 3; ++i) trackRecords[3].races[i] = c.loaded[i];
    trackRecords[3].bestLap = entry(45, 'M');
    MergeRecordsAfterLoad();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(trackRecords[3].races[i].time, c.want[i]) << i;
    EXPECT_EQ(trackRecords[3].bestLap.time, 40u) << "the old best lap is the better one";
  }
}
}  // namespace

namespace {
// The slot screen with the devices WinMain brings up (display, keyboard) and the PC front end on the
// display, so nothing goes to a back-end; the player is a script of keys on the clock.
class SlotScreenTest : public SaveSlotsTest {
 protected:
  void SetUp() override {
    SaveSlotsTest::SetUp();
    HeadlessCatchExit();
    UseOwnHostFiles(folder.path());
    BringUpDisplay();
    BringUpInput();
    BringUpVideoMemory();
    ResetTickBase();
    std::memset(&fixedKeys, 0, sizeof fixedKeys);
    ASSERT_EQ(LoadSaveData(), 1);
  }
  void TearDown() override {
    HostInputScriptReset();
    ReleaseGameDevices();
    HeadlessCatchExit(false);
    SaveSlotsTest::TearDown();
  }
  // Runs the screen in `mode` with the player's keys; what it returned.
  int32_t Run(int32_t mode, const std::string& keys) {
    std::string error;
    EXPECT_TRUE(HostStartInputScript("frames 4\n" + keys + "\nframes 4\ntap 1\n", &error)) << error;
    const int32_t result = RaceSaveScreen(mode);
    EXPECT_EQ(useDisplayScale, 0);
    // The screen leaves on the key going down; what is left of the script is that key's release.
    EXPECT_LE(HostInputScriptLeft(), 2u);
    ReleaseKeys();
    return result;
  }
  void ReleaseKeys() {
    HostInputScriptReset();
    for (uint8_t key : {1, 28, 30, 48, 200, 208}) HeadlessKey(key, false);
  }
  std::string Name(const std::string& file, int slot) { return std::string(file.c_str() + slot * 2168 + 4); }
};

constexpr const char* kTypeAB = "tap 30\nframes 2\ntap 48\nframes 2\n";

TEST_F(SlotScreenTest, SaveNamesTheSlotAsksToConfirmWritesTheFileAndStays) {
  effectsVolume = 144;
  language = 3;
  // Down to slot 2, Enter, "AB", Enter, Enter to confirm; the screen stays until Esc.
  EXPECT_EQ(
      Run(1, std::string("tap 208\nframes 2\ntap 28\nframes 2\n") + kTypeAB + "tap 28\nframes 2\ntap 28\nframes 4\n"),
      0);
  const std::string file = TempFolder::Read("savedata/savedata.dat");
  ASSERT_EQ(file.size(), 17344u);
  EXPECT_EQ(Name(file, 1), "AB") << "the name as typed, without the entry's cursor";
  EXPECT_EQ(Word(file, 2168), 1u);
  EXPECT_EQ(Word(file, 2168 + 28), 144u);
  EXPECT_EQ(Word(file, 2168 + 40), 3u);
  EXPECT_EQ(Word(file, 0), 0u) << "slot 1 stays free";
  EXPECT_STREQ(saveScreenMessage, "");
}

TEST_F(SlotScreenTest, EscDuringTheNameOrTheConfirmationPutsTheOldNameBack) {
  // Esc while typing; then Enter, a name, Enter and Esc at the confirmation.
  Run(1, std::string("tap 28\nframes 2\n") + kTypeAB + "tap 1\nframes 3\ntap 28\nframes 2\n" + kTypeAB +
             "tap 28\nframes 2\ntap 1\nframes 3\n");
  EXPECT_STREQ(reinterpret_cast<const char*>(saveSlots[0].bytes + kSlotName), "SAVE GAME 1");
  EXPECT_EQ(std::memcmp(saveSlots[0].bytes + kSlotName + 12, "\0\0\0\0", 4), 0) << "all 16 bytes as before";
  EXPECT_EQ(Word(TempFolder::Read("savedata/savedata.dat"), 0), 0u) << "nothing saved";
}

TEST_F(SlotScreenTest, LoadTakesOnlyAUsedSlotAndLeavesAtOnce) {
  language = 2;
  ASSERT_EQ(SaveIntoSlot(3, "MINE"), 1);
  language = 0;
  gameInProgress = 0;
  // Enter on free slot 0 does nothing; Esc leaves without loading.
  EXPECT_EQ(Run(0, "tap 28\nframes 3"), 0);
  EXPECT_EQ(gameInProgress, 0);
  EXPECT_EQ(language, 0);
  // Down to slot 3, Enter asks, Esc cancels, Enter and Enter load; the screen leaves at once.
  std::string error;
  ASSERT_TRUE(
      HostStartInputScript("frames 4\ntap 208\nframes 2\ntap 208\nframes 2\ntap 208\nframes 2\n"
                           "tap 28\nframes 2\ntap 1\nframes 2\ntap 28\nframes 2\ntap 28\nframes 4\n",
                           &error))
      << error;
  EXPECT_EQ(RaceSaveScreen(0), 1);
  EXPECT_EQ(gameInProgress, 1);
  EXPECT_EQ(language, 2);
  EXPECT_LE(HostInputScriptLeft(), 3u) << "the confirming Enter left the screen";
}

TEST_F(SlotScreenTest, ADamagedSlotSaysSoAndIsNotLoaded) {
  ASSERT_EQ(SaveIntoSlot(0, "BROKEN"), 1);
  std::string file = TempFolder::Read("savedata/savedata.dat");
  file[40] = 9;  // a language past the six
  TempFolder::Write("savedata/savedata.dat", file);
  ASSERT_EQ(LoadSaveData(), 1);
  gameInProgress = 0;
  EXPECT_EQ(Run(0, "tap 28\nframes 2\ntap 28\nframes 2"), 0);
  EXPECT_EQ(gameInProgress, 0);
  EXPECT_NE(std::string(saveScreenMessage).find("DAMAGED"), std::string::npos);
  EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), file);
}

TEST_F(SlotScreenTest, ASaveThatCannotBeWrittenIsReportedOnTheScreen) {
  const std::string before = TempFolder::Read("savedata/savedata.dat");
  HeadlessFailCall("ReplaceFileWrite", 1);
  Run(1, std::string("tap 28\nframes 2\n") + kTypeAB + "tap 28\nframes 2\ntap 28\nframes 4\n");
  EXPECT_NE(std::string(saveScreenMessage).find("SAVE FAILED"), std::string::npos);
  EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), before);
}

TEST_F(SlotScreenTest, ASaveOverAFileThatCannotBeReadIsRefusedOnTheScreen) {
  const std::string before = TempFolder::Read("savedata/savedata.dat");
  HeadlessFailCall("open");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(LoadSaveData(), 1);
  Run(1, std::string("tap 28\nframes 2\n") + kTypeAB + "tap 28\nframes 2\ntap 28\nframes 4\n");
  const std::string said = ::testing::internal::GetCapturedStderr();
  HostClearFailures();
  EXPECT_STREQ(saveScreenMessage, "SAVE FAILED: THE SAVE FILE CANNOT BE READ");
  EXPECT_STREQ(SlotLabel(0), "SAVE GAME 1") << "the typed name is not kept";
  EXPECT_NE(said.find("not written"), std::string::npos) << said;
  EXPECT_EQ(TempFolder::Read("savedata/savedata.dat"), before);
}

// The scripted player says what the slot screen says once its save is done: the slot and name
// when the file was written, the screen's message when it was not.
TEST_F(SlotScreenTest, TheScriptedPlayerSaysWhatTheSaveScreenSays) {
  HostSetSetting("DUNEX_SCRIPT_SAVE_SLOT", "2");
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    ResetDemoPlayerState();
    TakeScriptedSaveOffer();
    if (fails) HeadlessFailCall("ReplaceFileWrite", 1);
    ::testing::internal::CaptureStdout();
    std::string error;
    ASSERT_TRUE(HostStartInputScript("frames 400\n", &error)) << error;
    RaceSaveScreen(1);
    const std::string said = ::testing::internal::GetCapturedStdout();
    const bool saved = said.find("script: saved into slot 2 as \"SESSION\"") != std::string::npos;
    const bool failed =
        said.find("script: the save screen says \"SAVE FAILED: THE FILE COULD NOT BE WRITTEN\"") != std::string::npos;
    EXPECT_EQ(saved, !fails) << said;
    EXPECT_EQ(failed, fails) << said;
    HostInputScriptReset();
    ReleaseKeys();
  }
  HostSetSetting("DUNEX_SCRIPT_SAVE_SLOT", "");
}

TEST_F(SlotScreenTest, TheRowStaysOnTheEightSlots) {
  // Up from the first row, then nine times down: Enter picks the last slot.
  std::string keys = "tap 200\nframes 2\n";
  for (int i = 0; i < 9; ++i) keys += "tap 208\nframes 2\n";
  Run(1, keys + "tap 28\nframes 2\n" + kTypeAB + "tap 28\nframes 2\ntap 28\nframes 3\n");
  EXPECT_EQ(Name(TempFolder::Read("savedata/savedata.dat"), 7), "AB");
}

TEST_F(SlotScreenTest, TheRunnerPacksTheOptionBlockAndEndsWithExitCodeZero) {
  screenOffsetX = -5;
  menuExitCode = 7;
  std::string error;
  ASSERT_TRUE(HostStartInputScript("frames 4\ntap 1\n", &error)) << error;
  RunRaceSaveScreen();
  EXPECT_EQ(menuExitCode, 0);
  uint8_t block[4096];
  const size_t size = WriteOptionBlock(block, sizeof block);
  EXPECT_EQ(size, 16 * 8 + 4 * 6 + 960 + 4 + 48 + 512 + 568 + 32 + 4u);
  EXPECT_EQ(std::memcmp(block, "scx\0", 4), 0);
  EXPECT_EQ(static_cast<int32_t>(block[8] | block[9] << 8 | block[10] << 16 | block[11] << 24), -5);
  EXPECT_EQ(std::memcmp(block + 12, "scy\0", 4), 0);
  EXPECT_EQ(Word(std::string(reinterpret_cast<char*>(block), size), size - 4), 0u) << "a zero word ends it";
  EXPECT_EQ(WriteOptionBlock(block, 100), 0u) << "a block that does not fit is not written";
}

TEST_F(SlotScreenTest, MenuDisplaysDrawIntoTheAreaTheOtherShows) {
  InitMenuDisplay();
  const MenuDisplay* d = MenuDisplays();
  EXPECT_EQ(d[0].draw.clipY, 0);
  EXPECT_EQ(d[0].display.displayY, 256);
  EXPECT_EQ(d[1].draw.clipY, 256);
  EXPECT_EQ(d[1].display.displayY, 0);
  EXPECT_EQ(d[0].display.screenWidth, 256);
  EXPECT_EQ(d[0].draw.clear, 0);
  EXPECT_EQ(d[0].packetArea, menuScratch[0] ? menuScratch[0] + 614400 : d[0].packetArea);
  EXPECT_NE(d[0].packetArea, d[1].packetArea);
}
}  // namespace
