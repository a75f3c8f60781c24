// What `Settings` saves is what the game reads at start-up.
#include <gtest/gtest.h>

#include "host/drivers/headless/headless.h"
#include "port/config_files.h"
#include "settings/binding_table.h"
#include "tests/support/temp_folder.h"

namespace {
TEST(SettingsAndGameTest, TheGameReadsTheBindingsSettingsSaved) {
  HeadlessReset();
  TempFolder folder;
  ResetConfigState();
  // One binding of every kind: keys, joystick buttons and axis directions of both joysticks.
  const BindingCode codes[14] = {0x1E, 0x1F, 0x20, 256, 287, 320, 323, 326, 357, 390, 393, 0xC8, 0x39, 0x01};
  for (int slot = 0; slot < 14; ++slot) bindingTable.slots[slot] = codes[slot];
  ASSERT_TRUE(SaveBindings());
  ReadControlBindings();
  // Settings keeps slot n under "Control n"; the game reads "Control 7" (player 2's Clear) last.
  for (int slot = 0; slot < 14; ++slot) {
    int name = slot < 7 ? slot : slot < 13 ? slot + 1 : 7;
    EXPECT_EQ(controlBindings[slot], static_cast<int32_t>(codes[name])) << "slot " << slot;
  }
}
}  // namespace
