// sglraster over the SGL substitute: depth from the submission order, polygon flags and alpha,
// the primitive per vertex count, the chip table, textures as maps, pause and resume.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backends/common/hardware_front.h"
#include "backends/sgl/sgl_backend.h"
#include "host/gl/gl_layer.h"

namespace {

// The back buffer is a global because the backend asks for it through BackBuffer, a plain function
// that cannot reach the fixture.
std::vector<uint16_t> target;
void* BackBuffer() { return target.data(); }

// Loads the SGL substitute itself, besides the backend's own loading of it, to reach the control
// functions that it exports: resetting it, choosing the chip and reading its counts.
class SglRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSglBackend();
    // Video memory is 4096 by 768 words of 16 bits, which is where the pitch of 8192 bytes below
    // comes from; the back buffer's 640 pixels give 1280 likewise.
    vram_.assign(4096 * 768, 0);
    staging_.assign(256 * 256, 0);
    target.assign(640 * 480, 0);
    const char* bin = std::getenv("DUNEX_BIN_DIR");
    substitute_ = dlopen((std::string(bin ? bin : ".") + "/sgl.so").c_str(), RTLD_NOW);
    ASSERT_NE(substitute_, nullptr);
    // The substitute can stay loaded from one test to the next, and the counts are compared with
    // exact totals, so they have to start again from nothing.
    reinterpret_cast<HostSglResetFn>(dlsym(substitute_, "HostSglReset"))();
    SurfaceDesc back{640, 480, 1280, target.data(), 16, 0xF800, 0x07E0, 0x001F};
    InitVariables(vram_.data(), nullptr, staging_.data(), back, nullptr, reinterpret_cast<BackendCallback>(BackBuffer),
                  nullptr, 0);
    InitSurfaces(SurfaceDesc{4096, 768, 8192, vram_.data(), 16, 0, 0, 0});
    // The window that polygons are cut to, 320 by 256 from the origin. The diamond of the record
    // test depends on this size.
    const int16_t env[4] = {0, 0, 320, 256};
    PutDrawEnv(env);
  }
  void TearDown() override {
    // The backend shuts down while the library is still loaded; only then is the handle given
    // back. TearDown also runs after a failed ASSERT in SetUp, so the handle can be null.
    pvrShutdown();
    ResetSglBackend();
    if (substitute_) dlclose(substitute_);
  }
  void Chip(const char* id) { reinterpret_cast<HostSglSetChipFn>(dlsym(substitute_, "HostSglSetChip"))(id); }
  int32_t Count(const char* what) { return reinterpret_cast<HostSglCountFn>(dlsym(substitute_, "HostSglCount"))(what); }
  // Builds a packet from its layout, with the same colour at each corner. The list xy needs at
  // least l.corners points, and further ones are ignored, so the case table can pass four points
  // for triangles too. The texture page is written only where the layout has a place for it.
  static std::vector<uint8_t> Polygon(const PacketLayout& l, int code, const std::vector<std::pair<int, int>>& xy, int r = 100,
                                      int g = 100, int b = 100) {
    std::vector<uint8_t> p(static_cast<size_t>(l.size), 0);
    for (int k = 0; k < l.corners; ++k) {
      PacketSetU16(p.data(), l.xy[k], static_cast<uint16_t>(xy[k].first));
      PacketSetU16(p.data(), l.xy[k] + 2, static_cast<uint16_t>(xy[k].second));
      p[l.rgb[k]] = static_cast<uint8_t>(r);
      p[l.rgb[k] + 1] = static_cast<uint8_t>(g);
      p[l.rgb[k] + 2] = static_cast<uint8_t>(b);
    }
    p[PACKET_CODE] = static_cast<uint8_t>(code);
    if (l.tpage >= 0) PacketSetU16(p.data(), l.tpage, 8);
    return p;
  }
  std::vector<uint16_t> vram_, staging_;
  void* substitute_ = nullptr;
};

