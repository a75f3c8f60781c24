// Pixel-exact tests of the pipeline and the 16-bit fillers on small RGB565 targets.
#include <gtest/gtest.h>

#include <vector>

#include "backends/software/raster.h"
#include "backends/software/scan16.h"
#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {
RasterVertex P(int x, int y, int u = 0, int v = 0) {
  RasterVertex r{};
  r.x = x;
  r.y = y;
  r.u = u * 65536;
  r.v = v * 65536;
  return r;
}
RasterVertex Shaded(int x, int y, int level) {
  RasterVertex r = P(x, y);
  r.r = r.g = r.b = level * 65536;
  return r;
}

struct RasterTest : SoftwareBackendTest {
  void SetUp() override { Start(16, 16); }
  void Draw(const std::vector<RasterVertex>& v, uint32_t flags, uint32_t colour = 0xFFFF, const uint8_t* page = nullptr,
            uintptr_t shade = 0, const void* clut = nullptr) {
    RasterDrawPrimitive(v.data(), int(v.size()), page, shade, clut, colour, flags);
  }
  uintptr_t Shade() const { return reinterpret_cast<uintptr_t>(gTextures.ShadeTables); }
  // Rows and columns written, as a string picture for readable failures.
  std::string Picture(uint16_t background = 0) const {
    std::string s;
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < target.width; ++x) s += target.at(x, y) == background ? '.' : '#';
      s += '\n';
    }
    return s;
  }
  std::vector<uint8_t> page = std::vector<uint8_t>(PAGE_SLOT_BYTES, 0);
  std::vector<uint16_t> clutPixels = std::vector<uint16_t>(256, 0);
};
}  // namespace

TEST_F(RasterTest, FillRuleLeavesTheLastRowAndColumn) {
  Draw({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, y), (x < 4 && y < 4) ? 0xFFFF : 0) << x << "," << y;
}

TEST_F(RasterTest, SharedEdgesAreDrawnOnce) {
  // Two triangles sharing a diagonal, blended 50/50 over white: a pixel blended twice would be
  // darker, one left out stays white.
  Start(16, 16, true, 0xFFFF);
  for (int t = 0; t < 256; ++t) page[size_t(t)] = 1;
  clutPixels[1] = 0;
  const uint32_t mask = gTextures.BlendMask;
  Draw({P(1, 1), P(13, 2), P(3, 14)}, 22, mask, page.data(), 0, clutPixels.data());
  Draw({P(13, 2), P(14, 13), P(3, 14)}, 22, mask, page.data(), 0, clutPixels.data());
  const uint16_t once = BlendHalf(0, 0xFFFF, mask);
  int blended = 0;
  for (uint16_t p : target.pixels) {
    EXPECT_TRUE(p == 0xFFFF || p == once) << std::hex << p;
    blended += (p == once);
  }
  EXPECT_GT(blended, 100);
}

TEST_F(RasterTest, FlatTopAndDegenerateShapes) {
  Draw({P(0, 0), P(10, 0), P(5, 10)}, 0);
  // Rows 0..9 drawn, row 10 not; row 0 from column 0 to 9.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, 0), x < 10 ? 0xFFFF : 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, 10), 0);
  EXPECT_NE(target.at(5, 9), 0);
  // No height: nothing.
  Start(16, 16);
  Draw({P(0, 3), P(10, 3), P(5, 3)}, 0);
  EXPECT_EQ(target.countNot(0), 0);
  // A repeated vertex leaves a triangle.
  Draw({P(0, 0), P(10, 0), P(10, 0), P(0, 10)}, 0);
  EXPECT_GT(target.countNot(0), 0);
}

