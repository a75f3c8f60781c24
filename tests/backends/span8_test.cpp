// Pixel tests of the 8-bit span fillers on small palettised targets chosen through InitVariables:
// every polygon mode against its rule on a table of spans, the rectangle, line and mesh rules,
// the edge cases of the keyed and lit modes, and the MMX twins against the plain fillers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backends/software/batch.h"
#include "backends/software/raster.h"
#include "backends/software/scan8.h"
#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {

RasterVertex P(int x, int y, int u = 0, int v = 0, int extra = 0) {
  RasterVertex r{};
  r.x = x;
  r.y = y;
  r.u = u * 65536;
  r.v = v * 65536;
  r.extra = extra * 65536;
  return r;
}

struct Lcg {
  uint32_t s;
  int32_t Next(int32_t lo, int32_t hi) {
    s = s * 1664525u + 1013904223u;
    return lo + int32_t((s >> 8) % uint32_t(hi - lo + 1));
  }
};

uintptr_t Address(const std::vector<uint8_t>& t) { return reinterpret_cast<uintptr_t>(t.data()); }

struct Span8Test : ::testing::Test {
  TestTarget8 target{16, 16};
  TestVram vram;
  std::vector<uint8_t> page = std::vector<uint8_t>(PAGE_SLOT_BYTES, 0);
  std::vector<uint8_t> table = std::vector<uint8_t>(256 * 256);  // a 256 x 256 table
  std::vector<uint8_t> map = std::vector<uint8_t>(256);
  std::vector<uint8_t> maps = std::vector<uint8_t>(512);  // M1 and M2 of mode 39

  void SetUp() override {
    Lcg r{3};
    for (int i = 0; i < 256 * 256; ++i) {
      page[size_t(i)] = uint8_t(r.Next(0, 7) == 0 ? 0 : r.Next(1, 255));
      table[size_t(i)] = uint8_t(r.Next(0, 255));
    }
    for (auto& m : map) m = uint8_t(r.Next(0, 255));
    for (auto& m : maps) m = uint8_t(r.Next(0, 255));
    Start(16, 16);
  }
  void Start(int w, int h, uint8_t fill = 0, int32_t variant = 0) {
    ResetSoftwareBackend();
    target = TestTarget8(w, h, fill);
    InitVariables(vram.words.data(), nullptr, nullptr, target.desc(), nullptr, nullptr, nullptr, variant);
  }
  // A fresh target of the same size through InitVariables alone (no reset of the texture store).
  void Retarget(int w, int h, int32_t variant = 0) {
    target = TestTarget8(w, h, 0);
    InitVariables(vram.words.data(), nullptr, nullptr, target.desc(), nullptr, nullptr, nullptr, variant);
  }
  void Draw(const std::vector<RasterVertex>& v, uint32_t flags, uint8_t q, uintptr_t shade = 0,
            const void* clut = nullptr) {
    RasterDrawPrimitive(v.data(), int(v.size()), page.data(), shade, clut, q, flags);
  }
  std::string Row(int y, uint8_t background = 0) const {
    std::string s;
    for (int x = 0; x < target.width; ++x) s += target.at(x, y) == background ? '.' : '#';
    return s;
  }
};

// A one-row span and its attributes at the two ends.
struct SpanCase {
  int x0, length;
  RasterVertex left, right;
};

