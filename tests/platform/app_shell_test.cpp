/*
 * Drives the window procedure, the quit check, the focus handling, the cursor counter and a whole
 * WinMain run on the headless host, then reads the shell's globals and the host's records to see
 * what happened. Because that state is global, the fixture sets it afresh before each test, and a
 * test assigns whatever else it depends on just before it acts. Renderer entry points are replaced
 * by fakes that append their names to one list, so the order of calls can be compared.
 */
#include "platform/app_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/drivers/headless/headless.h"
#include "host/win/modules.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/renderer.h"
#include "tests/support/quit_route.h"
#include "tests/support/temp_folder.h"

namespace {
// File-wide because the fakes hold no state of their own. SetUp clears it, so a test sees only its
// own calls.
std::vector<std::string> calls;
void FakePause() { calls.push_back("pause_render"); }
void FakeUnpause() { calls.push_back("unpause_render"); }
void FakeInitVariables(void*, void*, void*, SurfaceDesc, void*, BackendCallback, HalveTextureCallback, int32_t) {
  calls.push_back("InitVariables");
}
void FakeInitSurfaces(SurfaceDesc) { calls.push_back("InitSurfaces"); }
void FakeInitGouraud(int32_t, int32_t) { calls.push_back("InitGouraud"); }

class AppShellTest : public ::testing::Test {
 protected:
  // The resets run before the assignments, so the values below are the ones a test starts from:
  // front end, software renderer, no surfaces.
  void SetUp() override {
    HeadlessReset();
    HeadlessCatchExit();
    ResetAppShellState();
    ResetConfigState();
    ResetFatalErrorState();
    calls.clear();
    frontEndMode = 1;
    renderPaused = 0;
    activeRenderer = RENDERER_SOFTWARE;
    surfacesCreated = 0;
    minimiseCount = 0;
    fullScreenMode = 1;
    rendererEntryPoints = RendererEntryPoints{};
    pause_render = FakePause;
    unpause_render = FakeUnpause;
    rendererEntryPoints.InitVariables = FakeInitVariables;
    rendererEntryPoints.InitSurfaces = FakeInitSurfaces;
    rendererEntryPoints.InitGouraud = FakeInitGouraud;
  }
  void TearDown() override {
    rendererEntryPoints = RendererEntryPoints{};
    HeadlessCatchExit(false);
  }
  // Calls the procedure directly instead of posting, so the result and the changed globals can be
  // checked as soon as it returns.
  static LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ExWindowProc(mainWindow, message, wParam, lParam);
  }
  TempFolder folder;
};

TEST_F(AppShellTest, WindowProcedureSetsTheEventBits) {
  // Bit 29 of a key message's lParam is set while Alt is held. The two 0x73 rows differ only in
  // this bit, and only the one that has it asks to quit.
  constexpr LPARAM kAlt = LPARAM{1} << 29;
  struct Case {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int32_t busy;
    uint32_t flags;
    LRESULT result;
  } cases[] = {
      {WM_SYSKEYDOWN, 0x73, kAlt, 0, EVENT_QUIT_REQUEST, 0},  // Alt+F4
      {WM_SYSKEYDOWN, 0x73, 0, 0, 0, 0},                      // F4 alone
      {WM_SYSKEYDOWN, 0x74, kAlt, 0, 0, 0},
      {WM_SYSCHAR, 's', kAlt, 0, EVENT_QUIT_REQUEST, 0},      // Alt+S: the character message's twin
      {WM_SYSCOMMAND, SC_CLOSE, 0, 0, EVENT_QUIT_REQUEST, 0},
      {WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, 0, 0},
      {WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0, 0, 0, 0},
      {WM_DISPLAYCHANGE, 16, 0, 0, EVENT_DISPLAY_CHANGED, 0},
      {WM_DISPLAYCHANGE, 16, 0, 1, 0, 0},                     // during a mode change
      {WM_KEYDOWN, 0x41, 0, 0, 0, 0},
      {WM_QUERYNEWPALETTE, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Cleared for each row, or a bit set by the row before would be counted against this one.
    windowEventFlags = 0;
    modeChangeBusy = c.busy;
    appActive = 1;
    EXPECT_EQ(Send(c.message, c.wParam, c.lParam), c.result) << std::hex << c.message << " " << c.wParam;
    EXPECT_EQ(windowEventFlags, c.flags) << std::hex << c.message << " " << c.wParam;
  }
}

TEST_F(AppShellTest, DisplayChangeWhileInactiveIsPendingAndMinimiseCountStaysAboveZero) {
  modeChangeBusy = 0;
  appActive = 0;
  Send(WM_DISPLAYCHANGE, 16, 0);
  EXPECT_EQ(displayChangePending, 1);
  surfacesCreated = 1;
  // The count starts at 0 and a restore must not take it to -1. The three messages after that go
  // 1, 2, 1.
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_EQ(minimiseCount, 0);
  Send(WM_SIZE, SIZE_MINIMIZED);
  Send(WM_SIZE, SIZE_MINIMIZED);
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_EQ(minimiseCount, 1);
  repeatKey = 0x1E;
  // The key-up of a held key goes to whichever window has the focus next, so the repeat has to end
  // here.
  Send(WM_KILLFOCUS);
  EXPECT_EQ(repeatKey, 0);
}

TEST_F(AppShellTest, HandleQuitRequestQuitsOnlyInTheFrontEnd) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QuitTest";
  RegisterClassA(&wc);
  mainWindow = CreateWindowExA(0, "QuitTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    int32_t frontEnd;
    uint32_t flags;
    int32_t force;
    bool posts;
    // A request made in the front end stays set, while one made during a race is dropped without
    // touching the other bits: quit plus Alt+Enter leaves Alt+Enter.
    uint32_t flagsAfter;
  } cases[] = {
      {1, EVENT_QUIT_REQUEST, 0, true, EVENT_QUIT_REQUEST},
      {1, 0, 0, false, 0},
      {1, 0, 1, true, 0},
      {1, 0, 2, false, 0},  // only 1 forces
      {0, EVENT_QUIT_REQUEST | EVENT_ALT_ENTER, 0, false, EVENT_ALT_ENTER},
      {0, 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    // Empties the queue, so that a WM_DESTROY posted for an earlier row can't be taken for this
    // one's.
    while (PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE)) {
    }
    frontEndMode = c.frontEnd;
    windowEventFlags = c.flags;
    HandleQuitRequest(c.force);
    MSG msg{};
    bool posted = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_DESTROY;
    EXPECT_EQ(posted, c.posts) << c.frontEnd << " " << c.flags << " " << c.force;
    EXPECT_EQ(windowEventFlags, c.flagsAfter);
  }
}

