/*
 * Drives the settings dialog without a screen. The first group of tests creates the dialog
 * directly and moves the clock and the message queue by hand, so a capture can be watched step by
 * step: a click starts it, an input is set, and the next timer tick polls that input and binds,
 * refuses or keeps waiting. The second group runs the whole program through theApp, with user
 * steps fed in whenever its modal loop is idle, and then looks at the registry and the exit
 * status. Both groups share the global binding table and keyboard device with the code under test.
 */
#include <functional>
#include <vector>

#include "host/dialog/dialog_model.h"
#include "host/dinput3/dinput3.h"
#include "settings/bindings_dialog.h"
#include "settings/settings_app.h"
#include "settings_fixture.h"

namespace {
constexpr int kForwardButton = 1008, kForwardLabel = 1026;  // player 1 Forward, slot 2

class BindingsDialogTest : public SettingsTest {
 protected:
  // The base fixture is set up before the dialog is made, and TearDown goes the other way round,
  // so the dialog never outlives the state it was built on.
  void SetUp() override {
    SettingsTest::SetUp();
    dialog_ = std::make_unique<BindingsDialog>();
  }
  void TearDown() override {
    dialog_.reset();
    SettingsTest::TearDown();
  }
  // The dialog made without a loop of its own; each step pumps its messages.
  void Open() {
    // Creating only queues work; the pump lets the dialog handle its first messages, painting
    // among them, before a test looks at it.
    ASSERT_TRUE(dialog_->Create());
    HostDialogPump();
  }
  // Moving the clock makes the timer due and the pump delivers it. The default is one capture
  // period, so a plain Tick() is one poll.
  void Tick(DWORD ms = kCapturePeriodMs) {
    HeadlessAdvanceClock(ms);
    HostDialogPump();
  }
  // A disabled control refuses the click and fails here. The ASSERT leaves only this helper, so
  // the calling test still goes on.
  void Click(int id) {
    ASSERT_TRUE(HostDialogClick(id)) << id;
    HostDialogPump();
  }
  // Sets the key's state and lets the dialog see its messages, but does not move the clock: a
  // running capture takes the key only at a later Tick.
  static void Key(uint8_t code, bool down) {
    HeadlessKey(code, down);
    HostDialogPump();
  }
  // A capture slot of -1 means that no capture is running.
  bool Capturing() const { return dialog_->CaptureSlot != -1; }

  std::unique_ptr<BindingsDialog> dialog_;
};

TEST_F(BindingsDialogTest, TextsComeFromTheStringTableAndDefaultKeysRestoresSetZero) {
  Open();
  EXPECT_EQ(HostDialogTitle(), "Dunex Settings");
  struct {
    int id;
    const char* text;
  } texts[] = {{1, "OK"},          {2, "Cancel"},     {1043, "Controls"}, {1038, "Default Keys"},
               {1042, "Left"},     {1007, "Right"},   {1008, "Forward"},  {1009, "Reverse"},
               {1010, "Up"},       {1011, "Down"},    {1012, "Clear"},    {1013, "Clear"},
               {1018, "Up"},       {1019, "Down"},
               {1044, "Click on the control you want to set, then hit a key, move your joystick or press a joystick "
                      "button."}};
  for (auto& t : texts) EXPECT_EQ(HostDialogText(t.id), t.text) << t.id;
  EXPECT_EQ(HostDialogText(1045), "Player 1" + std::string(45, ' ') + "Player 2");

  // Joystick codes fill every slot first, so each label has to change when the defaults come back.
  for (int slot = 0; slot < kBindingSlots; ++slot) bindingTable.slots[slot] = 256 + slot;
  Click(kDefaultKeysButton);
  const char* player1[] = {"A", "D", "Left Shift", "Ctrl", "W", "X", "Alt"};
  const char* player2[] = {"Back Space", "J", "L", "Space", "Right Shift", "I", "M"};
  // slotLabelIds is in slot order: i = 2 is player 1's "Left Shift" in slot 2, and 7 + 2 = 9 is
  // player 2's "L".
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(HostDialogText(slotLabelIds[i]), player1[i]) << i;
    EXPECT_EQ(HostDialogText(slotLabelIds[7 + i]), player2[i]) << i;
  }
}

