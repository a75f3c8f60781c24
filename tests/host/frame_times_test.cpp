// The frame-times log: a line per present with the presenting thread's work and sleep since the
// previous one, and the scripted run's steps between them in the order they came.
#include "host/win/frame_times.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/drivers/headless/headless.h"
#include "host/win/clock.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"

namespace {
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FrameTimes, EachPresentSaysItsWorkAndSleepAndTheStepsComeBetween) {
  HeadlessReset();
  HostClockUseVirtual(false);  // the sleep below is a real one
  const std::string path = ::testing::TempDir() + "frame_times_" + std::to_string(::getpid()) + ".txt";
  HostSetSetting("DUNEX_FRAME_TIMES", path);
  HostScriptSay("the race");
  Sleep(30);
  HostFrameTimesPresent(7, 320, 200);
  HostFrameTimesPresent(8, 640, 480);
  HostFrameTimesReset();
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "step the race");
  std::istringstream first(lines[1]), second(lines[2]);
  std::string word;
  long long present = 0, width = 0, height = 0, work = -1, slept = -1;
  first >> word >> present >> width >> height >> work >> slept;
  EXPECT_EQ(word, "frame");
  EXPECT_EQ(present, 7);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  EXPECT_GE(slept, 30000) << "the sleep is the frame's wait, not its work";
  EXPECT_GE(work, 0);
  second >> word >> present >> width >> height >> work >> slept;
  EXPECT_EQ(present, 8);
  EXPECT_EQ(slept, 0) << "each frame counts only the sleeps since the one before";
  // Without the setting nothing is written.
  ::unlink(path.c_str());
  HostSetSetting("DUNEX_FRAME_TIMES", "");
  HostFrameTimesPresent(9, 320, 200);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  HeadlessReset();
}
}  // namespace
