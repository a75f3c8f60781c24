// The scripted users' texts are outside input: every damaged line is refused with its line number,
// and nothing of a refused script runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dialog/dialog_script.h"
#include "host/drivers/headless/headless.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"

namespace {
// Each case holds a single bad line: a missing or extra word, an unknown word, or a number out of
// range, such as key 0 and key 256 on either side of the key codes.
TEST(ScriptLines, DamagedLinesAreRefusedWithTheirNumber) {
  struct Case {
    bool input;  // the game's input script, else Settings' dialog script
    std::string line;
  } cases[] = {
      {false, "click"},
      {false, "click -1"},
      {false, "click 65536"},
      {false, "key 0 down"},
      {false, "key 256 down"},
      {false, "key 30 sideways"},
      {false, "tap 99999999999"},
      {false, "wait -5"},
      {false, "wait 3600001"},
      {false, "joystick 16 connect"},
      {false, "joystick 0 plug"},
      {false, "axis 0 6 0"},
      {false, "axis 0 0 65536"},
      {false, "button 0 0 down"},
      {false, "button 0 33 down"},
      {false, "print now"},
      {false, "\xff\xfe"},
      {true, "wait -1"},
      {true, "frames 0"},
      {true, "move 10001 0"},
      {true, "press middle"},
      {true, "click 1"},
      {true, "key 256 up"},
      {true, "tap 0"},
      {true, "await 0 480"},
      {true, "await 640"},
      {true, "snap"},
      {true, "fly 1 2"},
      {true, "say"},
      {true, "set PATH /bin"},
      {true, "set DUNEX_DRIVER sdl now"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The comment line in front puts the damaged line second, which shows that comments count
    // towards the line number in the error.
    std::string text = "# first line\n" + c.line + "\n";
    bool ok = c.input ? HostStartInputScript(text, &error) : HostStartDialogScript(text, &error);
    EXPECT_FALSE(ok) << c.line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << c.line << ": " << error;
    // A refused input script leaves no steps waiting, not even those before the bad line.
    if (c.input) {
      EXPECT_EQ(HostInputScriptLeft(), 0u) << c.line;
    }
  }
  HostInputScriptReset();
  HeadlessReset();
}
TEST(ScriptLines, SayLinesPrintWhatTheScriptDoesInTurn) {
  std::string error;
  // The two spaces after the first say are not part of its text, as the expected output shows.
  ASSERT_TRUE(HostStartInputScript("say  the language page: English\nframes 2\nsay a race\n", &error)) << error;
  testing::internal::CaptureStdout();
  HostInputScriptPoll(640, 480);  // the first line, then the frames line waits for the next picture
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "script: the language page: English\n");
  testing::internal::CaptureStdout();
  // One more poll ends the two-frame wait, and the same poll goes on to the next say line.
  HostInputScriptPoll(640, 480);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "script: a race\n");
  EXPECT_TRUE(HostInputScriptTakeSaid().empty()) << "kept only while frames are captured";
  HostInputScriptReset();
  HeadlessReset();
}

TEST(ScriptLines, SetLinesGiveSettingsAndStepsAreKeptForTheCaptures) {
  std::string error;
  // The settings change as the script reaches each line, not when it is parsed. The frames line
  // splits the script in two, so the state can be checked between the polls.
  ASSERT_TRUE(HostStartInputScript("set DUNEX_CAPTURE_EVERY 10\nset DUNEX_SCRIPT_SAVE_SLOT 2\nsay saving\n"
                                   "frames 2\nset DUNEX_SCRIPT_SAVE_SLOT -\nset DUNEX_CAPTURE_EVERY\nsay done\n",
                                   &error))
      << error;
  testing::internal::CaptureStdout();
  // Runs the lines up to the frames line: captures are on and the save slot is 2.
  HostInputScriptPoll(640, 480);
  EXPECT_EQ(HostSetting("DUNEX_SCRIPT_SAVE_SLOT"), "2");
  // Captures were on when this step was said, so it was kept as well as printed.
  EXPECT_EQ(HostInputScriptTakeSaid(), std::vector<std::string>{"saving"});
  HostInputScriptPoll(640, 480);
  // A lone dash sets an empty value.
  EXPECT_EQ(HostSetting("DUNEX_SCRIPT_SAVE_SLOT"), "");
  // The set line with no value turned captures off before the last say, so that step is printed
  // but not kept.
  EXPECT_TRUE(HostInputScriptTakeSaid().empty()) << "no captures, no steps kept";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "script: saving\nscript: done\n");
  // Ends the script, so none of its state reaches a later test.
  HostInputScriptReset();
  HeadlessReset();
}
}  // namespace
