#include "game/frontend/in_game_text.h"

#include <gtest/gtest.h>

#include "game/frontend/glyph_tables.h"
#include "tests/frontend/hud_fixture.h"

namespace {
using InGameTextTest = HudFrame;

int GlyphCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c != ' ' && c != '\n';
  return n;
}

// Unscaled width of one line as the data set's fonts give it (glyphs 5 or 10 wide).
int LineWidth(int font, const std::string& s) {
  int w = 0;
  for (char c : s) w += c == ' ' ? (font ? 8 : 4) : (font ? 12 : 6);
  return w;
}

TEST_F(InGameTextTest, TextsByNumberInEveryLanguage) {
  const int rows[] = {0, 2, 17, 29, 37, 51, 52, 63, 64, 109};
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    language = lang;
    for (int row : rows) {
      ClearFrameTables(0);
      currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
      std::string words = InGameTextWords(row, lang);
      int32_t width = DrawTextId(1, 160, 100, row, 128, 128, 128, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
      SCOPED_TRACE("language " + std::to_string(lang) + " text " + std::to_string(row));
      EXPECT_EQ(ProbeOverlay().size(), static_cast<size_t>(GlyphCount(words)));
      EXPECT_EQ(width, LineWidth(1, words) / 2 * 2);
      if (words.empty()) continue;
      // Entry 0 is walked from the packet linked last: the last glyph comes first, the first
      // glyph's left edge is half the width left of the centre.
      ProbedPacket first = ProbeOverlay().back();
      EXPECT_EQ(first.points[0].first, 160 - LineWidth(1, words) / 2);
    }
  }
}

TEST_F(InGameTextTest, LayoutOfLinesSpacesAndScales) {
  struct Case {
    int font;
    const char* text;
    int flags, scale;
    int packets, width;
    std::vector<std::pair<int, int>> leftTops;  // top-left corner of each glyph, in link order
  } cases[] = {
      // A space makes no packet and advances 4 or 8 units.
      {0, "A B", 0, 4096, 2, 16, {{100, 47}, {110, 47}}},
      {1, "A B", 0, 4096, 2, 32, {{100, 43}, {120, 43}}},
      // Each line centred on its own width; y grows by the unscaled line height.
      {0, "AB\nC", TEXT_CENTRE, 4096, 3, 12, {{94, 47}, {100, 47}, {97, 58}}},
      {1, "AB\nC", TEXT_CENTRE, 4096, 3, 24, {{88, 43}, {100, 43}, {94, 67}}},
      // Scale 2.0 scales widths and advances, not the line height.
      {0, "AB\nC", TEXT_CENTRE, 8192, 3, 24, {{88, 43}, {100, 43}, {94, 54}}},
      // A trailing newline still moves down and the width stays the widest line's.
      {0, "AB\n", 0, 4096, 2, 12, {{100, 47}, {106, 47}}},
      {0, "", TEXT_CENTRE, 4096, 0, 0, {}},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DrawTextString(c.font, 100, 50, c.text, 128, 128, 128, c.flags, TEXT_OPAQUE, c.scale, c.scale), c.width);
    std::vector<ProbedPacket> packets = ProbeOverlay();
    ASSERT_EQ(packets.size(), static_cast<size_t>(c.packets));
    for (size_t i = 0; i < c.leftTops.size(); ++i)
      EXPECT_EQ(packets[packets.size() - 1 - i].points[0], c.leftTops[i]) << i;
  }
}

TEST_F(InGameTextTest, GlyphTextureBlendAndSlant) {
  ClearFrameTables(0);
  DrawFontChar(1, 50, 60, 'A', 10, 20, 30, TEXT_SLANT, 1, 4096, 4096);
  DrawFontChar(0, 50, 60, 'A', 10, 20, 30, 0, TEXT_OPAQUE, 4096, 4096);
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 2u);
  // Opaque, font 0: 'A' is glyph 34 at cell (34 % 40) x 6, row 0; the sheet's page word.
  EXPECT_EQ(p[0].code, 0x2C);
  EXPECT_EQ(p[0].colours[0], 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(p[0].texture[0] & 0xFFFF, 204u);
  EXPECT_EQ(p[0].texture[3] & 0xFFFF, (204u + 5) | 7u << 8);
  EXPECT_EQ(p[0].PageWord(), kHudSheetPage);
  EXPECT_EQ(p[0].points, (std::vector<std::pair<int, int>>{{50, 57}, {55, 57}, {50, 64}, {55, 64}}));
  // Additive and slanted, font 1: h' = 14, the top corners move right by 3, the bottom left.
  EXPECT_EQ(p[1].code, 0x2E);
  EXPECT_EQ(p[1].PageWord(), (kHudSheetPage & ~0x60) | 0x20);
  EXPECT_EQ(p[1].points, (std::vector<std::pair<int, int>>{{53, 53}, {63, 53}, {47, 67}, {57, 67}}));
}

