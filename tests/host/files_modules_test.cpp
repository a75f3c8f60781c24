/*
 * Checks how Windows file names and module names are resolved on a POSIX host. The path test
 * builds a small mixed-case tree, makes it the working directory and maps Windows spellings onto
 * it, first without a drive letter and then with one. The module test loads a shared object by its
 * DLL name, calls its export and follows the load count back to zero. The working directory, the
 * drive map and the settings belong to the whole process, so they are put back at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/win/files.h"
#include "host/win/modules.h"
#include "host/win/settings.h"

namespace {
TEST(FilesTest, WindowsNamesFindFilesWithoutRegardToCase) {
  std::string root = ::testing::TempDir() + "files_test_" + std::to_string(::getpid());
  ::mkdir(root.c_str(), 0755);
  ::mkdir((root + "/Grabs").c_str(), 0755);
  std::ofstream(root + "/Grabs/Messages.BIN") << "x";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(root.c_str()), 0);

  // A part of the path that exists takes its spelling from the disk; a part that does not, such as
  // new.dat, keeps the caller's. A leading backslash gives an absolute path.
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"grabs\\messages.bin", "Grabs/Messages.BIN"},
      {"\\MAINGAME.BIN", "/MAINGAME.BIN"},
      {"GRABS\\new.dat", "Grabs/new.dat"},
      {".\\grabs\\MESSAGES.bin", "Grabs/Messages.BIN"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostMapPath(c.name), c.expected) << c.name;

  HostMapDrive('d', root);
  EXPECT_EQ(HostMapPath("D:\\grabs\\messages.bin"), root + "/Grabs/Messages.BIN");
  HostClearDrives();
  // With no drive mapped the letter is dropped, and the rest is looked up from the working
  // directory, which is still the root.
  EXPECT_EQ(HostMapPath("D:grabs\\messages.bin"), "Grabs/Messages.BIN");
  FILE* f = HostFopen("GRABS\\MESSAGES.BIN", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(ModulesTest, DllNamesLoadSharedObjectsBesideTheProgram) {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  HostSetSetting("DUNEX_MODULES", bin);
  HMODULE m = LoadLibraryA("HOST_TEST_MODULE.DLL");
  ASSERT_NE(m, nullptr);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
  EXPECT_EQ(HostModuleLoadCount("host_test_module.dll"), 1);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(HostModuleLoadCount("host_test_module.dll"), 0);
  EXPECT_EQ(LoadLibraryA("missing.dll"), nullptr);
  // A name that climbs out of the module folder gives no module.
  EXPECT_EQ(LoadLibraryA("..\\..\\etc\\x.dll"), nullptr);
  HostClearSettings();
}
}  // namespace
