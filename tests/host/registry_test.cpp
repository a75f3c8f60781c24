#include "host/win/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "host/win/settings.h"

namespace {
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = ::testing::TempDir() + "registry_test_" + std::to_string(::getpid()) + ".reg";
    std::remove(path.c_str());
    HostSetSetting("DUNEX_REGISTRY", path);
  }
  void TearDown() override {
    std::remove(path.c_str());
    HostClearSettings();
  }
  std::string path;
};

TEST_F(RegistryTest, ValuesSurviveInTheFile) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillfort\\Dunex\\Controls", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD v = 0x1E;
  ASSERT_EQ(RegSetValueExA(key, "Control 0", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Name \"q\"", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\\b"), 4), ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\QUILLFORT\\dunex\\controls", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, got = 0, size = 4;
  ASSERT_EQ(RegQueryValueExA(key, "control 0", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 0x1Eu);
  char text[8];
  size = 2;
  EXPECT_EQ(RegQueryValueExA(key, "Name \"q\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Name \"q\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "a\\b");
  // A key opened for reading cannot write.
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MalformedLinesAreSkipped) {
  std::ofstream(path) << "[HKEY_LOCAL_MACHINE\\K]\n"
                         "\"a\"=dword:123456789\n"   // too many digits
                         "\"b\"=dword:zz\n"
                         "\"c\"=hex:0\n"
                         "\"d\"=\"unclosed\n"
                         "\"e\"=dword:0000002a\r\n"
                         "no quote\n";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const char* bad : {"a", "b", "c", "d"}) {
    DWORD v, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, bad, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_FILE_NOT_FOUND)
        << bad;
  }
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "e", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 42u);
  RegCloseKey(key);
}
}  // namespace

namespace {
TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A file far larger than any registry: its contents must survive a write attempt.
  {
    std::ofstream big(path, std::ios::binary);
    std::string chunk(1 << 20, ';');
    for (int i = 0; i < 5; ++i) big << chunk;
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_CANTWRITE);
  EXPECT_EQ(key, nullptr);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long>(in.tellg()), 5L << 20);
}
}  // namespace
