/*
 * Copies glyph records between a raw byte table and GlyphRect, checking the index first and
 * building each 16-bit value byte by byte, so host byte order and table alignment do not matter.
 */
#include "game/frontend/glyph_tables.h"

namespace {
// The division counts whole records only: a table of 20 bytes holds 2, so index 2 is refused.
bool EntryInside(size_t tableBytes, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < tableBytes / kGlyphRectBytes;
}
int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void Write16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
}  // namespace

bool ReadGlyph(const uint8_t* table, size_t tableBytes, int32_t index, GlyphRect* out) {
  if (!table || !EntryInside(tableBytes, index)) return false;
  const uint8_t* p = table + static_cast<size_t>(index) * kGlyphRectBytes;
  *out = {Read16(p), Read16(p + 2), Read16(p + 4), Read16(p + 6)};
  return true;
}

bool WriteGlyph(uint8_t* table, size_t tableBytes, int32_t index, const GlyphRect& glyph) {
  if (!table || !EntryInside(tableBytes, index)) return false;
  uint8_t* p = table + static_cast<size_t>(index) * kGlyphRectBytes;
  Write16(p, glyph.x);
  Write16(p + 2, glyph.y);
  Write16(p + 4, glyph.width);
  Write16(p + 6, glyph.height);
  return true;
}