TEST_F(InGameTextTest, ButtonCodesFollowThePadType) {
  struct Case {
    int32_t padType;
    int32_t code;
    int32_t glyph;
  } cases[] = {{4, 28, 7}, {4, 31, 10}, {2, 28, 1}, {2, 31, 4}};
  for (const Case& c : cases) {
    PadInput pad{};
    pad.type = c.padType;
    raceArena.views[0].padInput = &pad;
    ClearFrameTables(0);
    const char text[] = {static_cast<char>(c.code), 0};
    DrawTextString(1, 0, 100, text, 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096);
    std::vector<ProbedPacket> p = ProbeOverlay();
    ASSERT_EQ(p.size(), 1u);
    GlyphRect glyph;
    ASSERT_TRUE(ReadGlyph(hudFontGlyphs[1], static_cast<size_t>(hudFontGlyphBytes[1]), c.glyph, &glyph));
    EXPECT_EQ(static_cast<int>(p[0].texture[0] & 0xFF), glyph.x) << c.code;
    EXPECT_EQ(static_cast<int>((p[0].texture[0] >> 8) & 0xFF), glyph.y + 32) << c.code;
  }
  raceArena.views[0].padInput = nullptr;
}

TEST_F(InGameTextTest, UndefinedGlyphsAndTextsAreBlanks) {
  // Codes without a glyph: accented bytes (negative as signed characters), below a font's first
  // glyph, the font-0 button codes, beyond a table cut short.
  hudFontGlyphBytes[0] = 40 * 8;  // font 0 ends before code 71
  const struct {
    int font;
    int code;
  } blanks[] = {{0, -55}, {1, -1}, {0, 5}, {1, 20}, {0, 28}, {0, 30}, {0, 'Z'}, {1, 200}};
  for (const auto& b : blanks) {
    ClearFrameTables(0);
    EXPECT_EQ(DrawFontChar(b.font, 0, 0, b.code, 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096), b.font ? 8 : 4)
        << b.code;
    EXPECT_TRUE(ProbeOverlay().empty()) << b.code;
  }
  // Text numbers and languages outside the table.
  for (auto [number, lang] : {std::pair{110, 0}, {-1, 0}, {5, 6}, {5, -1}}) {
    language = lang;
    EXPECT_EQ(DrawTextId(0, 0, 0, number, 1, 1, 1, 0, 0, 4096, 4096), 0);
  }
  EXPECT_TRUE(ProbeOverlay().empty());
}

TEST_F(InGameTextTest, ATruncatedFileLeavesTheLaterTextsMissing) {
  // Cut inside the French block: the texts from the cut on have no end and are not indexed.
  Bytes file = MakeInGameTextFile();
  size_t english = 0;
  for (int row = 0; row < 110; ++row) english += InGameTextWords(row, 0).size() + (InGameTextWords(row, 0).empty() ? 0 : 1);
  inGameTextBytes = static_cast<int32_t>(english + InGameTextWords(0, 1).size() + 1 + 3);
  IndexInGameText();
  EXPECT_EQ(inGameTextOffsets[109][0], static_cast<int32_t>(english - InGameTextWords(109, 0).size() - 1));
  // French opens with text 0, whose end lies inside the cut; text 1 has none.
  EXPECT_EQ(inGameTextOffsets[0][1], static_cast<int32_t>(english));
  EXPECT_EQ(inGameTextOffsets[1][1], -1);
  EXPECT_EQ(inGameTextOffsets[2][3], -1);
  language = 1;
  EXPECT_EQ(DrawTextId(0, 0, 0, 1, 1, 1, 1, 0, 0, 4096, 4096), 0);
}

TEST_F(InGameTextTest, AGlyphOnTheLastTexelMovesLeftForGood) {
  // Glyph 'B' of font 0 moved so that its right edge falls on texel 256.
  int index = 'B' - 31;
  GlyphRect g;
  ASSERT_TRUE(ReadGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, &g));
  g.x = static_cast<int16_t>(256 - g.width);
  ASSERT_TRUE(WriteGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, g));
  for (int pass = 0; pass < 2; ++pass) {
    ClearFrameTables(0);
    DrawFontChar(0, 0, 0, 'B', 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096);
    ProbedPacket p = ProbeOverlay().at(0);
    EXPECT_EQ(p.texture[0] & 0xFF, 250u) << pass;
    EXPECT_EQ(p.texture[1] & 0xFF, 255u) << pass;
  }
  ASSERT_TRUE(ReadGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, &g));
  EXPECT_EQ(g.x, 250);
}

TEST_F(InGameTextTest, AFullPacketAreaDropsCharactersButKeepsTheLayout) {
  ClearFrameTables(0);
  currentFrameBlock->packetCursor = currentFrameBlock->packetArea + kPacketAreaSize - 60;
  EXPECT_EQ(DrawTextString(0, 0, 0, "ABC", 1, 1, 1, 0, 0, 4096, 4096), 18);
  EXPECT_EQ(ProbeOverlay().size(), 1u);
  EXPECT_EQ(PacketSpaceLeft(), 20u);
}
}  // namespace
