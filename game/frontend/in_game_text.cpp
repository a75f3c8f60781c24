#include "game/frontend/in_game_text.h"

#include <algorithm>
#include <cstring>

#include "game/frontend/front_end.h"
#include "game/frontend/glyph_tables.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/startup_data.h"
#include "game/world/packet_words.h"
#include "game/world/race_views.h"
#include "port/renderer.h"

int32_t inGameTextOffsets[kInGameTextCount][kLanguageCount];
int32_t inGameTextBytes = 0;
int32_t hudFontGlyphBytes[2] = {0, 0};
int32_t hudProportional = 1;
int32_t buttonGlyphBase = 22;

namespace {
struct FontMetrics {
  int32_t space;       // advance of a space
  int32_t gap;         // added after each glyph
  int32_t lineHeight;  // added to y at a newline, not scaled
  int32_t fixedAdvance;
};
constexpr FontMetrics kFonts[2] = {{4, 1, 11, 11}, {8, 2, 24, 24}};
constexpr uint8_t kFlatTexturedQuad = 0x2C;
constexpr int kCharPacketBytes = 40;
constexpr int32_t kSpace = 32;
constexpr int32_t kNewline = 10;
constexpr int32_t kSubtractiveBlend = 2;

// The file's blocks, by the column of their language.
constexpr int kFileBlockLanguage[kLanguageCount] = {0, 1, 2, 4, 5, 3};

bool RowHasText(int row, int lang) {
  if (row >= 37 && row <= 51) return false;
  return !(row == 0 && lang == 0);
}

int32_t FontIndex(int32_t font) { return font == 0 ? 0 : 1; }

// Glyph number of a character code, or -1 for codes the font has no glyph rule for.
int32_t GlyphIndex(int32_t font, int32_t code) {
  if (font == 0) return code - 31;
  if (code >= 28 && code <= 31) return code + 1 - buttonGlyphBase;
  return code - 21;
}

bool LookUpGlyph(int32_t font, int32_t code, int32_t* index, GlyphRect* glyph) {
  int f = FontIndex(font);
  size_t bytes = static_cast<size_t>(std::clamp(hudFontGlyphBytes[f], 0, kFontGlyphsSize));
  *index = GlyphIndex(f, code);
  return ReadGlyph(hudFontGlyphs[f], bytes, *index, glyph);
}

int32_t Scale(int32_t value, int32_t scale) {
  return static_cast<int32_t>((static_cast<int64_t>(value) * scale) >> 12);
}

// Advance of one character for measuring: a space, or glyph width plus gap; a character without
// a glyph measures as a space, as it is drawn.
int32_t MeasureChar(int32_t font, int32_t code) {
  const FontMetrics& m = kFonts[FontIndex(font)];
  if (code == kSpace) return m.space;
  int32_t index;
  GlyphRect glyph;
  if (!LookUpGlyph(font, code, &index, &glyph)) return m.space;
  return glyph.width + m.gap;
}
}  // namespace

void IndexInGameText() {
  for (auto& row : inGameTextOffsets) std::fill(std::begin(row), std::end(row), -1);
  size_t size = static_cast<size_t>(std::clamp(inGameTextBytes, 0, kInGameTextSize));
  size_t pos = 0;
  for (int block = 0; block < kLanguageCount; ++block) {
    int lang = kFileBlockLanguage[block];
    for (int row = 0; row < kInGameTextCount; ++row) {
      if (!RowHasText(row, lang)) continue;
      if (pos >= size) return;
      const void* end = std::memchr(inGameText + pos, 0, size - pos);
      if (!end) return;
      inGameTextOffsets[row][lang] = static_cast<int32_t>(pos);
      pos = static_cast<size_t>(static_cast<const uint8_t*>(end) - inGameText) + 1;
    }
  }
}

int32_t MeasureTextLine(int32_t font, const char* text) {
  int32_t width = 0;
  for (const char* p = text; *p && *p != kNewline; ++p) width += MeasureChar(font, static_cast<int8_t>(*p));
  return width;
}

