// Where the PC front end finds its pictures' parts: the page font's glyph cells, the frames of
// the animated buttons and flags in the sheets and overlays, and the menu messages' places in
// messages.bin. The pictures themselves are data; the data-set maker draws them to this layout.
#pragma once
#include <cstdint>

#include "game/frontend/front_end.h"

namespace front_end_layout {
// Source rectangles in the overlay area and their targets on the screen.
constexpr Highlight kHighlights[kHighlightCount] = {
    {{2, 2, 247, 74}, 204, 138},    {{2, 78, 258, 74}, 198, 215},   {{252, 2, 325, 74}, 165, 294},
    {{263, 78, 187, 74}, 234, 328}, {{452, 79, 187, 74}, 234, 134}, {{2, 155, 180, 74}, 238, 216},
    {{420, 155, 187, 73}, 234, 250}, {{2, 231, 439, 74}, 108, 294}, {{2, 308, 277, 74}, 189, 92},
    {{283, 310, 210, 74}, 222, 138}, {{2, 384, 276, 74}, 189, 215}, {{282, 387, 322, 74}, 166, 171},
    {{4, 484, 355, 74}, 152, 141},  {{4, 563, 368, 74}, 145, 223},
};

// The page font's cells: 23 pixels apart in four rows (y 1, 24, 70, 116), each row starting at
// x 1: codes 33-59, 60-86, 87-112 and 113-127. Widths and heights are this font picture's own.
constexpr int kFontRowFirst[4] = {33, 60, 87, 113};
constexpr int16_t kFontRowY[5] = {1, 24, 70, 116, 0};

constexpr int16_t GlyphWidth(int code) {
  switch (code) {
    case '!': case '\'': case ',': case '.': case ':': case ';': case '|': case 'I': case '`': return 7;
    case '(': case ')': case '[': case ']': case '1': case '{': case '}': return 9;
    case '<': case '>': case '-': case '=': case '+': case '/': case '\\': case '"': return 13;
    case 'M': case 'W': case 'm': case 'w': case '%': case '@': return 20;
    default: return 15;
  }
}

constexpr int16_t GlyphHeight(int code) {
  switch (code) {
    case 'G': case 'J': case 'P': case 'Q': case 'Y': return 30;
    case 'f': return 24;
    case 'r': return 21;
    default: return 22;
  }
}

constexpr GlyphRect FontGlyph(int code) {
  int row = 3;
  while (row > 0 && code < kFontRowFirst[row]) --row;
  return GlyphRect{static_cast<int16_t>(1 + 23 * (code - kFontRowFirst[row])), kFontRowY[row], GlyphWidth(code),
                   GlyphHeight(code)};
}

// ---- Buttons ----
// Every button runs through eight cells and back (frames 8-15 show cells 7..0), four cells to a
// row, two rows. The back button's cells are 74 x 74 from (296, -715) (overlay page 2); the
// others lie in the button sheets, three buttons to a sheet: slot s of sheet A starts at row
// 160 s, of sheet B at 480 + 160 s (page-4 coordinates), each cell as large as the button.
struct ButtonPlace {
  GlyphRect destination;
  int16_t originX, originY;
};

constexpr int16_t SheetSlot(bool sheetB, int slot) { return static_cast<int16_t>((sheetB ? 480 : 0) + 160 * slot); }

constexpr ButtonPlace kBackPlace{{13, 365, 74, 74}, 296, -715};
constexpr ButtonPlace kOptionsPlaces[3] = {{{510, 104, 73, 73}, 0, SheetSlot(false, 0)},
                                           {{539, 216, 101, 77}, 0, SheetSlot(false, 1)},
                                           {{511, 336, 72, 72}, 0, SheetSlot(false, 2)}};
constexpr ButtonPlace kGameTypePlaces[4] = {{{510, 22, 72, 72}, 0, SheetSlot(false, 0)},
                                            {{510, 139, 72, 72}, 0, SheetSlot(false, 1)},
                                            {{515, 250, 101, 77}, 0, SheetSlot(false, 2)},
                                            {{510, 364, 72, 72}, 0, SheetSlot(true, 0)}};
constexpr ButtonPlace kPlayersPlaces[3] = {{{510, 104, 72, 72}, 0, SheetSlot(false, 1)},
                                           {{519, 216, 101, 77}, 0, SheetSlot(false, 2)},
                                           {{556, 336, 72, 72}, 0, SheetSlot(true, 0)}};
constexpr ButtonPlace kNetworkPlaces[2] = {{{549, 107, 72, 72}, 0, SheetSlot(false, 1)},
                                           {{556, 294, 72, 72}, 0, SheetSlot(false, 2)}};
constexpr ButtonPlace kMainPlaces[2] = {{{510, 101, 71, 71}, 0, SheetSlot(false, 0)},
                                        {{510, 287, 72, 72}, 0, SheetSlot(false, 1)}};

struct ButtonFrames {
  GlyphRect destination;
  GlyphRect frames[kButtonFrames];
};

constexpr ButtonFrames MakeFrames(const ButtonPlace& p) {
  ButtonFrames f{p.destination, {}};
  for (int k = 0; k < kButtonFrames; ++k) {
    int cell = k < 8 ? k : 15 - k;
    f.frames[k] = GlyphRect{static_cast<int16_t>(p.originX + (cell % 4) * p.destination.width),
                            static_cast<int16_t>(p.originY + (cell / 4) * p.destination.height), p.destination.width,
                            p.destination.height};
  }
  return f;
}

constexpr ButtonFrames kBackFrames = MakeFrames(kBackPlace);
constexpr ButtonFrames kOptionsFrames[3] = {MakeFrames(kOptionsPlaces[0]), MakeFrames(kOptionsPlaces[1]),
                                            MakeFrames(kOptionsPlaces[2])};
constexpr ButtonFrames kGameTypeFrames[4] = {MakeFrames(kGameTypePlaces[0]), MakeFrames(kGameTypePlaces[1]),
                                             MakeFrames(kGameTypePlaces[2]), MakeFrames(kGameTypePlaces[3])};
constexpr ButtonFrames kPlayersFrames[3] = {MakeFrames(kPlayersPlaces[0]), MakeFrames(kPlayersPlaces[1]),
                                            MakeFrames(kPlayersPlaces[2])};
constexpr ButtonFrames kNetworkFrames[2] = {MakeFrames(kNetworkPlaces[0]), MakeFrames(kNetworkPlaces[1])};
constexpr ButtonFrames kMainFrames[2] = {MakeFrames(kMainPlaces[0]), MakeFrames(kMainPlaces[1])};

// The language page's flags: eight frames on a grid of three columns in overlay page n (flag n's
// sheet in work-surface page n + 1), each frame the size of the flag's hotspot.
constexpr GlyphRect kFlagAreas[6] = {{104, 16, 169, 120}, {104, 160, 185, 136}, {104, 304, 185, 128},
                                     {400, 16, 183, 119}, {400, 161, 175, 127}, {401, 304, 175, 128}};
struct FlagFrames {
  GlyphRect frames[8];
};
constexpr FlagFrames MakeFlagFrames(int n) {
  FlagFrames f{};
  const GlyphRect& a = kFlagAreas[n];
  for (int k = 0; k < 8; ++k)
    f.frames[k] = GlyphRect{static_cast<int16_t>((k % 3) * a.width), static_cast<int16_t>(480 * n + (k / 3) * a.height), a.width, a.height};
  return f;
}
constexpr FlagFrames kFlagFrames[6] = {MakeFlagFrames(0), MakeFlagFrames(1), MakeFlagFrames(2),
                                       MakeFlagFrames(3), MakeFlagFrames(4), MakeFlagFrames(5)};


// Message m of language l starts at byte 64 (36 l + m) of messages.bin: each text with its end
// fits in 64 bytes.
constexpr uint32_t kMessageStride = 64;
constexpr uint32_t MessageOffset(int m, int l) { return kMessageStride * static_cast<uint32_t>(kMenuMessages * l + m); }
}  // namespace front_end_layout
