// The order in which ExSetVideoMode tries full screen and a window, over machines that refuse one
// or the other.
#include <gtest/gtest.h>

#include "host/drivers/headless/headless_display.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "tests/support/platform_test_env.h"

namespace {
class VideoModeFallbackTest : public PlatformTest {};

TEST_F(VideoModeFallbackTest, FullScreenFirstOrAWindowFirstWithTheOtherAsFallback) {
  struct Case {
    const char* name;
    bool fullScreenAllowed;
    bool windowFits;  // a desktop of 640 x 480 cannot hold a 640 x 480 window with its frame
    int32_t fullScreenFirst;
    bool succeeds;
    int32_t kind;
  } cases[] = {
      {"full screen wished and allowed", true, true, 1, true, DISPLAY_FLIP},
      {"full screen refused: a window", false, true, 1, true, DISPLAY_BLIT},
      {"a window wished and possible", true, true, 0, true, DISPLAY_BLIT},
      {"no window possible: full screen", true, false, 0, true, DISPLAY_FLIP},
      {"neither possible, full screen first", false, false, 1, false, 0},
      {"neither possible, window first", false, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    HostMachineProfile p = HostDefaultMachineProfile();
    p.fullScreen = c.fullScreenAllowed;
    if (!c.windowFits) {
      p.desktopWidth = 640;
      p.desktopHeight = 480;
      p.workArea = RECT{0, 0, 640, 452};
    }
    HeadlessSetMachineProfile(p);
    StartShell();
    SetDefaultVideoMode();
    fullScreenMode = c.fullScreenFirst;
    HRESULT hr = ExSetVideoMode();
    EXPECT_EQ(hr == S_OK, c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(displayKind, c.kind);
      EXPECT_EQ(screenWidth, 640);
      EXPECT_EQ(screenHeight, 480);
    }
  }
}
}  // namespace
