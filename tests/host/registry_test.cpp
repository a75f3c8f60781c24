/*
 * Drives the Windows registry calls against a text file in the .reg format and checks both what
 * the calls return and what the file holds afterwards. The fixture points a setting at a file of
 * its own; the tests write that file by hand or through the calls, then read it back by the other
 * way. Together they cover lookup, damaged input, files that cannot be read, saves that keep
 * foreign lines, grouped changes and leftover temporary files. Changes made after a begin stay in
 * memory until a commit writes them or a drop forgets them.
 */
#include "host/win/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/win/atomic_file.h"
#include "host/win/faults.h"
#include "host/win/settings.h"

namespace {
// Gives each test an absent registry file at the start and removes it at the end, so no values
// pass from one test to the next.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time from sharing a file.
    path = ::testing::TempDir() + "registry_test_" + std::to_string(::getpid()) + ".reg";
    std::remove(path.c_str());
    HostSetSetting("DUNEX_REGISTRY", path);
  }
  void TearDown() override {
    std::remove(path.c_str());
    // Clearing the settings also ends the redirection, so later tests do not use this path.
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
  // Both the name and the text hold characters that need escaping in the file. The size of 4
  // counts a, the backslash, b and the closing zero.
  ASSERT_EQ(RegSetValueExA(key, "Name \"q\"", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\\b"), 4), ERROR_SUCCESS);
  RegCloseKey(key);

  // Key and value names are found without regard to case, so this other spelling opens the key
  // created above.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\QUILLFORT\\dunex\\controls", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, got = 0, size = 4;
  ASSERT_EQ(RegQueryValueExA(key, "control 0", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 0x1Eu);
  char text[8];
  // Two bytes are too few for the four stored. The call fails but sets size to 4, which tells the
  // caller how large a buffer to bring.
  size = 2;
  EXPECT_EQ(RegQueryValueExA(key, "Name \"q\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  // The failed query overwrote size, so it must be set to the buffer's capacity again.
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Name \"q\"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "a\\b");
  // A key opened for reading cannot write.
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MalformedLinesAreSkipped) {
  // One bad line must not spoil the rest: the good value e comes after four damaged ones and ends
  // in a carriage return, which is not taken as part of its number. Hex 2a is the 42 expected
  // below.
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
// A registry file that is there but cannot be read whole (far larger than any registry, a folder,
// a file the user may not read) reads as empty, says why, and is never written: whatever it holds
// survives a write attempt.
TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // Each case makes something unreadable at the path and names a word that the read error must
  // contain.
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* why;
  };
  const Case cases[] = {
      {"a file of 5 MB",
       [&] {
         std::ofstream big(path, std::ios::binary);
         // Five chunks of 1,048,576 bytes give 5,242,880 bytes. The semicolons make it one long
         // comment, so it is refused for its size and not for a bad value.
         std::string chunk(1 << 20, ';');
         for (int i = 0; i < 5; ++i) big << chunk;
       },
       "larger"},
      {"a folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, "not a file"},
      {"a file that may not be read",
       [&] {
         std::ofstream(path) << "[HKEY_LOCAL_MACHINE\\X]\n";
         ::chmod(path.c_str(), 0);
       },
       "denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // Size and mode are noted before the registry touches the path, and compared after the write
    // attempts to show that it was left alone.
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    if (std::string(c.why) == "denied" && ::access(path.c_str(), R_OK) == 0) continue;  // run as root
    EXPECT_NE(HostRegistryReadError().find(c.why), std::string::npos) << HostRegistryReadError();
    // Starting from null shows that neither failed call hands out a handle.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(key, nullptr);
    // A commit is refused too, even with no change made since the begin.
    HostRegistryBeginChanges();
    EXPECT_EQ(HostRegistryCommitChanges(), ERROR_CANTWRITE);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ::chmod(path.c_str(), 0600);
    ::rmdir(path.c_str());
    // The path must be free before the next case, which may make a folder where this one made a
    // file. The mode is restored and both kinds of removal are tried, since the case may have left
    // either.
    std::remove(path.c_str());
  }
  EXPECT_EQ(HostRegistryReadError(), "") << "a missing file is an empty registry";
}
}  // namespace

namespace {
// A file that cannot be opened reads as an empty string, and the tests below use that to check
// that a file is gone.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An ASSERT in a helper leaves only the helper, so a failed write is reported but the calling test
// goes on.
void SetDword(HKEY key, const char* name, DWORD v) {
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS) << name;
}

// Lines the registry does not understand are another program's data: a save keeps them, byte for
// byte, and rewrites only the value it changed.
TEST_F(RegistryTest, ASaveKeepsEveryLineItDidNotChange) {
  // Key K has two sections here, and its values are found in both: Control 0 in the first and v in
  // the second.
  const std::string before =
      "; written by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\K]\n"
      "\"Control 0\"=hex:\n"  // empty data
      "\"Other\"=hex(7):41,00,42\n"
      "\"bad\"=dword:zz\n"
      "something else entirely\n"
      "[not a key\n"
      "\"x\"=dword:00000001\n"  // under no key: kept, never read
      "[HKEY_LOCAL_MACHINE\\K]\n"
      "\"v\"=dword:00000002\n"
      "\"Text\"=\"kept as it was\"";  // no line feed at the end
  std::ofstream(path, std::ios::binary) << before;
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The nines are a marker: a byte that is still 9 after the query was not written.
  BYTE buffer[4] = {9, 9, 9, 9};
  DWORD type = 0, size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Control 0", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer[0], 9) << "an empty value copies nothing";
  SetDword(key, "v", 3);
  SetDword(key, "new", 4);
  RegCloseKey(key);
  std::string after = ReadAll(path);
  std::string expected = before;
  // The 18 characters are the whole of the old line: 3 for the quoted name, 1 for the equals sign,
  // 6 for the type with its colon and 8 digits.
  expected.replace(expected.find("\"v\"=dword:00000002"), 18, "\"v\"=dword:00000003");
  // The new value goes after the last line of the key's last section. That line had no line feed,
  // so one is added first; without it the two values would run together.
  expected += "\n\"new\"=dword:00000004\n";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(ReadAll(HostTemporaryPath(path)), "") << "no temporary file is left";
}

TEST_F(RegistryTest, DamagedFilesGiveOnlyTheValuesTheyHoldWhole) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\K]\n";
  // The loop and the last pair make 70,001 bytes of data.
  std::string longHex = "\"v\"=hex:";
  for (int i = 0; i < 70000; ++i) longHex += "00,";
  longHex += "00";
  // The query, type and size fields count only when the step before them succeeds: a key that does
  // not open is not queried, and a failed query has no type or size to compare.
  struct Case {
    std::string text;
    LSTATUS open, query;
    DWORD type, size;
  } cases[] = {
      {"", ERROR_FILE_NOT_FOUND, 0, 0, 0},
      {"[HKEY_LOCAL_MACHINE\\K", ERROR_FILE_NOT_FOUND, 0, 0, 0},  // a header never closed
      {"[]\n\"v\"=dword:00000001\n", ERROR_FILE_NOT_FOUND, 0, 0, 0},
      {key, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},  // no line feed after it
      {key + "\"v\"=dword:", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},
      {key + "\"v\"=hex:0,1", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},  // odd digits
      {key + "\"v\"=hex(123456789):01", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},
      {key + "\"v\"=hex(ffffffff):01,02", ERROR_SUCCESS, ERROR_SUCCESS, 0xFFFFFFFFu, 2},
      {key + "\"v\"=hex(4):01", ERROR_SUCCESS, ERROR_SUCCESS, REG_DWORD, 1},  // a short DWORD
      {key + longHex, ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},             // longer than any value
      {key + "\"v\"=\"" + std::string(70000, 'x') + "\"", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},
      {key + "\"v\"=dword:0000" + std::string(1, '\0') + "001", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, 0, 0},
      {key + "\"v\"=dword:00000001\n\"v\"=dword:00000002", ERROR_SUCCESS, ERROR_SUCCESS, REG_DWORD, 4},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    // Only the first 60 characters label the case, as two of the texts run to 70,000 characters
    // and more.
    SCOPED_TRACE(c.text.substr(0, 60));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &k), c.open);
    // The failed open gave no handle, so there is nothing to query or close.
    if (c.open != ERROR_SUCCESS) continue;
    BYTE four[4] = {};
    DWORD type = 0, size = sizeof four;
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, &type, four, &size), c.query);
    if (c.query == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.size);
    }
    RegCloseKey(k);
  }
}

