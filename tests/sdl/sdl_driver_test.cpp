// The live driver's parts that need no display: the choice of driver, key translation, the
// dialog's text layout and drawing, joysticks and game controllers (SDL's virtual devices), and
// the sound output (SDL's disk audio driver).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/drivers/driver_choice.h"
#include "host/drivers/sdl/bitmap_font.h"
#include "host/drivers/sdl/dialog_painter.h"
#include "host/drivers/sdl/sdl_audio.h"
#include "host/drivers/sdl/sdl_joysticks.h"
#include "host/drivers/sdl/sdl_keys.h"
#include "host/win/input.h"

namespace {
// The start callback below replaces the real start of the live driver, so a row can make that
// start succeed or fail at will. In the row "sdl" with a display but a failing start, the callback
// is tried, the result is Headless, and the note must carry the reason.
TEST(DriverChoice, SettingAndDisplayDecide) {
  struct Case {
    const char* setting;
    bool display;
    bool liveStarts;
    HostDriverKind want;
    bool tried;
    bool told;
  };
  // "headless" must not even try a start, while "sdl" tries one without a display too. The unknown
  // word "window" leaves the decision to the display and is told of in both of its rows, even when
  // Live is the result.
  const Case cases[] = {
      {"headless", true, true, HostDriverKind::Headless, false, false},
      {"sdl", false, true, HostDriverKind::Live, true, false},
      {"sdl", true, false, HostDriverKind::Headless, true, true},
      {"", true, true, HostDriverKind::Live, true, false},
      {"", true, false, HostDriverKind::Headless, true, true},
      {"", false, true, HostDriverKind::Headless, false, false},
      {"window", false, true, HostDriverKind::Headless, false, true},
      {"window", true, true, HostDriverKind::Live, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("setting \"") + c.setting + "\" display " + (c.display ? "yes" : "no"));
    bool tried = false;
    // A value left from before must be cleared when there is nothing to tell, or the check against
    // told fails.
    std::string note = "stale";
    // The reason is written even when the start succeeds. The first "sdl" row thus proves that the
    // text of a successful start stays out of the note.
    auto start = [&](std::string* why) {
      tried = true;
      *why = "no server";
      return c.liveStarts;
    };
    EXPECT_EQ(HostChooseDriver(c.setting, c.display, start, &note), c.want);
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(!note.empty(), c.told) << note;
    if (c.tried && !c.liveStarts) {
      EXPECT_NE(note.find("no server"), std::string::npos) << note;
    }
  }
}

// The right-hand and keypad twins differ from the plain key by the top bit: Return is 0x1C and
// keypad Enter 0x9C, left Alt 0x38 and right Alt 0xB8. A key with no code gives 0.
TEST(SdlKeys, KeysBecomeTheGamesScanCodes) {
  const struct {
    SDL_Scancode sdl;
    uint8_t code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Q, 0x10},     {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_UP, 0xC8},
      {SDL_SCANCODE_F4, 0x3E},     {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_UNKNOWN, 0},   {SDL_SCANCODE_MUTE, 0},
  };
  for (auto c : cases) EXPECT_EQ(HostSdlScanCode(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
}

// A single & marks a mnemonic and is dropped, also at the end of the text; a doubled one shows as
// one &.
TEST(DialogText, MnemonicsAndLineBreaks) {
  EXPECT_EQ(HostSdlShownText("&Cancel"), "Cancel");
  EXPECT_EQ(HostSdlShownText("Fish && Chips&"), "Fish & Chips");
  // 6 pixels a character: 60 pixels hold 10.
  using Lines = std::vector<std::string>;
  // "Click on the" would take 12 characters and "the control" 11, so both break at the space; "you
  // want" takes 8 and stays whole.
  EXPECT_EQ(HostSdlWrapText("Click on the control you want", 60), (Lines{"Click on", "the", "control", "you want"}));
  // A word longer than the line is cut hard: 36 pixels hold 6 characters, so 15 letters become 6,
  // 6 and 3.
  EXPECT_EQ(HostSdlWrapText("Rueckwaertsgang", 36), (Lines{"Rueckw", "aertsg", "ang"}));
  EXPECT_EQ(HostSdlWrapText("one\ntwo", 600), (Lines{"one", "two"}));
  EXPECT_EQ(HostSdlWrapText("", 60), (Lines{""}));
  EXPECT_EQ(HostSdlWrapText("narrow", 0).size(), 6u);  // a control narrower than a glyph still ends
}

// The space is outside the range, so nothing here demands pixels in its glyph.
TEST(BitmapFont, EveryPrintableCharacterHasAGlyph) {
  for (char c = '!'; c <= '~'; ++c) {
    const auto& g = HostFontGlyph(c);
    EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t row) { return row != 0; })) << c;
  }
  // Characters without a glyph of their own share the question mark's. '\xE9' is negative where
  // char is signed, so the lookup must not use it directly as an index.
  EXPECT_EQ(HostFontGlyph('\x01'), HostFontGlyph('?'));
  EXPECT_EQ(HostFontGlyph('\xE9'), HostFontGlyph('?'));
  EXPECT_NE(HostFontGlyph('O'), HostFontGlyph('0'));
}

