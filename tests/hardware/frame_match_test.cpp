// The hardware back-ends draw the same scene as the software back-end, through their devices and
// OpenGL, into the game's display: the frames agree within the tolerance of filtering, rounding
// and edge rules, and a wrong texture page or a lost primitive is far outside it.
#include <gtest/gtest.h>

#include <functional>

#include "host/d3d/d3d_devices.h"
#include "host/drivers/headless/headless_display.h"
#include "host/gl/gl_layer.h"
#include "port/config_files.h"
#include "tests/hardware/hardware_scene.h"

namespace {
using namespace hardware_scene;

// Pixels allowed past that: the shapes' edges (fill rule against OpenGL's pixel centres) and the
// texel-cell edges that the hardware kinds' one-texel inset of texture coordinates moves by a
// pixel or two. In this scene they are about 1.5% of the frame.
constexpr double kEdgeShare = 0.03;

class FrameMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseGameDevices();
    HeadlessReset(1000);
    UseOwnHostFiles(folder_.path());
    if (const char* bin = std::getenv("DUNEX_BIN_DIR")) HostSetSetting("DUNEX_MODULES", bin);
    BringUpDisplay();
    BringUpVideoMemory();
  }
  void TearDown() override {
    ExResetTextureCache();
    D3DRenderModeClose();
    ResetD3DDeviceState();
    ReleaseGameDevices();
  }

  Picture Software(const SceneOptions& o) {
    ClearVram();
    BackendScene sw("swraster.dll");
    EXPECT_TRUE(sw.Load());
    std::vector<uint16_t> target(640 * 480, 0);
    SurfaceDesc back{640, 480, 1280, target.data(), 16, 0xF800, 0x07E0, 0x001F};
    DDSURFACEDESC vram{};
    LockVram(&vram);
    UnlockVram();
    sw.Entries().InitVariables(vramPixels, workSpacePixels, workSpacePage2, back, nullptr, nullptr, ExHalveTexture, 0);
    sw.Entries().InitSurfaces(ToDesc(vram));
    sw.Entries().InitGouraud(1, 1);
    sw.DrawFrame(o);
    DDSURFACEDESC d{};
    d.dwWidth = 640;
    d.dwHeight = 480;
    d.lPitch = 1280;
    d.lpSurface = target.data();
    d.ddpfPixelFormat = MakePixelFormat(16, 0xF800, 0x07E0, 0x001F);
    return FromSurface(d);
  }

  // The Direct3D kind as the renderer control starts it: scored device, render mode, states.
  Picture Direct3D(const SceneOptions& o) {
    ClearVram();
    d3dRequiredCaps = 12;
    ExScoreDevices();
    d3dChosenDevice = d3dDeviceList;
    d3dTextureFormat = ExChooseTextureFormat(d3dChosenDevice, 12);
    EXPECT_NE(d3dTextureFormat, nullptr);
    EXPECT_EQ(D3DRenderModeOpen(chosenMode, 0), 0);
    EXPECT_NE(d3dDevice, nullptr);
    if (!d3dDevice) return Picture{};
    bilinearFiltering = 1;  // nearest texels, as the software back-end samples
    CheckD3DCaps();
    BackendScene d3d("d3draster.dll");
    EXPECT_TRUE(d3d.Load());
    DDSURFACEDESC back{}, vram{};
    ExLockBackBuffer(&back);
    ExUnlockBackBuffer();
    LockVram(&vram);
    UnlockVram();
    d3d.Entries().InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), d3dDevice,
                                reinterpret_cast<BackendCallback>(ExLoadPageTexture), ExHalveTexture, 0);
    d3d.Entries().InitSurfaces(ToDesc(vram));
    d3d.Entries().InitGouraud(1, 1);
    ExClearBackBuffer(0);
    d3d.DrawFrame(o);
    ExLockBackBuffer(&back);
    Picture p = FromSurface(back);
    ExUnlockBackBuffer();
    ExResetTextureCache();
    D3DRenderModeClose();
    return p;
  }

  // The 3Dfx kind as the renderer control starts it: its window, drawn and flipped to the screen.
  Picture Glide(const SceneOptions& o) {
    ClearVram();
    BackendScene fx("glideraster.dll");
    EXPECT_TRUE(fx.Load());
    DDSURFACEDESC vram{};
    LockVram(&vram);
    UnlockVram();
    fx.Entries().InitVariables(vramPixels, workSpacePixels, workSpacePage2, SurfaceDesc{}, nullptr, nullptr,
                               ExHalveTexture, 3);
    fx.Entries().InitSurfaces(ToDesc(vram));
    fx.Entries().InitGouraud(1, 1);
    auto fxInit = reinterpret_cast<FxInitFn>(fx.Symbol("fxInit"));
    auto flip = reinterpret_cast<FxVoidFn>(fx.Symbol("Flip"));
    auto fxShutdown = reinterpret_cast<FxShutdownFn>(fx.Symbol("fxShutdown"));
    EXPECT_EQ(fxInit(0, 3, 1), 1);  // point sampled, as the software back-end samples
    fx.DrawFrame(o);
    flip();
    HeadlessFrame screen;
    EXPECT_TRUE(HeadlessGetScreen(&screen));
    fxShutdown();
    Picture p;
    p.width = screen.width;
    p.height = screen.height;
    p.rgb = screen.rgb;
    return p;
  }

  // The PowerVR kind: SGL renders into the back buffer its address callback hands out.
  Picture PowerVR(const SceneOptions& o, const std::function<void(RendererEntryPoints&)>& extra = nullptr) {
    ClearVram();
    BackendScene pvr("sglraster.dll");
    EXPECT_TRUE(pvr.Load());
    DDSURFACEDESC back{}, vram{};
    ExLockBackBuffer(&back);
    ExUnlockBackBuffer();
    LockVram(&vram);
    UnlockVram();
    pvr.Entries().InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), nullptr,
                                reinterpret_cast<BackendCallback>(GetBackBufferPointer), ExHalveTexture, 0);
    pvr.Entries().InitSurfaces(ToDesc(vram));
    pvr.Entries().InitGouraud(1, 1);
    auto pvrInit = reinterpret_cast<PvrInitFn>(pvr.Symbol("pvrInit"));
    auto pvrShutdown = reinterpret_cast<PvrShutdownFn>(pvr.Symbol("pvrShutdown"));
    EXPECT_EQ(pvrInit(640, 480, 1), 1);
    if (extra) extra(pvr.Entries());
    else pvr.DrawFrame(o);
    ExLockBackBuffer(&back);
    Picture p = FromSurface(back);
    ExUnlockBackBuffer();
    pvrShutdown();
    return p;
  }

  TempFolder folder_;
};

