// Glyph tables of the bitmap fonts: arrays of GlyphRect records as the font files hold them. Every
// font (the two HUD fonts, the console-style menu fonts, the page font) reads and writes its glyphs
// through these two calls, which refuse an index outside the table as loaded: character codes come
// from data files and from network peers.
#pragma once
#include <cstddef>
#include <cstdint>

// Four signed 16-bit values, little-endian in the files: x (or u), y (or v), width, height.
struct GlyphRect {
  int16_t x, y, width, height;
};
constexpr size_t kGlyphRectBytes = 8;

// Entry `index` of a table of `tableBytes` bytes into *out; false (and *out untouched) when the
// entry does not lie wholly inside the table.
bool ReadGlyph(const uint8_t* table, size_t tableBytes, int32_t index, GlyphRect* out);
// Stores entry `index`; false when it lies outside the table.
bool WriteGlyph(uint8_t* table, size_t tableBytes, int32_t index, const GlyphRect& glyph);
