// d3draster against a device that records what it is asked: blend states per record, the scene
// and its failures, the primitive per vertex count, the picture quads and the page uploads.
#include <gtest/gtest.h>

#include <vector>

#include "backends/common/hardware_front.h"
#include "backends/d3d/d3d_backend.h"

namespace {

// One DrawPrimitive call with the blend, texture and filter states in force at that moment. They
// are copied because later records overwrite the device's states before a test can look at them.
struct Draw {
  DWORD primitive;
  DWORD count;
  DWORD src, dest, texture, mag;
  std::vector<D3DTLVERTEX> vertices;
};

// Keeps both the order of state changes (log) and their latest values (states). The two fail flags
// let a test make the scene calls fail at a chosen point.
struct RecordingDevice : D3DDeviceStub {
  DWORD states[D3DRENDERSTATE_COUNT] = {};
  std::vector<std::pair<DWORD, DWORD>> log;
  std::vector<Draw> draws;
  int begins = 0, ends = 0;
  bool failBegin = false, failEnd = false;
  HRESULT SetRenderState(DWORD s, DWORD v) override {
    log.emplace_back(s, v);
    // A state number beyond the array is still logged, but not stored, so it cannot write past the
    // end.
    if (s < D3DRENDERSTATE_COUNT) states[s] = v;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    ++begins;
    return failBegin ? D3DERR_SCENE_BEGIN_FAILED : D3D_OK;
  }
  HRESULT EndScene() override {
    ++ends;
    return failEnd ? D3DERR_SCENE_END_FAILED : D3D_OK;
  }
  HRESULT DrawPrimitive(DWORD p, DWORD type, void* v, DWORD n, DWORD flags) override {
    EXPECT_EQ(type, D3DVT_TLVERTEX);
    EXPECT_EQ(flags, D3DDP_DONOTUPDATEEXTENTS);
    auto* tl = static_cast<D3DTLVERTEX*>(v);
    // The vertices are copied out, so the checks after RenderScene do not depend on memory the
    // backend may reuse for its next batch.
    draws.push_back({p, n, states[D3DRENDERSTATE_SRCBLEND], states[D3DRENDERSTATE_DESTBLEND],
                     states[D3DRENDERSTATE_TEXTUREHANDLE], states[D3DRENDERSTATE_TEXTUREMAG],
                     std::vector<D3DTLVERTEX>(tl, tl + n)});
    return D3D_OK;
  }
};

struct PageCall {
  int32_t page, flags;
  void* pixels;
};
std::vector<PageCall> pageCalls;
// Plays the texture cache. The handle it returns is 1000 + page, so the texture of a recorded draw
// tells which page it came from: 1003 is page 3.
uint32_t LoadPage(int32_t page, int32_t flags, int32_t, int32_t, void* pixels) {
  pageCalls.push_back({page, flags, pixels});
  return 1000u + static_cast<uint32_t>(page);
}

// Gives each test a freshly reset backend with its own video memory, staging page and device.
// pageCalls is global, since LoadPage is a plain function, and has to be cleared here.
class D3DRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetD3DBackend();
    pageCalls.clear();
    vram_.assign(4096 * 768, 0);
    staging_.assign(256 * 256, 0);
    SurfaceDesc back{640, 480, 1280, nullptr, 16, 0xF800, 0x07E0, 0x001F};
    InitVariables(vram_.data(), nullptr, staging_.data(), back, &device_, reinterpret_cast<BackendCallback>(LoadPage),
                  nullptr, 0);
    InitSurfaces(SurfaceDesc{4096, 768, 8192, vram_.data(), 16, 0, 0, 0});
    // With this window on the 640 x 480 back buffer, x is scaled by 2 and y by 480 / 256 = 1.875.
    // A point at 5, 50 therefore lands at 10, 93.75.
    const int16_t env[4] = {0, 0, 320, 256};
    PutDrawEnv(env);
  }
  // A flat triangle or a flat-textured triangle inside the window.
  std::vector<uint8_t> Triangle(bool textured, bool semi, int mode = 0) {
    std::vector<uint8_t> p(textured ? 32 : 20, 0);
    p[PACKET_R] = p[PACKET_G] = p[PACKET_B] = 100;
    // Bit 1 of the code byte makes the primitive semi-transparent.
    p[PACKET_CODE] = static_cast<uint8_t>((textured ? CODE_FLAT_TEXTURE : CODE_FLAT) | (semi ? 2 : 0));
    const PacketLayout& l = textured ? LAYOUT_FLAT_TEXTURE : LAYOUT_FLAT;
    const int xy[3][2] = {{10, 10}, {100, 10}, {10, 100}};
    for (int k = 0; k < 3; ++k) {
      PacketSetU16(p.data(), l.xy[k], static_cast<uint16_t>(xy[k][0]));
      PacketSetU16(p.data(), l.xy[k] + 2, static_cast<uint16_t>(xy[k][1]));
    }
    // The semi-transparency mode sits from bit 5 up, above the page number. Page column 8 starts
    // at x 512, and (512 - 320) / 64 = 3.
    if (textured) PacketSetU16(p.data(), l.tpage, static_cast<uint16_t>(8 | mode << 5));  // page 3
    return p;
  }
  RecordingDevice device_;
  std::vector<uint16_t> vram_, staging_;
};