TEST_F(RasterTest, TargetClipIsInclusiveAndRoundsTiesToEven) {
  // A clip stage may grow the list up to RASTER_MAX_VERTICES.
  RasterVertex list[RASTER_MAX_VERTICES] = {P(0, 0), P(16, 0), P(0, 8)};
  int n = 3;
  ASSERT_EQ(ClipToTarget(list, &n, 0), 1);
  EXPECT_EQ(n, 3);  // x = width is inside
  RasterVertex wide[RASTER_MAX_VERTICES] = {P(0, 0), P(17, 0), P(0, 16)};
  n = 3;
  ASSERT_EQ(ClipToTarget(wide, &n, 0), 1);
  EXPECT_EQ(n, 4);
  bool crossing = false;
  for (int i = 0; i < n; ++i) crossing = crossing || (wide[i].x == 16 && wide[i].y == 0);
  EXPECT_TRUE(crossing);
  // The crossing at x = 16 lies halfway between x = 14 and 18: u 10.5 rounds to 10, 11.5 to 12.
  for (auto [uP, expected] : {std::pair{10, 10}, std::pair{11, 12}}) {
    RasterVertex half[RASTER_MAX_VERTICES] = {P(14, 8), P(14, 0), P(18, 0)};
    half[0].u = half[1].u = uP;
    half[2].u = uP + 1;
    int m = 3;
    ASSERT_EQ(ClipToTarget(half, &m, 0), 1);
    bool checked = false;
    for (int i = 0; i < m; ++i)
      if (half[i].x == 16 && half[i].y == 0) {
        EXPECT_EQ(half[i].u, expected);
        checked = true;
      }
    EXPECT_TRUE(checked);
  }
}

TEST_F(RasterTest, LinesThroughTheLineFlags) {
  Draw({P(-5, 3), P(30, 3)}, FLAGS_LINE, 0x1234);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, 3), 0x1234) << x;
  Start(16, 16);
  Draw({P(20, 3), P(30, 8)}, FLAGS_LINE, 0x1234);
  EXPECT_EQ(target.countNot(0), 0);
  Draw({P(1, 1), P(5, 1), P(3, 4)}, FLAGS_LINE, 0x1234);  // a line stage needs exactly two
  EXPECT_EQ(target.countNot(0), 0);
}

TEST_F(RasterTest, DrawLine16Steps) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {10, 10, 10, 10, {}},
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},  // x step 26214
      {14, 14, 18, 14, {{14, 14}, {15, 14}}},
  };
  for (const Case& c : cases) {
    Start(16, 16);
    gRaster.scan.EdgeChainLeft[0] = P(c.x0, c.y0);
    gRaster.scan.EdgeChainLeft[1] = P(c.x1, c.y1);
    DrawLine16(SpanArgs{nullptr, 0, 0, nullptr, 0x7777});
    EXPECT_EQ(target.countNot(0), int(c.pixels.size()));
    for (auto [x, y] : c.pixels) EXPECT_EQ(target.at(x, y), 0x7777) << x << "," << y;
  }
}

TEST_F(RasterTest, RotatedTextureWalk) {
  // uR = 10.0, du = -0.5: each step loses one 2^-16 unit, so pixel xR - k samples column
  // 9 + k/2 for even k instead of 10 + k/2.
  TextureWalk w(10 * 65536, 0, -32768, 0);
  EXPECT_EQ(w.Next() & 0xFF, 10u);  // k = 1: 10.5 - 2^-16
  EXPECT_EQ(w.Next() & 0xFF, 10u);  // k = 2: 11 - 2 units
  EXPECT_EQ(w.Next() & 0xFF, 11u);
  // u = 256.5 samples the column of 0.5.
  TextureWalk a(256 * 65536 + 32768 + 65536, 0, 65536, 0), b(32768 + 65536, 0, 65536, 0);
  EXPECT_EQ(a.Next(), b.Next());
}

