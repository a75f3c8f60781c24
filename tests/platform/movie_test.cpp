/*
 * Plays small AVI files, written by the tests themselves, through PlayMovie on the headless
 * display and checks the last frame shown and the return value: 0 when a movie ends or cannot be
 * played, 1 when a key stops it. SetUp brings up display, input and movie support in that order
 * and points sourcePath at the temporary folder. The last test makes the loading of the movie
 * library fail.
 */
#include "platform/movie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/drivers/headless/headless.h"
#include "host/drivers/headless/headless_display.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "tests/fixtures/avi_writer.h"
#include "tests/support/platform_test_env.h"

namespace {

constexpr const char* kIntro = "\\AVI\\E_AVI\\DUNEX.AVI";

class MovieTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    BringDisplay(true);
    ASSERT_EQ(ExInputOpen(), S_OK);
    ASSERT_EQ(ExMovieOpen(), DD_OK);
    std::snprintf(sourcePath, sizeof sourcePath, "%s", folder.c_str());
    ::mkdir("AVI", 0700);
    ::mkdir("AVI/E_AVI", 0700);
  }
};

TEST_F(MovieTest, AMoviePlaysIntoTheCentredQuarterOfTheScreen) {
  ASSERT_TRUE(WriteSolidColourAvi("AVI/E_AVI/DUNEX.AVI", 64, 48, 25, {0x0000FF, 0x00FF00, 0xFF0000}));
  // The height of 240 gives a 320x240 picture, so it starts at (640 - 320) / 2 = 160 and (480 -
  // 240) / 2 = 120. The 64x48 frames are enlarged five times to fill it.
  EXPECT_EQ(PlayMovie(1, kIntro, 240), 0);
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessGetFrame(&f));
  ASSERT_EQ(f.width, 640);
  // The last frame (red) fills x 160..479, y 120..359; the rest stays black.
  EXPECT_EQ(f.Pixel(160, 120), 0xFF0000u);
  EXPECT_EQ(f.Pixel(479, 359), 0xFF0000u);
  EXPECT_EQ(f.Pixel(159, 120), 0u);
  EXPECT_EQ(f.Pixel(480, 359), 0u);
  EXPECT_EQ(f.Pixel(160, 360), 0u);
}

TEST_F(MovieTest, AKeyEndsTheMovieAndStaysInTheRing) {
  // Ten seconds long: only the key ends it within the test.
  ASSERT_TRUE(WriteSolidColourAvi("AVI/E_AVI/DUNEX.AVI", 16, 16, 1, std::vector<uint32_t>(10, 0x00FF00)));
  // The key is queued before the movie starts, so it is already waiting when playing begins.
  HostKeyboardEvent(0x39, true, false);
  EXPECT_EQ(PlayMovie(1, kIntro, 384), 1);
  ASSERT_EQ(ExKeyAvailable(), 1);
  EXPECT_EQ(ExWaitKey(), 0x39);
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessGetFrame(&f));
  // The height is 384 here, so the picture starts at row (480 - 384) / 2 = 48 and row 47 stays
  // black.
  EXPECT_EQ(f.Pixel(0, 48), 0x00FF00u);  // the full-width rectangle from row 48
  EXPECT_EQ(f.Pixel(0, 47), 0u);
}

TEST_F(MovieTest, AMissingOrCorruptMovieEndsAtOnce) {
  // No movie has been written yet, so this is the case of the missing file.
  EXPECT_EQ(PlayMovie(1, kIntro, 240), 0);
  std::ofstream("AVI/E_AVI/DUNEX.AVI", std::ios::binary) << "RIFF\x10\0\0\0AVI garbage that is no movie";
  EXPECT_EQ(PlayMovie(1, kIntro, 240), 0);
  // A cut-off file plays what it has and ends.
  ASSERT_TRUE(WriteSolidColourAvi("whole.avi", 32, 32, 25, {0xFF0000, 0xFF0000, 0xFF0000}));
  std::ifstream in("whole.avi", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The temporary stream closes at the end of the statement, so the shortened file is complete on
  // disk before PlayMovie opens it.
  std::ofstream("AVI/E_AVI/DUNEX.AVI", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_EQ(PlayMovie(1, kIntro, 240), 0);
}

TEST_F(MovieTest, TheBindingFailuresAreFatalWithTheirTexts) {
  struct Case {
    const char* call;
    const char* code;
  };
  for (const Case& c : {Case{"LoadLibraryA", "Cannot load ReelRunner.dll"},
                        Case{"GetProcAddress", "ReelRunner.dll is corrupted"}}) {
    SCOPED_TRACE(c.call);
    // SetUp has already opened the movie support; it is closed first so that ExMovieOpen has to
    // load the library again and meet the failure.
    ExMovieClose();
    HeadlessFailCall(c.call, 1);
    EXPECT_THROW(ExMovieOpen(), HeadlessExit);
    EXPECT_NE(ReadFile("debug.txt").find(std::string("Code   : ") + c.code), std::string::npos);
    // A second fatal error keeps the first record, so the state must be cleared or the next case
    // would not get its own text into debug.txt.
    ResetFatalErrorState();
    StartClean();
    // The fatal exit ended the running shell, so the next round gets a fresh display to fail on.
    BringDisplay(true);
  }
}

}  // namespace