// The rule of each polygon mode for pixel x of a one-row span over destination byte d.
struct SpanRule {
  const Span8Test& t;
  const SpanCase& c;
  uint8_t q;
  std::vector<uint32_t> rotated;  // texel index of the rotated walk, per pixel of the span
  int32_t du, dv, de;
  SpanRule(const Span8Test& test, const SpanCase& span, uint8_t key) : t(test), c(span), q(key), rotated(size_t(span.length)) {
    const uint32_t rec = ReciprocalFixed(c.length);
    du = MulReciprocal(SubWrap(c.right.u, c.left.u), rec);
    dv = MulReciprocal(SubWrap(c.right.v, c.left.v), rec);
    de = MulReciprocal(SubWrap(c.right.extra, c.left.extra), rec);
    TextureWalk walk(c.right.u, c.right.v, du, dv);
    for (int k = 1; k <= c.length; ++k) rotated[size_t(c.length - k)] = walk.Next();
  }
  static uint32_t Row(int32_t extra) { return ((uint32_t(extra) >> 16) & 0xFF) << 8; }
  uint8_t operator()(int mode, int x, uint8_t d) const {
    const int i = x - c.x0, k = c.length - i;  // pixel xL + i = xR - k
    const uint32_t ri = rotated[size_t(i)];
    const uint8_t rt = t.page[ri];
    // Modes 5, 7, 39: plain 16.16 steps from the right end.
    const int32_t u = SubWrap(c.right.u, MulWrap(k, du)), v = SubWrap(c.right.v, MulWrap(k, dv));
    const int32_t e = SubWrap(c.right.extra, MulWrap(k, de));
    const uint32_t pi = TexelIndex(u, v);
    const uint8_t pt = t.page[pi];
    switch (mode) {
      case 0: return q;
      case 1: return rt;
      case 4: return t.table[Row(AddWrap(c.left.extra, MulWrap(i < 1 ? 1 : i, de))) | q];
      case 5: return t.table[Row(e) | pt];
      case 6: return rt == q ? d : rt;
      case 7: return pt == q ? d : t.table[Row(e) | pt];
      case 8: return t.map[q];
      case 10: return t.map[rt];
      case 11: return rt == q ? d : t.map[rt];
      case 12: return t.map[d];
      case 13: return t.table[uint32_t(rt) << 8 | d];
      case 14: return rt == q ? d : t.table[uint32_t(rt) << 8 | d];
      case 38: return t.page[(ri & 0xFF00) | uint8_t(t.map[ri & 0xFF] + q)];
      case 39: {
        const uint32_t col = pi & 0xFF;
        const uint8_t texel = t.page[(pi & 0xFF00) | uint8_t(t.maps[col] + q)];
        return t.table[uint32_t(t.maps[256 + col]) << 8 | texel];
      }
      default: return d;  // modes that draw nothing
    }
  }
};

uintptr_t ShadeFor(const Span8Test& t, int mode) {
  switch (mode) {
    case 4: case 5: case 7: case 13: case 14: case 39: return Address(t.table);
    default: return Address(t.map);
  }
}

std::vector<SpanCase> SpanCases(int width, uint32_t seed) {
  Lcg r{seed};
  std::vector<SpanCase> spans;
  for (int x0 = 0; x0 < 8; ++x0)
    for (int length = 1; x0 + length <= width; ++length) {
      SpanCase c{x0, length, P(0, 0), P(0, 0)};
      for (RasterVertex* v : {&c.left, &c.right}) {
        v->u = r.Next(-300, 600) * 65536 + r.Next(0, 65535);
        v->v = r.Next(-300, 600) * 65536 + r.Next(0, 65535);
        v->extra = r.Next(0, 255) * 65536 + r.Next(0, 65535);
      }
      spans.push_back(c);
    }
  return spans;
}

std::vector<RasterVertex> SpanQuad(const SpanCase& c) {
  std::vector<RasterVertex> v = {c.left, c.right, c.right, c.left};
  v[0].x = v[3].x = c.x0;
  v[1].x = v[2].x = c.x0 + c.length;
  v[0].y = v[1].y = 0;
  v[2].y = v[3].y = 1;
  return v;
}

}  // namespace

TEST_F(Span8Test, AnEightBitTargetSelectsTheEightBitTables) {
  EXPECT_EQ(gRaster.spanTable, SpanTable8());
  EXPECT_EQ(gRaster.RasterTarget.depth, 0);
  Start(16, 16, 0, 1);
  EXPECT_EQ(gRaster.spanTable, SpanTable8Mmx());
  // A pitch shorter than a row of bytes leaves no target.
  SurfaceDesc narrow = target.desc();
  narrow.lPitch = 15;
  InitVariables(vram.words.data(), nullptr, nullptr, narrow, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(gRaster.RasterTarget.base, nullptr);
}

TEST_F(Span8Test, TheBatchIsNotDrawnIntoAnEightBitTarget) {
  // The batch carries the library's 16-bit colour and shade tables, which no 8-bit filler can read.
  InitSurfaces(vram.desc());
  InitGouraud(1, 1);
  const auto env = DrawEnvBytes(0, 0, 320, 256);
  PutDrawEnv(env.data());
  auto tile = TilePacket(0, 0, 8, 8, 200, 200, 200);
  DrawTile(tile.data(), 0);
  EXPECT_EQ(gBatch.batchCount, 1u);
  RenderScene();
  EXPECT_EQ(gBatch.batchCount, 0u);
  ShowPage(0, 0, 16, 16, 0);
  EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 0), 256);
}

