// Two players at one machine, one race of each two-player game type: the scripted user clicks a
// two-player game, player 1's scripted player takes the type's post in the two-player scene and
// drives track 13 to the end, and the scripted player drives player 2 with player 2's keys, as a
// second person at the keyboard. Both halves race their laps, both show their HUD, and the race
// ends when one of them crosses the finishing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/played/played_machine.h"
#include "tests/support/session_frames.h"

namespace {
using namespace session_frames;

// The lap caption's modulated yellow in a view's top left corner.
bool LapCaption(uint32_t p) { return Red(p) > 200 && Green(p) > 150 && Blue(p) < 80; }
bool LapCaptionIn(const HeadlessFrame& f, int top) { return Share(f, 4, top + 2, 44, 14, LapCaption) > 0.03; }

void RaceTwoPlayers(int type) {
  TempFolder folder;
  const std::string data = folder.path() + "/data", captures = folder.path() + "/captures";
  TempFolder::Write(folder.path() + "/route.txt",
                    std::string(kToTheMainPage) +
                        "say start, a new game, two players\nclick 330 170\nframes 150\nclick 330 210\nframes 150\n"
                        "click 330 250\nawait-not 640 480\nsay the split-screen race session\n"
                        "await 640 480\nframes 60\nsay quit\nclick 50 404\nframes 150\nclick 275 240\n");
  auto settings = PlayedMachine(data, folder.path() + "/route.txt");
  settings["DUNEX_SCRIPT_GAME_TYPE"] = std::to_string(type);
  // Every other frame of the first type's run (the fade between the scene and the race lasts a
  // few frames), every 50th of the other's.
  settings["DUNEX_CAPTURE_EVERY"] = type == 3 ? "2" : "50";
  settings["DUNEX_CAPTURE_FOLDER"] = captures;
  ChildProcess game(PlayedProgram("game"), {}, settings, data);
  ASSERT_TRUE(game.Started());
  std::vector<std::string> said;
  for (std::string line; game.ReadLine(&line, 300000);)
    if (line.rfind("script: ", 0) == 0) said.push_back(line.substr(8));
  ASSERT_EQ(game.Wait(60000), 0) << game.ErrorOutput();
  std::string all;
  for (const std::string& s : said) all += s + "\n";
  const std::string chosen = "the game type chosen by driving over its switch: " + std::to_string(type);
  const std::string over = "race over on track 13 (game type " + std::to_string(type) + ")";
  std::string end;
  bool typeTaken = false;
  for (const std::string& s : said) {
    typeTaken = typeTaken || s == chosen;
    if (s.rfind(over, 0) == 0) end = s;
  }
  EXPECT_TRUE(typeTaken) << all;
  ASSERT_FALSE(end.empty()) << "the race ends\n" << all;
  const size_t at = end.find(" gained ");
  ASSERT_NE(at, std::string::npos) << end;
  EXPECT_GT(std::atol(end.c_str() + at + 8), 0) << "player 2's vehicle went: " << end;
  // Player 2 is driven too, by its own keys: it goes a good way round the course (more than a
  // few of its vehicle's lengths held straight on would give) before the first of the two crosses
  // the finishing line, which ends the race.
  EXPECT_GT(std::atol(end.c_str() + at + 8), 10000) << "player 2 raced: " << end;
  EXPECT_TRUE(end.find(", finished at the line") != std::string::npos ||
              end.find(" at the line", at) != std::string::npos)
      << "a player crossed the line: " << end;
  EXPECT_EQ(said.back(), "quit") << all;
  // In the race, both views show the world and each its own HUD.
  const SessionCaptures run(captures);
  if (type == 3) {
    // From the scene's gate into the race the screen fades to black and back, never to white.
    const std::vector<uint64_t> between = run.FramesOf("the track chosen by driving through its gate");
    EXPECT_GT(between.size(), 20u);
    for (uint64_t n : between) {
      HeadlessFrame f;
      ASSERT_TRUE(run.Read(n, &f)) << n;
      EXPECT_LT(
          Share(f, 0, 0, f.width, f.height, [](uint32_t p) { return Red(p) > 235 && Green(p) > 235 && Blue(p) > 235; }),
          0.9)
          << "frame " << n << " is all white";
    }
  }
  EXPECT_TRUE(run.Shows("the race goes on from the pause menu", false, [](const HeadlessFrame& f) {
    return f.width == 320 && f.height == 200 && WorldIn(f, 0, 100) && WorldIn(f, 100, 100) && LapCaptionIn(f, 0) &&
           LapCaptionIn(f, 101);
  }));
}

TEST(SplitScreenTest, ARaceOfTypeThreeRacesBothHalvesToItsEnd) { RaceTwoPlayers(3); }
TEST(SplitScreenTest, ARaceOfTypeFourRacesBothHalvesToItsEnd) { RaceTwoPlayers(4); }
}  // namespace
