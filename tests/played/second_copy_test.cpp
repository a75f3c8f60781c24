// Two copies of the game on one data folder: while the first plays (at the pages, long after it
// started), a second one started there says why it stops and exits with a failure, touching
// nothing; the first goes on and saves its config.dat at its quit as before. A copy on another
// folder starts.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/played/played_machine.h"

namespace {
TEST(SecondCopyTest, ASecondCopyOnTheSameDataFolderIsRefusedWhileTheFirstPlays) {
  TempFolder folder;
  const std::string data = folder.path() + "/data", other = folder.path() + "/other";
  TempFolder::Write(folder.path() + "/first.txt", std::string(kToTheMainPage) + "say at the pages\n");
  auto settings = PlayedMachine(data, folder.path() + "/first.txt");
  std::filesystem::remove(data + "/config.dat");
  ChildProcess first(PlayedProgram("game"), {}, settings, data);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForLine("script: at the pages", 120000)) << first.ErrorOutput();

  // The second copy has its own window folder: only the data folder is shared.
  auto second = settings;
  second["DUNEX_RUNTIME"] = folder.path() + "/windows2";
  second["DUNEX_INPUT_SCRIPT"] = "";
  ChildProcess refused(PlayedProgram("game"), {}, second, data);
  ASSERT_TRUE(refused.Started());
  EXPECT_EQ(refused.Wait(30000), 1) << refused.ErrorOutput();
  EXPECT_NE(refused.ErrorOutput().find("another copy of the game is running in the data folder"), std::string::npos)
      << refused.ErrorOutput();
  EXPECT_FALSE(std::filesystem::exists(data + "/config.dat")) << "the refused copy wrote nothing";

  // On a folder of its own a copy starts (and is ended at once).
  TempFolder::Write(folder.path() + "/other.txt", std::string(kToTheMainPage) + "say at the pages\n");
  auto elsewhere = PlayedMachine(other, folder.path() + "/other.txt");
  elsewhere["DUNEX_RUNTIME"] = folder.path() + "/windows3";
  ChildProcess started(PlayedProgram("game"), {}, elsewhere, other);
  ASSERT_TRUE(started.Started());
  EXPECT_TRUE(started.WaitForLine("script: at the pages", 120000)) << started.ErrorOutput();
  ASSERT_TRUE(started.Signal(SIGTERM));
  EXPECT_EQ(started.Wait(60000), 0) << started.ErrorOutput();

  ASSERT_TRUE(first.Signal(SIGTERM));
  EXPECT_EQ(first.Wait(60000), 0) << first.ErrorOutput();
  EXPECT_TRUE(std::filesystem::exists(data + "/config.dat"));
}
}  // namespace