TEST_F(Span8Test, PolygonModesFollowTheirRules) {
  const std::vector<SpanCase> spans = SpanCases(16, 11);
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 37, 38, 39, 40, 41};
  for (int mode : modes) {
    for (const SpanCase& c : spans) {
      const uint8_t q = uint8_t(c.length * 13 % 5 == 0 ? 0 : page[size_t(c.length * 977)]);  // often a texel value
      Retarget(16, 2);
      for (size_t i = 0; i < target.pixels.size(); ++i) target.pixels[i] = uint8_t(i * 71 + 5);
      const std::vector<uint8_t> before = target.pixels;
      Draw(SpanQuad(c), uint32_t(mode), q, ShadeFor(*this, mode), maps.data());
      const SpanRule rule(*this, c, q);
      for (int x = 0; x < 16; ++x) {
        const uint8_t d = before[size_t(x)];
        const bool inside = x >= c.x0 && x < c.x0 + c.length;
        ASSERT_EQ(target.at(x, 0), inside ? rule(mode, x, d) : d)
            << "mode " << mode << " span " << c.x0 << "+" << c.length << " x " << x;
      }
      ASSERT_TRUE(std::equal(before.begin() + 16, before.end(), target.pixels.begin() + 16)) << mode;
    }
  }
}

TEST_F(Span8Test, FillRuleAndMesh) {
  Draw({P(0, 0), P(4, 0), P(4, 4), P(0, 4)}, 0, 9);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, y), (x < 4 && y < 4) ? 9 : 0) << x << "," << y;
  // Mode 9: pixels whose x + y is even; a span starting at odd x + y starts one pixel in.
  Start(16, 16);
  Draw({P(1, 0), P(7, 0), P(7, 2), P(1, 2)}, 9, 7);
  EXPECT_EQ(Row(0), "..#.#.#.........");
  EXPECT_EQ(Row(1), ".#.#.#..........");
  // A one-pixel span with p = 1 writes nothing.
  Start(16, 16);
  Draw({P(3, 0), P(4, 0), P(4, 1), P(3, 1)}, 9, 7);
  EXPECT_EQ(Row(0), "................");
}

TEST_F(Span8Test, LitModesAtTheEndsOfASpan) {
  for (int i = 0; i < 256 * 256; ++i) table[size_t(i)] = uint8_t(i >> 8);  // T[s * 256 + c] = s
  // Mode 4: the first two pixels share the shade row of extraL + dextra.
  Draw({P(0, 0, 0, 0, 0), P(8, 0, 0, 0, 8), P(8, 1, 0, 0, 8), P(0, 1, 0, 0, 0)}, 4, 3, Address(table));
  const uint8_t expected4[8] = {1, 1, 2, 3, 4, 5, 6, 7};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(target.at(x, 0), expected4[x]) << x;
  // A one-pixel span has zero gradients: mode 4 takes the row of extraL, mode 5 that of extraR
  // and the texel at (uR, vR).
  Start(16, 16);
  Draw({P(2, 0, 0, 0, 10), P(3, 0, 0, 0, 20), P(3, 1, 0, 0, 20), P(2, 1, 0, 0, 10)}, 4, 3, Address(table));
  EXPECT_EQ(target.at(2, 0), 10);
  for (int i = 0; i < 256 * 256; ++i) table[size_t(i)] = uint8_t(((i >> 8) << 4) | (i & 15));
  page[5 * 256 + 7] = 3;  // (uR, vR) = (7, 5)
  page[0] = 9;            // (uL, vL) = (0, 0)
  Draw({P(2, 0, 0, 0, 1), P(3, 0, 7, 5, 2), P(3, 1, 7, 5, 2), P(2, 1, 0, 0, 1)}, 5, 0, Address(table));
  EXPECT_EQ(target.at(2, 0), (2 << 4) | 3);
}

