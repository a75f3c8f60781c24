/*
 * Runs the display layer against the headless host: first whole runs through WinMain, then mode
 * sets, presents, window placement and colour fills called directly. A test describes a machine in
 * a HostMachineProfile, installs it before the shell starts, brings the display up, and reads the
 * result from globals such as displayKind, from locked surfaces or from frames handed back by the
 * headless driver. The mode and surface state lives in globals, so a test that brings the display
 * up again calls StartClean in between. The last fixture checks the automatic saving of presented
 * frames.
 */
#include "platform/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/drivers/headless/headless.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/input.h"
#include "platform/app_shell.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "tests/support/platform_test_env.h"

namespace {

// Builds a machine with a single display driver that offers just the given modes; fields not set
// here keep the defaults of HostMachineProfile. Left alone, the last two arguments describe a
// 16-bit desktop that grants full screen.
HostMachineProfile ProfileWith(std::vector<HostDisplayMode> modes, bool fullScreen = true, int desktopBits = 16) {
  HostMachineProfile p;
  p.fullScreen = fullScreen;
  p.desktopBits = desktopBits;
  p.drivers.push_back({"Primary Display Driver", "display", false, std::move(modes), {}});
  return p;
}

class DisplayTest : public PlatformTest {};

TEST_F(DisplayTest, WinMainSetsFullScreen640x480x16) {
  RunWinMainToGameMain();
  EXPECT_EQ(lastExit, 0);
  EXPECT_EQ(fullScreenMode, 1);
  EXPECT_EQ(screenWidth, 640);
  EXPECT_EQ(screenHeight, 480);
  EXPECT_GT(HeadlessPresentCount(), 0u);
  // A fatal error leaves its record in debug.txt, so a missing file shows that the run met none.
  EXPECT_FALSE(FileExists("debug.txt"));
}

TEST_F(DisplayTest, WinMainFallsBackToAWindowWhenFullScreenIsRefused) {
  // Starts from the default machine and changes one field, so the refusal of full screen is the
  // only cause of the different outcome.
  HostMachineProfile p = HostDefaultMachineProfile();
  p.fullScreen = false;
  HeadlessSetMachineProfile(p);
  RunWinMainToGameMain();
  EXPECT_EQ(lastExit, 0);
  // The second set asks for full screen again; it is refused again and the window stays.
  EXPECT_EQ(fullScreenMode, 0);
  EXPECT_EQ(screenWidth, 640);
  EXPECT_FALSE(FileExists("debug.txt"));
}

TEST_F(DisplayTest, WinMainWithoutAUsableModeEndsWithTheFatalRecord) {
  struct Case {
    const char* name;
    HostMachineProfile profile;
  };
  // 640x480 is offered only at 8 bits and the 16-bit modes have other sizes, so no entry matches
  // width, height and depth together.
  HostMachineProfile noSixForty = ProfileWith({{320, 200, 16}, {512, 384, 16}, {640, 480, 8}});
  // Here the mode itself exists, but full screen is refused and the desktop is 32 bits deep, which
  // closes the way out through a window as well.
  HostMachineProfile deepDesktop = ProfileWith({{640, 480, 16}}, false, 32);
  for (const Case& c : {Case{"no 640x480x16", noSixForty}, Case{"window refused too", deepDesktop}}) {
    SCOPED_TRACE(c.name);
    // A debug.txt left by the first case would satisfy the search in the second, so each round
    // starts afresh.
    StartClean();
    HeadlessSetMachineProfile(c.profile);
    RunWinMainToGameMain();
    EXPECT_NE(lastExit, 0);
    EXPECT_NE(ReadFile("debug.txt").find("Code   : Unable to set any video mode\n"), std::string::npos);
  }
}

TEST_F(DisplayTest, AProfileThatMakesNoSenseEndsInTheMissingDirectXBox) {
  // The text has a mode line but no driver line for it to belong to. The temporary stream closes
  // at the end of the statement, so the file is complete before WinMain reads it.
  std::ofstream("profile.txt") << "desktop 1024 768 16\nmode 640 480 16\n";
  HostSetSetting("DUNEX_MACHINE_PROFILE", "profile.txt");
  RunWinMainToGameMain();
  // This has to be an ASSERT: calling back() on an empty list is undefined, so the test must stop
  // here if no box was shown.
  ASSERT_FALSE(HeadlessMessageBoxes().empty());
  EXPECT_NE(HeadlessMessageBoxes().back().text.find("DirectX v5 not found"), std::string::npos);
  HostSetSetting("DUNEX_MACHINE_PROFILE", "");
}

TEST(MachineProfile, ParsesAndRefusesNonsense) {
  HostMachineProfile p;
  std::string error;
  ASSERT_TRUE(HostParseMachineProfile(
      "desktop 800 600 32\nfullscreen no\nformat16 555\ndriver \"Card one\" \"one\"\nmode 640 480 16\n", &p, &error))
      << error;
  EXPECT_EQ(p.desktopWidth, 800);
  EXPECT_EQ(p.desktopBits, 32);
  EXPECT_FALSE(p.fullScreen);
  EXPECT_TRUE(p.format555);
  ASSERT_EQ(p.drivers.size(), 1u);
  EXPECT_EQ(p.drivers[0].description, "Card one");
  // No workarea line is given; the expected bottom of 572 is 28 rows short of the 600-row desktop.
  EXPECT_EQ(p.workArea.bottom, 572);
  // In order: an empty text, a depth of 15, a width that is far too large, a desktop without size,
  // an unclosed quote, an unknown word, a negative height, and a work area reaching past the
  // desktop.
  for (const char* bad : {"", "driver \"a\" \"b\"\nmode 640 480 15\n", "driver \"a\" \"b\"\nmode 99999 480 16\n",
                          "desktop 0 0 16\ndriver \"a\" \"b\"\n", "driver \"a\n", "frobnicate\n",
                          "driver \"a\" \"b\"\nmode 640 -480 16\n", "driver \"a\" \"b\"\nworkarea 0 0 2000 10\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(HostParseMachineProfile(bad, &p, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The display set up as WinMain does it, without the game.
class DisplaySetUp : public PlatformTest {
 protected:
  // Starts the shell and sets the mode in one go. A test that wants a second bring-up calls
  // StartClean first.
  void Bring(bool fullScreen) {
    StartShell();
    ExSetVideoModeAs(fullScreen);
  }
  // SetDefaultVideoMode runs first, so the full-screen choice written after it is the one
  // ExSetVideoMode sees. A failing ASSERT_EQ leaves only this helper, and the calling test still
  // goes on.
  void ExSetVideoModeAs(bool fullScreen) {
    SetDefaultVideoMode();
    fullScreenMode = fullScreen ? 1 : 0;
    ASSERT_EQ(ExSetVideoMode(), S_OK);
  }
  // Fills the back buffer with one 16-bit colour in a rectangle.
  void Paint(RECT r, uint16_t colour) {
    DDSURFACEDESC d{};
    // The pixel address and pitch in d are usable only after a successful lock, so the helper
    // returns if the lock fails.
    ASSERT_EQ(ExLockBackBuffer(&d), 1);
    // lPitch counts bytes, so the row offset is added to a byte pointer before the cast to 16-bit
    // pixels. The right and bottom edges are left out and nothing is clipped: the rectangle must
    // lie inside the back buffer, and the mode must be 16 bits deep.
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] = colour;
    ExUnlockBackBuffer();
  }
};

TEST_F(DisplaySetUp, FlipAndWindowedBlitShowTheBackBufferInTheSavedPicture) {
  for (bool fullScreen : {true, false}) {
    SCOPED_TRACE(fullScreen ? "flip" : "blit");
    // Bring starts the shell itself, so the windowed round needs a new environment rather than the
    // one the full-screen round has used.
    if (!fullScreen) {
      StartClean();
    }
    Bring(fullScreen);
    EXPECT_EQ(displayKind, fullScreen ? DISPLAY_FLIP : DISPLAY_BLIT);
    // Blackens the whole buffer first, so that the pixels beside the red rectangle have a known
    // value.
    Paint(RECT{0, 0, 640, 480}, 0);
    Paint(RECT{100, 50, 140, 70}, 0xF800);  // red in 5-6-5
    ASSERT_EQ(ExPresent(), 1);
    // Goes through a PNG on disk and reads it back, so the saving and the colours in the file are
    // checked along with the present.
    ASSERT_TRUE(HeadlessSaveFrame("frame.png"));
    HeadlessFrame f;
    ASSERT_TRUE(HeadlessReadPng("frame.png", &f));
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    // 0xF800 has all five red bits set, 31 of 31, which widens to 255 and gives 0xFF0000. The
    // rectangle covers x 100 to 139 and y 50 to 69, so two opposite corners must be red and the
    // pixels at x 140 and x 99 black.
    EXPECT_EQ(f.Pixel(100, 50), 0xFF0000u);
    EXPECT_EQ(f.Pixel(139, 69), 0xFF0000u);
    EXPECT_EQ(f.Pixel(140, 69), 0u);
    EXPECT_EQ(f.Pixel(99, 50), 0u);
  }
}

TEST_F(DisplaySetUp, LostSurfacesAreRestoredAndDrawingGoesOn) {
  Bring(true);
  HeadlessLoseSurfaces();
  DDSURFACEDESC d{};
  // A lock on lost surfaces answers 0 and restores nothing by itself; the caller has to call
  // ExRestoreSurfaces before drawing again.
  EXPECT_EQ(ExLockBackBuffer(&d), 0);
  EXPECT_EQ(ExRestoreSurfaces(), DD_OK);
  // Restoring a DirectDraw surface gives back its memory but not its picture, so the whole buffer
  // is painted anew. 0x001F sets the five blue bits and shows as 0x0000FF.
  Paint(RECT{0, 0, 640, 480}, 0x001F);
  ASSERT_EQ(ExPresent(), 1);
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessGetFrame(&f));
  EXPECT_EQ(f.Pixel(320, 240), 0x0000FFu);

  // In a window the present itself restores a lost screen.
  StartClean();
  Bring(false);
  HeadlessLoseSurfaces();
  // The result of this present is not checked; what counts is that the primary surface is no
  // longer lost afterwards.
  ExPresent();
  EXPECT_EQ(primarySurface->IsLost(), DD_OK);
}

TEST_F(DisplaySetUp, TheRetryOfAFailedFullScreenSetDoesNotReportSuccess) {
  // Full screen fails, the window is taken; asking for full screen again must try it for real.
  HostMachineProfile p = HostDefaultMachineProfile();
  p.fullScreen = false;
  HeadlessSetMachineProfile(p);
  StartShell();
  SetDefaultVideoMode();
  ASSERT_EQ(ExSetVideoMode(), S_OK);
  ASSERT_EQ(displayKind, DISPLAY_BLIT);
  // Raises the request again by hand. A set that saw the same mode as before and answered S_OK
  // without trying the device would be caught by the next check.
  fullScreenMode = 1;
  EXPECT_NE(ExSetFullScreenMode(chosenMode), S_OK);
}

TEST_F(DisplaySetUp, ARepeatedRequestOnlyClearsAndWindowedSetsKeepOneClipper) {
  Bring(false);
  // Taken after the first complete set, this is the count that the repeated sets below must come
  // back to.
  int objects = HostDisplayLiveObjects();
  IDirectDrawSurface* back = backSurface;
  // White pixels make the clearing visible: the first pixel must read 0 after the repeated
  // request.
  Paint(RECT{0, 0, 640, 480}, 0xFFFF);
  // The same mode with no change pending takes the short way: the picture is cleared and the back
  // surface stays the same object.
  EXPECT_EQ(ExSetWindowedMode(currentMode), S_OK);
  EXPECT_EQ(backSurface, back);
  DDSURFACEDESC d{};
  ASSERT_EQ(ExLockBackBuffer(&d), 1);
  EXPECT_EQ(*static_cast<uint16_t*>(d.lpSurface), 0);
  ExUnlockBackBuffer();
  // Full work each time: the count of live objects stays the same (no clipper left behind).
  for (int i = 0; i < 3; ++i) {
    // Without a pending change the call would take the short way tested above, build nothing, and
    // the object count would prove nothing.
    displayChangePending = 1;
    ASSERT_EQ(ExSetWindowedMode(currentMode), S_OK);
  }
  EXPECT_EQ(HostDisplayLiveObjects(), objects);
}

TEST_F(DisplaySetUp, ModeListIsSortedAndSubstitutesAreCentred) {
  HeadlessSetMachineProfile(ProfileWith(
      {{640, 480, 16}, {320, 240, 16}, {800, 600, 8}, {320, 200, 8}, {1024, 768, 16}, {640, 400, 16}}));
  StartShell();
  std::ostringstream order;
  for (ExMode* m = currentDriver->modes; m; m = m->next) order << m->width << "x" << m->height << "x" << m->bitsPerPixel << " ";
  // Depth is the first sort key, then width, then height. That is why 800x600x8 comes before
  // 320x240x16, and 640x400 before 640x480.
  EXPECT_EQ(order.str(), "320x200x8 800x600x8 320x240x16 640x400x16 640x480x16 1024x768x16 ");
  // The device has 320x200 only at 8 bits, so the 16-bit request gets a substitute carried by
  // 320x240x16. Asking twice succeeds both times, and the checks of sub->next below show that no
  // second entry follows the first.
  EXPECT_EQ(ExAddMode(320, 200, 16), 1);
  EXPECT_EQ(ExAddMode(320, 200, 16), 1);
  // No listed mode is large enough to carry 1280x1024, so no substitute can be made.
  EXPECT_EQ(ExAddMode(1280, 1024, 16), 0);
  ExMode* sub;
  ASSERT_EQ(ExFindMode(&sub, 320, 200, 16), 1);
  EXPECT_EQ(sub->substitute, 1);
  EXPECT_EQ(sub->next->width, 320);
  EXPECT_EQ(sub->next->height, 240);
  EXPECT_EQ(sub->next->next->width, 640);
  chosenMode = sub;
  fullScreenMode = 1;
  ASSERT_EQ(ExSetFullScreenMode(sub), S_OK);
  EXPECT_EQ(screenWidth, 320);
  EXPECT_EQ(screenHeight, 200);
  // The real screen runs in the 320x240 carrier mode, while screenWidth and screenHeight above
  // report the substitute's own 320x200.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
  DDSURFACEDESC whole{};
  // DirectDraw expects dwSize to be filled in before a direct Lock.
  whole.dwSize = sizeof whole;
  ASSERT_EQ(backSurface->Lock(nullptr, &whole, 0, nullptr), DD_OK);
  // Only the address and pitch are kept for comparison; the surface is unlocked here so that
  // ExLockBackBuffer can lock it next.
  backSurface->Unlock(nullptr);
  DDSURFACEDESC d{};
  ASSERT_EQ(ExLockBackBuffer(&d), 1);
  // The 200 rows sit in the middle of 240, so the address given to the game starts (240 - 200) / 2
  // = 20 rows down. Both widths are 320, so there is no sideways shift.
  EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface), static_cast<uint8_t*>(whole.lpSurface) + 20 * whole.lPitch);
  EXPECT_EQ(d.dwWidth, 320u);
  EXPECT_EQ(d.dwHeight, 200u);
  ExUnlockBackBuffer();
}

