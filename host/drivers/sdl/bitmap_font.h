// A small bitmap font of the host's own for drawing dialog texts: printable ASCII, each glyph 5
// pixels wide and 9 high (7 above the baseline, 2 for descenders), drawn in cells 6 pixels wide.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

constexpr int kHostFontWidth = 5;
constexpr int kHostFontHeight = 9;
constexpr int kHostFontAdvance = 6;

// The rows of a character's glyph, top first; bit 4 is the leftmost column. A character outside
// printable ASCII gets the glyph of '?'.
const std::array<uint8_t, kHostFontHeight>& HostFontGlyph(char c);
// Width in pixels of a line of text.
inline int HostFontTextWidth(std::string_view text) { return static_cast<int>(text.size()) * kHostFontAdvance; }