TEST_F(BindingsDialogTest, CaptureCycleBindsAKeyAtTheNextTick) {
  Open();
  Click(kForwardButton);
  EXPECT_EQ(HostDialogText(kForwardLabel), "<--");
  EXPECT_TRUE(HostTimerRunning(dialog_->m_hWnd, kCaptureTimer));
  EXPECT_EQ(HostTimerPeriod(dialog_->m_hWnd, kCaptureTimer), 100u);
  // While one capture waits, no second one can start and the defaults cannot be loaded under it;
  // OK and Cancel stay usable.
  for (int id : bindingButtonIds) EXPECT_FALSE(HostDialogEnabled(id)) << id;
  EXPECT_FALSE(HostDialogEnabled(kDefaultKeysButton));
  EXPECT_TRUE(HostDialogEnabled(IDOK));
  EXPECT_TRUE(HostDialogEnabled(IDCANCEL));
  EXPECT_FALSE(HostDialogClick(1042)) << "disabled buttons take no clicks";

  Key(44, true);  // Z
  // 99 ms is one short of the period, so the held key is not yet looked at; the next single
  // millisecond completes the 100.
  Tick(99);
  EXPECT_TRUE(Capturing()) << "the poll runs every 100 ms";
  Tick(1);
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(GetBinding(2), 44);
  EXPECT_EQ(HostDialogText(kForwardLabel), "Z");
  for (int id : bindingButtonIds) EXPECT_TRUE(HostDialogEnabled(id)) << id;
  EXPECT_EQ(HostDialogFocus(), kForwardButton);
  EXPECT_FALSE(HostTimerRunning(dialog_->m_hWnd, kCaptureTimer));

  Key(44, false);
  Click(1013);  // player 2 Clear, slot 7
  // Player 2's labels show the arrow the other way round from player 1's "<--".
  EXPECT_EQ(HostDialogText(1029), "-->");
}

TEST_F(BindingsDialogTest, JoystickInputsBindTheirCodes) {
  HostJoystick joystick{};
  joystick.connected = true;
  joystick.axisCount = 2;
  // The middle of the range 0 to 65535 is an axis at rest, so nothing counts as moved when the
  // capture starts.
  for (LONG& a : joystick.axes) a = 32767;
  HostJoystickSet(0, joystick);
  Open();
  Click(1042);
  joystick.axes[0] = 65535;
  HostJoystickSet(0, joystick);
  Tick();
  // Each axis has two codes, low then high: axis 1 at its upper end is 320 + 1 = 321.
  EXPECT_EQ(GetBinding(0), 321);
  EXPECT_EQ(HostDialogText(1022), "Joy 1 Axis 1 Hi");
}

TEST_F(BindingsDialogTest, AKeyAnotherSlotHoldsEndsTheCaptureWithoutChange) {
  Open();
  Click(1009);  // slot 3, Ctrl
  Key(57, true);  // Space, held by slot 10
  Tick();
  // A key held by another slot ends the capture, unlike the refused keys of the next test, which
  // leave it waiting.
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(GetBinding(3), 29);
  EXPECT_EQ(GetBinding(10), 57);
  EXPECT_EQ(HostDialogText(1027), "Ctrl");
  // The player is told why the key was not taken.
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  // The text names the player who holds the key, here player 2 through slot 10, not player 1 whose
  // slot 3 was being set.
  EXPECT_EQ(HeadlessMessageBoxes()[0].text,
            "Space is already bound to another of player 2's controls. Bind that control to another input first.");
}

TEST_F(BindingsDialogTest, RefusedKeysKeepTheCaptureWaiting) {
  Open();
  Click(kForwardButton);
  // One capture spans the whole list. Each key is released before the next goes down, so every
  // poll sees a single key.
  for (uint8_t key : {1, 58, 59, 69, 70, 87, 88, 183}) {
    Key(key, true);
    Tick();
    EXPECT_TRUE(Capturing()) << int(key);
    Key(key, false);
  }
  // Code 156 itself has only the name "Error", so it is stored as 28, which is named "Enter".
  Key(156, true);  // the pad's Enter binds as Enter
  Tick();
  EXPECT_EQ(GetBinding(2), 28);
}

TEST_F(BindingsDialogTest, TimerFailures) {
  Open();
  // Without a timer no poll would ever come, so the capture is given up at once: the label shows
  // its name again and the buttons are enabled.
  HostFailCall("SetTimer", 1);
  Click(kForwardButton);
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(HostDialogText(kForwardLabel), "Left Shift");
  EXPECT_TRUE(HostDialogEnabled(1042));

  // The timer does not stop: the capture goes on and binds at a later tick.
  Click(kForwardButton);
  Key(44, true);
  // The poll finds Z, but the slot keeps 42: a code is bound only once the timer has been stopped.
  HostFailCall("KillTimer", 1);
  Tick();
  EXPECT_TRUE(Capturing());
  EXPECT_EQ(GetBinding(2), 42);
  // Released before the next tick: that tick found nothing, and nothing is bound.
  Key(44, false);
  Tick();
  EXPECT_TRUE(Capturing());
  EXPECT_EQ(GetBinding(2), 42);
  Key(45 + 1, true);  // C
  Tick();
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(GetBinding(2), 46);
}

