// glideraster over the Glide substitute: the texture memory manager, the blend modes, the window's
// set-up and its pause and resume, the vertices it hands to Glide.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backends/common/hardware_front.h"
#include "backends/glide/glide_backend.h"
#include "host/gl/gl_layer.h"

namespace {

// Shared by the three recorders, which are plain functions because they stand in for Glide's
// function pointers and so cannot carry state of their own.
std::vector<std::string> calls;
// The arguments are joined without separators, so 3, 1, 0, 1, 0 reads "colour 31010"; this stays
// unambiguous while each value is a single digit.
void RecordColour(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  calls.push_back("colour " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e));
}
void RecordAlpha(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  calls.push_back("alpha " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e));
}
void RecordBlend(int32_t a, int32_t b, int32_t c, int32_t d) {
  calls.push_back("blend " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d));
}

// Gives each test a reset back-end, blank video memory and a freshly reset Glide substitute. Board
// changes what hardware the substitute reports, so it has to come before the fxInit or fxDetect
// call that is to see it; Count asks the substitute how often something was called.
class GlideRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlideBackend();
    calls.clear();
    vram_.assign(4096 * 768, 0);
    staging_.assign(256 * 256, 0);
    InitVariables(vram_.data(), nullptr, staging_.data(), SurfaceDesc{}, nullptr, nullptr, nullptr, 3);
    // The pitch is in bytes: 4096 pixels of 16 bits make 8192.
    InitSurfaces(SurfaceDesc{4096, 768, 8192, vram_.data(), 16, 0, 0, 0});
    substitute_ = dlopen((std::string(std::getenv("DUNEX_BIN_DIR") ? std::getenv("DUNEX_BIN_DIR") : ".") + "/glide2x.so").c_str(),
                         RTLD_NOW);
    // A fatal failure here skips the test body but still runs TearDown, which is why the handle is
    // checked there before it is closed.
    ASSERT_NE(substitute_, nullptr);
    reinterpret_cast<HostGlideResetFn>(dlsym(substitute_, "HostGlideReset"))();
  }
  void TearDown() override {
    // Shutting down comes before dlclose, while the substitute's code is still mapped.
    fxShutdown();
    ResetGlideBackend();
    if (substitute_) dlclose(substitute_);
  }
  void Board(int32_t boards, int32_t type, int32_t tmus, uint32_t memory) {
    reinterpret_cast<HostGlideSetBoardFn>(dlsym(substitute_, "HostGlideSetBoard"))(boards, type, tmus, memory);
  }
  int32_t Count(const char* what) { return reinterpret_cast<HostGlideCountFn>(dlsym(substitute_, "HostGlideCount"))(what); }
  std::vector<uint16_t> vram_, staging_;
  void* substitute_ = nullptr;
};

TEST(GlideTextureCodes, LevelOfDetailAndAspect) {
  // The longer side sets the level, 256 giving 0, 64 giving 2 and 1 giving 8. The aspect code runs
  // from 0 for 8:1 through 3 for square to 6 for 1:8. Sizes that are not powers of two fall back:
  // 100 x 100 gets level 0, and 256 x 96 gets the square code.
  const struct {
    int w, h, lod, aspect;
  } cases[] = {{256, 256, 0, 3}, {256, 128, 0, 2}, {128, 256, 1 - 1, 4}, {64, 64, 2, 3}, {1, 1, 8, 3},
               {256, 64, 0, 1},  {256, 32, 0, 0},  {32, 256, 0, 6},     {100, 100, 0, 3}, {256, 96, 0, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(TexSizeToLod(c.w, c.h), c.lod) << c.w << "x" << c.h;
    EXPECT_EQ(TexAspectCode(c.w, c.h), c.aspect) << c.w << "x" << c.h;
  }
}

TEST_F(GlideRasterTest, TheSeventeenPagesFitBelowTheTwoMegabyteLine) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ASSERT_EQ(fxInit(0, 3, 0), 1);
  LoadTextures();
  // Pages 0 to 2 are 256 x 128 at two bytes a texel, 65536 bytes; the rest are full height,
  // 131072. Page 16 thus starts at 196608 + 13 * 131072 = 1900544, and the next free address is
  // 2031616, still 65536 short of 2 MB.
  const uint32_t expected[17] = {0, 65536, 131072, 196608};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(gGlide.TexPages[p].start, expected[p]) << p;
  EXPECT_EQ(gGlide.TexPages[16].start, 1900544u);
  EXPECT_EQ(gGlide.TmuNextFree[0], 2031616u);
  for (int p = 0; p < 17; ++p) EXPECT_EQ(gGlide.TexPages[p].loaded, 1) << p;
  EXPECT_EQ(gGlide.TexPages[2].info.aspectRatio, 2);  // 256 x 128
  EXPECT_EQ(gGlide.TexPages[3].info.aspectRatio, 3);
  EXPECT_EQ(gGlide.TexPages[2].info.format, GR_TEXFMT_ARGB_1555);
}