TEST_F(RasterTest, GouraudTexturedKeyAndShade) {
  Start(16, 16, true, 0x1111);
  gTextures.ClutRGB[0][5][0] = 31;
  gTextures.ClutRGB[0][5][1] = 16;
  gTextures.ClutRGB[0][5][2] = 8;
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = (i & 0xFF) < 4 ? 0 : 5;  // columns 0..3 keyed
  const void* clut = gTextures.ClutRGB[0];
  auto quad = [](int level) {
    std::vector<RasterVertex> v = {Shaded(0, 0, level), Shaded(8, 0, level), Shaded(8, 4, level), Shaded(0, 4, level)};
    v[1].u = v[2].u = 8 * 65536;
    return v;
  };
  Draw(quad(31), 7, 0, page.data(), Shade(), clut);
  EXPECT_EQ(target.at(1, 1), 0x1111);  // texel 0: destination kept
  EXPECT_EQ(target.at(6, 1), Rgb565(31, 16, 8));
  Draw(quad(0), 7, 0, page.data(), Shade(), clut);
  EXPECT_EQ(target.at(6, 1), 0);
  // Mode 5 draws texel 0 as its colour-table entry.
  Draw(quad(31), 5, 0, page.data(), Shade(), clut);
  EXPECT_EQ(target.at(1, 1), 0);
}

TEST_F(RasterTest, OnePixelSpanTakesLeftShadeAndRightTexel) {
  for (int i = 0; i < 256; ++i) gTextures.ClutRGB[0][i][0] = gTextures.ClutRGB[0][i][1] = gTextures.ClutRGB[0][i][2] = 31;
  page[1] = 1;  // texel (uR, vR) = (1, 0)
  // A one-pixel-wide sliver: left edge at x = 0 with level 10, right at x = 1 with level 31.
  std::vector<RasterVertex> v = {Shaded(0, 0, 10), Shaded(1, 0, 31), Shaded(1, 1, 31), Shaded(0, 1, 10)};
  v[1].u = v[2].u = 1 * 65536;  // uR = 1: the walk's first step samples column 0
  Draw(v, 7, 0, page.data(), Shade(), gTextures.ClutRGB[0]);
  EXPECT_EQ(target.at(0, 0), Rgb565(10, 10, 10));
}

TEST_F(RasterTest, GouraudComponents) {
  struct Case {
    uint32_t components;
    int level, expected;
  } cases[] = {{0x3F3F3F, 16, 17}, {0x3F3F3F, 0, 1}, {0x3F3F3F, 31, 31}, {0x1F1F1F, 16, 16}, {0x1F1F1F, 0, 0}};
  for (const Case& c : cases) {
    Start(16, 16);
    Draw({Shaded(0, 0, c.level), Shaded(4, 0, c.level), Shaded(4, 2, c.level), Shaded(0, 2, c.level)}, 4, c.components,
         nullptr, Shade());
    EXPECT_EQ(target.at(1, 1), Rgb565(c.expected, c.expected, c.expected)) << c.components << " " << c.level;
  }
  // A one-pixel span takes the right edge's shades.
  Start(16, 16);
  Draw({Shaded(0, 0, 4), Shaded(1, 0, 20), Shaded(1, 1, 20), Shaded(0, 1, 4)}, 4, 0x1F1F1F, nullptr, Shade());
  EXPECT_EQ(target.at(0, 0), Rgb565(20, 20, 20));
}

TEST_F(RasterTest, ShortAndLongSpansGiveTheSamePixels) {
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = uint8_t(i * 7);
  for (int i = 0; i < 256; ++i) clutPixels[size_t(i)] = uint16_t(i * 257);
  for (int width : {10, 11}) {
    Start(16, 16);
    std::vector<RasterVertex> v = {P(0, 0), P(width, 0, 33, 0), P(width, 3, 33, 5), P(0, 3, 0, 5)};
    Draw(v, 6, 0, page.data(), 0, clutPixels.data());
    TextureWalk walk(33 * 65536, 0, MulReciprocal(33 * 65536, ReciprocalFixed(width)), 0);
    for (int k = 1; k <= width; ++k) {
      const uint8_t t = page[walk.Next()];
      if (t != 0) {
        EXPECT_EQ(target.at(width - k, 0), clutPixels[t]) << width << " " << k;
      }
    }
  }
}