TEST_F(Span8Test, KeysAreComparedBeforeTheLookup) {
  std::fill(page.begin(), page.end(), uint8_t(4));
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i + 1);  // M[4] = 5, not the key
  for (int i = 0; i < 256 * 256; ++i) table[size_t(i)] = 200;
  const std::vector<RasterVertex> quad = {P(0, 0), P(8, 0, 8, 0), P(8, 4, 8, 4), P(0, 4, 0, 4)};
  for (int mode : {6, 7, 11, 14, 33, 34}) {
    Start(16, 16, 1);
    Draw(quad, uint32_t(mode), 4, mode == 7 || mode == 14 ? Address(table) : Address(map));
    EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 1), 256) << mode;
  }
  // Mode 1 draws texel 0 as palette index 0; mode 6 with key 0 keeps the destination there.
  std::fill(page.begin(), page.end(), uint8_t(0));
  Start(16, 16, 1);
  Draw(quad, 1, 0);
  EXPECT_EQ(target.at(3, 2), 0);
  Start(16, 16, 1);
  Draw(quad, 6, 0);
  EXPECT_EQ(target.at(3, 2), 1);
}

TEST_F(Span8Test, RecolourWithTheIdentityMapKeepsTheTarget) {
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
  Start(16, 16);
  for (size_t i = 0; i < target.pixels.size(); ++i) target.pixels[i] = uint8_t(i * 37);
  const std::vector<uint8_t> before = target.pixels;
  Draw({P(0, 0), P(16, 0), P(16, 16), P(0, 16)}, 12, 0, Address(map));
  EXPECT_EQ(target.pixels, before);
}

TEST_F(Span8Test, UprightEdgesAndRemap) {
  // Modes 33 and 34 draw a slanted quad with vertical sides at each edge's upper x.
  std::fill(page.begin(), page.end(), uint8_t(6));
  map[6] = 99;
  for (int mode : {33, 34}) {
    Start(16, 16);
    Draw({P(2, 0), P(8, 0), P(12, 6), P(6, 6)}, uint32_t(mode), 0, Address(map));
    for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(y), "..######........") << mode << " " << y;
  }
  // Mode 38 with M[u] = u and q = 16 samples every texel 16 columns further on, wrapping at 256.
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = uint8_t(i & 0xFF);
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(i);
  Start(16, 16);
  Draw({P(0, 0, 240, 0), P(16, 0, 256, 0), P(16, 1, 256, 0), P(0, 1, 240, 0)}, 38, 16, Address(map));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(target.at(x, 0), uint8_t(240 + x + 16)) << x;
}

TEST_F(Span8Test, Rectangles) {
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = uint8_t((i & 0xFF) ^ (i >> 8));
  auto rect = [&](int mode, int x0, int y0, int x1, int y1, int u0, int v0, const RectParams* params, uint8_t q) {
    std::vector<RasterVertex> v = {P(x0, y0, u0, v0), P(x1, y1, u0 + (x1 - x0), v0 + (y0 - y1))};
    RasterDrawPrimitive(v.data(), 2, page.data(), reinterpret_cast<uintptr_t>(params), nullptr, q, uint32_t(mode) | 0x10100);
  };
  // u0 = 250, du = 1: mode 31 reads columns 250-255 then 0-3 of the same row, mode 26 runs on
  // into the next texel row.
  const RectParams none{0, nullptr, nullptr};
  rect(31, 0, 1, 10, 0, 250, 3, &none, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(target.at(x, 15), page[size_t(3 * 256 + (250 + x) % 256)]) << x;
  Start(16, 16);
  rect(26, 0, 1, 10, 0, 250, 3, &none, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(target.at(x, 15), page[size_t(3 * 256 + 250 + x)]) << x;
  // The first row lands on target row height - y0; the row-offset table shifts each texel row.
  std::vector<int32_t> offsets(256, 0);
  offsets[5] = 7 * 65536;
  const RectParams shifted{0, nullptr, offsets.data()};
  Start(16, 16);
  rect(26, 4, 12, 8, 10, 10, 4, &shifted, 0);  // rows 4 and 5 of the texture
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(target.at(4 + x, 4), page[size_t(4 * 256 + 10 + x)]) << x;
    EXPECT_EQ(target.at(4 + x, 5), page[size_t(5 * 256 + 17 + x)]) << x;
  }
  EXPECT_EQ(Row(3), "................");
  EXPECT_EQ(Row(6), "................");
  // Keyed modes: 27 writes t, 28 M[t], 29 T[d * 256 + t], all skipping t = q.
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint8_t(255 - i);
  for (int i = 0; i < 256 * 256; ++i) table[size_t(i)] = uint8_t((i >> 8) + (i & 0xFF));
  const RectParams mapped{0, map.data(), nullptr}, blended{0, table.data(), nullptr};
  const uint8_t q = page[0];
  struct Case {
    int mode;
    const RectParams* params;
  } cases[] = {{27, &none}, {28, &mapped}, {29, &blended}};
  for (const Case& c : cases) {
    Start(16, 16, 50);
    rect(c.mode, 0, 16, 16, 0, 0, 0, c.params, q);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t t = page[size_t(y * 256 + x)];
        const uint8_t expected = t == q ? 50 : c.mode == 27 ? t : c.mode == 28 ? map[t] : uint8_t(50 + t);
        ASSERT_EQ(target.at(x, y), expected) << c.mode << " " << x << "," << y;
      }
  }
  // Mode 28 and 29 without a table draw nothing.
  Start(16, 16, 50);
  rect(29, 0, 16, 16, 0, 0, 0, &none, q);
  EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 50), 256);
}

