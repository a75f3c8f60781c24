// A fresh folder for a test, made the current directory while the test runs, with a registry file
// and a window list of its own; removed again afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/win/settings.h"

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = ::testing::TempDir() + "dunex_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    std::string command = "rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) previous_ = cwd;
    EXPECT_EQ(::chdir(path_.c_str()), 0);
    HostSetSetting("DUNEX_REGISTRY", path_ + "/registry.reg");
    HostSetSetting("DUNEX_RUNTIME", path_ + "/windows");
  }
  ~TempFolder() {
    if (!previous_.empty()) (void)::chdir(previous_.c_str());
    std::string command = "rm -rf '" + path_ + "'";
    (void)std::system(command.c_str());
  }
  const std::string& path() const { return path_; }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
  std::string previous_;
};