// A software renderer draws into a surface in memory, so the tests can read back single pixels
// without a window.
class SoftwareCanvas : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
  }
  // This runs even when an ASSERT in SetUp failed, hence the null checks. The painter is released
  // while the renderer still exists, and the surface goes last because the renderer draws into it.
  void TearDown() override {
    HostSdlReleaseDialogPainter();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  // The pitch is in bytes, so a quarter of it is the row's length in 32-bit pixels. The format has
  // no alpha, and the mask removes its unused top byte. Coordinates are not checked against the
  // 200 x 100 surface.
  uint32_t Pixel(int x, int y) const {
    return static_cast<const uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x] & 0xFFFFFF;
  }
  // Right and bottom are exclusive, as for the rectangles of the controls.
  int Count(const RECT& r, uint32_t colour) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Pixel(x, y) == colour;
    return n;
  }
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareCanvas, DialogControlsAreDrawnWithTheirStates) {
  HostDialogView view;
  view.present = true;
  view.width = 200;
  view.height = 100;
  // The first flag after the text is the enabled state: it alone separates "Left", drawn black,
  // from "Gone", drawn grey.
  view.controls = {
      {1, HostControlKind::DefPushButton, {}, {10, 10, 80, 32}, "OK", true, true, true},
      {2, HostControlKind::PushButton, {}, {100, 10, 170, 32}, "Cancel", false, false, true},
      {3, HostControlKind::StaticLeft, {}, {10, 50, 190, 63}, "Left", true, false, false},
      {4, HostControlKind::StaticRight, {}, {10, 70, 190, 83}, "Gone", false, false, false},
  };
  // The last argument is the id of the button held down, 0 for none.
  HostSdlPaintDialog(renderer_, view, 0);
  EXPECT_EQ(Pixel(5, 5), 0xC0C0C0u);
  EXPECT_EQ(Pixel(10, 10), 0x000000u);  // the default button's frame
  EXPECT_EQ(Pixel(11, 11), 0xFFFFFFu);  // its raised edge
  // A plain button has no black frame, so its light edge starts at its own corner. Its dark edge
  // ends at 169, 31, the last pixel inside a right of 170 and a bottom of 32.
  EXPECT_EQ(Pixel(100, 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(169, 31), 0x000000u);
  // Text is checked by a minimum count of pixels in an area, so the exact shape and place of the
  // glyphs may change.
  EXPECT_GT(Count({30, 14, 60, 28}, 0x000000), 10);  // "OK" in black
  EXPECT_GT(Count({14, 14, 76, 15}, 0x000000), 10);  // the focus rectangle's dots
  EXPECT_EQ(Count({110, 14, 160, 28}, 0x000000), 0);  // "Cancel" disabled: grey on white
  EXPECT_GT(Count({110, 14, 160, 28}, 0x808080), 10);
  EXPECT_GT(Count({10, 50, 40, 63}, 0x000000), 10);   // left-aligned text at the left
  // Four characters of 6 pixels end near x = 34, so nothing may be drawn from 100 on.
  EXPECT_EQ(Count({100, 50, 190, 63}, 0x000000), 0);
  EXPECT_GT(Count({150, 70, 190, 83}, 0x808080), 10);  // right-aligned text at the right
  // A held button is drawn sunk: dark at its top left.
  HostSdlPaintDialog(renderer_, view, 1);
  EXPECT_EQ(Pixel(11, 11), 0x000000u);
  // Clicks reach only enabled buttons.
  EXPECT_EQ(HostSdlDialogButtonAt(view, 20, 20), 1);
  // The first point hits the disabled "Cancel", the second a static text. Both give 0, so no
  // button may use 0 as its id.
  EXPECT_EQ(HostSdlDialogButtonAt(view, 120, 20), 0);
  EXPECT_EQ(HostSdlDialogButtonAt(view, 20, 55), 0);
  EXPECT_EQ(HostSdlDialogButtonAt(view, 80, 20), 0);  // the right edge is outside
}

// Attach makes a virtual device, the test sets its state through the returned handle, and Pump
// carries that state to the driver. The host's input state is shared by the whole process, so it
// is reset before and after.
class Joysticks : public ::testing::Test {
 protected:
  void SetUp() override {
    HostInputReset();
    // A skip here still runs TearDown; started_ keeps it from quitting a subsystem that was not
    // started.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
    started_ = true;
  }
  // The driver's handles close first, then the test's own; only then are the devices detached and
  // the subsystem ended.
  void TearDown() override {
    HostSdlJoysticksCloseAll();
    for (SDL_Joystick* j : handles_) SDL_JoystickClose(j);
    for (int d : devices_) SDL_JoystickDetachVirtual(d);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    HostInputReset();
  }
  // Lets SDL's events reach the driver, as its event loop does.
  void Pump() {
    // The update comes first so that changes to the virtual devices are taken up before the queue
    // is emptied.
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // The number means different things in the two events: a device index when added, an
      // instance id when removed.
      if (e.type == SDL_JOYDEVICEADDED) HostSdlJoystickAdded(e.jdevice.which);
      if (e.type == SDL_JOYDEVICEREMOVED) HostSdlJoystickRemoved(e.jdevice.which);
    }
    // Refreshing after the events lets a joystick added in this call be read at once.
    HostSdlJoysticksRefresh();
  }
  SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
    int device = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    // An ASSERT needs a function that returns void, so a failure here is recorded and the code
    // goes on.
    EXPECT_GE(device, 0) << SDL_GetError();
    devices_.push_back(device);
    SDL_Joystick* j = SDL_JoystickOpen(device);
    EXPECT_NE(j, nullptr);
    handles_.push_back(j);
    return j;
  }
  bool started_ = false;
  // These are device indexes, which SDL may renumber when a device goes; the tests here attach one
  // each.
  std::vector<int> devices_;
  std::vector<SDL_Joystick*> handles_;
};