TEST_F(AppShellTest, FocusLossPausesARaceAndRegainResumesIt) {
  frontEndMode = 0;
  modeChangeBusy = 0;
  // Index 5 gives 1024 by 768, hence the scales checked below: 1024/320 = 3.2 across and 768/256 =
  // 3 down.
  resolutionIndex = 5;
  Send(WM_ACTIVATEAPP, 0);
  EXPECT_EQ(appActive, 0);
  EXPECT_EQ(renderPaused, 1);
  Send(WM_ACTIVATEAPP, 1);
  EXPECT_EQ(appActive, 1);
  EXPECT_EQ(renderPaused, 0);
  EXPECT_EQ(systemMemorySurfaces, 1);
  EXPECT_FLOAT_EQ(displayScaleX, 1024.0f / 320.0f);
  EXPECT_FLOAT_EQ(displayScaleY, 768.0f / 256.0f);
  // The software back-end gets its surfaces again before it is told to go on.
  EXPECT_EQ(calls, (std::vector<std::string>{"pause_render", "InitVariables", "InitSurfaces", "InitGouraud",
                                             "unpause_render"}));

  // In the front end, or while a mode is being set, the focus changes nothing.
  calls.clear();
  frontEndMode = 1;
  Send(WM_ACTIVATEAPP, 0);
  Send(WM_ACTIVATEAPP, 1);
  frontEndMode = 0;
  modeChangeBusy = 1;
  Send(WM_ACTIVATEAPP, 0);
  Send(WM_ACTIVATEAPP, 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(AppShellTest, CursorCountFollowsTheFlag) {
  HideMouseCursor();
  EXPECT_EQ(HostCursorCount(), -1);
  // A second hide must not reach -2, because one show would then leave the count at -1 and the
  // cursor still hidden.
  HideMouseCursor();
  EXPECT_EQ(HostCursorCount(), -1);
  ShowMouseCursor();
  EXPECT_EQ(HostCursorCount(), 0);
  ShowMouseCursor();
  EXPECT_EQ(HostCursorCount(), 0);
}

// Adding 1000 tells an exit from a plain return: 1000 is an exit with status 0, 1001 an exit with
// status 1, and 0 means WinMain itself returned 0.
int RunWinMain() {
  try {
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit& e) {
    return 1000 + e.status;
  }
}

TEST_F(AppShellTest, WinMainStartsAndEndsThroughTheShutDownRoad) {
  // The quit page of the front end closes the main window, which takes the one road out.
  ASSERT_TRUE(PrepareQuitAtThePages("."));
  EXPECT_EQ(RunWinMain(), 1000);
  EXPECT_EQ(paletteEntries[0].peRed, 0);
  EXPECT_EQ(paletteEntries[1].peGreen, 255);
  EXPECT_EQ(paletteEntries[200].peRed, 200);
  EXPECT_EQ(paletteEntries[200].peGreen, 0);
  EXPECT_EQ(paletteEntries[77].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(modeChangeBusy, 1);
  EXPECT_EQ(HostComInitCount(), 0);
  EXPECT_EQ(TempFolder::Read("config.dat").size(), 999u);  // SaveConfig ran
  EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

TEST_F(AppShellTest, WinMainRefusesASecondCopyAndReportsStartFailures) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kBlankName;
  RegisterClassA(&wc);
  // This window plays the copy already running. WinMain then returns before any config.dat is
  // written.
  CreateWindowExA(0, kBlankName, kBlankName, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(RunWinMain(), 0);
  EXPECT_EQ(TempFolder::Read("config.dat"), "<missing>");

  // Starts from a fresh host, since the window made above could otherwise be the reason for the 0.
  // Catching exits is switched on again after each reset.
  HeadlessReset();
  HeadlessCatchExit();
  HeadlessFailCall("RegisterClassA");
  EXPECT_EQ(RunWinMain(), 0);

  HeadlessReset();
  HeadlessCatchExit();
  HeadlessFailCall("CoInitialize");
  EXPECT_EQ(RunWinMain(), 1001);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].text.find("       Windows Error Detected"), 0u);
}
}  // namespace
