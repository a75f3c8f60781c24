// The hardware back-ends draw the same scene as the software back-end, through their devices and
// OpenGL, into the game's display: the frames agree within the tolerance of filtering, rounding
// and edge rules, and a wrong texture page or a lost primitive is far outside it.
#include <gtest/gtest.h>

#include "host/d3d/d3d_devices.h"
#include "host/gl/gl_layer.h"
#include "port/config_files.h"
#include "tests/hardware/hardware_scene.h"

namespace {
using namespace hardware_scene;

// Per channel, in 8-bit units. A 5-bit channel step is about 8: the software back-end's shade
// levels round a doubled colour up by one level where OpenGL rounds to the nearest, and the two
// modulate texels in different orders, so opaque areas differ by one or two steps (most pixels
// differ by more than 8, none inside a shape by more than 24).
constexpr int kChannelTolerance = 24;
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

}  // namespace