TEST_F(Joysticks, AJoystickFillsASlotAndLeavesIt) {
  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1);
  Pump();
  HostJoystick h;
  ASSERT_TRUE(HostJoystickGet(0, &h));
  ASSERT_TRUE(h.connected);
  EXPECT_EQ(h.axisCount, 3);
  EXPECT_EQ(h.buttonCount, 8);  // 4 buttons and the hat's 4 directions
  // SDL's -32768 to 32767 is shifted by 32768 to 0 to 65535, so an axis at rest gives 32768.
  EXPECT_EQ(h.axes[0], 32768);
  EXPECT_EQ(h.axes[4], 32767);  // axes it does not have rest in the centre
  SDL_JoystickSetVirtualAxis(j, 0, -32768);
  SDL_JoystickSetVirtualAxis(j, 2, 32767);
  SDL_JoystickSetVirtualButton(j, 1, SDL_PRESSED);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFT);
  Pump();
  HostJoystickGet(0, &h);
  EXPECT_EQ(h.axes[0], 0);
  EXPECT_EQ(h.axes[2], 65535);
  // Button 1 is bit 1. The hat's directions follow the 4 buttons as bits 4 to 7, with left as the
  // last.
  EXPECT_EQ(h.buttons, (1u << 1) | (1u << 7));
  // The lists are emptied after the manual close and detach, or TearDown would do both a second
  // time.
  SDL_JoystickClose(j);
  handles_.clear();
  SDL_JoystickDetachVirtual(devices_[0]);
  devices_.clear();
  Pump();
  HostJoystickGet(0, &h);
  EXPECT_FALSE(h.connected);
  EXPECT_EQ(HostJoystickCount(), 0);
}

