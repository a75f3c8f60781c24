// The game as a person plays it, headless: the scripted user of tools/play (its own route file)
// clicks through the pages, and the scripted player of the race drives with the keyboard, pauses,
// finishes a timed-laps run, enters the new record's initials, declines to race again, changes an
// option and races a split-screen race before it quits. Each step says one line on the terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/data_set.h"
#include "tests/sdl/child_process.h"
#include "tests/support/default_controls.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Program(const std::string& name) {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  return std::string(bin ? bin : ".") + "/" + name;
}

std::vector<uint32_t> LapTimes(const std::string& line) {
  std::vector<uint32_t> times;
  const size_t at = line.find("lap times ");
  if (at == std::string::npos) return times;
  std::istringstream in(line.substr(at + 10));
  for (uint32_t t; times.size() < 3 && in >> t;) times.push_back(t);
  return times;
}

TEST(WholeSessionTest, TheHeadlessRoutePlaysFromTheFirstPageToQuit) {
  TempFolder folder;
  const std::string data = folder.path() + "/data";
  std::filesystem::create_directories(data);
  ASSERT_TRUE(WriteDataSet(data));
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  ChildProcess game(Program("game"), {},
                    {{"DUNEX_DRIVER", "headless"},
                     {"DUNEX_REGISTRY", folder.path() + "/registry.reg"},
                     {"DUNEX_RUNTIME", folder.path() + "/windows"},
                     {"DUNEX_INPUT_SCRIPT", std::string(DUNEX_SOURCE_DIR) + "/tools/headless_route.txt"}},
                    data);
  ASSERT_TRUE(game.Started());
  std::vector<std::string> said;
  for (std::string line; game.ReadLine(&line, 600000);)
    if (line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));
  ASSERT_EQ(game.Wait(60000), 0) << game.ErrorOutput();

  // The steps in their order, the race results where they come.
  const std::vector<std::string> wanted = {
      "the language page: English",
      "start, a new game, one player",
      "the race session",
      "the pause menu is open",
      "the race goes on from the pause menu",
      "race over on track 13 (game type 2)",
      "initials of the new record entered",
      "not racing again",
      "the options: the music volume down",
      "start, a new game, two players",
      "the split-screen race session",
      "the pause menu is open",
      "the race goes on from the pause menu",
      "leaves the race for the menus",
      "quit",
  };
  std::string all;
  for (const std::string& s : said) all += s + "\n";
  ASSERT_EQ(said.size(), wanted.size()) << all;
  for (size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(said[i].rfind(wanted[i], 0), 0u) << i << ": " << said[i];
  // Three laps driven, each timed.
  const std::vector<uint32_t> laps = LapTimes(said[5]);
  ASSERT_EQ(laps.size(), 3u) << said[5];
  for (uint32_t t : laps) EXPECT_GT(t, 0u) << said[5];
  // The option changed is in config.dat, written at quit.
  EXPECT_TRUE(std::filesystem::exists(data + "/config.dat"));
}
}  // namespace