TEST_F(BindingsDialogTest, RepaintDuringCaptureShowsNamesAndTheCaptureGoesOn) {
  Open();
  Click(kForwardButton);
  // Painting writes the names of all slots over the arrow. Only the label changes; the capture
  // slot and the timer stay, so the key is still bound.
  dialog_->Invalidate();
  HostDialogPump();
  EXPECT_EQ(HostDialogText(kForwardLabel), "Left Shift");
  EXPECT_TRUE(Capturing());
  Key(44, true);
  Tick();
  EXPECT_EQ(GetBinding(2), 44);
}

TEST_F(BindingsDialogTest, EnterAndEscapeWaitForTheCaptureInsteadOfEndingTheDialog) {
  Open();
  Click(kForwardButton);
  Key(1, true);  // Escape: refused by the capture, and it does not cancel
  Key(1, false);
  Tick();
  EXPECT_FALSE(dialog_->Ended());
  EXPECT_TRUE(Capturing());
  Key(28, true);  // Enter: bound, and it does not press OK
  Tick();
  EXPECT_FALSE(dialog_->Ended());
  EXPECT_EQ(GetBinding(2), 28);
  Key(28, false);
  // Without a capture the dialog manager's keys work as usual.
  dialog_->GetDlgItem(IDCANCEL)->SetFocus();
  Key(28, true);
  EXPECT_TRUE(dialog_->Ended());
}

TEST_F(BindingsDialogTest, KeyboardInputIsMadeForACaptureBeforeAnyPaint) {
  // Open() is not used here because its pump would paint. With the update region validated, the
  // pump inside Click has no paint to deliver either, so the keyboard device can only come from
  // starting the capture.
  ASSERT_TRUE(dialog_->Create());
  ValidateRect(dialog_->m_hWnd, nullptr);
  ASSERT_EQ(keyboardDevice, nullptr);
  Click(kForwardButton);
  EXPECT_NE(keyboardDevice, nullptr);
  Key(44, true);
  Tick();
  EXPECT_EQ(GetBinding(2), 44);
}

TEST_F(BindingsDialogTest, MinimisedPaintDrawsTheIconCentred) {
  Open();
  EXPECT_GE(dialog_->Paints().paints, 0);
  HeadlessMinimise(dialog_->m_hWnd);
  dialog_->Invalidate();
  HostDialogPump();
  RECT client;
  dialog_->GetClientRect(&client);
  const auto& paint = dialog_->Paints();
  EXPECT_TRUE(paint.iconBackgroundErased);
  EXPECT_TRUE(paint.iconDrawn);
  // The + 1 rounds an odd remainder up: a client width of 101 leaves 69, and (101 - 32 + 1) / 2
  // gives 35.
  EXPECT_EQ(paint.iconX, (client.right - 32 + 1) / 2);
  EXPECT_EQ(paint.iconY, (client.bottom - 32 + 1) / 2);
  HICON icon = dialog_->GetIcon(TRUE);
  EXPECT_NE(icon, nullptr);
  // Windows asks for this icon when a minimised window is dragged; it must be the same one that
  // the paint draws.
  EXPECT_EQ(reinterpret_cast<HICON>(dialog_->SendMessage(WM_QUERYDRAGICON)), icon);
  EXPECT_EQ(HostIconOf(icon)->width, 32);
}

// ---- The whole program: the modal run inside InitInstance, driven by a script of user steps ----

class SettingsAppTest : public SettingsTest {
 protected:
  // Runs the program from start to exit and returns its status. InitInstance returns only after
  // the dialog has ended, so the steps are registered before it, and the list needs one that ends
  // the dialog: OK, Cancel or the close box.
  int Run(std::vector<std::function<void()>> steps) {
    // The position lives outside the callback, so copies of the callback share it and each step
    // runs once.
    auto next = std::make_shared<size_t>(0);
    auto script = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    HeadlessOnIdle([next, script]() {
      if (*next >= script->size()) return false;
      (*script)[(*next)++]();
      return true;
    });
    // False is the normal result here: the dialog has already run to its end inside the call, and
    // no main message loop should follow.
    EXPECT_FALSE(theApp.InitInstance());
    return theApp.ExitInstance();
  }
  // The builders only make the step. It runs later inside the modal loop, when the dialog exists,
  // so the arguments are captured by value.
  static std::function<void()> ClickStep(int id) {
    return [id] { EXPECT_TRUE(HostDialogClick(id)) << id; };
  }
  static std::function<void()> KeyStep(uint8_t code, bool down) {
    return [code, down] { HeadlessKey(code, down); };
  }
  static std::function<void()> WaitStep(DWORD ms = 100) {
    return [ms] { HeadlessAdvanceClock(ms); };
  }
};

