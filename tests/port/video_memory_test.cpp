/*
 * Checks the video memory surfaces and the blits that run between them and the back buffer. Tests
 * start through Bring, which sets up a headless display, creates the two surfaces and stores their
 * addresses in the shared pointers vramPixels, workSpacePixels and workSpacePage2. A typical test
 * writes pixels through those pointers, calls a blit and reads the result back from the locked
 * back buffer. Renderer and mode settings are globals too, so tests that change them set them back
 * at the end.
 */
#include "port/video_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/drivers/headless/headless.h"
#include "host/drivers/headless/headless_display.h"
#include "platform/display.h"
#include "port/renderer.h"
#include "tests/support/platform_test_env.h"

namespace {

class VideoMemoryTest : public PlatformTest {
 protected:
  // The pixel format goes into the machine profile before the display comes up, and the shifts are
  // calculated last, once the display and both surfaces exist.
  void Bring(bool format555 = false) {
    HostMachineProfile p = HostDefaultMachineProfile();
    p.format555 = format555;
    HeadlessSetMachineProfile(p);
    BringDisplay(true);
    CreateVramSurface();
    CreateWorkSpaceSurface();
    DDSURFACEDESC d;
    ASSERT_EQ(LockVram(&d), 1);
    vramPixels = static_cast<uint16_t*>(d.lpSurface);
    UnlockVram();
    ASSERT_EQ(LockWorkSpace(&d), 1);
    workSpacePixels = static_cast<uint16_t*>(d.lpSurface);
    // 1228800 counts bytes and the pointer counts 16-bit pixels, hence the halving: 614400 pixels,
    // or 960 rows of 640.
    workSpacePage2 = workSpacePixels + 1228800 / 2;
    UnlockWorkSpace();
    CalcDisplayShifts();
  }
  static uint16_t Back(int x, int y) {
    DDSURFACEDESC d{};
    EXPECT_EQ(ExLockBackBuffer(&d), 1);
    // lPitch is in bytes, so the row is stepped on a byte pointer and x is applied after the cast
    // to pixels.
    uint16_t v = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x];
    ExUnlockBackBuffer();
    return v;
  }
};

TEST_F(VideoMemoryTest, VramAndWorkSpaceKeepTheirSizeAndAddress) {
  Bring();
  DDSURFACEDESC d;
  ASSERT_EQ(LockVram(&d), 1);
  EXPECT_EQ(d.dwWidth, 4096u);
  EXPECT_EQ(d.dwHeight, 768u);
  EXPECT_EQ(d.lPitch, 8192);
  UnlockVram();
  ASSERT_EQ(LockWorkSpace(&d), 1);
  EXPECT_EQ(d.dwWidth, 640u);
  EXPECT_EQ(d.dwHeight, 3840u);
  EXPECT_EQ(d.lPitch, 1280);
  UnlockWorkSpace();
  // A change of display mode and lost screen surfaces leave both where they are.
  fullScreenMode = 0;
  ASSERT_EQ(ExSetWindowedMode(chosenMode), S_OK);
  HeadlessLoseSurfaces();
  ASSERT_EQ(LockVram(&d), 1);
  // Code keeps raw pointers from Bring, so a surface that moved would leave them stale.
  EXPECT_EQ(d.lpSurface, vramPixels);
  UnlockVram();
  ASSERT_EQ(LockWorkSpace(&d), 1);
  EXPECT_EQ(d.lpSurface, workSpacePixels);
  UnlockWorkSpace();
}

TEST_F(VideoMemoryTest, PlacedMemoryIsUsedAsItIs) {
  std::vector<uint8_t> vram(kVramBytes), work(kWorkSpaceBytes);
  // Must come before Bring, which creates the surfaces.
  PlaceVideoMemory(vram.data(), work.data());
  Bring();
  EXPECT_EQ(static_cast<void*>(vramPixels), vram.data());
  EXPECT_EQ(static_cast<void*>(workSpacePixels), work.data());
  // Runs while both vectors still exist; their memory is freed when this body ends.
  ResetVideoMemoryState();
}

