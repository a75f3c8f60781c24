// Input mapping: axis scaling, bindings into pad words, joystick polling and detection, the fixed
// keys, the hot keys and the text entry.
#include <string>

#include "tests/port/port_test_support.h"

namespace {

class InputMappingTest : public PortTest {
 protected:
  // A two-axis stick with 32 buttons on host joystick `index`.
  void SetStick(int index, LONG x, LONG y, uint32_t buttons = 0, bool connected = true) {
    HostJoystick j{};
    j.connected = connected;
    j.axisCount = 2;
    j.buttonCount = 32;
    j.axes[0] = x;
    j.axes[1] = y;
    j.buttons = buttons;
    HostJoystickSet(index, j);
  }
  // Start-up with the sticks scripted so far: WinMain enumerates them into the platform's
  // records (in the order found), then GameMain chooses the players' ones.
  void StartWithSticks() {
    ASSERT_EQ(ExEnumJoysticks(), S_OK);
    DetectJoysticks();
  }
  // The key state as the pump last read it from the keyboard.
  void Press(uint8_t code) { keyState[code] = 0x80; }
  void Release(uint8_t code) { keyState[code] = 0; }
  // One press of a hot key: down for one mapping pass, then up again.
  void Tap(uint8_t code) {
    Press(code);
    ReadControls();
    Release(code);
    ReadControls();
  }
  // Keys pressed and let go, then the message pump of the next frame's wait, whose keyboard poll
  // puts them into the key ring (at most three wait there).
  void Type(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) HeadlessTapKey(c);
    ExPumpMessages();
  }
  int32_t Edit() { return EditTextKey(); }
};

TEST_F(InputMappingTest, ScaleJoystickAxisTable) {
  struct Case {
    int32_t raw, min, max, deadZone, result;
  };
  const Case cases[] = {
      {0, 0, 65535, 50, -128},     {32767, 0, 65535, 50, 0},   {40000, 0, 65535, 50, 0},
      {52377, 0, 65535, 50, 63},   {65535, 0, 65535, 50, 127}, {100, 100, 100, 50, 0},
      {65535, 0, 65535, 5, 127},   {45000, 0, 65535, 5, 54},
      // Dead zones 0..99 from config.dat scale as they are (s = 75, 50, -50, 98).
      {52377, 0, 65535, 0, 95},    {45928, 0, 65535, 0, 63},   {20126, 0, 65535, 3, -62},
      {58311, 0, 65535, 97, 42},   {58311, 0, 65535, 96, 63},  {58311, 0, 65535, 99, 0},
      {65535, 0, 65535, 99, 127},
      {33027, 0, 65535, 0, 0},     // s = 0 with no dead zone
      // From 100 up they are taken as 95: no division by zero, no sign flip.
      {57800, 0, 65535, 100, 25},  {0, 0, 65535, 120, -128},   {58311, 0, 65535, 100, 76},
      {65535, 0, 65535, 0x10032, 127},
  };
  for (const Case& c : cases) {
    joystickDeadZone = c.deadZone;
    EXPECT_EQ(ScaleJoystickAxis(c.raw, c.min, c.max), c.result) << c.raw << " dz " << c.deadZone;
  }
}

TEST_F(InputMappingTest, KeysAndJoystickInputsBuildThePadWords) {
  SetStick(2, 65535, 32767);
  StartWithSticks();
  ASSERT_EQ(joystickIndex[0], 0);  // the first record: host stick 2
  controlBindings[0] = SCAN_LEFT;  // Left: the cursor key
  controlBindings[1] = 321;        // Right: joystick 1 X high
  controlBindings[2] = 256;        // Forward: joystick 1 button 1
  controlBindings[7 + 6] = 57;     // player 2 Clear: space
  Press(SCAN_LEFT);
  Press(57);
  ReadControls();
  EXPECT_EQ(padWords[0], 0x8000 | 0x2000);
  EXPECT_EQ(padAnalog[0].x, 127);
  EXPECT_EQ(padAnalog[0].y, 0);
  EXPECT_EQ(padWords[1], 0x0020);

  SetStick(2, 32767, 32767, 1);  // centred, button 1 down
  Release(SCAN_LEFT);
  ReadControls();
  EXPECT_EQ(padWords[0], 0x1000);
  EXPECT_EQ(padAnalog[0].x, 0);
  EXPECT_EQ(padAnalog[0].y, 0);  // the axis follows only a held axis-bound input of Forward
}

TEST_F(InputMappingTest, BindingCodesOutsideTheirRangesAreNoBinding) {
  Press(SCAN_LEFT);
  const int32_t bad[] = {-1, 288, 300, 358, 394, 5000, INT32_MIN};
  for (int32_t code : bad) {
    controlBindings[0] = code;
    padWords[0] = 0xFFFF;
    ReadControls();
    EXPECT_EQ(padWords[0] & 0x8000, 0) << code;
  }
  controlBindings[0] = 0;  // code 0 reads key state 0
  Press(0);
  ReadControls();
  EXPECT_EQ(padWords[0] & 0x8000, 0x8000);
}