TEST_F(SettingsAppTest, OkWritesTheBindingsAndReleasesTheKeyboard) {
  // The key must still be down when the wait makes the poll due; it is released only afterwards,
  // and the label is checked before OK closes the dialog.
  int status = Run({ClickStep(kForwardButton), KeyStep(44, true), WaitStep(), KeyStep(44, false),
                    [] { EXPECT_EQ(HostDialogText(kForwardLabel), "Z"); }, ClickStep(IDOK)});
  EXPECT_EQ(status, 0);
  int32_t value;
  ASSERT_TRUE(Read(kControlsKeyName, "Control 2", &value));
  EXPECT_EQ(value, 44);
  // A slot nobody touched is written as well, with its default.
  ASSERT_TRUE(Read(kControlsKeyName, "Control 0", &value));
  EXPECT_EQ(value, 30);
  ASSERT_TRUE(Read(kSettingsKeyName, "Language", &value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(keyboardDevice, nullptr);
  // No input object may be left alive once the program has ended.
  EXPECT_EQ(HostDinput3LiveObjects(), 0);
  EXPECT_TRUE(theApp.ThreeDControls());
  EXPECT_TRUE(HeadlessMessageBoxes().empty());
}

TEST_F(SettingsAppTest, CancelLeavesTheRegistryFileUntouched) {
  StoreDword(kControlsKeyName, "Control 5", 200);
  // A save would write the language as 0, so even one that kept every binding would show up as a
  // change to the file.
  StoreDword(kSettingsKeyName, "Language", 2);
  std::string before = RegistryFile();
  Run({[] { EXPECT_EQ(HostDialogText(1025), "Cursor Up"); }, ClickStep(1042), KeyStep(44, true), WaitStep(),
       ClickStep(IDCANCEL)});
  EXPECT_EQ(RegistryFile(), before);
}

TEST_F(SettingsAppTest, OkDuringACaptureSavesTheTableAsItStands) {
  // The capture has not found a key yet, so slot 2 is saved with its old code 42.
  Run({ClickStep(kForwardButton), ClickStep(IDOK)});
  int32_t value;
  ASSERT_TRUE(Read(kControlsKeyName, "Control 2", &value));
  EXPECT_EQ(value, 42);
}

TEST_F(SettingsAppTest, StoredCodesWithoutNamesShowEmptyAndAreWrittenBack) {
  StoreDword(kControlsKeyName, "Control 0", -5);
  StoreDword(kControlsKeyName, "Control 1", 0x7FFFFFFF);
  StoreDword(kControlsKeyName, "Control 2", 84);
  Run({[] {
         EXPECT_EQ(HostDialogText(1022), "");
         EXPECT_EQ(HostDialogText(1023), "");
         EXPECT_EQ(HostDialogText(1026), "");
       },
       ClickStep(IDOK)});
  int32_t value;
  ASSERT_TRUE(Read(kControlsKeyName, "Control 1", &value));
  EXPECT_EQ(value, 0x7FFFFFFF);
}

TEST_F(SettingsAppTest, AFailedSaveIsShownAndEndsWithAFailingStatus) {
  HostFailCall("RegCreateKeyExA");
  int status = Run({ClickStep(IDOK)});
  EXPECT_EQ(status, 1);
  ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "Dunex Settings");
  EXPECT_NE(HeadlessMessageBoxes()[0].text.find("could not be saved"), std::string::npos);
  // Cancel never saves, so it never fails.
  HostClearFailures();
  // The status is 0 again although the run before ended with 1, so one run's failure must not
  // carry over to the next.
  EXPECT_EQ(Run({ClickStep(IDCANCEL)}), 0);
}

TEST_F(SettingsAppTest, TheCloseBoxCancels) {
  Run({[] { HeadlessClose(HostActiveDialog()->m_hWnd); }});
  // No value was stored beforehand, so an empty file shows that closing the window saved nothing.
  EXPECT_EQ(RegistryFile(), "");
}
}  // namespace
