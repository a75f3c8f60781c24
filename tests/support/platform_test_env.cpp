#include "tests/support/platform_test_env.h"
#include "tests/support/quit_route.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/drivers/headless/headless.h"
#include "host/win/settings.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/movie.h"
#include "port/video_memory.h"
#include "tests/support/game_devices.h"

namespace {
void ResetModules() {
  ResetMovieState();
  ReleaseGameDevices();
  ResetFatalErrorState();
  ResetAppShellState();
}
}  // namespace

void PlatformTest::StartClean() {
  ResetModules();
  HeadlessReset(1000);
  HeadlessCatchExit();
  static int serial = 0;
  folder = ::testing::TempDir() + "dunex_platform_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
  // A folder of an earlier run whose process had this number (numbers are reused) would hand this
  // test its files, a debug.txt among them: each test starts in an empty one.
  std::filesystem::remove_all(folder);
  ::mkdir(folder.c_str(), 0700);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  UseOwnHostFiles(folder);
  HostSetSetting("DUNEX_CAPTURE_EVERY", "");
  lastExit = -1;
}

void PlatformTest::TearDown() {
  ResetModules();
  HeadlessCatchExit(false);
}

void PlatformTest::RunWinMainToGameMain() {
  // The game's front end is left through its quit page.
  EXPECT_TRUE(PrepareQuitAtThePages(folder));
  char commandLine[] = "";
  try {
    WinMain(nullptr, nullptr, commandLine, 10);
  } catch (const HeadlessExit& e) {
    lastExit = e.status;
  }
}

void PlatformTest::StartShell() { StartDisplayShell(); }

void PlatformTest::BringDisplay(bool fullScreen) {
  StartShell();
  SetDefaultVideoMode();
  fullScreenMode = fullScreen ? 1 : 0;
  ASSERT_EQ(ExSetVideoMode(), S_OK);
}

bool PlatformTest::FileExists(const std::string& name) const {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string PlatformTest::ReadFile(const std::string& name) const {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
