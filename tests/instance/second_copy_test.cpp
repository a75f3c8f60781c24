#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/win/window.h"
#include "tests/support/temp_folder.h"

namespace {
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Starts a program of the build in the current folder with the test's settings; returns its pid.
pid_t Start(const std::string& program, const std::string& argument) {
  std::string path = std::string(std::getenv("DUNEX_BIN_DIR")) + "/" + program;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(path.c_str(), path.c_str(), argument.empty() ? nullptr : argument.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

// Waits for the process; -1 when it did not end within `seconds`.
int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(SecondCopyTest, ASecondCopyReturnsAtOnceWhileTheFirstIsStarting) {
  ASSERT_NE(std::getenv("DUNEX_BIN_DIR"), nullptr);
  TempFolder folder;
  ::setenv("DUNEX_RUNTIME", (folder.path() + "/windows").c_str(), 1);
  ::setenv("DUNEX_REGISTRY", (folder.path() + "/registry.reg").c_str(), 1);
  std::string hold = folder.path() + "/hold";
  std::ofstream(hold) << "x";
  pid_t holder = Start("instance_holder", hold);
  for (int i = 0; i < 1000 && !Exists(hold + ".ready"); ++i) ::usleep(10000);
  ASSERT_TRUE(Exists(hold + ".ready"));
  // This process sees the other one's window too.
  EXPECT_NE(FindWindowA("                 ", "                 "), nullptr);

  auto started = std::chrono::steady_clock::now();
  // A copy that did not start says so with a failure status.
  EXPECT_EQ(WaitFor(Start("game", ""), 20), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // It returned before doing anything: no settings were written.
  EXPECT_FALSE(Exists("config.dat"));
  EXPECT_FALSE(Exists("debug.txt"));

  ::unlink(hold.c_str());
  EXPECT_EQ(WaitFor(holder, 20), 0);
  EXPECT_EQ(FindWindowA("                 ", "                 "), nullptr);
  ::unsetenv("DUNEX_RUNTIME");
  ::unsetenv("DUNEX_REGISTRY");
}
}  // namespace