TEST_F(D3DRasterTest, BlendStatesPerSemiTransparencyMode) {
  struct Case {
    bool textured;
    int mode;
    DWORD src, dest;
  };
  // Textured records differ from the default only in mode 1, flat ones in modes 1, 2 and 3. Modes
  // 7 and 9 are out of range and must fall back to the pair 5, 6.
  const Case cases[] = {{true, 1, 5, 5},  {true, 0, 5, 6},  {true, 2, 5, 6},  {true, 3, 5, 6}, {true, 7, 5, 6},
                        {false, 1, 5, 2}, {false, 3, 5, 2}, {false, 2, 3, 5}, {false, 0, 5, 6}, {false, 9, 5, 6}};
  for (const Case& c : cases) {
    device_.log.clear();
    SetBlendState(c.mode, c.textured);
    ASSERT_EQ(device_.log.size(), 2u);
    EXPECT_EQ(device_.log[0], std::make_pair(DWORD{D3DRENDERSTATE_SRCBLEND}, c.src)) << c.textured << " " << c.mode;
    EXPECT_EQ(device_.log[1], std::make_pair(DWORD{D3DRENDERSTATE_DESTBLEND}, c.dest)) << c.textured << " " << c.mode;
  }
}

TEST_F(D3DRasterTest, RecordsCarryTheirModeAndTextureIntoTheScene) {
  // Fills the page handles first; the textured draw below is expected to carry the handle of page
  // 3.
  LoadTextures();
  auto semiTextured = Triangle(true, true, 1);
  auto semiFlat = Triangle(false, true);
  DoDrMode(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x14, 2 << 5, 0}.data());  // mode 2 for the flat one
  DrawFlatTexture(semiTextured.data(), 0);
  // Set again after the textured packet, so that the flat triangle gets mode 2 whatever mode that
  // packet left behind.
  DoDrMode(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x14, 2 << 5, 0}.data());
  DrawFlat(semiFlat.data(), 0);
  uint8_t line[16] = {0, 0, 0, 0, 200, 10, 10, 0x40};
  PacketSetU16(line, 8, 0);
  PacketSetU16(line, 12, 5);
  PacketSetU16(line, 14, 50);
  DrawLineFlat2(line, 0);
  EXPECT_EQ(RenderScene(), 3);
  ASSERT_EQ(device_.draws.size(), 3u);
  EXPECT_EQ(device_.draws[0].primitive, D3DPT_TRIANGLEFAN);
  // Mode 1 comes from the packet's own texture page word. Had the mode 2 set before it won, this
  // would be the inverse source alpha.
  EXPECT_EQ(device_.draws[0].dest, D3DBLEND_SRCALPHA);
  EXPECT_EQ(device_.draws[0].texture, 1003u);
  EXPECT_EQ(device_.draws[0].vertices[0].color >> 24, 128u);
  EXPECT_EQ(device_.draws[1].src, D3DBLEND_SRCCOLOR);
  // The flat triangle follows a textured one, so the texture has to be switched off for it.
  EXPECT_EQ(device_.draws[1].texture, 0u);
  EXPECT_EQ(device_.draws[1].vertices[0].color, 0x80C8C8C8u);  // colour 100 doubled
  EXPECT_EQ(device_.draws[2].primitive, D3DPT_LINELIST);
  EXPECT_EQ(device_.draws[2].vertices[0].color, 0xFFFF1414u);  // clamped, not carried across channels
  EXPECT_FLOAT_EQ(device_.draws[2].vertices[1].sx, 10.0f);
  EXPECT_FLOAT_EQ(device_.draws[2].vertices[1].sy, 93.75f);
  EXPECT_EQ(RenderScene(), 0);  // emptied
}