TEST_F(VideoMemoryTest, ConsolePicturesConvertAndBlitPixelForPixel) {
  struct Case {
    bool format555;
    int32_t shifts[3];
    uint16_t red, green, blue;
  };
  // Five-bit channels go to the display's shifts. In 5-6-5, full green is 31 << 6 = 0x07C0, so the
  // sixth green bit stays 0.
  for (const Case& c : {Case{false, {11, 6, 0}, 0xF800, 0x07C0, 0x001F}, Case{true, {10, 5, 0}, 0x7C00, 0x03E0, 0x001F}}) {
    SCOPED_TRACE(c.format555 ? "555" : "565");
    StartClean();
    Bring(c.format555);
    EXPECT_EQ(displayRedShift, c.shifts[0]);
    EXPECT_EQ(displayGreenShift, c.shifts[1]);
    EXPECT_EQ(displayBlueShift, c.shifts[2]);
    std::vector<uint16_t> picture(640 * 480);
    // Bits 16 to 31 of the product scatter the values over the 16-bit range; i = 1 gives 0x9E37.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    // The source has red in its low five bits and blue in bits 10 to 14. The fourth pixel has just
    // bit 15 set, which belongs to no channel and must come out as 0.
    picture[0] = 0x001F;
    picture[1] = 0x03E0;
    picture[2] = 0x7C00;
    picture[3] = 0x8000;
    std::vector<uint16_t> source = picture;
    ConvertPicture15ToWorkSpace(picture.data());
    EXPECT_EQ(picture, source);
    BlitWorkSpaceImageBackbuffer();
    EXPECT_EQ(Back(0, 0), c.red);
    EXPECT_EQ(Back(1, 0), c.green);
    EXPECT_EQ(Back(2, 0), c.blue);
    EXPECT_EQ(Back(3, 0), 0);
    DDSURFACEDESC d{};
    ASSERT_EQ(ExLockBackBuffer(&d), 1);
    // Mismatches are counted so that a broken conversion gives one failure, not up to 307200.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        uint16_t p = source[y * 640 + x];
        uint16_t want = static_cast<uint16_t>((p & 31) << displayRedShift | ((p >> 5) & 31) << displayGreenShift |
                                              ((p >> 10) & 31) << displayBlueShift);
        wrong += reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch)[x] != want;
      }
    ExUnlockBackBuffer();
    EXPECT_EQ(wrong, 0);
    // Unlike the work space conversion above, this one rewrites the picture in place.
    ConvertPicture15(picture.data());
    EXPECT_EQ(picture[0], c.red);
  }
}

TEST_F(VideoMemoryTest, KeyedBlitsSkipPureGreenAndFontsSkipBlack) {
  Bring();
  // The overlay blit reads its source from work space row 480 on, the font blit from row 3560. The
  // key must match exactly: 0x07E0 differs from it by one bit and is drawn.
  workSpacePixels[480 * 640 + 0] = 0x07C0;  // the green key in 5-6-5
  workSpacePixels[480 * 640 + 1] = 0x07E0;
  workSpacePixels[3560 * 640 + 0] = 0;
  workSpacePixels[3560 * 640 + 1] = 0x1234;
  ExClearBackBuffer(0xFFFF);
  BlitOverlayKeyed(ConsoleRect{0, 0, 2, 1}, ConsoleRect{10, 10, 2, 1});
  EXPECT_EQ(Back(10, 10), 0xFFFF);
  EXPECT_EQ(Back(11, 10), 0x07E0);
  EXPECT_EQ(BlitFontKeyed(ConsoleRect{0, 0, 2, 1}, ConsolePoint{20, 20}, 0, 2, 1), DD_OK);
  EXPECT_EQ(Back(20, 20), 0xFFFF);
  EXPECT_EQ(Back(21, 20), 0x1234);
  // A font rectangle off the screen is refused and reported; an overlay one is fatal.
  EXPECT_NE(BlitFontKeyed(ConsoleRect{0, 0, 2, 1}, ConsolePoint{639, 0}, 0, 2, 1), DD_OK);
  // 630 + 16 and 470 + 16 pass the 640 x 480 edges.
  ConsoleRect src{0, 0, 16, 16}, outside{630, 470, 16, 16};
  EXPECT_THROW(BlitOverlay(&src, &outside), HeadlessExit);
  EXPECT_NE(ReadFile("debug.txt").find("Code   : Surface Copy Error"), std::string::npos);
}