TEST_F(RasterTest, MeshAndUprightModes) {
  Draw({P(1, 0), P(7, 0), P(7, 2), P(1, 2)}, 9, 0xABCD);
  // Row 0 starts at x = 1 (odd): first pixel written is x = 2.
  EXPECT_EQ(target.at(1, 0), 0);
  EXPECT_EQ(target.at(2, 0), 0xABCD);
  EXPECT_EQ(target.at(1, 1), 0xABCD);
  EXPECT_EQ(target.at(2, 1), 0);
  // Upright: a slanted quad is drawn with vertical sides at each edge's upper x.
  Start(16, 16);
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = 1;
  clutPixels[1] = 0x0F0F;
  Draw({P(2, 0), P(8, 0), P(12, 6), P(6, 6)}, 33, 0, page.data(), 0, clutPixels.data());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, y), (x >= 2 && x < 8) ? 0x0F0F : 0) << x << "," << y;
}

TEST_F(RasterTest, BlendModes) {
  const uint32_t M = 0xE79C;
  EXPECT_EQ(BlendHalf(0xFFFF, 0, M), 0x73CE);
  EXPECT_EQ(BlendHalf(0xF800, 0x001F, M), 0x700E);
  for (uint16_t d : {uint16_t(0x1234), uint16_t(0xFFFF), uint16_t(0x8410)}) {
    EXPECT_EQ(BlendQuarter(d, d, M), d & M);
    EXPECT_EQ(BlendThreeQuarter(d, d, M), d & M);
  }
  // Mode 22 keeps keyed texels; mode 19 blends texel 0 like any other.
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = (i & 1) ? 3 : 0;
  clutPixels[0] = 0xFFFF;
  clutPixels[3] = 0xFFFF;
  std::vector<RasterVertex> q = {P(0, 0), P(4, 0, 4, 0), P(4, 1, 4, 1), P(0, 1, 0, 1)};
  Draw(q, 22, M, page.data(), 0, clutPixels.data());
  int kept = 0;
  for (int x = 0; x < 4; ++x) kept += target.at(x, 0) == 0;
  EXPECT_EQ(kept, 2);
  Start(16, 16);
  Draw(q, 19, M, page.data(), 0, clutPixels.data());
  for (int x = 0; x < 4; ++x) EXPECT_EQ(target.at(x, 0), 0x73CE);
  // Mode 23: colour in the low half, mask in the high half.
  Start(16, 16, true, 0xFFFF);
  Draw(q, 23, (M << 16) | 0x0000);
  EXPECT_EQ(target.at(0, 0), 0x73CE);
}

TEST_F(RasterTest, RecolourWithIdentityTablesKeepsTheTarget) {
  Start(16, 16, true, Rgb565(21, 9, 30));
  std::vector<uint16_t> tables(96);
  for (int i = 0; i < 32; ++i) {
    tables[size_t(i)] = uint16_t(i << 11);
    tables[size_t(32 + i)] = uint16_t(i << 6);
    tables[size_t(64 + i)] = uint16_t(i);
  }
  // shifts: s0 (blue) 0, s1 (green) 6, s2 (red) 11.
  Draw({P(0, 0), P(16, 0), P(16, 16), P(0, 16)}, 12, 0x0B0600, nullptr, reinterpret_cast<uintptr_t>(tables.data()));
  EXPECT_EQ(target.countNot(Rgb565(21, 9, 30)), 0);
  // Modes 13 and 14 with one block per texel read nothing beyond the target's last pixel.
  std::vector<uint16_t> blocks(96 * 256);
  for (int t = 0; t < 256; ++t) std::copy(tables.begin(), tables.end(), blocks.begin() + 96 * t);
  Draw({P(0, 0), P(16, 0), P(16, 16), P(0, 16)}, 13, 0x0B0600, page.data(), reinterpret_cast<uintptr_t>(blocks.data()));
  EXPECT_EQ(target.countNot(Rgb565(21, 9, 30)), 0);
}