TEST_F(InputMappingTest, PollJoystickKeepsADirectionUntilBothAxesCentre) {
  SetStick(0, 65535, 32767);
  SetStick(1, 32767, 0, 0x80000001u);
  StartWithSticks();
  ASSERT_EQ(joystickIndex[1], 1);
  PollJoystick(1);
  EXPECT_EQ(joystickInputs[321], 128);
  EXPECT_EQ(joystickInputs[320], 0);
  SetStick(0, 32767, 65535);  // X back to the centre while Y is deflected
  PollJoystick(1);
  EXPECT_EQ(joystickInputs[321], 128);
  EXPECT_EQ(joystickInputs[323], 128);
  SetStick(0, 32767, 32767);
  PollJoystick(1);
  EXPECT_EQ(joystickInputs[320] + joystickInputs[321] + joystickInputs[322] + joystickInputs[323], 0);

  PollJoystick(2);
  EXPECT_EQ(joystickInputs[326], 128);  // button 1
  EXPECT_EQ(joystickInputs[357], 128);  // button 32
  EXPECT_EQ(joystickInputs[392], 128);  // Y low
  EXPECT_EQ(joystickAxisY, -128);
}

TEST_F(InputMappingTest, AStickThatCannotBeReadHoldsNothing) {
  SetStick(0, 0, 0, 1);  // full left and up, button 1
  StartWithSticks();
  controlBindings[0] = 320;  // Left: X low
  controlBindings[2] = 322;  // Forward: Y low
  ReadControls();
  EXPECT_EQ(padWords[0], 0x8000 | 0x1000);
  SetStick(0, 0, 0, 0, false);  // unplugged: the read fails with a zeroed state
  ReadControls();
  EXPECT_EQ(padWords[0], 0);
  EXPECT_EQ(padAnalog[0].x, 0);
  EXPECT_EQ(joystickInputs[256], 0);

  // No joystick at all: nothing changes.
  joystickIndex[0] = -1;
  joystickInputs[256] = 128;
  PollJoystick(1);
  EXPECT_EQ(joystickInputs[256], 128);
}

TEST_F(InputMappingTest, DetectJoysticksTakesTheFirstTwoPresentOnes) {
  // Host sticks 2, 5 and 9 fill the platform records 0, 1 and 2; each leans its own way.
  SetStick(2, 0, 32767);
  SetStick(5, 65535, 32767);
  SetStick(9, 32767, 0);
  StartWithSticks();
  EXPECT_EQ(ExJoystickPresent(2), 1);
  EXPECT_EQ(joystickIndex[0], 0);
  EXPECT_EQ(joystickIndex[1], 1);
  PollJoystick(1);
  PollJoystick(2);
  EXPECT_EQ(joystickInputs[256 + 64], 128);  // player 1: X low of host stick 2
  EXPECT_EQ(joystickInputs[326 + 65], 128);  // player 2: X high of host stick 5
  EXPECT_EQ(joystickInputs[326 + 66], 0);    // not host stick 9's Y low
  HostInputReset();
  DetectJoysticks();
  EXPECT_EQ(joystickIndex[0], -1);
  EXPECT_EQ(joystickIndex[1], -1);
}

TEST_F(InputMappingTest, FixedKeysKeepThePreviousPass) {
  Press(SCAN_ENTER);
  Press(SCAN_F1);
  ReadControls();
  EXPECT_EQ(fixedKeys.enter, 1);
  EXPECT_EQ(fixedKeys.previousEnter, 0);
  EXPECT_EQ(fixedKeys.f1, 1);
  Release(SCAN_ENTER);
  Press(SCAN_UP);
  ReadControls();
  EXPECT_EQ(fixedKeys.enter, 0);
  EXPECT_EQ(fixedKeys.previousEnter, 1);
  EXPECT_EQ(fixedKeys.up, 1);
  EXPECT_EQ(fixedKeys.previousUp, 0);
}

TEST_F(InputMappingTest, MouseIsCopiedForTheFrontEnd) {
  HostMouseMove(120, 45);
  HostMouseButton(1, true);
  ReadControls();
  EXPECT_EQ(mouseX, 120);
  EXPECT_EQ(mouseY, 45);
  EXPECT_EQ(mouseLeftClick, 0);
  EXPECT_EQ(mouseRightClick, 1);
}

TEST_F(InputMappingTest, DeadZoneHotKeysStopAtTheirBounds) {
  joystickDeadZone = 50;
  for (int i = 0; i < 10; ++i) Tap(SCAN_F6);
  EXPECT_EQ(joystickDeadZone, 95);
  for (int i = 0; i < 20; ++i) Tap(SCAN_F5);
  EXPECT_EQ(joystickDeadZone, 5);
  // Words config.dat may hold, at the ends of the 32-bit range too: a step never overflows.
  struct Case {
    int32_t stored;
    uint8_t key;
    int32_t after;
  } cases[] = {{400, SCAN_F5, 95},        {0x7FFFFFFF, SCAN_F6, 95}, {0x7FFFFFFF, SCAN_F5, 95},
               {-0x7FFFFFFF - 1, SCAN_F5, 5}, {-0x7FFFFFFF - 1, SCAN_F6, 5}, {3, SCAN_F6, 8}};
  for (const Case& c : cases) {
    joystickDeadZone = c.stored;
    Tap(c.key);
    EXPECT_EQ(joystickDeadZone, c.after) << c.stored;
  }
}