TEST_F(D3DRasterTest, AFailedBeginKeepsTheBatchAndAFailedEndStillDraws) {
  auto t = Triangle(false, false);
  DrawFlat(t.data(), 0);
  device_.failBegin = true;
  EXPECT_EQ(RenderScene(), 0);
  EXPECT_TRUE(device_.draws.empty());
  DrawFlat(t.data(), 0);
  device_.failBegin = false;
  // The triangle kept from the failed frame and the new one are drawn together.
  EXPECT_EQ(RenderScene(), 2);
  EXPECT_EQ(device_.draws.size(), 2u);
  DrawFlat(t.data(), 0);
  device_.failEnd = true;
  // The result is 0 although the triangle has already gone to the device, which is why the draw
  // count still rises to 3.
  EXPECT_EQ(RenderScene(), 0);
  EXPECT_EQ(device_.draws.size(), 3u);
  // Frames that never begin fill the batch and no further: records beyond it are refused.
  device_.failBegin = true;
  for (int i = 0; i < D3D_BATCH_CAPACITY + 10; ++i) DrawFlat(t.data(), 0);
  EXPECT_EQ(gD3D.batchCount, static_cast<uint32_t>(D3D_BATCH_CAPACITY));
  // Exactly 10 refusals also show that the batch was empty before the loop, so a failed end does
  // not keep its records.
  EXPECT_EQ(gD3D.dropped, 10u);
}

TEST_F(D3DRasterTest, TexturePagesGoToTheCacheHalvedForTheFirstThree) {
  LoadTextures();
  ASSERT_EQ(pageCalls.size(), 17u);
  for (int p = 0; p < 17; ++p) {
    EXPECT_EQ(pageCalls[p].page, p);
    EXPECT_EQ(pageCalls[p].flags, p < 3 ? 4 : 0);
    // The pages share one staging buffer, so a page's pixels must be taken during the call, before
    // the next page replaces them.
    EXPECT_EQ(pageCalls[p].pixels, staging_.data());
  }
  LoadTextures();
  EXPECT_EQ(pageCalls.size(), 17u);  // nothing stale
  unpause_render();
  // Makes the pages stale again and uploads them at once: 17 + 17 = 34 calls.
  EXPECT_EQ(pageCalls.size(), 34u);
}