TEST_F(RasterTest, Rectangles) {
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = uint8_t(i & 0xFF);
  for (int i = 0; i < 256; ++i) clutPixels[size_t(i)] = uint16_t(0x100 + i);
  // Corners through the rectangle stages: (x0, y0) bottom-left, (x1, y1) top-right.
  auto rect = [&](int mode, int x0, int y0, int x1, int y1, int u0) {
    std::vector<RasterVertex> v = {P(x0, y0, u0, 0), P(x1, y1, u0 + (x1 - x0), 0)};
    RasterDrawPrimitive(v.data(), 2, page.data(), 0, clutPixels.data(), 0, uint32_t(mode) | 0x10100);
  };
  rect(26, 5, 10, 6, 4, 0);
  // One column, its first row at height - y0 = 6, rows 6..11.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(target.at(5, y) != 0, y >= 6 && y < 12) << y;
  EXPECT_EQ(target.countNot(0), 6);
  // u0 = 250, du = 1: mode 26 runs on past column 255, mode 31 wraps.
  Start(16, 16);
  rect(26, 0, 1, 10, 0, 250);
  EXPECT_EQ(target.at(5, 15), 0x100 + 255);
  EXPECT_EQ(target.at(6, 15), 0x100 + 0);  // next texel row, column 0 (byte 256 of the page)
  Start(16, 16);
  std::vector<uint8_t> cells(PAGE_SLOT_BYTES, 0);
  for (int c = 0; c < 256; ++c) cells[size_t(2 * c)] = uint8_t(c);
  std::vector<RasterVertex> v = {P(0, 1, 250, 0), P(10, 0, 260, 0)};
  RasterDrawPrimitive(v.data(), 2, cells.data(), 0, clutPixels.data(), 0, 31 | 0x10100);
  EXPECT_EQ(target.at(5, 15), 0x100 + 255);
  EXPECT_EQ(target.at(6, 15), 0x100 + 0);
  EXPECT_EQ(target.at(9, 15), 0x100 + 3);
  // No width: nothing.
  Start(16, 16);
  rect(26, 5, 10, 5, 4, 0);
  EXPECT_EQ(target.countNot(0), 0);
}

TEST_F(RasterTest, ModesOutsideTheTableDrawNothing) {
  for (uint32_t mode : {8u, 10u, 34u, 41u, 42u, 200u, 255u}) {
    Draw({P(0, 0), P(8, 0), P(8, 8), P(0, 8)}, mode, 0xFFFF);
    EXPECT_EQ(target.countNot(0), 0) << mode;
  }
  // Mode 40 scans and draws nothing; unknown stages drop the primitive.
  Draw({P(0, 0), P(8, 0), P(8, 8), P(0, 8)}, 40);
  Draw({P(0, 0), P(8, 0), P(8, 8), P(0, 8)}, 0x0900);
  EXPECT_EQ(target.countNot(0), 0);
}

TEST_F(RasterTest, LevelsBeyondTheTablesStayInside) {
  // Mode 15 takes bits 16-23 of the intensity; a level above 31 reads inside the tables.
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = 1;
  std::vector<RasterVertex> v = {P(0, 0), P(8, 0), P(8, 8), P(0, 8)};
  for (auto& p : v) p.extra = 200 * 65536;
  Draw(v, 15, 0, page.data(), Shade(), gTextures.ClutRGB[0]);
  Draw(v, 17, 0xFFFFFF, nullptr, Shade());
  SUCCEED();
}

TEST_F(RasterTest, SpanTableSelection) {
  SetSpanVariant(7);
  SetRasterTarget(32, 1, 16, 16, 0, 16, 0, 16);
  EXPECT_EQ(gRaster.spanTable, &SpanTable16);  // an unknown variant keeps the table
  SetSpanVariant(1);
  SetRasterTarget(32, 1, 16, 16, 0, 16, 0, 16);
  Draw({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, 0, 0x5555);
  EXPECT_EQ(target.countNot(0), 16);  // the MMX variant draws the plain table's pixels
}
