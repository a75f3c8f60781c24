/*
 * Drives the input capture with a fake keyboard and two fake joysticks and checks the binding code
 * that a poll gives. The order matters: CaptureJoystickCentres notes where the sticks rest, and
 * later PollInputCode calls compare the devices with those positions. A code above 0 is a binding
 * and sets inputCaptured, 0 is a refused key, and -1 means that there is nothing to bind yet.
 * Devices and capture results are global state, so the tests set them up again before they poll.
 */
#include <vector>

#include "host/dinput3/dinput3.h"
#include "settings/input_capture.h"
#include "settings_fixture.h"

namespace {
// The defaults describe an unplugged stick in the middle of the 0-65535 range with no button down,
// so a case names only what differs.
struct Joy {
  bool connected = false;
  LONG x = 32767, y = 32767;
  uint32_t buttons = 0;
};

void SetJoystick(int index, const Joy& joy) {
  HostJoystick j{};
  j.connected = joy.connected;
  j.axisCount = 2;
  j.buttonCount = 32;
  // The axes past X and Y are put in the middle too, so that they hold no reading that looks like
  // a push.
  for (LONG& a : j.axes) a = 32767;
  j.axes[0] = joy.x;
  j.axes[1] = joy.y;
  j.buttons = joy.buttons;
  HostJoystickSet(index, j);
}

const Joy kAtRest{true};
const Joy kAbsent{};

class InputCaptureTest : public SettingsTest {
 protected:
  void SetUp() override {
    // The base class resets the host and the capture state, so it has to run before the window and
    // the keyboard are made.
    SettingsTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CaptureTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "CaptureTest", "", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(InitKeyboardInput(window_), 1);
    ASSERT_TRUE(keyboardAcquired);
  }
  // No release event follows, so a key stays down over several polls until the host's input is
  // reset.
  static void Keys(std::initializer_list<int> codes) {
    for (int code : codes) HostKeyboardEvent(static_cast<uint8_t>(code), true, false);
  }
  HWND window_ = nullptr;
};

// The expected codes show the order of preference: joystick 1 buttons (256-259), joystick 1 axes
// (320-323), keys, then joystick 2. Its button 3 is 328 and its axes are 390-393. Axis codes run X
// low, X high, Y low, Y high, but the checks run X low, Y low, X high, Y high. With a stick at
// rest at 32767 the dead zone of 6553 reaches from 26214 to 39320, so 26213 is the first low
// reading and 39321 the first high one.
TEST_F(InputCaptureTest, PriorityFilterAndDeadZonesAgainstFakeDevices) {
  struct Case {
    const char* what;
    Joy start1, start2;  // at the start of the capture
    Joy now1, now2;      // at the poll
    std::vector<int> keys;
    bool special;
    BindingCode code;
  } cases[] = {
      {"one key", kAbsent, kAbsent, kAbsent, kAbsent, {30}, false, 30},
      {"lower scan code wins", kAbsent, kAbsent, kAbsent, kAbsent, {30, 29}, false, 29},
      {"pad Enter is Enter", kAbsent, kAbsent, kAbsent, kAbsent, {156}, false, 28},
      {"right Ctrl is Ctrl", kAbsent, kAbsent, kAbsent, kAbsent, {157}, false, 29},
      {"right Alt is Alt", kAbsent, kAbsent, kAbsent, kAbsent, {184}, false, 56},
      {"cursor up passes", kAbsent, kAbsent, kAbsent, kAbsent, {200}, false, 200},
      {"Esc refused", kAbsent, kAbsent, kAbsent, kAbsent, {1}, false, 0},
      {"Caps Lock refused", kAbsent, kAbsent, kAbsent, kAbsent, {58}, false, 0},
      {"F1 refused", kAbsent, kAbsent, kAbsent, kAbsent, {59}, false, 0},
      {"Scroll Lock refused", kAbsent, kAbsent, kAbsent, kAbsent, {70}, false, 0},
      {"F11 refused", kAbsent, kAbsent, kAbsent, kAbsent, {87}, false, 0},
      {"F12 refused", kAbsent, kAbsent, kAbsent, kAbsent, {88}, false, 0},
      {"F13 refused", kAbsent, kAbsent, kAbsent, kAbsent, {100}, false, 0},
      {"F15 refused", kAbsent, kAbsent, kAbsent, kAbsent, {102}, false, 0},
      {"Sys Rq refused", kAbsent, kAbsent, kAbsent, kAbsent, {183}, false, 0},
      {"Kana on a common keyboard", kAbsent, kAbsent, kAbsent, kAbsent, {112}, false, 112},
      {"Kana on the special keyboard", kAbsent, kAbsent, kAbsent, kAbsent, {112}, true, 0},
      {"Stop on the special keyboard", kAbsent, kAbsent, kAbsent, kAbsent, {149}, true, 0},
      {"Insert on the special keyboard", kAbsent, kAbsent, kAbsent, kAbsent, {210}, true, 0},
      {"joystick 1 button before a key", kAtRest, kAbsent, {true, 32767, 32767, 0x1}, kAbsent, {30}, false, 256},
      {"joystick 1 button 4", kAtRest, kAbsent, {true, 32767, 32767, 0x8}, kAbsent, {}, false, 259},
      {"buttons past 4 are not reported", kAtRest, kAbsent, {true, 32767, 32767, 0x10}, kAbsent, {}, false, -1},
      {"two buttons end the poll", kAtRest, kAbsent, {true, 32767, 32767, 0x3}, kAbsent, {30}, false, -1},
      {"joystick 1 axis before a key", kAtRest, kAbsent, {true, 0, 32767, 0}, kAbsent, {30}, false, 320},
      {"key before joystick 2", kAbsent, kAtRest, kAbsent, {true, 32767, 32767, 0x1}, {30}, false, 30},
      {"joystick 2 button 3", kAbsent, kAtRest, kAbsent, {true, 32767, 32767, 0x4}, {}, false, 328},
      {"joystick 2 two buttons", kAbsent, kAtRest, kAbsent, {true, 32767, 32767, 0x6}, {}, false, -1},
      {"joystick 2 X low", kAbsent, kAtRest, kAbsent, {true, 100, 32767, 0}, {}, false, 390},
      {"joystick 2 Y high", kAbsent, kAtRest, kAbsent, {true, 32767, 65535, 0}, {}, false, 393},
      // Dead zone 6553 around a rest position of 40000.
      {"X just past low edge", {true, 40000, 32767}, kAbsent, {true, 33446, 32767}, kAbsent, {}, false, 320},
      {"X on low edge", {true, 40000, 32767}, kAbsent, {true, 33447, 32767}, kAbsent, {}, false, -1},
      {"X just past high edge", {true, 40000, 32767}, kAbsent, {true, 46554, 32767}, kAbsent, {}, false, 321},
      {"X on high edge", {true, 40000, 32767}, kAbsent, {true, 46553, 32767}, kAbsent, {}, false, -1},
      {"Y low", kAtRest, kAbsent, {true, 32767, 26213}, kAbsent, {}, false, 322},
      {"Y high", kAtRest, kAbsent, {true, 32767, 39321}, kAbsent, {}, false, 323},
      {"X low before Y low", kAtRest, kAbsent, {true, 0, 0}, kAbsent, {}, false, 320},
      {"Y low before X high", kAtRest, kAbsent, {true, 65535, 0}, kAbsent, {}, false, 322},
      {"X high before Y high", kAtRest, kAbsent, {true, 65535, 65535}, kAbsent, {}, false, 321},
      // A rest position inside the dead zone of the range's end: nothing beyond that end.
      {"resting at the X minimum", {true, 0, 32767}, kAbsent, {true, 0, 32767}, kAbsent, {}, false, -1},
      {"resting at the Y minimum", {true, 32767, 100}, kAbsent, {true, 32767, 100}, kAbsent, {}, false, -1},
      // A joystick that came or went during the capture has no rest position to compare with.
      {"joystick 1 unplugged", kAtRest, kAbsent, kAbsent, kAbsent, {}, false, -1},
      {"joystick 2 unplugged", kAbsent, kAtRest, kAbsent, kAbsent, {}, false, -1},
      {"joystick 1 plugged in", kAbsent, kAbsent, kAtRest, kAbsent, {}, false, -1},
      {"joystick 1 plugged in, button", kAbsent, kAbsent, {true, 32767, 32767, 0x2}, kAbsent, {}, false, 257},
  };
  for (const Case& c : cases) {
    // Without this the keys of the case before would still be down, and a lower scan code among
    // them would win.
    HostInputReset();
    specialKeyboard = c.special;
    SetJoystick(0, c.start1);
    SetJoystick(1, c.start2);
    // A poll that binds nothing is expected to leave this false, which shows only if the last
    // case's true is cleared first.
    inputCaptured = false;
    // Must come between the two pairs of SetJoystick calls: the start positions become the rest
    // positions, and the ones set next are what the poll compares with them.
    CaptureJoystickCentres();
    SetJoystick(0, c.now1);
    SetJoystick(1, c.now2);
    for (int key : c.keys) Keys({key});
    EXPECT_EQ(PollInputCode(), c.code) << c.what;
    EXPECT_EQ(capturedCode, c.code) << c.what;
    // Both 0 and -1 leave the capture open, so a refused key such as Esc does not end it.
    EXPECT_EQ(inputCaptured, c.code > 0) << c.what;
  }
}

TEST_F(InputCaptureTest, ReleasingOneOfTwoButtonsBindsTheOtherAtTheNextTick) {
  SetJoystick(0, kAtRest);
  CaptureJoystickCentres();
  // 0x5 is buttons 1 and 3 together, which is no clear choice. With 0x4 only button 3 is left,
  // giving 256 + 2 = 258, and the rest positions need not be taken again.
  SetJoystick(0, {true, 32767, 32767, 0x5});
  EXPECT_EQ(PollInputCode(), -1);
  EXPECT_FALSE(inputCaptured);
  SetJoystick(0, {true, 32767, 32767, 0x4});
  EXPECT_EQ(PollInputCode(), 258);
  EXPECT_TRUE(inputCaptured);
}

TEST_F(InputCaptureTest, LostKeyboardIsAcquiredAgainAndTheKeySeenAtTheNextTick) {
  CaptureJoystickCentres();
  Keys({30});
  HostDinput3LoseInput();
  // The poll that finds the keyboard lost spends itself on acquiring it, so key 30, though held,
  // is reported one poll later.
  EXPECT_EQ(PollInputCode(), -1);
  EXPECT_TRUE(keyboardAcquired);
  EXPECT_EQ(PollInputCode(), 30);

  // When acquiring again fails, the keyboard stays unacquired until a later poll manages it.
  HostDinput3LoseInput();
  HostFailCall("Acquire", 1);
  // Three polls are needed here: the first fails to acquire, the second acquires but reads
  // nothing, and the third sees the key.
  EXPECT_EQ(PollInputCode(), -1);
  EXPECT_FALSE(keyboardAcquired);
  EXPECT_EQ(PollInputCode(), -1);
  EXPECT_TRUE(keyboardAcquired);
  EXPECT_EQ(PollInputCode(), 30);
}

TEST_F(InputCaptureTest, WithoutKeyboardInputOnlyJoysticksCount) {
  // The steps that make the keyboard device, failed one at a time. Whichever one fails, polling
  // has to go on working for the joysticks.
  const char* steps[] = {"DirectInputCreateA", "CreateDevice", "SetDataFormat", "SetCooperativeLevel"};
  for (const char* step : steps) {
    // Drops the keyboard made by SetUp, or left from the last round, so that InitKeyboardInput
    // goes through its steps again.
    ReleaseKeyboardInput();
    HostFailCall(step, 1);
    EXPECT_EQ(InitKeyboardInput(window_), 0) << step;
    HostInputReset();
    SetJoystick(0, kAtRest);
    CaptureJoystickCentres();
    Keys({30});
    EXPECT_EQ(PollInputCode(), -1) << step;
    SetJoystick(0, {true, 32767, 32767, 0x2});
    EXPECT_EQ(PollInputCode(), 257) << step;
  }
  ReleaseKeyboardInput();
  // A count of 0 after the four broken starts shows that a start which fails half way keeps none
  // of the objects it had made.
  EXPECT_EQ(HostDinput3LiveObjects(), 0);
  // A device that could not be acquired at first still counts as made.
  HostFailCall("Acquire", 1);
  EXPECT_EQ(InitKeyboardInput(window_), 1);
  EXPECT_FALSE(keyboardAcquired);
}

TEST_F(InputCaptureTest, KeyboardTypeCheck) {
  EXPECT_EQ(CheckKeyboardType(), 0);
  EXPECT_FALSE(specialKeyboard);
  HostSetKeyboardSubtype(3329);
  EXPECT_EQ(CheckKeyboardType(), 3329);
  EXPECT_TRUE(specialKeyboard);
}
}  // namespace