TEST_F(D3DRasterTest, ThePictureTakesSlotsOfItsOwnAndNearestFilteringWhenAsked) {
  LoadTextures();
  // Two tiles of 256 x 256 words, one after the other. The right one starts 256 * 256 * 2 = 131072
  // bytes in.
  std::vector<uint16_t> picture(2 * 256 * 256, 0);
  pageCalls.clear();
  D3DBlitScreen(picture.data(), 0);
  ASSERT_EQ(pageCalls.size(), 2u);
  EXPECT_EQ(pageCalls[0].page, PICTURE_LEFT_SLOT);
  EXPECT_EQ(pageCalls[1].page, PICTURE_RIGHT_SLOT);
  EXPECT_EQ(pageCalls[1].pixels, reinterpret_cast<uint8_t*>(picture.data()) + 131072);
  EXPECT_EQ(gD3D.PageTextureHandle[0], 1000u);  // the pages keep their textures
  EXPECT_EQ(gD3D.PageTextureHandle[4], 1004u);
  // A value that is neither filter, so the linear filter found after the scene must have been set
  // by RenderScene and not merely left alone.
  device_.states[D3DRENDERSTATE_TEXTUREMAG] = 7;
  EXPECT_EQ(RenderScene(), 2);
  ASSERT_EQ(device_.draws.size(), 2u);
  EXPECT_EQ(device_.draws[0].texture, 1000u + PICTURE_LEFT_SLOT);
  EXPECT_EQ(device_.draws[1].texture, 1000u + PICTURE_RIGHT_SLOT);
  EXPECT_EQ(device_.draws[1].mag, D3DFILTER_NEAREST);
  EXPECT_EQ(device_.states[D3DRENDERSTATE_TEXTUREMAG], D3DFILTER_LINEAR);
  // The right tile shows only 64 of its 256 columns, 64 / 256 = 0.25, which with the left tile's
  // 256 makes a picture 320 wide.
  EXPECT_FLOAT_EQ(device_.draws[1].vertices[1].tu, 0.25f);
  EXPECT_FLOAT_EQ(device_.draws[0].vertices[0].sz, 0.9f);
  EXPECT_FLOAT_EQ(device_.draws[0].vertices[2].sx, 512.0f);
}

TEST_F(D3DRasterTest, InitGouraudSetsBlendingAndShading) {
  device_.log.clear();
  InitGouraud(1, 0);
  const std::vector<std::pair<DWORD, DWORD>> expected = {{27, 1}, {15, 1}, {9, 1}};
  // The whole log is compared, so an extra, missing or reordered state fails as well.
  EXPECT_EQ(device_.log, expected);
}

TEST_F(D3DRasterTest, TexelCoordinatesAreClippedAsFractionsAndInset) {
  // A textured triangle cut by the window's right edge at x = 50: u 0 .. 255 over x 0 .. 100
  // gives 127.5 at the cut, which the integer clipper would have truncated.
  const int16_t env[4] = {0, 0, 50, 256};
  // A narrower window clips but does not change the scale: the cut at x 50 still lands at 100 on
  // the back buffer.
  PutDrawEnv(env);
  std::vector<uint8_t> p(32, 0);
  p[PACKET_R] = p[PACKET_G] = p[PACKET_B] = 128;
  p[PACKET_CODE] = CODE_FLAT_TEXTURE;
  PacketSetU16(p.data(), 8, 0);
  PacketSetU16(p.data(), 10, 0);
  PacketSetU16(p.data(), 16, 100);
  PacketSetU16(p.data(), 18, 0);
  // The second vertex's u; the other two stay 0, so u depends on x alone.
  p[20] = 255;
  PacketSetU16(p.data(), 22, 8);
  PacketSetU16(p.data(), 24, 0);
  PacketSetU16(p.data(), 26, 100);
  DrawFlatTexture(p.data(), 0);
  ASSERT_EQ(gD3D.batchCount, 1u);
  const D3DRecord& r = gD3D.PolygonBatch[0];
  bool found = false;
  // Looks for the corner by position, so the test does not depend on the order in which the
  // clipper emits its vertices.
  for (int k = 0; k < r.count; ++k)
    if (r.vertices[k].sx == 100.0f && r.vertices[k].sy == 0.0f) {
      EXPECT_FLOAT_EQ(r.vertices[k].tu * 256.0f, 127.5f - 1.0f);  // above the mean: pulled down
      found = true;
    }
  EXPECT_TRUE(found);
}

}  // namespace
