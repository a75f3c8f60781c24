// The game closed from outside wherever it is: the window's close box (asked as a window manager
// asks, under Xvfb), SIGTERM from the desktop and SIGINT (Ctrl+C) at the terminal each end it
// through its quit path, in the front-end scene, on the load page of a race and in the race:
// config.dat is saved as on quit, the end line is said, and the exit is a normal one. (All three
// ways reach the game as its window's close, so each place is tried with one of them.)
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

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

TEST(ClosingTest, TheCloseBoxInTheFrontEndScene) {
  CloseTheGame({"the scene", "the game type chosen by driving over its switch", Way::kCloseBox, "quit"});
}
TEST(ClosingTest, SigtermOnTheLoadPage) {
  CloseTheGame({"the load page", "the track chosen by driving through its gate", Way::kSigterm,
                "asked to end (SIGTERM)"});
}
TEST(ClosingTest, SigintInARace) {
  CloseTheGame({"a race", "the race goes on from the pause menu", Way::kSigint, "asked to end (SIGINT)"});
}
}  // namespace
