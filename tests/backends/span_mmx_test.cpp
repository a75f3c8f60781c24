// The MMX 16-bit fillers against the plain ones on the same spans (every length from 1 pixel to a
// full row, at every 8-byte alignment): the same pixels wherever both walks sample the same texels
// and shades, the MMX walk's own samples where they do not, and the stated differences of modes 7
// and 15.
#include <gtest/gtest.h>

#include <vector>

#include "backends/software/raster.h"
#include "backends/software/scan16.h"
#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {

constexpr int WIDTH = 64;  // one full row of the target
constexpr int REPLACED[] = {0, 1, 4, 5, 6, 7, 12, 15, 40};

bool Replaced(int mode) {
  for (int m : REPLACED)
    if (m == mode) return true;
  return false;
}

// The attributes at the two ends of a one-row span.
struct SpanCase {
  int x0, length;
  RasterVertex left, right;
};

struct Lcg {
  uint32_t s;
  int32_t Next(int32_t lo, int32_t hi) {
    s = s * 1664525u + 1013904223u;
    return lo + int32_t((s >> 8) % uint32_t(hi - lo + 1));
  }
};

RasterVertex Attributes(Lcg& r) {
  RasterVertex v{};
  v.u = r.Next(-300, 600) * 65536 + r.Next(0, 65535);
  v.v = r.Next(-300, 600) * 65536 + r.Next(0, 65535);
  v.r = r.Next(0, 31) * 65536 + r.Next(0, 65535);
  v.g = r.Next(0, 31) * 65536 + r.Next(0, 65535);
  v.b = r.Next(0, 31) * 65536 + r.Next(0, 65535);
  v.extra = r.Next(0, 31) * 65536 + r.Next(0, 65535);
  return v;
}

// What one pixel samples: the texel index and the shade bits that pick its colour.
struct Sample {
  uint32_t index;
  uint32_t r, g, b;
  bool operator==(const Sample&) const = default;
};

struct MmxTest : SoftwareBackendTest {
  std::vector<uint8_t> page = std::vector<uint8_t>(PAGE_SLOT_BYTES, 0);
  std::vector<uint16_t> clutPixels = std::vector<uint16_t>(256);
  std::vector<uint8_t> clutRgb = std::vector<uint8_t>(3 * 256);
  std::vector<uint16_t> recolour = std::vector<uint16_t>(96);
  std::vector<uint16_t> background = std::vector<uint16_t>(size_t(WIDTH) * 2);

  void SetUp() override {
    Lcg r{7};
    for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = uint8_t(r.Next(0, 9) == 0 ? 0 : r.Next(1, 255));
    for (int i = 0; i < 256; ++i) {
      clutPixels[size_t(i)] = uint16_t(r.Next(0, 0xFFFF));
      for (int c = 0; c < 3; ++c) clutRgb[size_t(3 * i + c)] = uint8_t(r.Next(0, 31));
    }
    for (auto& t : recolour) t = uint16_t(r.Next(0, 0xFFFF));
    for (auto& p : background) p = uint16_t(r.Next(0, 0xFFFF));
    Start(WIDTH, 2);
  }
  uintptr_t Shade() const { return reinterpret_cast<uintptr_t>(gTextures.ShadeTables); }

  // Draws the span in `mode` with the plain (0) or MMX (1) variant over the background; row 0.
  std::vector<uint16_t> DrawSpan(int32_t variant, int mode, const SpanCase& c, uint32_t colourOrMask) {
    Start(WIDTH, 2, true, 0, variant);
    target.pixels = background;
    RasterVertex v[4] = {c.left, c.right, c.right, c.left};
    v[0].x = v[3].x = c.x0;
    v[1].x = v[2].x = c.x0 + c.length;
    v[0].y = v[1].y = 0;
    v[2].y = v[3].y = 1;
    uintptr_t shade = Shade();
    const void* clut = clutRgb.data();
    if (mode == 1 || mode == 6) clut = clutPixels.data();
    if (mode == 12) shade = reinterpret_cast<uintptr_t>(recolour.data());
    RasterDrawPrimitive(v, 4, page.data(), shade, clut, colourOrMask, uint32_t(mode));
    return std::vector<uint16_t>(target.pixels.begin(), target.pixels.begin() + WIDTH);
  }
};

