#include "port/config_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/frontend/best_times.h"
#include "host/drivers/headless/headless.h"
#include "host/win/atomic_file.h"
#include "host/win/registry.h"
#include "host/win/settings.h"
#include "port/console_sound.h"
#include "port/renderer.h"
#include "tests/support/temp_folder.h"

namespace {
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetConfigState();
    std::memset(RecordsStaging, 0, sizeof RecordsStaging);
  }
  TempFolder folder;
};

TEST_F(ConfigTest, ConfigIniKeysAndValues) {
  struct Case {
    const char* text;
    int install;
    const char* source;
    const char* destination;
  } cases[] = {
      {"Installation=Maximum\nSourcePath=D:\\\nDestinationPath=C:\\Games\\", 2, "D:", "C:\\Games\\"},
      {"Installation=Minimum\r\nSourcePath=D:\\\\\r\n", 1, "D:\\", ""},
      {"Installation=\nLanguage=French\n", 0, "", ""},
      // Only the first 12 characters name the key; the value starts at the 14th.
      {"InstallationXMa\n", 2, "", ""},
      // A key with no "=" and nothing after it has an empty value, read from nowhere else.
      {"SourcePath\nInstallation", 0, "", ""},
      // The last line without a line feed still counts.
      {"SourcePath=E:\\DATA", 0, "E:\\DATA", ""},
      {"junk line\n=\n\n", 0, "", ""},
  };
  for (const Case& c : cases) {
    ResetConfigState();
    TempFolder::Write("config.ini", c.text);
    EXPECT_EQ(ReadConfigIni(), 0) << c.text;
    EXPECT_EQ(installMode, c.install) << c.text;
    EXPECT_STREQ(sourcePath, c.source) << c.text;
    EXPECT_STREQ(destinationPath, c.destination) << c.text;
  }
}

TEST_F(ConfigTest, ConfigIniLongLinesAndPathsStayInTheirFields) {
  std::string longPath(600, 'p');
  TempFolder::Write("config.ini", "SourcePath=" + longPath + "\nDestinationPath=" + longPath + "\nInstallation=Ma\n");
  EXPECT_EQ(ReadConfigIni(), 0);
  EXPECT_EQ(std::strlen(sourcePath), 255u);
  EXPECT_EQ(std::strlen(destinationPath), 255u);
  EXPECT_EQ(installMode, 2);  // the line after the long ones is read as a line of its own
}

TEST_F(ConfigTest, MissingConfigIniChangesNothingAndIsSaid) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadConfigIni(), 1);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("config.ini is not in"), std::string::npos) << said;
  EXPECT_EQ(installMode, 0);
  EXPECT_STREQ(sourcePath, "");
}

// Damaged config.ini files: whatever they hold, the fields stay terminated inside their 256
// characters and only whole keys act.
TEST_F(ConfigTest, DamagedConfigIniFilesStayInsideTheirFields) {
  struct Case {
    std::string text;
    int install;
    const char* source;
  } cases[] = {
      {"", 0, ""},                                                    // empty
      {"S", 0, ""},                                                   // shorter than any key
      {std::string("SourcePath=A\0B\nInstallation=Mi", 31), 1, "A"},  // a NUL inside a value
      {"SourcePath=X\rInstallation=Ma\r", 0, "X\rInstallation=Ma"},   // CR alone ends no line
      {std::string(511, 'S') + "\nSourcePath=Y\n", 0, "Y"},           // a line of the buffer's size
      {"SourcePath=" + std::string(5000, 'q') + "\\", 0, nullptr},    // long, ends in a backslash
      {std::string(3, '\xff') + "=\n\n\n", 0, ""},
  };
  for (const Case& c : cases) {
    ResetConfigState();
    TempFolder::Write("config.ini", c.text);
    EXPECT_EQ(ReadConfigIni(), 0);
    EXPECT_EQ(installMode, c.install) << c.text.substr(0, 40);
    ASSERT_NE(std::memchr(sourcePath, 0, sizeof sourcePath), nullptr);
    ASSERT_NE(std::memchr(destinationPath, 0, sizeof destinationPath), nullptr);
    if (c.source) EXPECT_STREQ(sourcePath, c.source) << c.text.substr(0, 40);
  }
}

TEST_F(ConfigTest, BindingsFillTheirSlotsInTheGamesOrder) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kControlsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (DWORD n = 0; n < 14; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Control %u", n);
    DWORD code = 100 + n;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&code), 4);
  }
  // Values of another type or outside the binding codes leave their slot as it was.
  RegSetValueExA(key, "Control 3", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4);
  DWORD bad = 300;
  RegSetValueExA(key, "Control 4", 0, REG_DWORD, reinterpret_cast<BYTE*>(&bad), 4);
  RegCloseKey(key);

  controlBindings[4] = 7;
  ReadControlBindings();
  const int32_t expected[14] = {100, 101, 102, 0, 7, 105, 106, 108, 109, 110, 111, 112, 113, 107};
  for (int slot = 0; slot < 14; ++slot) EXPECT_EQ(controlBindings[slot], expected[slot]) << "slot " << slot;
}

