/*
 * Checks the table of fourteen key and joystick codes that the settings program edits: its default
 * sets, the rule against binding one code twice, the names of codes, and the way to the registry
 * and back. The tests work on the global bindingTable, so each one that depends on its contents
 * first loads defaults, loads from the registry or writes the slots itself. Saves are judged by
 * reading the registry back, and failures are injected by the name of the call that should fail.
 */
#include <cstring>
#include <set>

#include "settings/binding_table.h"
#include "settings/bindings_dialog.h"
#include "settings_fixture.h"

namespace {
// The expected defaults are spelled out here instead of being taken from DefaultKeySets, so a
// changed default fails a test. The index is the slot: 0 to 6 belong to player 1 and 7 to 13 to
// player 2, so slot 10 holds 57.
const int32_t kSet0[kBindingSlots] = {30, 32, 42, 29, 17, 45, 56, 14, 36, 38, 57, 54, 23, 50};

// Returns a copy, so a snapshot taken before a call stays as it was when the call changes the
// table.
std::vector<int32_t> Table() { return std::vector<int32_t>(bindingTable.slots, bindingTable.slots + kBindingSlots); }

using BindingTableTest = SettingsTest;

TEST_F(BindingTableTest, DefaultSetsAreDistinctAndTheLaterTwoEqual) {
  // A std::set drops repeats, so a size of 14 proves that no code appears twice within one default
  // set.
  for (const auto& set : DefaultKeySets) EXPECT_EQ(std::set<int32_t>(set, set + kBindingSlots).size(), 14u);
  EXPECT_EQ(std::memcmp(DefaultKeySets[1], DefaultKeySets[2], sizeof DefaultKeySets[1]), 0);
  // Set 1 puts 203 into slot 0, so the load of set 0 after it must really overwrite the table to
  // give 30 there.
  LoadDefaultBindings(1);
  EXPECT_EQ(GetBinding(0), 203);
  LoadDefaultBindings(0);
  EXPECT_EQ(Table(), std::vector<int32_t>(kSet0, kSet0 + 14));
}

TEST_F(BindingTableTest, SetBindingIfUniqueLooksAtEveryOtherSlotOfBothPlayers) {
  struct Case {
    int slot;
    BindingCode code;
    // 1 means another slot holds the code and the table stays as it was; 0 means accepted, which
    // includes a slot's own code.
    int result;
    BindingCode slotAfter;
  } cases[] = {
      {3, 57, 1, 29},   // slot 10 (player 2) holds Space
      {3, 29, 0, 29},   // its own code
      {3, 200, 0, 200}, // a new code
      {10, 30, 1, 57},  // slot 0 (player 1) holds A
      {13, 320, 0, 320},
  };
  for (const Case& c : cases) {
    // Each case starts from set 0 again, so a code accepted by an earlier case cannot decide a
    // later one.
    LoadDefaultBindings(0);
    auto before = Table();
    EXPECT_EQ(SetBindingIfUnique(c.slot, c.code), c.result) << c.slot << " " << c.code;
    EXPECT_EQ(GetBinding(c.slot), c.slotAfter);
    // The snapshot is patched with the one expected change. For slot 3 and code 200 its entry goes
    // from 29 to 200; for the refused 57 it is 29 written over 29.
    before[static_cast<size_t>(c.slot)] = c.slotAfter;
    EXPECT_EQ(Table(), before) << "only the slot itself may change";
  }
}

// The codes of joystick 2 lie 70 above those of joystick 1: button 1 is 256 and 326, the first
// axis 320 and 390. The cases take both ends of each range and the codes just past them, such as
// 288 and 396, which have no name.
TEST_F(BindingTableTest, NamesOfCodesComeFromTheStringTable) {
  struct Case {
    BindingCode code;
    const char* name;
  } cases[] = {{30, "A"},           {203, "Cursor Left"},    {43, "\\"},          {145, "@"},
               {28, "Enter"},       {156, "Error"},          {221, "Apps"},       {256, "Joy 1 Butt 1"},
               {287, "Joy 1 Butt 32"}, {320, "Joy 1 Axis 1 Lo"}, {325, "Joy 1 Axis 3 Hi"}, {326, "Joy 2 Butt 1"},
               {357, "Joy 2 Butt 32"}, {390, "Joy 2 Axis 1 Lo"}, {395, "Joy 2 Axis 3 Hi"}, {84, ""},
               {0, ""},             {-1, ""},                {288, ""},           {358, ""},
               {396, ""},           {1000, ""},              {0x7FFFFFFF, ""},    {INT32_MIN, ""}};
  for (const Case& c : cases) EXPECT_EQ(BindingCodeName(c.code), c.name) << c.code;
  // The largest code must give no text number; arithmetic on it must not wrap round into a valid
  // one.
  EXPECT_EQ(BindingNameTextNumber(0x7FFFFFFF, 0), -1);
}

TEST_F(BindingTableTest, LoadWithoutRegistryGivesSetZeroAndFirstSaveWritesEverything) {
  // A spoiled slot shows that loading resets values the registry does not hold, instead of leaving
  // the old ones.
  bindingTable.slots[0] = 99;
  LoadBindings();
  EXPECT_EQ(Table(), std::vector<int32_t>(kSet0, kSet0 + 14));
  ASSERT_TRUE(SaveBindings());
  int32_t value;
  DWORD type;
  ASSERT_TRUE(Read(kSettingsKeyName, "Language", &value, &type));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(type, REG_DWORD);
  for (int slot = 0; slot < kBindingSlots; ++slot) {
    ASSERT_TRUE(Read(kControlsKeyName, BindingValueName(slot).c_str(), &value, &type)) << slot;
    EXPECT_EQ(value, kSet0[slot]);
    EXPECT_EQ(type, REG_DWORD);
  }
}

TEST_F(BindingTableTest, LoadTakesFourByteValuesOfAnyTypeAndKeepsDefaultsForOthers) {
  StoreDword(kControlsKeyName, "Control 0", 203);
  // Its first four bytes would read as 1, so slot 1 keeping 32 shows that a long value is dropped,
  // not cut short.
  const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  Store(kControlsKeyName, "Control 1", REG_BINARY, eight, 8);       // too long: default stays
  const BYTE four[4] = {0x40, 0x01, 0, 0};
  Store(kControlsKeyName, "Control 2", REG_BINARY, four, 4);        // 320 as four bytes
  const BYTE two[2] = {0x05, 0x01};
  Store(kControlsKeyName, "Control 3", REG_BINARY, two, 2);         // short: high bytes zero
  StoreDword(kControlsKeyName, "Control 4", 30);                    // a duplicate of slot 0's default
  StoreDword(kControlsKeyName, "Control 13", 12345678);             // no binding code
  StoreDword(kSettingsKeyName, "Language", 2);
  LoadBindings();
  EXPECT_EQ(GetBinding(0), 203);
  EXPECT_EQ(GetBinding(1), 32);
  EXPECT_EQ(GetBinding(2), 320);
  EXPECT_EQ(GetBinding(3), 0x105);
  EXPECT_EQ(GetBinding(4), 30);
  EXPECT_EQ(GetBinding(13), 12345678);
  // The stored 2 stays in the variable while GetLanguage answers 0, and 0 is what the save writes.
  EXPECT_EQ(language, 2);
  EXPECT_EQ(GetLanguage(), 0);
  ASSERT_TRUE(SaveBindings());
  int32_t value;
  ASSERT_TRUE(Read(kSettingsKeyName, "Language", &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(Read(kControlsKeyName, "Control 13", &value));
  EXPECT_EQ(value, 12345678) << "a code without a name is written back unchanged";
}

// The game reads "Control 0" to "Control 6" into its slots 0-6, "Control 8" to "Control 13" into
// 7-12 and "Control 7" into 13: the file Settings writes must hold exactly those fourteen DWORDs.
TEST_F(BindingTableTest, SavedFileHoldsTheFourteenValuesTheGameReads) {
  for (int slot = 0; slot < kBindingSlots; ++slot) bindingTable.slots[slot] = 256 + slot;
  // 393 breaks the run of 256 plus slot, so a value stored under a neighbouring name would show.
  // It is 0x189, the number looked for in the file's text below.
  bindingTable.slots[7] = 393;
  ASSERT_TRUE(SaveBindings());
  const char* gameOrder[14] = {"Control 0", "Control 1", "Control 2",  "Control 3",  "Control 4",
                               "Control 5", "Control 6", "Control 8",  "Control 9",  "Control 10",
                               "Control 11", "Control 12", "Control 13", "Control 7"};
  const int32_t expected[14] = {256, 257, 258, 259, 260, 261, 262, 264, 265, 266, 267, 268, 269, 393};
  for (int gameSlot = 0; gameSlot < 14; ++gameSlot) {
    int32_t value = 0;
    DWORD type = 0;
    // The path is written out, not taken from kControlsKeyName, so a change of that constant
    // cannot pass unnoticed.
    ASSERT_TRUE(Read("SOFTWARE\\Quillfort\\Dunex\\Controls", gameOrder[gameSlot], &value, &type));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, expected[gameSlot]) << gameOrder[gameSlot];
  }
  std::string file = RegistryFile();
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfort\\Dunex\\Controls]"), std::string::npos);
  EXPECT_NE(file.find("\"Control 7\"=dword:00000189"), std::string::npos);
}

TEST_F(BindingTableTest, FailedSavesReportFailureAndCloseWhatTheyOpened) {
  struct Case {
    const char* call;
    int times;
    // Whether "Control 13" can be read after the failed save.
    bool anyControlWritten;
  } cases[] = {
      {"RegOpenKeyExA", 1, false},    // "SOFTWARE" refused
      {"RegCreateKeyExA", 1, false},  // "Quillfort" refused
      // One value that cannot be written fails the whole save: all fifteen values or none.
      {"RegSetValueExA", 1, false},
      {"RegSetValueExA", 3, false},
      {"RegistryWrite", -1, false},     // the file cannot be written at all
      {"ReplaceFileWrite", 1, false},   // a full disk
      {"ReplaceFileRename", 1, false},  // a read-only folder
  };
  for (const Case& c : cases) {
    // Without this, a file from an earlier save could supply "Control 13" and hide the result of
    // this case.
    std::remove(registryPath_.c_str());
    HostClearFailures();
    HostFailCall(c.call, c.times);
    EXPECT_FALSE(SaveBindings()) << c.call;
    // Cleared before the read, so that the check itself does not meet the injected failure.
    HostClearFailures();
    int32_t value;
    EXPECT_EQ(Read(kControlsKeyName, "Control 13", &value), c.anyControlWritten) << c.call;
  }
  HostClearFailures();
  // The same table saves once the failures are gone, so a failed save leaves nothing behind that
  // blocks the next.
  EXPECT_TRUE(SaveBindings());
}
}  // namespace