TEST_F(GlideRasterTest, AllocationRoundsAvoidsTheLineAndRefusesAFullUnit) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // With 4 MB the 2 MB line lies inside the unit, so an allocation can be moved past it.
  Board(1, 0, 1, 4u << 20);
  ASSERT_EQ(fxInit(0, 3, 0), 1);
  struct Case {
    uint32_t next, size;
    int32_t ok;
    uint32_t start;
  };
  // Starts round up to a multiple of 8, so 2031617 becomes 2031624. A block from 2031616 would
  // cross 2097152 and is moved to that line. One that would end exactly at the unit's end is
  // refused, while one ending 8 bytes earlier is accepted.
  const Case cases[] = {{2031617, 8, 1, 2031624}, {2031616, 131072, 1, 2097152}, {0, 131072, 1, 0},
                        {(4u << 20) - 131072, 131072, 0, 0}, {(4u << 20) - 131080, 131072, 1, (4u << 20) - 131080}};
  for (const Case& c : cases) {
    gGlide.TmuNextFree[0] = c.next;
    uint32_t start = 12345;
    EXPECT_EQ(AllocTextureMemory(0, c.size, &start), c.ok) << c.next;
    if (c.ok) {
      EXPECT_EQ(start, c.start);
    } else {
      // A refusal must leave the allocator where it was, so that a smaller request can still
      // succeed.
      EXPECT_EQ(gGlide.TmuNextFree[0], c.next);
    }
  }
  EXPECT_EQ(AllocTextureMemory(1, 8, nullptr), 0);  // no second unit on this board
}

TEST_F(GlideRasterTest, ASmallUnitTakesThePagesThatFitAndRefusesTheRest) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // 640 KB is 655360 bytes. Six pages end at 589824, and another whole one would need 720896.
  Board(1, 0, 1, 640u * 1024);
  ASSERT_EQ(fxInit(0, 3, 0), 1);
  LoadTextures();
  // 3 halved pages (192 KB) and three whole ones fit below 640 KB; the fourth would end on it.
  for (int p = 0; p < 17; ++p) EXPECT_EQ(gGlide.TexPages[p].loaded, p < 6 ? 1 : 0) << p;
  // The next refill resets the unit: the same pages again.
  gHardware.PageCacheValid = 0;
  LoadTextures();
  // This is 458752, the address of the first fill. Had allocation carried on from 589824, the page
  // would not have fitted again.
  EXPECT_EQ(gGlide.TexPages[5].start, 196608u + 2 * 131072u);
}

TEST_F(GlideRasterTest, HalvingPagesAveragesRowPairsAndKeepsBit15) {
  // Two rows of four texels, averaged in pairs into the first row. Red 31 with 0 gives 15, or
  // 0x3C00; blue 1 with 0 rounds down to 0. Bit 15 is set in the result if either texel had it, as
  // the second and fourth columns show.
  uint16_t texels[4 * 2] = {0x7C00, 0x8000, 0x001F, 0x0000, 0x0000, 0x0001, 0x001F, 0x8000};
  gGlide.tmuCount = 0;  // nowhere to download: only the halving runs
  DownloadTexture(texels, 4, 2, 0, 0, true, 5);
  EXPECT_EQ(texels[0], 0x3C00);
  EXPECT_EQ(texels[1], 0x8000);
  EXPECT_EQ(texels[2], 0x001F);
  EXPECT_EQ(texels[3], 0x8000);
}