TEST_F(ConfigTest, MissingRegistryKeyLeavesSlotsAtZero) {
  ReadControlBindings();
  for (int32_t code : controlBindings) EXPECT_EQ(code, 0);
}

// A registry path that names a folder: the controls stay the defaults and the player is told.
TEST_F(ConfigTest, ARegistryThatCannotBeReadIsSaidAndLeavesTheDefaults) {
  ASSERT_EQ(::mkdir("registry folder", 0755), 0);
  HostSetSetting("DUNEX_REGISTRY", folder.path() + "/registry folder");
  controlBindings[2] = 57;
  ::testing::internal::CaptureStderr();
  ReadControlBindings();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(controlBindings[2], 57);
  EXPECT_NE(said.find("registry folder: it is not a file"), std::string::npos) << said;
  EXPECT_NE(said.find("cannot be read"), std::string::npos) << said;
  EXPECT_NE(said.find("dunex: the registry file cannot be read (" + folder.path() +
                      "/registry folder: it is not a file); the default controls stand\n"),
            std::string::npos)
      << said;
  ::testing::internal::CaptureStderr();
  HostSetSetting("DUNEX_REGISTRY", folder.path() + "/registry.reg");
  ReadControlBindings();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing registry is an empty one";
}

std::string Words(std::initializer_list<int32_t> words) {
  std::string out;
  for (int32_t w : words)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((static_cast<uint32_t>(w) >> (8 * b)) & 0xFF));
  return out;
}

TEST_F(ConfigTest, ConfigDatRoundTripAndShortFiles) {
  // A full file: the options and the staged records.
  std::string file = Words({3, 5, 100, 200, 1, 0, 1, 30, 1});
  std::string staged(963, '\0');
  staged[0] = 0x2A;        // first byte of track 0's first race time
  staged[962] = 0x11;      // third byte kept with the records
  TempFolder::Write("config.dat", file + staged + "trailing bytes past 999 are not read");
  LoadConfigDat();
  EXPECT_EQ(rendererChoice, 3);
  EXPECT_EQ(resolutionIndex, 5);
  EXPECT_EQ(musicVolume, 200);
  EXPECT_EQ(joystickDeadZone, 30);
  EXPECT_EQ(trackRecords[0].races[0].time & 0xFF, 0x2Au);
  EXPECT_EQ(recordsExtra, 0x110000u);

  SaveConfig();
  std::string written = TempFolder::Read("config.dat");
  ASSERT_EQ(written.size(), 999u);
  EXPECT_EQ(written.substr(0, 36), file);
  EXPECT_EQ(written.substr(36), staged);

  // A short file fills what it holds; the staging block keeps zeros.
  ResetConfigState();
  std::memset(RecordsStaging, 0, sizeof RecordsStaging);
  TempFolder::Write("config.dat", Words({0, 2}));
  LoadConfigDat();
  EXPECT_EQ(resolutionIndex, 2);
  EXPECT_EQ(effectsVolume, 256);
  EXPECT_EQ(musicVolume, 184);
  EXPECT_EQ(trackRecords[0].races[0].time, 0u);
}