TEST_F(FrameMatchTest, Direct3DFramesMatchTheSoftwareFramesAndWrongOnesDoNot) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  const Picture reference = Software(SceneOptions{});
  const Picture same = Direct3D(SceneOptions{});
  EXPECT_LT(Mismatch(reference, same, kChannelTolerance), kEdgeShare);
  EXPECT_GT(HostD3DPrimitivesDrawn(), 0);

  SceneOptions wrongPage;
  wrongPage.texturedPage = OTHER_TPAGE;
  EXPECT_GT(Mismatch(reference, Direct3D(wrongPage), kChannelTolerance), 0.1);
  SceneOptions lost;
  lost.dropTriangle = true;
  EXPECT_GT(Mismatch(reference, Direct3D(lost), kChannelTolerance), 0.05);
}

TEST_F(FrameMatchTest, ThreeDfxFramesMatchTheSoftwareFramesAndWrongOnesDoNot) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // The board scales an untextured polygon's iterated colour by itself: the kind shows those
  // polygons at the square of their colour, the software kind draws them from squared colours.
  // A Gouraud ramp squared pixel by pixel is no ramp between squared corners, so the match is
  // taken without the triangle, and the triangle is checked to be drawn.
  SceneOptions squared;
  squared.squaredUntextured = true;
  SceneOptions squaredNoTriangle = squared;
  squaredNoTriangle.dropTriangle = true;
  SceneOptions lost;
  lost.dropTriangle = true;
  const Picture withoutTriangle = Glide(lost);
  EXPECT_LT(Mismatch(Software(squaredNoTriangle), withoutTriangle, kChannelTolerance), kEdgeShare);
  const Picture same = Glide(SceneOptions{});
  EXPECT_GT(Mismatch(Software(SceneOptions{}), same, kChannelTolerance), 0.5) << "darker than the software frame";
  SceneOptions wrongPage;
  wrongPage.texturedPage = OTHER_TPAGE;
  EXPECT_GT(Mismatch(Software(squared), Glide(wrongPage), kChannelTolerance), 0.1);
  EXPECT_GT(Mismatch(same, withoutTriangle, kChannelTolerance), 0.05);
}

