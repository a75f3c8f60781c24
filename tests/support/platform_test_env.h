// A clean headless host and platform for each test: its own folder (the current directory), its
// own runtime folder and registry file, exits caught, every module back at its load values.
#pragma once
#include <gtest/gtest.h>

#include <string>

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override;
  // Resets host and modules and moves into a fresh folder.
  void StartClean();
  // Runs WinMain until the game would take over (the placeholder game ends the run); the exit
  // status lands in lastExit (-1 when WinMain returned).
  void RunWinMainToGameMain();
  // The start of WinMain by hand: class, temporary window, driver enumeration, first driver.
  void StartShell();

  // StartShell, then the default video mode set full screen or in a window.
  void BringDisplay(bool fullScreen);

  bool FileExists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;

  int lastExit = -1;
  std::string folder;
};
