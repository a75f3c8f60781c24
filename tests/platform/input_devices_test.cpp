/*
 * Feeds keyboard, mouse and joystick events to the headless host and checks what the input layer
 * makes of them. SetUp creates the window and marks the program active, because an inactive
 * program cannot acquire the keyboard. A test then opens input, queues host events, calls a poll
 * or read routine, and looks at the key ring, keyState or the joystick records. Key repeat follows
 * the headless clock, which the tests step by hand.
 */
#include "platform/input_devices.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/drivers/headless/headless.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "tests/support/platform_test_env.h"

namespace {

class InputTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ExWindowProc;
    wc.lpszClassName = kBlankName;
    // The class must be registered before the window is created from it.
    ASSERT_TRUE(RegisterClassA(&wc));
    ExCreateTempWindow();
    HeadlessActivate(true);
  }
  static void Key(uint8_t code, bool down) { HostKeyboardEvent(code, down, false); }
  // Asks ExKeyAvailable before each ExWaitKey, so the ring is empty at the end and the result is
  // an empty vector if no key was waiting.
  static std::vector<uint8_t> Drain() {
    std::vector<uint8_t> codes;
    while (ExKeyAvailable()) codes.push_back(ExWaitKey());
    return codes;
  }
  static HostJoystick Pad(int axes, int buttons, bool forceFeedback = false) {
    HostJoystick j{};
    j.connected = true;
    std::snprintf(j.name, sizeof j.name, "Pad");
    j.axisCount = axes;
    j.buttonCount = buttons;
    // Rests the axes near the middle of the 0 to 65535 range, so a pad looks untouched until a
    // test moves it.
    for (LONG& a : j.axes) a = 32767;
    j.forceFeedback = forceFeedback;
    return j;
  }
};

TEST_F(InputTest, TheRingKeepsThreeKeysAndTheStateFollowsTheKeyboard) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  // Four keys go down before one poll. The ring takes the first three and drops 0x13, while
  // keyState still shows 0x13 as held.
  for (uint8_t code : {0x10, 0x11, 0x12, 0x13}) Key(code, true);
  ExPollKeyboard();
  EXPECT_EQ(keyState[0x13], 0x80);
  EXPECT_EQ(Drain(), (std::vector<uint8_t>{0x10, 0x11, 0x12}));
  Key(0x1E, true);
  ExPollKeyboard();
  ExFlushKeys();
  EXPECT_EQ(ExKeyAvailable(), 0);
  // Input is already open, and a second open without a close is refused.
  EXPECT_EQ(ExInputOpen(), E_FAIL);
}

TEST_F(InputTest, AHeldKeyRepeatsAfter375msThenEvery125ms) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  Key(0x2C, true);
  std::vector<DWORD> times;
  for (DWORD t = 1000; t <= 2000; ++t) {
    if (t == 1400) Key(0x2D, false);  // another key let go: the repeat goes on
    ExPollKeyboard();
    for (uint8_t code : Drain())
      if (code == 0x2C) times.push_back(t);
    HeadlessAdvanceClock(1);
  }
  // The first repeat needs more than 375 ms, so it comes at 1376, and each next one 125 ms later.
  // After 1876 the next would be 2001, just past the loop.
  EXPECT_EQ(times, (std::vector<DWORD>{1000, 1376, 1501, 1626, 1751, 1876}));
  Key(0x2C, false);
  ExPollKeyboard();
  HeadlessAdvanceClock(1000);
  ExPollKeyboard();
  EXPECT_TRUE(Drain().empty());
  // Losing the focus stops a repeat too.
  Key(0x2C, true);
  ExPollKeyboard();
  Drain();
  // The key is never let go on the host, so the silence that follows can only come from the lost
  // focus.
  ExWindowProc(mainWindow, WM_KILLFOCUS, 0, 0);
  HeadlessAdvanceClock(1000);
  ExPollKeyboard();
  EXPECT_TRUE(Drain().empty());
}