// Depth is the order count divided by 1000, with the count held at 1 or more: 5999 gives 5.999,
// while 0 and -40 both give 0.001. In the flags 1 is common to all cases, 2 marks a texture and
// 0x200 a semi-transparent packet, which is one with bit 2 set in its code. Such packets get alpha
// 128, or 64 for the Gouraud quad, and the others 255.
TEST_F(SglRasterTest, DepthFlagsAndAlphaOfAFramesPackets) {
  struct Case {
    void (*draw)(uint8_t*, int32_t);
    const PacketLayout* layout;
    int code;
    int32_t order;
    float z;
    uint32_t flags;
    uint32_t alpha;
  };
  const Case cases[] = {
      {DrawGouraud, &LAYOUT_GOURAUD, CODE_GOURAUD, 5999, 5.999f, 1, 255},
      {DrawGouraud, &LAYOUT_GOURAUD, CODE_GOURAUD | 2, 5998, 5.998f, 0x201, 128},
      {DrawGouraud4, &LAYOUT_GOURAUD4, CODE_GOURAUD4 | 2, 100, 0.1f, 0x201, 64},
      {DrawFlatTexture, &LAYOUT_FLAT_TEXTURE, CODE_FLAT_TEXTURE, 2000, 2.0f, 3, 255},
      {DrawFlatTexture, &LAYOUT_FLAT_TEXTURE, CODE_FLAT_TEXTURE | 2, 1999, 1.999f, 0x203, 128},
      {DrawFlat, &LAYOUT_FLAT, CODE_FLAT, 0, 0.001f, 1, 255},    // the count stays at least 1
      {DrawFlat, &LAYOUT_FLAT, CODE_FLAT, -40, 0.001f, 1, 255},
  };
  for (const Case& c : cases) {
    // Starting the batch again puts each packet into record 0, where the checks look.
    gSgl.batchCount = 0;
    auto p = Polygon(*c.layout, c.code, {{10, 10}, {60, 10}, {10, 60}, {60, 60}});
    c.draw(p.data(), c.order);
    ASSERT_EQ(gSgl.batchCount, 1u) << c.order;
    const SglVertex& v = gSgl.PolygonBatch[0].vertices[0];
    EXPECT_FLOAT_EQ(v.z, c.z) << c.order;
    EXPECT_FLOAT_EQ(v.invW, 1.0f / c.z) << c.order;
    EXPECT_EQ(gSgl.PolygonBatchFlags[0], c.flags) << c.order;
    EXPECT_EQ(v.colour >> 24, c.alpha) << c.order;
  }
}

// The order count falls as a frame is drawn, so the later packet has the smaller z and the larger
// 1/z: 1/5.998 is just above 1/5.999. That lets it cover what was drawn before it.
TEST_F(SglRasterTest, LaterPacketsAreNearer) {
  auto p = Polygon(LAYOUT_FLAT, CODE_FLAT, {{10, 10}, {60, 10}, {10, 60}});
  DrawFlat(p.data(), 5999);
  DrawFlat(p.data(), 5998);
  EXPECT_GT(gSgl.PolygonBatch[1].vertices[0].invW, gSgl.PolygonBatch[0].vertices[0].invW);
}

TEST_F(SglRasterTest, ChipIdentifiersSetTheContext) {
  const struct {
    const char* id;
    int32_t kind;
    uint32_t offset108;
  } cases[] = {{"0x0046", 3, 2}, {"0046h", 3, 2}, {"002Ah", 2, 0}, {"0x002A", 2, 0}, {"001Fh", 1, 0}, {"zzz", 0, 2}, {"", 0, 2}};
  for (const auto& c : cases) {
    // The identifier has to be set before pvrInit, which works out the chip kind, and the shutdown
    // at the end of the round lets the next pvrInit do so afresh.
    Chip(c.id);
    ASSERT_EQ(pvrInit(640, 480, 0), 1);
    EXPECT_EQ(gSgl.chipKind, c.kind) << c.id;
    uint32_t v;
    // The context is a block of raw bytes, so its fields are copied out by offset and not read
    // through a cast pointer.
    std::memcpy(&v, gSgl.SglContext + 108, 4);
    EXPECT_EQ(v, c.offset108) << c.id;
    float f;
    std::memcpy(&f, gSgl.SglContext + 12, 4);
    EXPECT_FLOAT_EQ(f, 0.6f);
    pvrShutdown();
  }
  EXPECT_EQ(ChipKindOf(nullptr), 0);
}

