// The wide span routines (SSE2, AVX2, AVX-512) against the plain ones: one-row spans of every length from
// 1 to 64 at every start within 32 bytes, in every mode they serve, over random texels (some
// transparent), colour tables, shades and walks, on both pixel formats; pixel for pixel the same.
#include <gtest/gtest.h>

#include <vector>

#include "backends/software/raster.h"
#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {

constexpr int WIDTH = 96;

struct Lcg {
  uint32_t s;
  uint32_t Next() { return s = s * 1664525u + 1013904223u; }
  int32_t In(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
};

struct SpanWideTest : SoftwareBackendTest {
  std::vector<uint8_t> page = std::vector<uint8_t>(256 * 256);
  std::vector<uint16_t> clutPixels = std::vector<uint16_t>(256);
  std::vector<uint8_t> clutRgb = std::vector<uint8_t>(3 * 256);
  std::vector<uint16_t> foreignShade = std::vector<uint16_t>(3 * 1024);
  std::vector<uint16_t> background = std::vector<uint16_t>(size_t(WIDTH) * 2);

  void SetUp() override {
    Lcg r{11};
    for (auto& t : page) t = uint8_t(r.In(0, 7) == 0 ? 0 : r.In(1, 255));
    for (auto& c : clutPixels) c = uint16_t(r.Next() >> 16);
    // Bytes above 31 too: their upper bits reach the level half of a shade-table index.
    for (auto& c : clutRgb) c = uint8_t(r.In(0, 3) == 0 ? r.In(0, 255) : r.In(0, 31));
    for (auto& s : foreignShade) s = uint16_t(r.Next() >> 16);
    for (auto& p : background) p = uint16_t(r.Next() >> 16);
  }

  // One span of `length` pixels from x0 in row 0, drawn at span level `level`.
  std::vector<uint16_t> Draw(int level, bool rgb565, int mode, int x0, int length, const RasterVertex& l,
                             const RasterVertex& rt, uint32_t colourOrMask, bool foreign) {
    Start(WIDTH, 2, rgb565, 0, 0);
    EXPECT_EQ(SetWideSpanLevel(level), level);
    SetWideSpanMinimum(1);  // every length through the wide routines
    target.pixels = background;
    RasterVertex v[4] = {l, rt, rt, l};
    v[0].x = v[3].x = x0;
    v[1].x = v[2].x = x0 + length;
    v[0].y = v[1].y = 0;
    v[2].y = v[3].y = 1;
    uintptr_t shade = foreign ? reinterpret_cast<uintptr_t>(foreignShade.data())
                              : reinterpret_cast<uintptr_t>(gTextures.ShadeTables);
    const void* clut = clutRgb.data();
    if (mode == 1 || mode == 6 || mode == 22) clut = clutPixels.data();
    if (mode == 22) shade = colourOrMask >> 24;  // the key byte
    RasterDrawPrimitive(v, 4, page.data(), shade, clut, mode == 22 ? gTextures.BlendMask : colourOrMask,
                        uint32_t(mode));
    return std::vector<uint16_t>(target.pixels.begin(), target.pixels.begin() + WIDTH);
  }
};

RasterVertex Attributes(Lcg& r, int special) {
  RasterVertex v{};
  v.u = int32_t(r.Next());
  v.v = int32_t(r.Next());
  v.r = r.In(0, 31 << 16);
  v.g = r.In(0, 31 << 16);
  v.b = r.In(0, 31 << 16);
  switch (special) {
    case 1: v.u = v.v = -1; break;            // the rotated word of all ones, with no step
    case 2: v.u = 0x00FF8000; v.v = 0; break;  // a column at the wrap
    case 3: v.r = v.g = v.b = int32_t(0xFFFF0000u); break;  // levels beyond 31
    default: break;
  }
  return v;
}

}  // namespace

TEST_F(SpanWideTest, EveryLengthAlignmentAndModeGivesThePlainPixels) {
  const int modes[] = {7, 22, 4, 1, 5, 6};
  std::vector<int> levels;
  for (int level : {WIDE_SPANS_SSE2, WIDE_SPANS_AVX2, WIDE_SPANS_AVX512}) {
    ResetSoftwareBackend();
    if (SetWideSpanLevel(level) == level) levels.push_back(level);
  }
  if (levels.empty()) GTEST_SKIP() << "no wide span routines in this build";
  Lcg r{2024};
  for (int mode : modes)
    for (int length = 1; length <= 64; ++length)
      for (int x0 = 0; x0 < 16; ++x0) {
        const int special = (length + x0) % 7 < 4 ? (length + x0) % 7 : 0;
        const RasterVertex left = Attributes(r, special), right = Attributes(r, special == 1 ? 1 : 0);
        const bool rgb565 = (x0 & 1) == 0;
        // Mode 4's components: the game's 0x3F each, exact levels, any bytes. Keys: 0 or another.
        const uint32_t pick = r.Next();
        uint32_t com = 0;
        if (mode == 4) com = pick % 3 == 0 ? 0x3F3F3F : pick % 3 == 1 ? 0x1F0A1F : (r.Next() & 0xFFFFFF);
        if (mode == 6 || mode == 7 || mode == 22) com = (pick & 3) == 0 ? uint32_t(r.In(1, 255)) * 0x01010101u : 0;
        const bool foreign = (mode == 4 || mode == 5 || mode == 7) && pick % 11 == 0;
        const std::vector<uint16_t> plain = Draw(WIDE_SPANS_PLAIN, rgb565, mode, x0, length, left, right, com, foreign);
        for (int level : levels) {
          const std::vector<uint16_t> wide = Draw(level, rgb565, mode, x0, length, left, right, com, foreign);
          for (int x = 0; x < WIDTH; ++x)
            ASSERT_EQ(wide[size_t(x)], plain[size_t(x)])
                << "mode " << mode << " level " << level << " span " << x0 << "+" << length << " x " << x
                << (foreign ? " foreign shade table" : "");
        }
      }
}

TEST_F(SpanWideTest, LevelsAndTheShadeFormula) {
  ResetSoftwareBackend();
  // The widest level of the processor is the one at load; a level beyond it takes the widest.
  const int best = WideSpanLevel();
  EXPECT_EQ(SetWideSpanLevel(WIDE_SPANS_AVX512 + 5), best);
  EXPECT_EQ(SetWideSpanLevel(WIDE_SPANS_PLAIN), WIDE_SPANS_PLAIN);
  EXPECT_EQ(gRaster.wideSpans, nullptr);
  // The formula names InitGouraud's tables only, with shifts that keep every entry in 16 bits.
  Start(8, 8);
  const uintptr_t tables = reinterpret_cast<uintptr_t>(gTextures.ShadeTables);
  ASSERT_NE(ShadeFormulaOf(tables), nullptr);
  EXPECT_EQ(ShadeFormulaOf(tables)->shift[0], 11);
  EXPECT_EQ(ShadeFormulaOf(tables)->shift[1], 6);
  EXPECT_EQ(ShadeFormulaOf(tables + 2), nullptr);
  SetShadeFormula(gTextures.ShadeTables, 12, 6, 0);
  EXPECT_EQ(ShadeFormulaOf(tables), nullptr);
  InitGouraud(1, 1);
  EXPECT_NE(ShadeFormulaOf(tables), nullptr);
  ResetTextureStore();
  EXPECT_EQ(ShadeFormulaOf(tables), nullptr);
}