TEST_F(InputTest, LostInputIsTakenBackOnceAndAFailedReadLeavesTheStateAlone) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  HostInputDevicesLoseInput();
  Key(0x1E, true);  // comes after the loss: seen once the device is acquired again
  ExPollKeyboard();
  Key(0x1F, true);
  ExPollKeyboard();
  // The first poll meets the loss and takes the device back, but the 0x1E pressed before that
  // never arrives as a key. From the second poll on, keys come through again.
  EXPECT_EQ(Drain(), (std::vector<uint8_t>{0x1F}));
  EXPECT_EQ(keyState[0x1F], 0x80);
  // The program inactive: the keyboard cannot be acquired, nothing changes.
  HeadlessActivate(false);
  Key(0x20, true);
  ExPollKeyboard();
  EXPECT_FALSE(ExKeyAvailable());
  EXPECT_EQ(keyState[0x20], 0);
}

TEST_F(InputTest, TheMouseReportIsRelativeToTheClientAreaInAWindow) {
  fullScreenMode = 0;
  clientRect = RECT{100, 50, 740, 530};
  screenWidth = 640;
  screenHeight = 480;
  HostMouseButton(0, true);
  HostMouseButton(2, true);
  // Starts with junk values, so a field that ExGetMouse failed to write would show.
  ExMouseReport m{-1, -1, -1, {9, 9, 9, 9}};
  // The client area starts at (100, 50), so its last point (739, 529) becomes (639, 479).
  HostMouseMove(739, 529);
  ASSERT_EQ(ExGetMouse(&m), 1);
  EXPECT_EQ(m.x, 639);
  EXPECT_EQ(m.y, 479);
  EXPECT_EQ(m.buttons[0] & 0x80, 0x80);
  EXPECT_EQ(m.buttons[1] & 0x80, 0);
  EXPECT_EQ(m.buttons[2] & 0x80, 0x80);
  // The right edge of 740 is already outside. The call answers 0 and the old report must stay as
  // it was.
  HostMouseMove(740, 100);
  ExMouseReport untouched = m;
  EXPECT_EQ(ExGetMouse(&m), 0);
  EXPECT_EQ(m.x, untouched.x);
  fullScreenMode = 1;
  // In full screen no client offset is taken off and no limit is applied, so 2000 comes back as
  // 2000.
  HostMouseMove(2000, 2000);
  ASSERT_EQ(ExGetMouse(&m), 1);
  EXPECT_EQ(m.x, 2000);
}

TEST_F(InputTest, JoysticksReachTheirRecordsWithKeysStandingInForAxesAndButtons) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  HostJoystick pad = Pad(2, 4);
  pad.axes[0] = 1234;
  pad.axes[1] = 70000;  // out of range: held at the end
  // Bits 0 and 2 are set, so buttons 0 and 2 must read 0x80 and button 1 must read 0.
  pad.buttons = 0b0101;
  HostJoystickSet(0, pad);
  ASSERT_EQ(ExEnumJoysticks(), S_OK);
  ASSERT_EQ(joystickCount, 1);
  EXPECT_EQ(ExJoystickPresent(0), 1);
  EXPECT_EQ(joystickRecords[0].deviceAxes, 2u);
  ASSERT_EQ(ExAcquireJoystick(0), 1);
  EXPECT_EQ(ExAcquireJoystick(0), 1);  // acquiring again is no failure
  DIJOYSTATE s;
  ASSERT_EQ(ExReadJoystick(0, &s), 1);
  EXPECT_EQ(s.lX, 1234);
  EXPECT_EQ(s.lY, 65535);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  EXPECT_EQ(s.rgbButtons[2], 0x80);

  // The last argument is twice the axis number, plus one for the high end: x is 0 and 1, z is 4
  // and 5.
  ExMapKeyToAxis(0, 0x2C, 4);  // z low
  ExMapKeyToAxis(0, 0x2D, 5);  // z high
  ExMapKeyToAxis(0, 0x2E, 1);  // x high
  ExMapKeyToButton(0, 0x39, 9);
  // The capabilities grow to cover the mapped keys: z is the third axis, and button 9 needs a
  // count of ten, though the pad has two axes and four buttons.
  EXPECT_EQ(joystickRecords[0].caps.dwAxes, 3u);
  EXPECT_EQ(joystickRecords[0].caps.dwButtons, 10u);
  struct Case {
    std::vector<uint8_t> held;
    LONG x, z;
    BYTE button9;
  };
  // A held key pushes its axis to the end and overrides the pad: 0x2E turns x from 1234 into
  // 0xFFFF. Both z keys together cancel out to the centre, 0x7FFF, which is also the value with
  // neither held.
  for (const Case& c : {Case{{}, 1234, 0x7FFF, 0}, Case{{0x2C}, 1234, 0, 0}, Case{{0x2D}, 1234, 0xFFFF, 0},
                        Case{{0x2C, 0x2D}, 1234, 0x7FFF, 0}, Case{{0x2E, 0x39}, 0xFFFF, 0x7FFF, 0x80}}) {
    // keyState is written directly and not polled, so the read sees exactly the keys of this case.
    std::memset(keyState, 0, sizeof keyState);
    for (uint8_t k : c.held) keyState[k] = 0x80;
    ASSERT_EQ(ExReadJoystick(0, &s), 1);
    EXPECT_EQ(s.lX, c.x);
    EXPECT_EQ(s.lZ, c.z);
    EXPECT_EQ(s.rgbButtons[9], c.button9);
  }
  // Unplugged: the read fails with an all-zero state.
  pad.connected = false;
  HostJoystickSet(0, pad);
  EXPECT_EQ(ExReadJoystick(0, &s), 0);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(ExReadJoystick(16, &s), 0);
}

