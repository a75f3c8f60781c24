/*
 * Checks the host's joystick, timer and scan code services through the calls that programs make.
 * The devices are faked: a test sets a joystick's state or moves the host clock by hand, then
 * reads the outcome back through joyGetPos or PeekMessageA. HostFailCall arms a failure of the
 * named call, so that a refusal can be placed in the middle of a sequence. All this is state of
 * the host, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "host/dialog/timers.h"
#include "host/drivers/headless/headless.h"
#include "host/joystick/joystick.h"
#include "host/keys/scan_codes.h"

namespace {
class HostDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessReset(); }
  void TearDown() override { HeadlessReset(); }
};

TEST_F(HostDevicesTest, JoystickFunctionsReadTheHostJoysticks) {
  JOYINFO info;
  JOYCAPSA caps;
  EXPECT_EQ(joyGetNumDevs(), 16u);
  // Slot 0 is a valid number with nothing plugged in; 16 is one past the last of the 16 slots, so
  // it is a parameter error instead.
  EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
  EXPECT_EQ(joyGetPos(16, &info), JOYERR_PARMS);
  EXPECT_NE(joyGetDevCapsA(0, &caps, sizeof caps), JOYERR_NOERROR);
  HostJoystick j{};
  j.connected = true;
  j.axisCount = 3;
  j.buttonCount = 8;
  j.axes[0] = 70000;  // out of range readings are clamped
  j.axes[1] = 100;
  j.axes[2] = 5;
  // 0xF3 is buttons 1, 2 and 5-8; the low four bits leave 0x3.
  j.buttons = 0xF3;
  HostJoystickSet(1, j);
  ASSERT_EQ(joyGetPos(1, &info), JOYERR_NOERROR);
  EXPECT_EQ(info.wXpos, 65535u);
  EXPECT_EQ(info.wYpos, 100u);
  EXPECT_EQ(info.wZpos, 5u);
  EXPECT_EQ(info.wButtons, 0x3u) << "the position call reports buttons 1-4 only";
  EXPECT_EQ(joyGetDevCapsA(1, &caps, sizeof caps - 1), JOYERR_PARMS);
  ASSERT_EQ(joyGetDevCapsA(1, &caps, sizeof caps), JOYERR_NOERROR);
  EXPECT_EQ(caps.wXmin, 0u);
  EXPECT_EQ(caps.wXmax, 65535u);
  EXPECT_EQ(caps.wYmax, 65535u);
  EXPECT_EQ(caps.wNumButtons, 8u);
  HostFailCall("joyGetPos", 1);
  EXPECT_EQ(joyGetPos(1, &info), JOYERR_UNPLUGGED);
}

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST_F(HostDevicesTest, TimersDeliverOneTickWhenDueAndCanFail) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "TimerTest";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "TimerTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  HostFailCall("SetTimer", 1);
  EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 0u);
  EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  HostClockAdvance(99);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // The clock now stands at 1099 ms, ten periods of 100 ms, yet one message is waiting.
  HostClockAdvance(1000);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "missed ticks are not made up";
  // The refused KillTimer must leave the timer running, so the next call still has one to remove
  // and the third has none.
  HostFailCall("KillTimer", 1);
  EXPECT_FALSE(KillTimer(w, 7));
  EXPECT_TRUE(HostTimerRunning(w, 7));
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  HostClockAdvance(1000);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HostDevicesTest, ScanCodeTableNamesAndCharacters) {
  EXPECT_STREQ(ScanCodeName(kScanEscape), "Esc");
  EXPECT_STREQ(ScanCodeName(kScanLeft), "Cursor Left");
  EXPECT_EQ(ScanCodeName(0), nullptr);
  EXPECT_EQ(ScanCodeName(84), nullptr);
  EXPECT_EQ(ScanCodeName(255), nullptr);
  EXPECT_EQ(ScanCodeCharacter(16), 'Q');
  EXPECT_EQ(ScanCodeCharacter(11), '0');
  EXPECT_EQ(ScanCodeCharacter(50), 'M');
  EXPECT_EQ(ScanCodeCharacter(kScanSpace), ' ');
  EXPECT_EQ(ScanCodeCharacter(71), 0) << "the number pad types nothing";
  EXPECT_EQ(ScanCodeCharacter(kScanEnter), 0);
}
}  // namespace