TEST_F(Joysticks, AGameControllerShowsItsLayout) {
  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  Pump();
  HostJoystick h;
  HostJoystickGet(0, &h);
  ASSERT_TRUE(h.connected);
  if (h.axisCount != 5) GTEST_SKIP() << "SDL gives its virtual pads no controller layout here";
  EXPECT_EQ(h.buttonCount, 14);
  EXPECT_EQ(h.axes[2], 32767);  // triggers at rest: the centre
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
  Pump();
  HostJoystickGet(0, &h);
  // Full right trigger adds 32767 to the centre of 32767, one short of the 65535 that a stick
  // reaches.
  EXPECT_EQ(h.axes[2], 65534);
  EXPECT_EQ(h.axes[1], 65535);
  // The bits follow the driver's own order and not SDL's button numbers: Start is bit 7 and right
  // on the pad bit 13, the last of 14.
  EXPECT_EQ(h.buttons, (1u << 7) | (1u << 13));
}

class SoundOutput : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  std::string path_;
};

TEST_F(SoundOutput, TheMixReachesTheDevice) {
  // The process id keeps test programs running at the same time out of each other's file.
  path_ = (std::filesystem::temp_directory_path() / ("dunex-audio-" + std::to_string(::getpid()))).string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  auto output = HostSdlMakeAudioOutput();
  output->Start(HostAudioFormat{22050, 2, 16});
  // 2205 stereo frames are a tenth of a second at 22050 Hz.
  std::vector<int16_t> samples(2 * 2205);
  // The largest value is 4409 * 7 + 1 = 30864, so nothing wraps. The samples all differ and none
  // is 0, so silence cannot match them.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7 + 1);
  // The length is given in frames, not samples: 4410 / 2 = 2205.
  output->Write(samples.data(), samples.size() / 2);
  // The disk driver takes the queue at the device's pace, after some silence: wait until the mix
  // is in the file (a loaded machine may take long; the wait ends as soon as it is there).
  auto* begin = reinterpret_cast<const char*>(samples.data());
  std::vector<char> got;
  auto at = got.end();
  for (int i = 0; i < 2000; ++i) {
    // The file is still growing, so each round reads it afresh from the start, for at least 20
    // seconds in all before giving up.
    std::ifstream in(path_, std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // All 8820 bytes must appear in one unbroken run, so a gap or a changed sample fails the test.
    at = std::search(got.begin(), got.end(), begin, begin + samples.size() * 2);
    if (at != got.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  output->Stop();
  EXPECT_NE(at, got.end()) << got.size() << " bytes played";
}

// There is nothing to compare: the test passes if the calls return after a failed start, also when
// the same object is started again after Stop.
TEST_F(SoundOutput, NoDeviceMeansSilence) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto output = HostSdlMakeAudioOutput();
  output->Start(HostAudioFormat{22050, 2, 16});
  int16_t samples[64] = {};
  output->Write(samples, 32);
  output->Stop();
  output->Start(HostAudioFormat{0, 9, 16});  // a format no device takes
  output->Write(samples, 32);
}
}  // namespace