int32_t DrawFontChar(int32_t font, int32_t x, int32_t y, int32_t code, int32_t r, int32_t g, int32_t b,
                     int32_t flags, int32_t blend, int32_t scaleX, int32_t scaleY) {
  int f = FontIndex(font);
  const FontMetrics& m = kFonts[f];
  if (code == kSpace) return hudProportional ? m.space : m.fixedAdvance;
  int32_t index;
  GlyphRect glyph;
  if (!LookUpGlyph(f, code, &index, &glyph)) return hudProportional ? m.space : m.fixedAdvance;
  int32_t advance = hudProportional ? glyph.width + m.gap : m.fixedAdvance;
  // The darkening copy under a shadowed text is the one pass the software rasteriser cannot do:
  // it blends every semi-transparent textured polygon half and half in the texture's own colours,
  // so the shadow came out as a second bright copy of the text two units off (every HUD message
  // and caption read twice). In the software kind the shadow is left out; the text keeps its place.
  if (blend >= 0 && (blend & 3) == kSubtractiveBlend && activeRenderer == RENDERER_SOFTWARE) return advance;

  const uint8_t* sheet = HudSprite(68, 30 + f);
  if (!sheet) return advance;
  uint32_t w0 = GetPacket32(sheet, 0), w1 = GetPacket32(sheet, 4);
  int32_t uOrigin = static_cast<int32_t>(w0 & 0xFF), vOrigin = static_cast<int32_t>((w0 >> 8) & 0xFF);

  int32_t w = Scale(glyph.width, scaleX), h = Scale(glyph.height, scaleY);
  int32_t y0 = y - h / 2;
  int32_t slant = (flags & TEXT_SLANT) ? h / 4 : 0;

  // A glyph whose right edge would fall on texel 256 moves one texel left, for good.
  if (((glyph.x + uOrigin) & 255) + glyph.width == 256) {
    glyph.x = static_cast<int16_t>(glyph.x - 1);
    size_t bytes = static_cast<size_t>(std::clamp(hudFontGlyphBytes[f], 0, kFontGlyphsSize));
    WriteGlyph(hudFontGlyphs[f], bytes, index, glyph);
  }

  uint8_t* packet = TakePacketSpace(kCharPacketBytes);
  if (!packet) return advance;
  PutPacketHeader(packet, r, g, b, kFlatTexturedQuad);
  PutPacketPoint(packet, 8, x + slant, y0);
  PutPacketPoint(packet, 16, x + w + slant, y0);
  PutPacketPoint(packet, 24, x - slant, y0 + h);
  PutPacketPoint(packet, 32, x + w - slant, y0 + h);
  int32_t u = glyph.x + uOrigin, v = glyph.y + vOrigin;
  uint32_t page = w1 >> 16;
  if (blend >= 0) {
    packet[7] |= 2;
    page = (page & ~0x60u) | (static_cast<uint32_t>(blend & 3) << 5);
  }
  auto texel = [](int32_t tu, int32_t tv) { return static_cast<uint32_t>(tu & 255) | static_cast<uint32_t>(tv & 255) << 8; };
  PutPacket32(packet, 12, texel(u, v) | (w0 & 0xFFFF0000u));
  PutPacket32(packet, 20, texel(u + glyph.width, v) | page << 16);
  PutPacket32(packet, 28, texel(u, v + glyph.height));
  PutPacket32(packet, 36, texel(u + glyph.width, v + glyph.height));
  LinkPrimitiveWithLength(&currentFrameBlock->overlayTable[0], packet, 9);
  return advance;
}

int32_t DrawTextString(int32_t font, int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b,
                       int32_t flags, int32_t blend, int32_t scaleX, int32_t scaleY) {
  const PadInput* pad = raceArena.views[0].padInput;
  buttonGlyphBase = pad && pad->type == 2 ? 28 : 22;
  if (!text) return 0;
  const FontMetrics& m = kFonts[FontIndex(font)];
  bool centre = (flags & TEXT_CENTRE) != 0;
  int32_t half = Scale(MeasureTextLine(font, text) / 2, scaleX);
  int32_t widest = std::max(0, half);
  int32_t pen = centre ? x - half : x;
  for (const char* p = text; *p; ++p) {
    int32_t code = static_cast<int8_t>(*p);
    if (code == kNewline) {
      half = Scale(MeasureTextLine(font, p + 1) / 2, scaleX);
      widest = std::max(widest, half);
      pen = centre ? x - half : x;
      y += m.lineHeight;
      continue;
    }
    int32_t advance = DrawFontChar(font, pen, y, code, r, g, b, flags, blend, scaleX, scaleY);
    pen += Scale(advance, scaleX);
  }
  return 2 * widest;
}

int32_t DrawTextId(int32_t font, int32_t x, int32_t y, int32_t number, int32_t r, int32_t g, int32_t b, int32_t flags,
                   int32_t blend, int32_t scaleX, int32_t scaleY) {
  if (number < 0 || number >= kInGameTextCount || language < 0 || language >= kLanguageCount) return 0;
  int32_t offset = inGameTextOffsets[number][language];
  if (offset < 0 || offset >= inGameTextBytes || offset >= kInGameTextSize) return 0;
  return DrawTextString(font, x, y, reinterpret_cast<const char*>(inGameText + offset), r, g, b, flags, blend, scaleX,
                        scaleY);
}

void ResetInGameTextState() {
  for (auto& row : inGameTextOffsets) std::fill(std::begin(row), std::end(row), -1);
  inGameTextBytes = 0;
  hudFontGlyphBytes[0] = hudFontGlyphBytes[1] = 0;
  hudProportional = 1;
  buttonGlyphBase = 22;
}