TEST_F(GlideRasterTest, BlendModesPerSemiTransparencyMode) {
  gGlide.gr.grColorCombine = RecordColour;
  gGlide.gr.grAlphaCombine = RecordAlpha;
  gGlide.gr.grAlphaBlendFunction = RecordBlend;
  struct Case {
    bool textured;
    int mode;
    const char* colour;
    const char* alpha;
    const char* blend;
  };
  // Mode 3 goes with mode 0 when textured but with mode 1 when untextured. Modes 5 and 7 get the
  // same state as mode 0.
  const Case cases[] = {
      {true, 0, "colour 31010", "alpha 38100", "blend 1540"}, {true, 3, "colour 31010", "alpha 38100", "blend 1540"},
      {true, 5, "colour 31010", "alpha 38100", "blend 1540"}, {true, 1, "colour 31010", "alpha 10120", "blend 1140"},
      // Untextured: 3, 1, 0, 0, 0, the iterated colour times itself.
      {true, 2, "colour 39010", "alpha 39000", "blend 1540"}, {false, 0, "colour 31000", "alpha 38100", "blend 1540"},
      {false, 7, "colour 31000", "alpha 38100", "blend 1540"}, {false, 1, "colour 31000", "alpha 10120", "blend 1140"},
      {false, 2, "colour 31000", "alpha 38100", "blend 1540"}, {false, 3, "colour 31000", "alpha 10120", "blend 1140"},
  };
  for (const Case& c : cases) {
    calls.clear();
    SetBlendState(c.mode, c.textured);
    const std::vector<std::string> expected = {c.colour, c.alpha, c.blend};
    EXPECT_EQ(calls, expected) << c.textured << " mode " << c.mode;
  }
}

TEST_F(GlideRasterTest, ResolutionsScalesAndTheOneTimeStart) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // Scales are measured against a 320 x 256 screen: 640 x 480 gives 2.0 and 480 / 256 = 1.875.
  // Indices 6 and -1 lie outside the table and get the same result as index 3.
  const struct {
    int32_t index;
    int32_t code;
    double sx, sy;
  } cases[] = {{0, 0, 1.0, 0.78125}, {3, 7, 2.0, 1.875}, {5, 12, 3.2, 3.0}, {6, 7, 2.0, 1.875}, {-1, 7, 2.0, 1.875}};
  for (const auto& c : cases) {
    InitVariables(vram_.data(), nullptr, staging_.data(), SurfaceDesc{}, nullptr, nullptr, nullptr, c.index);
    EXPECT_DOUBLE_EQ(gGlide.scaleX, c.sx);
    EXPECT_DOUBLE_EQ(gGlide.scaleY, c.sy);
    ASSERT_EQ(fxInit(0, c.index, 0), 1);
    EXPECT_EQ(gGlide.resolutionCode, c.code);
  }
  EXPECT_EQ(Count("init"), 1);  // once per load of the back-end
  // One window opening for each of the five rows, against the single initialisation.
  EXPECT_EQ(Count("open"), 5);
}

TEST_F(GlideRasterTest, BoardTypesDecideTheUnitsOrRefuse) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // Type 2 uses one unit even though two are reported, type 4 makes fxInit fail, and a report of 9
  // units is cut to 2.
  const struct {
    int32_t type, tmus, result, units;
  } cases[] = {{0, 2, 1, 2}, {3, 1, 1, 1}, {1, 2, 1, 2}, {2, 2, 1, 1}, {4, 1, 0, 0}, {0, 9, 1, 2}};
  for (const auto& c : cases) {
    ResetGlideBackend();
    Board(1, c.type, c.tmus, 4u << 20);
    EXPECT_EQ(fxInit(0, 3, 0), c.result) << "type " << c.type;
    if (c.result) {
      EXPECT_EQ(gGlide.tmuCount, c.units);
    }
  }
  Board(0, 0, 1, 4u << 20);
  ResetGlideBackend();
  EXPECT_EQ(fxDetect(), 0);
  Board(1, 0, 1, 4u << 20);
  // There is no reset between the two calls, so fxDetect must ask the board again and not keep its
  // earlier answer.
  EXPECT_EQ(fxDetect(), 1);
}