// The per-pixel samples of both walks for a span: the plain fillers walk texels from the right
// end with the rotated step and mode 4's shades from the right; mode 15 takes its intensity one
// step ahead. The MMX fillers walk everything from the left end.
struct Walks {
  std::vector<Sample> plain, mmx;
  Walks(int mode, const SpanCase& c) : plain(size_t(c.length)), mmx(size_t(c.length)) {
    const int n = c.length;
    const uint32_t rec = ReciprocalFixed(n);
    auto grad = [&](int32_t l, int32_t r) { return MulReciprocal(SubWrap(r, l), rec); };
    const int32_t du = grad(c.left.u, c.right.u), dv = grad(c.left.v, c.right.v);
    const int32_t dr = grad(c.left.r, c.right.r), dg = grad(c.left.g, c.right.g), db = grad(c.left.b, c.right.b);
    const int32_t de = grad(c.left.extra, c.right.extra);
    TextureWalk walk(c.right.u, c.right.v, du, dv);
    for (int k = 1; k <= n; ++k) plain[size_t(n - k)].index = walk.Next();
    auto bits = [](int32_t value, uint32_t mask) { return (uint32_t(value) >> 16) & mask; };
    for (int k = 0; k < n; ++k) {
      Sample& m = mmx[size_t(k)];
      Sample& p = plain[size_t(k)];
      m.index = TexelIndex(AddWrap(c.left.u, MulWrap(k, du)), AddWrap(c.left.v, MulWrap(k, dv)));
      if (mode == 4) {
        m.r = bits(AddWrap(c.left.r, MulWrap(k, dr)), 0x7FF);
        m.g = bits(AddWrap(c.left.g, MulWrap(k, dg)), 0x7FF);
        m.b = bits(AddWrap(c.left.b, MulWrap(k, db)), 0x7FF);
        p.r = bits(SubWrap(c.right.r, MulWrap(n - k, dr)), 0x7FF);
        p.g = bits(SubWrap(c.right.g, MulWrap(n - k, dg)), 0x7FF);
        p.b = bits(SubWrap(c.right.b, MulWrap(n - k, db)), 0x7FF);
        m.index = p.index = 0;
      } else if (mode == 5 || mode == 7) {
        m.r = p.r = bits(AddWrap(c.left.r, MulWrap(k, dr)), 0xFF);
        m.g = p.g = bits(AddWrap(c.left.g, MulWrap(k, dg)), 0xFF);
        m.b = p.b = bits(AddWrap(c.left.b, MulWrap(k, db)), 0xFF);
      } else if (mode == 15) {
        m.r = m.g = m.b = bits(AddWrap(c.left.extra, MulWrap(k, de)), 0xFF);
        p.r = p.g = p.b = bits(AddWrap(c.left.extra, MulWrap(k + 1, de)), 0xFF);
      }
    }
  }
};

}  // namespace

TEST_F(MmxTest, SpanVariantSelectsTheMmxTable) {
  if (!ProcessorHasSpanSimd()) GTEST_SKIP() << "no SSE2";
  Start(WIDTH, 2, true, 0, 1);
  EXPECT_EQ(gRaster.spanTable, SpanTable16Mmx());
  EXPECT_NE(gRaster.spanTable, &SpanTable16);
  Start(WIDTH, 2, true, 0, 0);
  EXPECT_EQ(gRaster.spanTable, &SpanTable16);
  // Nine entries have twins; every other one, the rectangles, mode 22 and the line included, is
  // the plain routine itself.
  for (int e = 0; e <= SPAN_MODE_COUNT; ++e) {
    if (e > 0 && Replaced(e - 1)) EXPECT_NE(SpanTable16Mmx()->entries[e], SpanTable16.entries[e]) << e;
    else EXPECT_EQ(SpanTable16Mmx()->entries[e], SpanTable16.entries[e]) << e;
  }
}

TEST_F(MmxTest, TwinsGiveThePlainPixelsWhereTheirWalksAgree) {
  if (!ProcessorHasSpanSimd()) GTEST_SKIP() << "no SSE2";
  Lcg rnd{99};
  std::vector<SpanCase> spans;
  for (int x0 = 0; x0 < 4; ++x0)
    for (int length = 1; x0 + length <= WIDTH; ++length) spans.push_back({x0, length, Attributes(rnd), Attributes(rnd)});
  for (int mode : REPLACED) {
    int agreeing = 0, pixels = 0;
    for (const SpanCase& c : spans) {
      const uint32_t com = mode == 0 ? 0xBEEF : mode == 4 ? (c.length % 2 ? 0x3F3F3F : 0x1F0A1F) : mode == 12 ? 0x0B0600 : 0;
      const std::vector<uint16_t> plain = DrawSpan(0, mode, c, com);
      const std::vector<uint16_t> mmx = DrawSpan(1, mode, c, com);
      const Walks walks(mode, c);
      const ShadeLookup shade(Shade());
      for (int x = 0; x < WIDTH; ++x) {
        const bool inSpan = x >= c.x0 && x < c.x0 + c.length;
        if (!inSpan || mode == 0 || mode == 12 || mode == 40) {
          ASSERT_EQ(mmx[size_t(x)], plain[size_t(x)]) << "mode " << mode << " span " << c.x0 << "+" << c.length << " x " << x;
          continue;
        }
        const size_t k = size_t(x - c.x0);
        const Sample& m = walks.mmx[k];
        const uint8_t t = page[m.index];
        const uint8_t* rgb = &clutRgb[3 * size_t(t)];
        uint16_t expected = 0;
        switch (mode) {
          case 1: expected = clutPixels[t]; break;
          case 6: expected = t == 0 ? background[size_t(x)] : clutPixels[t]; break;
          case 4: expected = shade((m.r << 5) | (com >> 16 & 0xFF), (m.g << 5) | (com >> 8 & 0xFF), (m.b << 5) | (com & 0xFF)); break;
          case 5:
          case 7:
          case 15: expected = shade((m.r << 5) | rgb[0], (m.g << 5) | rgb[1], (m.b << 5) | rgb[2]); break;
        }
        if (mode == 7 && t == 0) expected = background[size_t(x)];
        ASSERT_EQ(mmx[size_t(x)], expected) << "mode " << mode << " span " << c.x0 << "+" << c.length << " x " << x;
        ++pixels;
        if (walks.plain[k] == m) {
          ++agreeing;
          ASSERT_EQ(mmx[size_t(x)], plain[size_t(x)]) << "mode " << mode << " span " << c.x0 << "+" << c.length << " x " << x;
        }
      }
    }
    // Most samples agree: the walks differ only by the rounding of the increments (and mode 15
    // by its one step).
    if (pixels > 0 && mode != 15) {
      EXPECT_GT(agreeing, pixels / 2) << "mode " << mode;
    }
  }
}