TEST_F(VideoMemoryTest, BoxOutlinesOfEveryHeight) {
  Bring();
  ExClearBackBuffer(0);
  DrawBoxOutline(10, 20, 5, 4, 255, 255, 255);
  // The box covers columns 10 to 14 and rows 20 to 23, so the three zero points are one inside it
  // and two just past its right and bottom edges.
  for (auto [x, y, v] : std::vector<std::tuple<int, int, uint16_t>>{
           {10, 20, 0xFFFF}, {14, 20, 0xFFFF}, {10, 23, 0xFFFF}, {10, 21, 0xFFFF}, {14, 22, 0xFFFF},
           {11, 21, 0}, {15, 20, 0}, {12, 24, 0}})
    EXPECT_EQ(Back(x, y), v) << x << "," << y;
  // Boxes one and two rows high have no sides; they draw and do not end the program.
  DrawBoxOutline(100, 100, 5, 1, 255, 255, 255);
  DrawBoxOutline(100, 200, 5, 2, 255, 255, 255);
  EXPECT_EQ(Back(104, 100), 0xFFFF);
  EXPECT_EQ(Back(104, 201), 0xFFFF);
  EXPECT_FALSE(FileExists("debug.txt"));
}

TEST_F(VideoMemoryTest, FlipPagePresentsAsTheRunningBackEndWants) {
  Bring();
  struct Case {
    int32_t frontEnd, renderer, mode;
    bool presents, clears;
  };
  for (const Case& c : {Case{1, RENDERER_PVR, 2, true, false}, Case{0, RENDERER_SOFTWARE, 0, true, true},
                        Case{0, RENDERER_PVR, 0, false, false}, Case{0, RENDERER_SOFTWARE, 3, true, false},
                        Case{0, RENDERER_SOFTWARE, 1, false, false}, Case{0, RENDERER_D3D, 1, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.frontEnd << " " << c.renderer << " " << c.mode);
    frontEndMode = c.frontEnd;
    activeRenderer = c.renderer;
    // A fill that is not 0 lets the check below tell a cleared buffer from an untouched one.
    ExClearBackBuffer(0x1111);
    uint64_t before = HeadlessPresentCount();
    FlipPage(c.mode);
    EXPECT_EQ(HeadlessPresentCount() > before, c.presents);
    EXPECT_EQ(Back(5, 5), c.clears ? 0 : 0x1111);
  }
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
}

TEST_F(VideoMemoryTest, PowerVrAndDirect3DPictureBlitsLayTheAreaOut) {
  Bring();
  // Pixels hold their own column number, so a value read back names the column it came from.
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 320; ++c) vramPixels[r * 4096 + c] = static_cast<uint16_t>(c);
  activeRenderer = RENDERER_PVR;
  pictureChanged = 1;
  BlitFrontEndSurfacePvr(ConsoleRect{0, 0, 320, 256}, ConsoleRect{});
  // Column c lands at 1280 + c, checked on both sides of 1536: 255 just before it and 256 on it.
  EXPECT_EQ(vramPixels[7 * 4096 + 1280 + 5], 5);
  EXPECT_EQ(vramPixels[7 * 4096 + 1280 + 255], 255);
  EXPECT_EQ(vramPixels[7 * 4096 + 1536 + 0], 256);
  EXPECT_EQ(vramPixels[255 * 4096 + 1536 + 63], 319);
  EXPECT_EQ(pictureChanged, 0);
  activeRenderer = RENDERER_D3D;
  BlitFrontEndSurfaceD3D(ConsoleRect{0, 0, 320, 256}, ConsoleRect{});
  EXPECT_EQ(workSpacePage2[3 * 256 + 200], 200);
  // The Direct3D layout is split into blocks of 256 x 256 = 65536 pixels, so column 266 becomes
  // column 10 of the second block.
  EXPECT_EQ(workSpacePage2[65536 + 3 * 256 + 10], 266);
  activeRenderer = RENDERER_SOFTWARE;
}

}  // namespace
