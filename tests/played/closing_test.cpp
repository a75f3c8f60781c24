// The game closed from outside wherever it is: the window's close box (asked as a window manager
// asks, under Xvfb), SIGTERM from the desktop and SIGINT (Ctrl+C) at the terminal each end it
// through its quit path, in the front-end scene, on the load page of a race and in the race:
// config.dat is saved as on quit, the end line is said, and the exit is a normal one. Each way in
// each place.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

#include "game/shell/startup.h"
#include "tests/played/played_machine.h"
#include "tests/sdl/x_display.h"

namespace {
// A person's clicks into the front-end scene with one player; the scripted player of the race then
// chooses timed laps on track 13 by driving, and races it.
const char kIntoTheScene[] =
    "say start, a new game, one player\nclick 330 170\nframes 150\nclick 330 210\nframes 150\n"
    "click 330 175\nawait-not 640 480\nsay the race session\nawait 640 480\n";

enum class Way { kCloseBox, kSigterm, kSigint };

struct Case {
  const char* where;
  const char* whenSaid;  // the scripted player's line after which the game is closed
  Way way;
  const char* reason;    // what the end line says
};

void CloseTheGame(const Case& c) {
  TempFolder folder;
  const std::string data = folder.path() + "/data";
  TempFolder::Write(folder.path() + "/route.txt", std::string(kToTheMainPage) + kIntoTheScene);
  auto settings = PlayedMachine(data, folder.path() + "/route.txt");
  std::filesystem::remove(data + "/config.dat");
  std::unique_ptr<XvfbServer> xvfb;
  if (c.way == Way::kCloseBox) {
    xvfb = std::make_unique<XvfbServer>();
    ASSERT_TRUE(xvfb->Running()) << xvfb->Why();
    settings["DUNEX_DRIVER"] = "sdl";
    settings["DISPLAY"] = xvfb->Name();
    settings["DUNEX_FULLSCREEN"] = "window";
    settings["SDL_AUDIODRIVER"] = "dummy";
  }
  ChildProcess game(PlayedProgram("game"), {}, settings, data);
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(game.WaitForLineStarting(std::string("script: ") + c.whenSaid, nullptr, 240000)) << game.ErrorOutput();
  ASSERT_FALSE(std::filesystem::exists(data + "/config.dat"));
  switch (c.way) {
    case Way::kCloseBox: ASSERT_TRUE(XAskToClose(xvfb->Name(), kWindowTitle)); break;
    case Way::kSigterm: ASSERT_TRUE(game.Signal(SIGTERM)); break;
    case Way::kSigint: ASSERT_TRUE(game.Signal(SIGINT)); break;
  }
  EXPECT_EQ(game.Wait(60000), 0) << game.ErrorOutput();
  EXPECT_TRUE(std::filesystem::exists(data + "/config.dat")) << "saved on the way out";
  EXPECT_NE(game.ErrorOutput().find(std::string("dunex: ended, status 0: ") + c.reason), std::string::npos)
      << game.ErrorOutput();
}

struct Place {
  const char* name;
  const char* whenSaid;  // the scripted player's line after which the game is closed
};
constexpr Place kPlaces[] = {{"Scene", "the game type chosen by driving over its switch"},
                             {"LoadPage", "the track chosen by driving through its gate"},
                             {"Race", "the race goes on from the pause menu"}};
struct WayOut {
  const char* name;
  Way way;
  const char* reason;
};
constexpr WayOut kWays[] = {{"CloseBox", Way::kCloseBox, "quit"},
                            {"Sigterm", Way::kSigterm, "asked to end (SIGTERM)"},
                            {"Sigint", Way::kSigint, "asked to end (SIGINT)"}};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }
void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class ClosingTest : public testing::TestWithParam<std::tuple<Place, WayOut>> {};

TEST_P(ClosingTest, EndsTheGameThroughItsQuitPath) {
  const auto& [place, way] = GetParam();
  CloseTheGame({place.name, place.whenSaid, way.way, way.reason});
}
INSTANTIATE_TEST_SUITE_P(EachPlaceEachWay, ClosingTest, testing::Combine(testing::ValuesIn(kPlaces), testing::ValuesIn(kWays)),
                         [](const testing::TestParamInfo<ClosingTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });
}  // namespace