TEST_F(MmxTest, ExactIncrementsGiveThePlainPixelsEverywhere) {
  if (!ProcessorHasSpanSimd()) GTEST_SKIP() << "no SSE2";
  // Lengths whose reciprocal is exact, increments below one texel and shades rising: both walks
  // reach the same texels and shades at every pixel.
  for (int length : {4, 8, 16, 32, 64}) {
    SpanCase c{0, length, {}, {}};
    c.left.u = 37 * 65536 + 1234;
    c.right.u = c.left.u + length * 32768;
    c.left.v = 200 * 65536;
    c.right.v = c.left.v + length * 16384;
    c.left.r = c.left.g = c.left.b = 2 * 65536;
    c.right.r = c.right.g = c.right.b = c.left.r + length * 16384;
    for (int mode : {1, 4, 5, 6, 7}) {
      EXPECT_EQ(DrawSpan(1, mode, c, mode == 4 ? 0x3F3F3F : 0), DrawSpan(0, mode, c, mode == 4 ? 0x3F3F3F : 0))
          << "mode " << mode << " length " << length;
    }
  }
}

TEST_F(MmxTest, StatedDifferences) {
  if (!ProcessorHasSpanSimd()) GTEST_SKIP() << "no SSE2";
  // Mode 7 keys on texel 0 whatever the key byte; the plain filler on the key byte.
  for (int i = 0; i < 256 * 256; ++i) page[size_t(i)] = (i & 1) ? 5 : 0;
  SpanCase c{0, 8, {}, {}};
  c.right.u = 8 * 65536;
  c.left.r = c.left.g = c.left.b = c.right.r = c.right.g = c.right.b = 31 * 65536;
  const std::vector<uint16_t> plain = DrawSpan(0, 7, c, 5), mmx = DrawSpan(1, 7, c, 5);
  for (int x = 0; x < 8; ++x) {
    const bool texelFive = (x & 1) != 0;
    EXPECT_EQ(plain[size_t(x)] == background[size_t(x)], texelFive) << x;
    EXPECT_EQ(mmx[size_t(x)] == background[size_t(x)], !texelFive) << x;
  }
  // Mode 15: one texel everywhere and a rising intensity; the MMX pixel k + 1 has the plain pixel
  // k's intensity.
  std::fill(page.begin(), page.end(), uint8_t(9));
  for (int ch = 0; ch < 3; ++ch) clutRgb[size_t(27 + ch)] = 31;
  SpanCase lit{0, 32, {}, {}};
  lit.left.extra = 0;
  lit.right.extra = 32 * 65536;
  const std::vector<uint16_t> p15 = DrawSpan(0, 15, lit, 0), m15 = DrawSpan(1, 15, lit, 0);
  for (int x = 0; x + 1 < 32; ++x) EXPECT_EQ(m15[size_t(x + 1)], p15[size_t(x)]) << x;
  EXPECT_NE(m15[0], p15[0]);
}

TEST_F(MmxTest, FlatSpansOfThirtyOneAndThirtyTwoPixels) {
  // One written pixel by pixel, the other partly in 64-bit stores: the same pixels either way.
  for (int length : {31, 32, 33}) {
    SpanCase c{1, length, {}, {}};
    const std::vector<uint16_t> mmx = DrawSpan(1, 0, c, 0x1234);
    for (int x = 0; x < WIDTH; ++x)
      EXPECT_EQ(mmx[size_t(x)], (x >= 1 && x < 1 + length) ? 0x1234 : background[size_t(x)]) << length << " " << x;
  }
}