TEST_F(InputMappingTest, RaceHotKeysActOnlyInARace) {
  RecordingBackend sw = InstallRecording("swraster.dll");
  activeRenderer = RENDERER_SOFTWARE;
  ASSERT_EQ(LoadDll(), 1);
  detailLevel = 2;
  Tap(SCAN_EQUALS);
  Tap(SCAN_F9);
  EXPECT_EQ(detailLevel, 2);
  EXPECT_EQ(gouraudEnabled, 1);

  frontEndMode = 0;
  for (int i = 0; i < 6; ++i) Tap(SCAN_EQUALS);
  EXPECT_EQ(detailLevel, 6);
  for (int i = 0; i < 8; ++i) Tap(SCAN_MINUS);
  EXPECT_EQ(detailLevel, 0);
  effectsEnabled = 1;
  Tap(SCAN_F10);
  EXPECT_EQ(effectsEnabled, 0);
  Tap(SCAN_F9);
  Tap(SCAN_F8);
  EXPECT_EQ(gouraudEnabled, 0);
  EXPECT_EQ(blendingEnabled, 0);
  EXPECT_EQ(sw.Log(), "InitGouraud(1,0) InitGouraud(0,0)");
}

TEST_F(InputMappingTest, HotKeyHoldsTheGameUntilReleased) {
  joystickDeadZone = 50;
  Press(SCAN_F6);
  // The focus goes while the key is held; the pump then waits, and the key comes up meanwhile.
  appActive = 0;
  int waits = 0;
  HeadlessOnIdle([&] {
    ++waits;
    Release(SCAN_F6);
    appActive = 1;
    PostMessageA(nullptr, WM_NULL, 0, 0);
    return true;
  });
  const DWORD before = GetTickCount();
  ReadControls();
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(joystickDeadZone, 55);
  EXPECT_EQ(GetTickCount(), before);
}

TEST_F(InputMappingTest, HotKeyStuckDownStopsHoldingTheGameAndActsOnceOnly) {
  joystickDeadZone = 50;
  Press(SCAN_F6);
  HeadlessFailCall("GetDeviceData");  // the keyboard stops answering with F6 down
  const DWORD before = GetTickCount();
  ReadControls();
  EXPECT_EQ(GetTickCount() - before, kHotKeyReleaseWaitMs);
  ReadControls();
  ReadControls();
  EXPECT_EQ(joystickDeadZone, 55);
  HostClearFailures();  // it answers again: F6 is up
  ExPumpMessages();
  ReadControls();
  Tap(SCAN_F6);
  EXPECT_EQ(joystickDeadZone, 60);
}

TEST_F(InputMappingTest, TextEntryTakesFourteenCharactersAndEndsOnEnter) {
  std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
  EXPECT_EQ(Edit(), 1);  // no key: the cursor mark only
  EXPECT_EQ(textEntryBuffer[0], '-');
  EXPECT_EQ(HostKeyboardNextSequence() > 0, true);
  Type({SCAN_ENTER});
  EXPECT_EQ(Edit(), 1);  // Enter on an empty text is not taken
  // D U N E X 1 space Q A Z 0 M L P Y: fifteen keys, one a frame, fourteen kept.
  for (uint8_t key : {32, 22, 49, 18, 45, 2, 57, 16, 30, 44, 11, 50, 38, 25, 21}) {
    Type({key});
    EXPECT_EQ(Edit(), 1);
  }
  EXPECT_EQ(std::string(textEntryBuffer, 15), "DUNEX1 QAZ0MLP-");
  EXPECT_EQ(textEntryCursor, 14);
  Type({SCAN_ENTER});
  EXPECT_EQ(Edit(), 2);
  EXPECT_STREQ(textEntryBuffer, "DUNEX1 QAZ0MLP");
  EXPECT_EQ(textEntryCursor, 0);
}

TEST_F(InputMappingTest, TextEntryBackspaceAndEscape) {
  std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
  Type({SCAN_BACKSPACE});
  EXPECT_EQ(Edit(), 1);  // at the start: nothing changes
  EXPECT_EQ(textEntryCursor, 0);
  Type({30, 48, SCAN_DELETE});
  Edit();
  Edit();
  Edit();
  Edit();
  EXPECT_EQ(textEntryCursor, 1);
  EXPECT_EQ(std::string(textEntryBuffer, 3), "A- ");
  Type({SCAN_ESCAPE});
  EXPECT_EQ(Edit(), 3);
  // Escape leaves the cursor where it was: typing goes on after the A, and only the finished
  // entry puts the cursor back to 0.
  EXPECT_EQ(textEntryCursor, 1);
  Type({48, SCAN_ENTER});
  Edit();
  EXPECT_EQ(Edit(), 2);
  EXPECT_STREQ(textEntryBuffer, "AB");
  EXPECT_EQ(textEntryCursor, 0);
}

}  // namespace