TEST_F(RegistryTest, ChangesBetweenBeginAndCommitAreOneWriteOrNone) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetDword(key, "a", 1);
  // Outside a begin and commit a set reaches the file at once, so this text already holds a as 1.
  // It is the state that the dropped and the failed changes must leave behind.
  const std::string old = ReadAll(path);

  // Dropped: nothing of it reaches the file.
  HostRegistryBeginChanges();
  SetDword(key, "a", 2);
  SetDword(key, "b", 2);
  EXPECT_EQ(ReadAll(path), old) << "nothing is written before the commit";
  DWORD v = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "b", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 2u) << "the transaction reads its own changes";
  HostRegistryDropChanges();
  EXPECT_EQ(ReadAll(path), old);

  // A commit whose file cannot be replaced writes nothing and says why.
  HostRegistryBeginChanges();
  SetDword(key, "a", 3);
  // Makes the write of the replacement file fail, so the commit fails on its way to the disk while
  // the old file stays as it was.
  HostFailCall("ReplaceFileWrite", 1);
  EXPECT_EQ(HostRegistryCommitChanges(), ERROR_CANTWRITE);
  // The failure is cleared before the next commit, which has to succeed.
  HostClearFailures();
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_NE(HostRegistryWriteError().find("No space left"), std::string::npos) << HostRegistryWriteError();

  // Committed: every change at once.
  HostRegistryBeginChanges();
  SetDword(key, "a", 4);
  SetDword(key, "b", 4);
  EXPECT_EQ(HostRegistryCommitChanges(), ERROR_SUCCESS);
  RegCloseKey(key);
  std::string now = ReadAll(path);
  EXPECT_NE(now.find("\"a\"=dword:00000004"), std::string::npos) << now;
  EXPECT_NE(now.find("\"b\"=dword:00000004"), std::string::npos) << now;
}

// A program killed while it saved leaves its temporary file; the next open removes it, unless the
// process that owns it still runs.
TEST_F(RegistryTest, StaleTemporaryFilesAreRemovedAtTheNextOpen) {
  std::ofstream(path) << "[HKEY_LOCAL_MACHINE\\K]\n";
  // A child that exits at once supplies a process id that was real and no longer runs.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // The wait matters: until its parent collects it, an ended child still holds its process id and
  // could pass for a running one.
  int status;
  ::waitpid(gone, &status, 0);
  const std::string stale = path + ".tmp." + std::to_string(gone);
  const std::string running = path + ".tmp.1";  // process 1 always runs
  const std::string other = path + ".tmp.x1";   // not one of ours
  // The three names differ only in their ending, so the ending alone decides which file is
  // removed.
  for (const std::string& p : {stale, running, other}) std::ofstream(p) << "half";
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadAll(stale), "");
  EXPECT_EQ(ReadAll(running), "half");
  EXPECT_EQ(ReadAll(other), "half");
  // The fixture removes only the registry file itself, so the two survivors are removed here.
  std::remove(running.c_str());
  std::remove(other.c_str());
}
}  // namespace