// A word outside its range takes its default, by one rule: at reading, where the terminal says it
// once naming config.dat (and the file is written back mended), and at every use of a word set out
// of range later. The renderer choice alone stays as read and is written back so: any value
// other than 0-3 means the software back-end.
TEST_F(ConfigTest, ConfigDatWordsOutsideTheirRangesTakeTheirDefaultsAndAreSaidOnce) {
  struct Case {
    std::initializer_list<int32_t> words;  // the nine words of the file
    std::initializer_list<int32_t> kept;   // the nine words after reading
    int said;                              // lines on stderr
  } cases[] = {
      {{1, 3, 256, 184, 0, 1, 0, 50, 0}, {1, 3, 256, 184, 0, 1, 0, 50, 0}, 0},
      {{3, 5, 0, 255, 1, 2, 1, -7, 1}, {3, 5, 0, 255, 1, 2, 1, -7, 1}, 0},
      {{9, 6, -1, 1000, 2, 5, 2, 50, -5}, {9, 0, 256, 184, 0, 2, 0, 50, 0}, 7},
      {{-1, -7, 0x7FFFFFFF, -3, 7, -1, 1, 0x7FFFFFFF, 9}, {-1, 0, 256, 184, 0, 2, 1, 0x7FFFFFFF, 0}, 6},
      {{2, 9, 0, 256, 0, 3, 0, 3, 0}, {2, 0, 0, 184, 0, 2, 0, 3, 0}, 3},
  };
  for (const Case& c : cases) {
    ResetConfigState();
    std::memset(RecordsStaging, 0, sizeof RecordsStaging);
    TempFolder::Write("config.dat", Words(c.words) + std::string(963, '\x5A'));
    ::testing::internal::CaptureStderr();
    LoadConfigDat();
    const std::string said = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE(::testing::PrintToString(std::vector<int32_t>(c.words)));
    EXPECT_EQ(std::vector<int32_t>(&configBlock.rendererChoice, &configBlock.rendererChoice + 9),
              std::vector<int32_t>(c.kept));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.said) << said;
    size_t lines = 0;
    for (size_t at = said.find("config.dat: "); at != std::string::npos; at = said.find("config.dat: ", at + 1))
      ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(c.said)) << said;
    SaveConfig();
    EXPECT_EQ(TempFolder::Read("config.dat"), Words(c.kept) + std::string(963, '\x5A'));
  }
  // The resolution index, as the terminal gives it.
  ResetConfigState();
  TempFolder::Write("config.dat", Words({0, 9}));
  ::testing::internal::CaptureStderr();
  LoadConfigDat();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "config.dat: the resolution index is 9, outside 0-5; the game uses 0 instead.\n");

  // Words set out of range after reading mean their defaults wherever they are used.
  struct Use {
    int32_t choice, resolution, distance, lighting;
    int32_t kind, raceResolution, detail, effects;
  } uses[] = {
      {1, 3, 1, 0, RENDERER_D3D, 3, 3, 1},          {4, 6, 3, 2, RENDERER_SOFTWARE, 0, 6, 0},
      {-1, -1, -1, -1, RENDERER_SOFTWARE, 0, 6, 0}, {3, 5, 0, 1, RENDERER_3DFX, 5, 0, 0},
      {3, 5, 9, 5, RENDERER_3DFX, 5, 6, 1},
  };
  for (const Use& u : uses) {
    rendererChoice = u.choice, resolutionIndex = u.resolution, viewDistance = u.distance, lightingEffects = u.lighting;
    const int32_t kind = RendererKindOfChoice(rendererChoice);
    EXPECT_EQ(kind, u.kind) << u.choice;
    EXPECT_EQ(RaceResolutionIndex(), u.raceResolution) << u.resolution;
    EXPECT_EQ(DetailOfViewDistance(viewDistance), u.detail) << u.distance;
    EXPECT_EQ(EffectsOfLighting(lightingEffects, kind), u.effects) << u.lighting;
  }
  EXPECT_EQ(ConfigWordInRange(kJoystickDeadZoneWord, -12345), -12345) << "the dead zone has no range";
}

// config.dat of any length: what it holds fills the options and records in order, the rest keeps
// the defaults, and past 999 bytes nothing is read.
TEST_F(ConfigTest, ConfigDatOfAnyLengthFillsWhatItHolds) {
  struct Case {
    size_t bytes;
    int32_t rendererChoice, resolutionIndex, joystickDeadZone;
    bool lastRecordByte;  // the 999th byte reached the staging block
  } cases[] = {
      // The resolution index of these bytes lies outside its range and takes its default; the
      // renderer choice stays as read (the software back-end) and the dead zone has no range.
      {0, 0, 0, 50, false},                   {1, 0x77, 0, 50, false},
      {4, 0x77777777, 0, 50, false},          {28, 0x77777777, 0, 50, false},
      {29, 0x77777777, 0, 0x77, false},       {32, 0x77777777, 0, 0x77777777, false},
      {36, 0x77777777, 0, 0x77777777, false}, {998, 0x77777777, 0, 0x77777777, false},
      {999, 0x77777777, 0, 0x77777777, true}, {100000, 0x77777777, 0, 0x77777777, true},
  };
  for (const Case& c : cases) {
    ResetConfigState();
    std::memset(RecordsStaging, 0, sizeof RecordsStaging);
    TempFolder::Write("config.dat", std::string(c.bytes, '\x77'));
    ::testing::internal::CaptureStderr();
    LoadConfigDat();
    ::testing::internal::GetCapturedStderr();
    // A word the file holds only in part takes those low bytes over the default's (0 here).
    EXPECT_EQ(rendererChoice, c.rendererChoice) << c.bytes;
    EXPECT_EQ(resolutionIndex, c.resolutionIndex) << c.bytes;
    EXPECT_EQ(joystickDeadZone, c.joystickDeadZone) << c.bytes;
    EXPECT_EQ(RecordsStaging[kRecordsStagingSize - 1] == 0x77, c.lastRecordByte) << c.bytes;
  }
}

TEST_F(ConfigTest, AFailedWriteLeavesTheOldFileWholeAndSaysSo) {
  for (const char* call : {"ReplaceFileWrite", "ReplaceFileRename"}) {  // a full disk, a read-only folder
    TempFolder::Write("config.dat", "old");
    HeadlessFailCall(call, 1);
    ::testing::internal::CaptureStderr();
    SaveConfig();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(TempFolder::Read("config.dat"), "old") << call;
    EXPECT_EQ(TempFolder::Read(HostTemporaryPath("config.dat")), "<missing>") << call;
    EXPECT_NE(said.find("not saved"), std::string::npos) << call << ": " << said;
    EXPECT_NE(said.find("config.dat"), std::string::npos) << call << ": " << said;
  }
}
}  // namespace