TEST_F(DisplaySetUp, FullScreenAfterAWindowCoversTheScreenAndTheCursorPointsAtTheMode) {
  // A race in a window (placed in the middle of the desktop), then the full-screen pages again.
  Bring(false);
  RECT placed{};
  ASSERT_TRUE(GetWindowRect(mainWindow, &placed));
  // The window must stand away from the left edge first, or finding it at 0 later would show
  // nothing.
  ASSERT_GT(placed.left, 0);
  fullScreenMode = 1;
  ASSERT_EQ(ExSetFullScreenMode(chosenMode), S_OK);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(mainWindow, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  // A point of the window is that point of the screen and of the game's mouse.
  POINT p{50, 404};
  // With the window in the screen corner, (50, 404) comes through ClientToScreen unchanged and
  // ExGetMouse reports the same point. A window still at its old place would shift it.
  ASSERT_TRUE(ClientToScreen(mainWindow, &p));
  HostMouseMove(p.x, p.y);
  ExMouseReport m{};
  ASSERT_EQ(ExGetMouse(&m), 1);
  EXPECT_EQ(m.x, 50);
  EXPECT_EQ(m.y, 404);
}

TEST_F(DisplaySetUp, WindowPlacementFitsAndRefusesAWindowAsLargeAsTheScreen) {
  // The 300x300 rectangle reaches 100 past the bounds both ways, so it is moved and not cut: left
  // goes from 600 to 500, bottom from 700 to 600.
  RECT r{600, 400, 900, 700}, bounds{0, 0, 800, 600};
  EXPECT_EQ(ExFitRect(&r, &bounds), 1);
  EXPECT_EQ(r.left, 500);
  EXPECT_EQ(r.bottom, 600);
  // At 910 wide this cannot fit into 800, so the answer is 0, yet the left edge is still brought
  // to 0.
  RECT wide{-10, 0, 900, 100};
  EXPECT_EQ(ExFitRect(&wide, &bounds), 0);
  EXPECT_EQ(wide.left, 0);

  HostMachineProfile p = HostDefaultMachineProfile();
  p.desktopWidth = 640;
  p.desktopHeight = 480;
  // The work area is 28 rows shorter than the 480 the mode needs, so no position can hold the
  // window and the placement has to fail.
  p.workArea = RECT{0, 0, 640, 452};
  HeadlessSetMachineProfile(p);
  StartShell();
  SetDefaultVideoMode();
  EXPECT_EQ(ExPlaceWindow(chosenMode), E_FAIL);
}

TEST_F(DisplaySetUp, SuspendedSurfacesAnswerAtOnce) {
  Bring(true);
  ExSuspendSurfaces();
  EXPECT_EQ(surfacesCreated, 0);
  // The call reports S_OK while suspended but builds nothing, as the null primaryRecord shows.
  EXPECT_EQ(ExCreateSurfaces(currentMode), S_OK);
  EXPECT_EQ(primaryRecord, nullptr);
  // While suspended, presenting and clearing answer 1 without surfaces, so callers carry on. A
  // failed mode set is different: there ExPresent answers 0.
  EXPECT_EQ(ExPresent(), 1);
  EXPECT_EQ(ExClearBackBuffer(0), 1);
  EXPECT_EQ(ExSetFullScreenMode(currentMode), S_OK);
  ExResumeSurfaces();
}

// A colour fill reaches every pixel of its rectangle and nothing beside it, at every depth, on rows
// shorter and longer than the fill's 64-byte blocks, with colours whose bytes differ or are one.
TEST_F(DisplaySetUp, ColourFillsCoverTheRectangleAtEveryDepth) {
  Bring(true);
  struct Case {
    DWORD bits;
    uint32_t colour;
  };
  // 0xFFFF0001 at 16 bits has bits above the pixel depth; only the bytes 01 and 00 may reach the
  // surface. 0x2222 and 0x777777 repeat one byte, while 0x1234 and 0x123456 do not.
  for (const Case& c : {Case{8, 0x5A}, Case{16, 0x1234}, Case{16, 0x2222}, Case{16, 0xFFFF0001}, Case{24, 0x123456},
                        Case{24, 0x777777}, Case{32, 0x12345678}, Case{32, 0}}) {
    // At 16 bits, 31 and 33 pixels make rows of 62 and 66 bytes, one on each side of the 64-byte
    // block.
    for (LONG width : {1, 31, 33, 97}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, colour " << std::hex << c.colour << std::dec << ", " << width);
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
      // Three spare columns leave one on the left of the filled rectangle and two on the right; of
      // the four rows, the first and last stay outside it.
      d.dwWidth = static_cast<DWORD>(width + 3);
      d.dwHeight = 4;
      d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      d.ddpfPixelFormat.dwFlags = c.bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
      d.ddpfPixelFormat.dwRGBBitCount = c.bits;
      IDirectDrawSurface* surface = nullptr;
      ASSERT_EQ(directDraw2->CreateSurface(&d, &surface, nullptr), DD_OK);
      const int bytes = static_cast<int>(c.bits / 8);
      DDSURFACEDESC locked{};
      locked.dwSize = sizeof locked;
      ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
      auto* base = static_cast<uint8_t*>(locked.lpSurface);
      // None of the colours contains the byte 0xEE, so a byte that still holds it was not filled.
      // Rows are set one by one because the pitch may be wider than the pixels.
      for (DWORD y = 0; y < d.dwHeight; ++y) std::memset(base + y * locked.lPitch, 0xEE, static_cast<size_t>(d.dwWidth) * bytes);
      surface->Unlock(nullptr);
      DDBLTFX fx{};
      fx.dwSize = sizeof fx;
      fx.dwFillColor = c.colour;
      RECT r{1, 1, 1 + width, 3};
      ASSERT_EQ(surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
      ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
      int wrong = 0;
      for (LONG y = 0; y < static_cast<LONG>(d.dwHeight); ++y)
        for (LONG x = 0; x < static_cast<LONG>(d.dwWidth); ++x)
          for (int k = 0; k < bytes; ++k) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            // Pixels are stored low byte first, so byte k is the colour shifted right by 8 * k:
            // 0x123456 at 24 bits must read 56, 34, 12.
            const uint8_t want = inside ? static_cast<uint8_t>(c.colour >> (8 * k)) : 0xEE;
            // Wrong bytes are counted and checked once per surface, which keeps a broken fill from
            // printing a failure for each byte.
            wrong += base[y * locked.lPitch + x * bytes + k] != want;
          }
      surface->Unlock(nullptr);
      EXPECT_EQ(wrong, 0);
      surface->Release();
    }
  }
}

TEST_F(DisplaySetUp, AFailedModeSetStopsPresentingUntilTheNextSucceeds) {
  Bring(true);
  HeadlessFailCall("SetDisplayMode", 1);
  // The mode is already set, so the change is marked pending to make the call reach SetDisplayMode
  // and its failure.
  displayChangePending = 1;
  EXPECT_NE(ExSetFullScreenMode(currentMode), S_OK);
  // After the failed set there is no display fit to show, so the present must report 0 until a
  // later set succeeds.
  EXPECT_EQ(ExPresent(), 0);
  displayChangePending = 1;
  ASSERT_EQ(ExSetFullScreenMode(currentMode), S_OK);
  EXPECT_EQ(ExPresent(), 1);
}

TEST_F(DisplaySetUp, AnEightBitWindowOnA565DesktopConvertsEachClipRectangle) {
  HeadlessSetMachineProfile(ProfileWith({{640, 480, 8}, {640, 480, 16}}));
  StartShell();
  // The entries are filled in before the mode set. The expected colours of the frame come from
  // these two, so bytes 1 and 2 must turn white and red.
  paletteEntries[1] = PALETTEENTRY{255, 255, 255, PC_NOCOLLAPSE};
  paletteEntries[2] = PALETTEENTRY{255, 0, 0, PC_NOCOLLAPSE};
  ExFindMode(&chosenMode, 640, 480, 8);
  fullScreenMode = 0;
  ASSERT_EQ(ExSetWindowedMode(chosenMode), S_OK);
  // An 8-bit back buffer cannot be copied straight to a 16-bit desktop, so this display kind
  // translates it through the palette at each present.
  ASSERT_EQ(displayKind, DISPLAY_CONVERT16);
  DDSURFACEDESC d{};
  ASSERT_EQ(ExLockBackBuffer(&d), 1);
  for (int y = 0; y < 480; ++y) std::memset(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch, 0, 640);
  static_cast<uint8_t*>(d.lpSurface)[10 * d.lPitch + 10] = 2;  // red
  static_cast<uint8_t*>(d.lpSurface)[11 * d.lPitch + 10] = 1;  // white
  ExUnlockBackBuffer();
  ASSERT_EQ(ExPresent(), 1);
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessGetFrame(&f));
  ASSERT_EQ(f.width, 640);
  // The buffer is indexed by row times pitch plus column, while Pixel takes x first: byte [11 *
  // lPitch + 10] is Pixel(10, 11).
  EXPECT_EQ(f.Pixel(10, 10), 0xFF0000u);
  EXPECT_EQ(f.Pixel(10, 11), 0xFFFFFFu);
  EXPECT_EQ(f.Pixel(11, 11), 0u);
}

}  // namespace

namespace {
class CaptureTest : public PlatformTest {};

TEST_F(CaptureTest, EveryNthPresentIsSavedAsAPicture) {
  // Both settings are in place before the display comes up, so the numbering below can start with
  // the first present.
  HostSetSetting("DUNEX_CAPTURE_EVERY", "2");
  HostSetSetting("DUNEX_CAPTURE_FOLDER", folder);
  BringDisplay(true);
  for (int i = 0; i < 4; ++i) ExPresent();
  // The count is read back and not taken to be four, because bringing the display up may present
  // as well.
  uint64_t count = HeadlessPresentCount();
  ASSERT_GE(count, 4u);
  for (uint64_t n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%06llu.png", static_cast<unsigned long long>(n));
    // Files carry the number of the present, counted from 1: with an interval of 2,
    // frame000002.png exists and frame000001.png does not.
    EXPECT_EQ(FileExists(name), n % 2 == 0) << name;
  }
  HeadlessFrame f;
  ASSERT_TRUE(HeadlessReadPng("frame000002.png", &f));
  EXPECT_EQ(f.width, 640);
  HostSetSetting("DUNEX_CAPTURE_EVERY", "");
}
}  // namespace
