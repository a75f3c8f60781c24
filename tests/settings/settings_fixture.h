// A clean headless host with a registry file of the test's own, the Settings resources, and the
// program's state at start.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/dinput3/keyboard_type.h"
#include "host/drivers/headless/headless.h"
#include "host/win/registry.h"
#include "settings/binding_table.h"
#include "settings/input_capture.h"
#include "settings/resources.h"

// Base for the tests of the Settings program. A derived fixture that has a SetUp of its own calls
// this one first, since the reset here would undo its work.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    // From here on an exit of the program is thrown as HeadlessExit instead of ending the test
    // process; TearDown switches this off again.
    HeadlessCatchExit();
    // The process id and the test's name keep tests that run side by side from sharing a registry
    // file.
    registryPath_ = ::testing::TempDir() + "settings-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
    std::remove(registryPath_.c_str());
    HostSetSetting("DUNEX_REGISTRY", registryPath_);
    HostSetSetting("DUNEX_RUNTIME", ::testing::TempDir() + "settings-test-windows-" + std::to_string(::getpid()));
    HostUseResources(SettingsResources());
    ResetInputCapture();
    LoadDefaultBindings(0);
    language = 0;
  }
  void TearDown() override {
    ResetInputCapture();
    HeadlessReset();
    HeadlessCatchExit(false);
    HostClearSettings();
    std::remove(registryPath_.c_str());
  }

  // Writes a value straight into the registry, as another program or the user might have.
  static void Store(const char* keyName, const char* valueName, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void StoreDword(const char* keyName, const char* valueName, int32_t value) {
    Store(keyName, valueName, REG_DWORD, &value, 4);
  }
  // Reads a value as the game does: a 4-byte buffer of whatever type.
  static bool Read(const char* keyName, const char* valueName, int32_t* value, DWORD* type = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Zeroed so that a value shorter than four bytes reads with zeros above it: the bytes 01 02
    // give 0x0201, or 513. A longer value fails the query, and *value stays as it was.
    BYTE data[4] = {};
    DWORD size = 4, t = 0;
    LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &t, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return false;
    *value = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
    if (type) *type = t;
    return true;
  }
  // Gives the raw bytes of the file; a missing file reads as an empty string, just like an empty
  // one.
  std::string RegistryFile() const {
    std::FILE* f = std::fopen(registryPath_.c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
  }

  std::string registryPath_;
};