TEST_F(Span8Test, LinesAndPoints) {
  std::vector<RasterVertex> line = {P(-5, 3), P(30, 3)};
  Draw(line, FLAGS_LINE, 0x5A);
  EXPECT_EQ(Row(3), "################");
  Start(16, 16);
  gRaster.scan.EdgeChainLeft[0] = P(0, 0);
  gRaster.scan.EdgeChainLeft[1] = P(2, 5);
  SpanTable8()->entries[37](SpanArgs{nullptr, 0, 0, nullptr, 0x77});
  const int xs[5] = {0, 0, 0, 1, 1};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(target.at(xs[y], y), 0x77) << y;
  EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 0x77), 5);
  // Points count their rows from the bottom; points outside are skipped.
  Start(16, 16);
  const PlotPoint8 points[3] = {{1, 0, 9, {}}, {2, 15, 8, {}}, {16, 0, 7, {}}};
  PlotPoints8(points, 3);
  EXPECT_EQ(target.at(1, 15), 9);
  EXPECT_EQ(target.at(2, 0), 8);
  EXPECT_EQ(std::count(target.pixels.begin(), target.pixels.end(), 0), 254);
}

TEST_F(Span8Test, ShortSpanLimitChangesNothing) {
  const std::vector<RasterVertex> tri = {P(0, 0, 0, 0, 0), P(15, 2, 40, 9, 200), P(4, 15, 3, 70, 90)};
  Draw(tri, 5, 0, Address(table));
  const std::vector<uint8_t> first = target.pixels;
  Start(16, 16);
  SetShortSpanLimit(0);
  Draw(tri, 5, 0, Address(table));
  EXPECT_EQ(target.pixels, first);
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint8_t p) { return p != 0; }), 60);
}

TEST_F(Span8Test, MmxTwinsDrawThePlainPixels) {
  if (!ProcessorHasSpanSimd()) GTEST_SKIP() << "no SSE2";
  for (int e = 0; e <= SPAN_MODE_COUNT; ++e) {
    if (e == 1 || e == 6) EXPECT_NE(SpanTable8Mmx()->entries[e], SpanTable8()->entries[e]) << e;
    else EXPECT_EQ(SpanTable8Mmx()->entries[e], SpanTable8()->entries[e]) << e;
  }
  constexpr int width = 64;
  for (int mode : {0, 5}) {
    for (const SpanCase& c : SpanCases(width, 5)) {
      std::vector<uint8_t> drawn[2];
      for (int variant : {0, 1}) {
        Retarget(width, 2, variant);
        Draw(SpanQuad(c), uint32_t(mode), 0x3C, Address(table));
        drawn[variant] = target.pixels;
      }
      ASSERT_EQ(drawn[1], drawn[0]) << "mode " << mode << " span " << c.x0 << "+" << c.length;
    }
  }
  // A whole polygon, several edges.
  const std::vector<RasterVertex> poly = {P(3, 0, 0, 0, 0), P(60, 5, 200, 30, 255), P(50, 40, 90, 250, 30), P(0, 20, 10, 100, 120)};
  std::vector<uint8_t> drawn[2];
  for (int variant : {0, 1}) {
    Start(64, 48, 0, variant);
    Draw(poly, 5, 0, Address(table));
    drawn[variant] = target.pixels;
  }
  EXPECT_EQ(drawn[1], drawn[0]);
}