TEST_F(GlideRasterTest, PauseClosesTheWindowAndResumeRestoresItWithItsPages) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  ASSERT_EQ(fxInit(0, 3, 0), 1);
  LoadTextures();
  // Changes the render state before the pause, so that the comparison at the end covers a setting
  // made by the caller.
  gGlide.gr.grCullMode(2);
  pause_render();
  EXPECT_EQ(Count("open"), 1);
  // Clears the flags by hand, so finding them set afterwards proves that the resume loaded the
  // pages again.
  for (TexPageRecord& r : gGlide.TexPages) r.loaded = 0;
  unpause_render();
  EXPECT_EQ(Count("open"), 2);
  for (int p = 0; p < 17; ++p) EXPECT_EQ(gGlide.TexPages[p].loaded, 1);
  GrState now;
  gGlide.gr.grGlideGetState(&now);
  EXPECT_EQ(std::memcmp(now.opaque, gGlide.pauseState.opaque, sizeof now.opaque), 0);
}

TEST_F(GlideRasterTest, VerticesCarryTheBiasAndHalfHeightPages) {
  std::vector<uint8_t> p(32, 0);
  p[PACKET_R] = 100;
  p[PACKET_G] = 200;
  p[PACKET_B] = 50;
  p[PACKET_CODE] = CODE_FLAT_TEXTURE;
  const int xy[3][2] = {{100, 50}, {150, 50}, {100, 100}};
  for (int k = 0; k < 3; ++k) {
    PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE.xy[k], static_cast<uint16_t>(xy[k][0]));
    PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE.xy[k] + 2, static_cast<uint16_t>(xy[k][1]));
  }
  p[13] = 0;
  p[21] = 0;
  p[29] = 200;  // v of the third corner
  PacketSetU16(p.data(), 22, 6);  // page 1: half height
  // The drawing area covers the whole 320 x 256 screen, so the triangle lies inside it.
  const int16_t env[4] = {0, 0, 320, 256};
  PutDrawEnv(env);
  DrawFlatTexture(p.data(), 0);
  ASSERT_EQ(gGlide.batchCount, 1u);
  const GlideRecord& r = gGlide.PolygonBatch[0];
  bool sawCorner = false;
  for (int k = 0; k < r.count; ++k) {
    // The corner (100, 50) scales to (200, 93.75) and gets a bias of 786432 on both axes. Floats
    // of that size step by 1/16, so the sums are exact and can be compared with ==. Searching all
    // vertices keeps the test independent of their order.
    if (r.vertices[k].x == 786632.0f && r.vertices[k].y == 786525.75f) sawCorner = true;
    EXPECT_FLOAT_EQ(r.vertices[k].r, 200.0f);
    // Colours are doubled and limited to 255: red 100 gives 200, while green 200 would give 400.
    EXPECT_FLOAT_EQ(r.vertices[k].g, 255.0f);
    EXPECT_FLOAT_EQ(r.vertices[k].a, 255.0f);
    // Picks out the lowest corner, at 786432 + 100 * 1.875 = 786619.5; the other two lie at
    // 786525.75.
    if (r.vertices[k].y > 786600.0f) {
      EXPECT_FLOAT_EQ(r.vertices[k].tmuvtx[0].tow, (200.0f - 1.0f) * 0.5f);
    }
  }
  EXPECT_TRUE(sawCorner);
  uint8_t line[16] = {0, 0, 0, 0, 200, 10, 10, 0x40};
  DrawLineFlat2(line, 5000);
  // Unlike the textured triangle, a line keeps its doubled red of 400 without the limit.
  EXPECT_FLOAT_EQ(gGlide.PolygonBatch[1].vertices[0].r, 400.0f);
  EXPECT_FLOAT_EQ(gGlide.PolygonBatch[1].vertices[0].oow, static_cast<float>(2.0 / 5000 * 0.1));
  // Depth 0 would make the division behind oow infinite, so the result has to be finite.
  DrawLineFlat2(line, 0);
  EXPECT_TRUE(std::isfinite(gGlide.PolygonBatch[2].vertices[0].oow));
}

}  // namespace