TEST_F(FrameMatchTest, PowerVRFramesMatchTheSoftwareFramesAndWrongOnesDoNot) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  const Picture reference = Software(SceneOptions{});
  EXPECT_LT(Mismatch(reference, PowerVR(SceneOptions{}), kChannelTolerance), kEdgeShare);
  SceneOptions wrongPage;
  wrongPage.texturedPage = OTHER_TPAGE;
  EXPECT_GT(Mismatch(reference, PowerVR(wrongPage), kChannelTolerance), 0.1);
  SceneOptions lost;
  lost.dropTriangle = true;
  EXPECT_GT(Mismatch(reference, PowerVR(lost), kChannelTolerance), 0.05);
}

// A hardware kind's frame comes out of the OpenGL layer the same, pixel for pixel, batched and
// drawn the plain way (one task, one draw and the whole state per primitive, the back buffer
// uploaded), and batched with fewer draws.
void ExpectTheSameBatchedAndOneAtATime(const std::function<Picture()>& draw) {
  GlDrawEachAlone(true);
  int64_t calls = GlDrawCalls();
  const Picture plain = draw();
  const int64_t plainCalls = GlDrawCalls() - calls;
  GlDrawEachAlone(false);
  calls = GlDrawCalls();
  const Picture batched = draw();
  const int64_t batchedCalls = GlDrawCalls() - calls;
  ASSERT_GT(plain.width, 0);
  EXPECT_EQ(Mismatch(plain, batched, 0), 0.0);
  EXPECT_LT(batchedCalls, plainCalls);
}

TEST_F(FrameMatchTest, Direct3DFramesAreTheSameBatchedAndDrawnOnePrimitiveAtATime) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ExpectTheSameBatchedAndOneAtATime([&] { return Direct3D(SceneOptions{}); });
}

TEST_F(FrameMatchTest, ThreeDfxFramesAreTheSameBatchedAndDrawnOnePrimitiveAtATime) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ExpectTheSameBatchedAndOneAtATime([&] { return Glide(SceneOptions{}); });
}

TEST_F(FrameMatchTest, PowerVRFramesAreTheSameBatchedAndDrawnOnePrimitiveAtATime) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ExpectTheSameBatchedAndOneAtATime([&] { return PowerVR(SceneOptions{}); });
}

TEST_F(FrameMatchTest, PowerVRShowsTheLaterPacketInFrontWhateverTheOrderOfDrawing) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // Red is handed over first but with the later (smaller) count; green second with an earlier one.
  const Picture p = PowerVR(SceneOptions{}, [](RendererEntryPoints& e) {
    const int16_t env[4] = {0, 0, 320, 256};
    e.PutDrawEnv(env);
    Packet red(TILE_SIZE, CODE_TILE, 120, 0, 0);
    red.S16(TILE_X, 50).S16(TILE_Y, 50).S16(TILE_WIDTH, 100).S16(TILE_HEIGHT, 100);
    Packet green(TILE_SIZE, CODE_TILE, 0, 120, 0);
    green.S16(TILE_X, 100).S16(TILE_Y, 100).S16(TILE_WIDTH, 100).S16(TILE_HEIGHT, 100);
    e.DrawTile(red.bytes.data(), 3000);
    e.DrawTile(green.bytes.data(), 4000);
    e.RenderScene();
  });
  // (125, 125) console lies in both tiles: red, the nearer one, covers green.
  EXPECT_GT(p.Channel(250, 234, 0), 200);
  EXPECT_LT(p.Channel(250, 234, 1), 40);
  EXPECT_GT(p.Channel(360, 350, 1), 200);  // green alone
}

}  // namespace
