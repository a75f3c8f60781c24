/*
 * Drives the fatal-error routines with the end of the process turned into a HeadlessExit
 * exception, so a test can look at what a dying program leaves behind: the debug.txt record, the
 * message boxes and the globals. SetUp clears the shared state and switches the catching on, and
 * ExitStatusOf runs a routine and hands back its status. The later tests load the debug font and
 * draw text and rectangles into plain byte vectors used as 8-bit surfaces, with no display brought
 * up.
 */
#include "platform/fatal_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/drivers/headless/headless.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "port/config_files.h"
#include "tests/support/temp_folder.h"

namespace {
class FatalErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    HeadlessCatchExit();
    ResetFatalErrorState();
    ResetAppShellState();
    ResetConfigState();
  }
  void TearDown() override { HeadlessCatchExit(false); }

  // Runs `body`, which must end the process, and returns the exit status.
  template <typename Body>
  int ExitStatusOf(Body body) {
    try {
      body();
    } catch (const HeadlessExit& e) {
      return e.status;
    }
    // Reached only if the body returned normally. The failure is recorded here because -1 alone
    // would pass the callers' check for a non-zero status.
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
  TempFolder folder;
};

TEST_F(FatalErrorTest, RecordReplacesDebugTxtAndTheBoxFollows) {
  // The old text is the longer one, so a record written over it without emptying the file would
  // leave a tail and fail the exact comparison.
  TempFolder::Write("debug.txt", "an older record that is much longer than the new one\n");
  // Acts as if the error struck while the back buffer was locked; the flag must be down again
  // afterwards.
  backLocked = 1;
  int status = ExitStatusOf([] { ExFatalError("Dunex : LoadDll ", "Dll initialization Failed"); });
  EXPECT_NE(status, 0);
  EXPECT_EQ(TempFolder::Read("debug.txt"),
            "\nSYSTEM ERROR:\n_____________\n\nType   : Dunex : LoadDll \nCode   : Dll initialization Failed\n");
  EXPECT_EQ(backLocked, 0);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "                 ");
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "Fatal Error\nExiting...");
  EXPECT_EQ(debugFile, nullptr);
}

TEST_F(FatalErrorTest, ASecondFatalErrorDuringShutDownKeepsTheFirstRecord) {
  // Nothing is reset between the two errors, so the second one finds the first still being
  // handled: it ends the program too, but adds neither a record nor a box.
  ExitStatusOf([] { ExFatalError("first", "one"); });
  // The shut-down road of the first error is still running when another error comes.
  int status = ExitStatusOf([] { ExFatalError("second", "two"); });
  EXPECT_NE(status, 0);
  EXPECT_NE(TempFolder::Read("debug.txt").find("first"), std::string::npos);
  EXPECT_EQ(HeadlessMessageBoxes().size(), 1u);
}

TEST_F(FatalErrorTest, TheFixedBoxesShowTheirTexts) {
  struct Case {
    void (*routine)();
    const char* text;
  } cases[] = {
      {ExOutOfMemory, "       Out of memory error\n\nPlease close other applications\n         and try again"},
      {ExNoDirectX, "              DirectX v5 not found\n\nPlease check it is correctly installed"},
      {ExWindowsError, "       Windows Error Detected\n\nPlease close other Applications\n        and/or restart Windows"},
  };
  for (const Case& c : cases) {
    // Same order as in SetUp: the reset empties the list of boxes, then the catching of the exit
    // is switched on again for the next routine.
    HeadlessReset();
    HeadlessCatchExit();
    EXPECT_NE(ExitStatusOf(c.routine), 0);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, c.text);
    EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "                 ");
  }
}

TEST_F(FatalErrorTest, DebugFontReadsNumbersAndStopsOnJunk) {
  // 1000 does not fit a byte, so reading stops there after storing 1000 & 0xFF = 232; the 5 behind
  // it is never taken and slot 3 stays 0.
  TempFolder::Write("debug.fnt", "30,24,1000,5,");
  EXPECT_EQ(ExLoadDebugFont(), 0);
  EXPECT_EQ(debugFont[0], 30);
  EXPECT_EQ(debugFont[1], 24);
  EXPECT_EQ(debugFont[2], 1000 & 0xFF);  // the stopping value is stored too
  EXPECT_EQ(debugFont[3], 0);
  // Clears the table, so that slot 1 reading 0 below comes from the stop at the letter and not
  // from the earlier 24.
  ResetFatalErrorState();
  TempFolder::Write("debug.fnt", "7,x,9,");
  ExLoadDebugFont();
  EXPECT_EQ(debugFont[0], 7);
  EXPECT_EQ(debugFont[1], 0);
  // A file longer than the table fills it and stops.
  std::string many;
  for (int i = 0; i < 1500; ++i) many += "1,";
  TempFolder::Write("debug.fnt", many);
  ExLoadDebugFont();
  EXPECT_EQ(debugFont[999], 1);
}

TEST_F(FatalErrorTest, DebugTextDrawsUpperCaseGlyphsWithoutChangingTheText) {
  // Glyph 'A' (33): a full left column; glyph 'B' (34) nothing.
  for (int row = 0; row < 8; ++row) debugFont[33 * 8 + row] = 0x10;
  // The filler 0x55 is neither ink (0xFF) nor background (0), so it shows which pixels were left
  // alone.
  std::vector<uint8_t> surface(16 * 8, 0x55);
  DDSURFACEDESC d{};
  d.lpSurface = surface.data();
  d.lPitch = 16;
  d.ddpfPixelFormat.dwFlags = DDPF_PALETTEINDEXED8;
  // No mode set has run here, so the global pitch is given by hand to match the descriptor.
  backPitch = 16;
  const char text[] = "ab";
  // Lower-case 'a' is drawn with the glyph of 'A', code 65 less 32 = 33. Its row value 0x10 lights
  // column 0, columns 1 to 7 are cleared to background, and column 8 must keep the filler.
  ExDebugText(0, 0, text, d);
  EXPECT_STREQ(text, "ab");
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(surface[row * 16 + 0], 0xFF) << row;
    for (int x = 1; x < 8; ++x) EXPECT_EQ(surface[row * 16 + x], 0) << row << "," << x;
    EXPECT_EQ(surface[row * 16 + 8], 0x55);
  }
  // A character outside the font draws blank rather than reading past the table.
  ExDrawGlyph(surface.data(), 1, 500);
  EXPECT_EQ(surface[0], 0);
}

TEST_F(FatalErrorTest, FillRectClampsAndOrdersItsEdges) {
  // The rectangle is held inside these two sizes, so they must match the vector, or the fill could
  // write past its end.
  screenWidth = 8;
  screenHeight = 4;
  std::vector<uint8_t> surface(8 * 4, 0);
  DDSURFACEDESC d{};
  d.lpSurface = surface.data();
  d.lPitch = 8;
  ExFillRect(-5, 1, 100, 2, 300, &d);  // colour outside 0..255 becomes 0
  // The right edge belongs to the rectangle, so columns 6 and 7 both get 9. The bottom of 100 is
  // held at row 3, the last of the four.
  ExFillRect(6, 0, 7, 100, 9, &d);
  ExFillRect(5, 0, 2, 3, 7, &d);       // right-to-left: nothing in its rows
  ExFillRect(0, 3, 7, 1, 7, &d);       // bottom-to-top: nothing at all
  const char* expected =
      "......99"
      "......99"
      "......99"
      "......99";
  for (int i = 0; i < 32; ++i) EXPECT_EQ(surface[i], expected[i] == '9' ? 9 : 0) << i;
}
}  // namespace