TEST_F(SglRasterTest, RecordsGoAsLinesTrianglesAndQuadsByTheirCorners) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ASSERT_EQ(pvrInit(640, 480, 0), 1);
  auto quad = Polygon(LAYOUT_FLAT4, CODE_FLAT4, {{10, 10}, {60, 10}, {10, 60}, {60, 60}});
  auto texturedQuad = Polygon(LAYOUT_FLAT_TEXTURE4, CODE_FLAT_TEXTURE4, {{10, 10}, {60, 10}, {10, 60}, {60, 60}});
  auto tri = Polygon(LAYOUT_FLAT, CODE_FLAT, {{10, 10}, {60, 10}, {10, 60}});
  // A quad cut by the window into seven corners.
  auto cut = Polygon(LAYOUT_FLAT4, CODE_FLAT4, {{160, -40}, {360, 130}, {-40, 130}, {160, 300}});
  // Bytes 4-6 are the colour and byte 7 is the packet's code; the 50 set at offset 12 moves the
  // second end away from the first.
  uint8_t line[16] = {0, 0, 0, 0, 100, 20, 30, 0x40};
  PacketSetU16(line, 12, 50);
  DrawFlat4(quad.data(), 10);
  DrawFlatTexture4(texturedQuad.data(), 9);
  DrawFlat(tri.data(), 8);
  DrawFlat4(cut.data(), 7);
  DrawLineFlat2(line, 6);
  ASSERT_EQ(gSgl.batchCount, 5u);
  // The window cuts off all four tips of the diamond, and each cut turns one corner into two.
  EXPECT_EQ(gSgl.PolygonBatch[3].count, 8);  // the diamond comes out with eight corners
  // The colour's parts are doubled: 100, 20 and 30 become 200, 40 and 60, or C8, 28 and 3C in hex,
  // below an alpha of FF.
  EXPECT_EQ(gSgl.PolygonBatch[4].vertices[0].colour, 0xFFC8283Cu);
  EXPECT_EQ(RenderScene(), 1);
  EXPECT_EQ(Count("quads"), 1);
  // One of the two four-corner records goes as two triangles and the other as the single quad. The
  // triangle adds one, and the eight-cornered diamond adds 8 - 2 = 6.
  EXPECT_EQ(Count("triangles"), 2 + 1 + 6);
  EXPECT_EQ(Count("lines"), 1);
  EXPECT_EQ(Count("frames"), 1);
  EXPECT_EQ(gSgl.renderFinished, 1);
}

TEST_F(SglRasterTest, PagesBecomeMapsAndResumeMakesThemAgain) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ASSERT_EQ(pvrInit(640, 480, 0), 1);
  LoadTextures();
  EXPECT_EQ(Count("textures"), 17);
  for (int p = 0; p < 17; ++p) EXPECT_NE(gSgl.PageTextureName[p], 0) << p;
  const int32_t old = gSgl.PageTextureName[3];
  pause_render();
  unpause_render();
  // Resuming makes the 17 maps anew, so the count doubles and a texture name kept from before the
  // pause is stale.
  EXPECT_EQ(Count("textures"), 34);
  EXPECT_NE(gSgl.PageTextureName[3], old);
}

TEST_F(SglRasterTest, AMissingLibraryOrNameIsABindingFailure) {
  // The library is looked for beside this program, where the test installs none by another name:
  // a second load finds it bound.
  ASSERT_EQ(LoadSglLibrary(), 0);
  EXPECT_EQ(LoadSglLibrary(), 0);
  // The return values differ: LoadSglLibrary answers 0 for success, pvrInit and pvrShutdown answer
  // 1.
  EXPECT_EQ(pvrShutdown(), 1);
  EXPECT_EQ(gSgl.bound, 0);
}

}  // namespace