TEST_F(InputTest, EnumerationTakesSixteenAndReusesTheRecordOfAFailedDevice) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  for (int i = 0; i < kHostMaxJoysticks; ++i) HostJoystickSet(i, Pad(2, 2));
  HeadlessFailCall("GetCapabilities", 1);
  ASSERT_EQ(ExEnumJoysticks(), S_OK);
  EXPECT_EQ(joystickCount, 15);
  // The first device failed its capability call, so the second one takes over record 0 and 15 of
  // the 16 are usable.
  EXPECT_EQ(std::string(joystickRecords[0].device->instanceName), "Pad 2");
  int devices = 0;
  for (ExInputDevice* d = joystickDevices; d; d = d->next) ++devices;
  // The failed device stays in the device list although it has no record, so the close below has
  // to release it too.
  EXPECT_EQ(devices, 16);
  ExInputClose();
  EXPECT_EQ(HostInputLiveObjects(), 0);
}

TEST_F(InputTest, ForceEffectsAreAcceptedAndRecorded) {
  ASSERT_EQ(ExInputOpen(), S_OK);
  HostJoystickSet(0, Pad(2, 4, true));
  HostJoystickSet(1, Pad(2, 4, false));
  ASSERT_EQ(ExEnumJoysticks(), S_OK);
  EXPECT_EQ(ExSetForceGain(0, 20000), 1);
  EXPECT_EQ(ExSetAutoCentre(0), 1);
  // The second pad has no force feedback, so the request is refused, as is the effect asked of it
  // further down.
  EXPECT_EQ(ExSetAutoCentre(1), 0);
  GUID found{};
  EXPECT_EQ(ExFindEffect(0, DIEFT_CONDITION, &found), 1);
  EXPECT_EQ(found, GUID_Spring);
  IDirectInputEffect* effect = nullptr;
  ASSERT_EQ(ExCreateForceEffect(0, &effect, 9000, 500000, 5000, nullptr), 1);
  ASSERT_EQ(HostForceEffects().size(), 1u);
  const HostForceEffect& e = HostForceEffects()[0];
  EXPECT_EQ(e.type, GUID_ConstantForce);
  EXPECT_EQ(e.parameters.dwFlags, 0x22u);
  EXPECT_EQ(e.parameters.dwGain, 10000u);
  EXPECT_EQ(e.parameters.dwTriggerButton, 0xFFFFFFFFu);
  EXPECT_EQ(e.axes, (std::vector<DWORD>{0, 4}));
  EXPECT_EQ(e.directions, (std::vector<LONG>{9000, 0}));
  LONG magnitude;
  // The type-specific part is kept as raw bytes, so the magnitude is copied out rather than read
  // through a cast pointer.
  std::memcpy(&magnitude, e.typeSpecific.data(), sizeof magnitude);
  EXPECT_EQ(magnitude, 5000);
  effect->Start(1, 0);
  EXPECT_EQ(ExEffectPlaying(effect), 1);
  effect->Release();
  EXPECT_EQ(ExCreateForceEffect(1, &effect, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(ExCreatePeriodicEffect(0, &effect, 6, 0, 1, 1, 1, nullptr), 0);
}

}  // namespace
