/*
 * Checks the host layer's windows, messages, message boxes, forced failures and virtual clock
 * against the headless driver. Each WindowTest case starts from a reset driver with TestClass
 * registered and its window listings in a folder of its own process. RecordingProc serves that
 * class, so whatever reaches a window's procedure lands in the shared list `received`, which Got
 * searches. Cases that expect the program to end have the exit thrown as HeadlessExit and switch
 * that off again afterwards. The clock case has no fixture and restores the clock itself.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/drivers/headless/headless.h"

namespace {
std::vector<std::pair<UINT, WPARAM>> received;

// Records first, then passes the message on: the default procedure turns Alt+F4 into
// WM_SYSCOMMAND, that into WM_CLOSE and that into the window's destruction, which the closing
// tests rely on.
LRESULT RecordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  received.emplace_back(message, wParam);
  return DefWindowProcA(w, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    // The process id keeps test processes that run side by side from finding each other's windows.
    HostSetSetting("DUNEX_RUNTIME", ::testing::TempDir() + "dunex-windows-test-" + std::to_string(::getpid()));
    received.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TestClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    HeadlessReset();
    HostClearSettings();
  }
  bool Got(UINT message) const {
    for (auto& r : received)
      if (r.first == message) return true;
    return false;
  }
};

// A listing of another copy is outside input: one that is damaged names no window, and never
// makes the search read past it. Process 1 always runs, so its listing is never taken for stale.
TEST_F(WindowTest, DamagedListingsOfOtherCopiesNameNoWindow) {
  const std::string folder = HostSetting("DUNEX_RUNTIME");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::string listing = folder + "/1-1";
  // A whole listing is class length, class, title length and title, each ended by a line feed.
  struct Case {
    std::string bytes;
    bool found;  // FindWindowA("Game", "Title")
  } cases[] = {
      {"4\nGame\n5\nTitle\n", true},
      {"", false},
      {"4\nGame\n", false},  // no title
      {"4\nGa", false},      // shorter than its length
      {"99999999999999999999\nGame\n5\nTitle\n", false},
      {"-1\nGame\n5\nTitle\n", false},
      {"4097\n" + std::string(4097, 'x') + "\n5\nTitle\n", false},  // longer than any name
      {"4\nGame\n5\nTitl", false},
      {"x\n", false},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // FindWindowA looks.
    std::ofstream(listing, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(FindWindowA("Game", "Title") != nullptr, c.found) << c.bytes.substr(0, 30);
  }
  std::remove(listing.c_str());
}

TEST_F(WindowTest, ClassesRegisterOnceAndFindWindowMatchesClassAndTitle) {
  WNDCLASSA again{};
  // Class names compare without regard to case, so this is TestClass a second time.
  again.lpszClassName = "testclass";
  EXPECT_EQ(RegisterClassA(&again), 0);
  HWND w = CreateWindowExA(0, "TestClass", "                 ", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(FindWindowA("TestClass", "                 "), w);
  EXPECT_EQ(FindWindowA("TestClass", "                "), nullptr);
  SetWindowTextA(w, "Title");
  EXPECT_EQ(FindWindowA("TestClass", "                 "), nullptr);
  EXPECT_EQ(FindWindowA("TestClass", "Title"), w);
  EXPECT_EQ(CreateWindowExA(0, "Missing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, ShowingActivatesAndDestroyingSendsDestroyAtOnce) {
  HWND w = CreateWindowExA(0, "TestClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOWDEFAULT);
  EXPECT_TRUE(HostAppActive());
  EXPECT_TRUE(Got(WM_ACTIVATEAPP));
  EXPECT_TRUE(Got(WM_SETFOCUS));
  received.clear();
  DestroyWindow(w);
  // Nothing was pumped, so WM_DESTROY was sent inside DestroyWindow; no focus or activation
  // message goes with it.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, WM_DESTROY);
  EXPECT_FALSE(HostAppActive());
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, AltF4BecomesCloseThroughTheDefaultProcedure) {
  HWND w = CreateWindowExA(0, "TestClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  HeadlessAltF4(w);
  MSG msg;
  // IsWindow comes first because a dispatch may destroy the window; the peek never waits, so a
  // broken chain fails below instead of hanging.
  while (IsWindow(w) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EXPECT_TRUE(Got(WM_SYSKEYDOWN));
  EXPECT_TRUE(Got(WM_SYSCOMMAND));
  EXPECT_TRUE(Got(WM_CLOSE));
  EXPECT_FALSE(IsWindow(w));
}

// A desktop that closes the program sends SIGTERM: it comes as the close of each top-level window
// (the close box's road, WM_SYSCOMMAND SC_CLOSE then WM_CLOSE), not as the end of the process.
// Without a window the program ends at once, as the signal would have ended it.
TEST_F(WindowTest, TerminateIsTakenAsTheWindowsClose) {
  HostTakeTerminateAsClose();
  HWND w = CreateWindowExA(0, "TestClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExA(0, "TestClass", "c", 0, 0, 0, 5, 5, w, nullptr, nullptr, nullptr);  // a child: not closed itself
  ShowWindow(w, SW_SHOW);
  ASSERT_EQ(::raise(SIGTERM), 0);
  MSG msg;
  std::vector<HWND> closed;
  while (IsWindow(w) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Watched here and not in `received`, since only the queued message tells which window it is
    // for.
    if (msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE) closed.push_back(msg.hwnd);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(closed, std::vector<HWND>{w}) << "the top-level window only";
  EXPECT_TRUE(Got(WM_CLOSE));
  EXPECT_FALSE(IsWindow(w));
  // The second signal throws nothing by itself; the next PeekMessageA does, with 128 + 15 = 143.
  HeadlessCatchExit();
  ASSERT_EQ(::raise(SIGTERM), 0);
  try {
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    FAIL() << "no window, and the program went on";
  } catch (const HeadlessExit& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
  HeadlessCatchExit(false);
  ::signal(SIGTERM, SIG_DFL);
}

TEST_F(WindowTest, WaitWithNothingToComeEndsTheProgram) {
  HeadlessCatchExit();
  int calls = 0;
  // Runs when a wait finds nothing queued; false means nothing more will come. Call 2 posts the
  // message GetMessageA returns, call 3 ends WaitMessage with status 3.
  HeadlessOnIdle([&] {
    if (++calls == 2) PostMessageA(nullptr, WM_USER, 7, 0);
    return calls < 3;
  });
  MSG msg;
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(calls, 2);
  try {
    WaitMessage();
    FAIL() << "the wait returned";
  } catch (const HeadlessExit& e) {
    EXPECT_EQ(e.status, 3);
  }
  HeadlessCatchExit(false);
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnswered) {
  HeadlessAnswerMessageBoxes(IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "caption");
  EXPECT_EQ(HeadlessMessageBoxes()[0].text, "text");
}

TEST_F(WindowTest, NamedCallsFail) {
  // The number is how many calls fail: the first does, the second succeeds.
  HeadlessFailCall("CoInitialize", 1);
  EXPECT_NE(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

TEST(ClockTest, VirtualClockMovesOnlyWhenAdvanced) {
  HostClockUseVirtual(true, 1000);
  // Sleep moves the virtual clock too: 1000 + 14 + 6 = 1020.
  EXPECT_EQ(GetTickCount(), 1000u);
  Sleep(14);
  HostClockAdvance(6);
  EXPECT_EQ(GetTickCount(), 1020u);
  HostClockUseVirtual(false);
}
}  // namespace
