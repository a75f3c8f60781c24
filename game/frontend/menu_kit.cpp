/*
 * Turns menu text, panels and boxes into console drawing packets and links them into the ordering
 * table of the current menu display. A text call looks up each character's glyph, turns the style
 * and menuZoom into one or more textured quads, and returns the advance that places the next
 * character. All packets take their bytes from TakeMenuPacket through the shared menuPacketCursor,
 * so ResetMenuPacketCursor has to run once a display is current, and again for each new picture,
 * or the area fills up and packets are dropped. Since a later link into an entry is drawn earlier,
 * what must lie on top is linked first. The remaining code parses menu pads, picks the music track
 * and checks TIM images before they reach video memory.
 */
#include "game/frontend/menu_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/frontend/front_end.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/sim/game_sound.h"
#include "game/sim/pad_controls.h"
#include "game/sim/pad_queries.h"
#include "game/sim/random.h"
#include "game/world/packet_words.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_maths.h"
#include "port/renderer.h"

uint8_t* menuPacketCursor = nullptr;
int32_t menuProportional = 1;
int32_t menuPanelWidth = 0;
int32_t currentMenuTrack = 2;
const GlyphRect padIconRects[4] = {{512, 0, 15, 16}, {529, 0, 15, 16}, {546, 0, 15, 16}, {563, 0, 15, 16}};

namespace {
constexpr uint8_t kFlatQuad = 0x28, kGouraudQuad = 0x38, kFlatTexturedQuad = 0x2C, kGouraudTexturedQuad = 0x3C;
constexpr uint8_t kFlatTexturedTriangle = 0x24, kLine = 0x40, kPolyline4 = 0x4C, kSemi = 2;
constexpr size_t kFlatQuadBytes = 24, kGouraudQuadBytes = 36, kTexturedQuadBytes = 40, kShadedTexturedBytes = 52;
constexpr size_t kTriangleBytes = 32, kLineBytes = 16, kPolylineBytes = 24;
constexpr int32_t kSpace = 32;

// Decides two things for text: whether a shadow copy is drawn at all, and whether glow and smear
// copies are semi-transparent. With the software renderer those copies are opaque.
bool Hardware() { return activeRenderer != RENDERER_SOFTWARE; }

// One past the last usable byte. Null stands both for no display and for a display without an
// area, so TakeMenuPacket needs a single test.
uint8_t* AreaEnd() {
  return menuDisplay && menuDisplay->packetArea ? menuDisplay->packetArea + kMenuPacketAreaSize : nullptr;
}

struct Glyph {
  GlyphRect rect;
  int32_t spacing;
  int32_t mode;  // texture colour mode: 1 8-bit, 2 15-bit
  int32_t clutX, clutY;
  int32_t yOffset;  // added to the drawn y
};

// The glyph of `code` in the font the style selects; *style loses its small-font bit.
bool FindGlyph(int32_t code, int32_t* style, Glyph* out) {
  // The sign is tested first because negative styles can have bit 2 set as well: -1 & 4 is 4, yet
  // -1 means a glow in the large font.
  const bool small = *style >= 1 && (*style & 4);
  if (small) *style &= ~4;
  if (code >= 1 && code <= 4) {
    // In the small style the icon sits 2 pixels higher, level with the small letters.
    *out = Glyph{padIconRects[code - 1], small ? 1 : 3, 2, 0, 0, small ? -2 : 0};
    return true;
  }
  // The table's first entry stands for code 31, so 'A' (65) reads entry 34. A failed read or an
  // empty rectangle counts as no glyph, which both callers turn into an advance of 0.
  const uint8_t* table = small ? smallFontGlyphs : menuFontGlyphs;
  if (!ReadGlyph(table, kFontGlyphsSize, code - 31, &out->rect)) return false;
  if (out->rect.width <= 0 || out->rect.height <= 0) return false;
  out->spacing = small ? 1 : 3;
  out->mode = 1;
  out->clutX = small ? 768 : 512;
  out->clutY = small ? 0 : 20;
  out->yOffset = 0;
  return true;
}

// A glyph 10 wide moves the pen 13 in the large font and 11 in the small one. The fixed advance of
// 15 ignores both width and spacing.
int32_t Advance(const Glyph& g) { return menuProportional ? g.rect.width + g.spacing : 15; }

struct Corner {
  int32_t x, y, r, g, b;
};

// One textured quad of the glyph at (x, y); `shaded` gives each corner its own colour (top two
// `top`, bottom two `bottom`).
void GlyphQuad(int32_t entry, const Glyph& g, int32_t x, int32_t y, int32_t top, int32_t bottom, int32_t r, int32_t gr,
               int32_t b, bool semi, bool shaded) {
  uint8_t* p = TakeMenuPacket(shaded ? kShadedTexturedBytes : kTexturedQuadBytes);
  if (!p) return;
  // The position in video memory is split: the page word takes the part that is a multiple of 256,
  // the texture coordinates take the rest. The icon at x 529 is page base 512 with u 17.
  const int32_t u = g.rect.x & 255, v = g.rect.y & 255, w = g.rect.width, h = g.rect.height;
  const uint16_t page = MakeTexturePageWord(g.mode, semi ? 1 : 0, g.rect.x & ~255, g.rect.y & ~255);
  const uint16_t clut = g.mode == 1 ? MakeClutWord(g.clutX, g.clutY) : 0;
  const int32_t px[4] = {x, x + w, x, x + w}, py[4] = {y, y, y + h, y + h};
  const int32_t tu[4] = {u, u + w, u, u + w}, tv[4] = {v, v, v + h, v + h};
  // Texture coordinates are 8 bits each. A glyph ending exactly at the page edge gives 256, which
  // would spill into the neighbouring field, so it is held to 255.
  auto texel = [&](int i) {
    return static_cast<uint32_t>(std::min(tu[i], 255)) | static_cast<uint32_t>(std::min(tv[i], 255)) << 8;
  };
  if (!shaded) {
    // Levels count in 128ths, so 128 leaves the colour as passed and 64 halves it.
    PutPacketHeader(p, r * top / 128, gr * top / 128, b * top / 128,
                    static_cast<uint8_t>(kFlatTexturedQuad | (semi ? kSemi : 0)));
    for (int i = 0; i < 4; ++i) {
      PutPacketPoint(p, 8 + 8 * i, px[i], py[i]);
      uint32_t t = texel(i);
      // The upper halves of the first two texel words carry the colour table and the texture page.
      // Pad icons are 15-bit and have no colour table, so theirs stays 0.
      if (i == 0) t |= static_cast<uint32_t>(clut) << 16;
      if (i == 1) t |= static_cast<uint32_t>(page) << 16;
      PutPacket32(p, 12 + 8 * i, t);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      const int32_t level = i < 2 ? top : bottom;
      PutPacketRgb(p, 4 + 12 * i, r * level / 128, gr * level / 128, b * level / 128);
      PutPacketPoint(p, 8 + 12 * i, px[i], py[i]);
      uint32_t t = texel(i);
      if (i == 0) t |= static_cast<uint32_t>(clut) << 16;
      if (i == 1) t |= static_cast<uint32_t>(page) << 16;
      PutPacket32(p, 12 + 12 * i, t);
    }
    // The command code shares a word with the first corner's colour, so it is written after the
    // loop has stored that colour.
    p[7] = static_cast<uint8_t>(kGouraudTexturedQuad | (semi ? kSemi : 0));
  }
  LinkMenuPacket(entry, p);
}

// A copy whose bottom lies above the screen or whose top is at its bottom edge or lower.
bool OffScreen(const Glyph& g, int32_t y) { return y + g.rect.height < 0 || y >= 256; }

// Corners go top left, top right, bottom left, bottom right; going round the rectangle instead
// would give a crossed shape. An unshaded quad takes its colour from c0 alone.
void Quad(int32_t entry, Corner c0, Corner c1, Corner c2, Corner c3, bool semi, bool shaded) {
  const Corner c[4] = {c0, c1, c2, c3};
  uint8_t* p = TakeMenuPacket(shaded ? kGouraudQuadBytes : kFlatQuadBytes);
  if (!p) return;
  if (shaded) {
    for (int i = 0; i < 4; ++i) {
      PutPacketRgb(p, 4 + 8 * i, c[i].r, c[i].g, c[i].b);
      PutPacketPoint(p, 8 + 8 * i, c[i].x, c[i].y);
    }
    p[7] = static_cast<uint8_t>(kGouraudQuad | (semi ? kSemi : 0));
  } else {
    PutPacketHeader(p, c[0].r, c[0].g, c[0].b, static_cast<uint8_t>(kFlatQuad | (semi ? kSemi : 0)));
    for (int i = 0; i < 4; ++i) PutPacketPoint(p, 8 + 4 * i, c[i].x, c[i].y);
  }
  LinkMenuPacket(entry, p);
}

// A packet that only sets the blend mode of what is drawn after it: a textured triangle off the
// screen whose page word selects `mode`.
void BlendModePacket(int32_t entry, int32_t mode) {
  uint8_t* p = TakeMenuPacket(kTriangleBytes);
  if (!p) return;
  PutPacketHeader(p, 0, 0, 0, kFlatTexturedTriangle | kSemi);
  for (int i = 0; i < 3; ++i) PutPacketPoint(p, 8 + 8 * i, -1, -1);
  // Byte 22 is the upper half of the second corner's texel word, where a textured primitive
  // carries its page. The three corners coincide, so no pixel is covered and only the page setting
  // has an effect.
  PutPacket16(p, 22, MakeTexturePageWord(0, mode, 512, 0));
  LinkMenuPacket(entry, p);
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One block of a TIM at `at`: its length (header included) and rectangle, checked against the
// image's end and video memory. The width is in 16-bit words.
bool TimBlock(const uint8_t* tim, size_t size, size_t at, size_t* length, int16_t rect[4]) {
  // Testing `at` first keeps the subtraction from wrapping. The 12 bytes are the length word and
  // four 16-bit rectangle values.
  if (at > size || size - at < 12) return false;
  const uint8_t* b = tim + at;
  *length = Read32(b);
  for (int i = 0; i < 4; ++i) rect[i] = static_cast<int16_t>(Read16(b + 4 + 2 * i));
  const int64_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 || y + h > 512) return false;
  // A block 16 words wide and 4 high needs 12 + 2 * 16 * 4 = 140 bytes. A larger stated length is
  // accepted while the data holds it.
  const uint64_t need = 12 + 2 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  return *length >= need && *length <= size - at;
}
}  // namespace

void ResetMenuPacketCursor() { menuPacketCursor = menuDisplay ? menuDisplay->packetArea : nullptr; }

uint8_t* TakeMenuPacket(size_t bytes) {
  uint8_t* end = AreaEnd();
  // A cursor outside the current area, as after a change of display without a reset, yields no
  // packet.
  if (!end || !menuPacketCursor || menuPacketCursor < menuDisplay->packetArea || menuPacketCursor > end) return nullptr;
  if (static_cast<size_t>(end - menuPacketCursor) < bytes) return nullptr;
  uint8_t* p = menuPacketCursor;
  // Builders leave some fields unwritten and count on zeros there, such as the texture coordinates
  // in BlendModePacket.
  std::memset(p, 0, bytes);
  // Packets start on 4-byte steps, so a request for 30 bytes moves the cursor by 32. The clamp
  // covers a rounding that would pass the end.
  menuPacketCursor += (bytes + 3) & ~size_t{3};
  if (menuPacketCursor > end) menuPacketCursor = end;
  return p;
}

void LinkMenuPacket(int32_t entry, uint8_t* packet) {
  if (!menuDisplay || !packet) return;
  // An entry out of range lands in the nearest one: 9 goes into 7, -1 into 0.
  LinkPrimitive(&menuDisplay->orderingTable[std::clamp(entry, 0, kMenuOrderingEntries - 1)], packet);
}

// The advance is returned even when the copies lie off the screen, so the layout does not depend
// on what is visible. It is 0 for a code without a glyph, and for a glyph at a menuZoom of 28 or
// more.
int32_t DrawFontGlyph(int32_t entry, int32_t x, int32_t y, int32_t code, int32_t r, int32_t g, int32_t b,
                      int32_t style) {
  if (code == kSpace) return menuProportional ? 8 : 15;
  Glyph glyph;
  if (!FindGlyph(code, &style, &glyph)) return 0;
  y += glyph.yOffset;
  const int32_t z = std::max(menuZoom, 0);
  int32_t intensity = 16, offset = style < 0 ? -style : style;
  // While the menu zooms, any style becomes a glow that closes in and brightens: at menuZoom 20
  // the copies stand 20 pixels away at intensity 8, at 4 they stand 4 away at 24. The glyph is
  // already chosen, so small text stays small.
  if (z > 0) {
    style = -1;
    intensity = 28 - z;
    offset = z;
    if (intensity <= 0) return 0;
  }
  const bool semi = Hardware();
  if (style == -1) {
    // The glow: eight copies around the glyph's place.
    const int32_t c[3] = {(intensity * r) >> 7, (intensity * g) >> 7, (intensity * b) >> 7};
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        if (OffScreen(glyph, y + dy * offset)) return Advance(glyph);
        GlyphQuad(0, glyph, x + dx * offset, y + dy * offset, 128, 128, c[0], c[1], c[2], semi, false);
      }
  } else if (style <= -2) {
    // The smear: three rows, each a flat and a shaded copy, grey at the intensity.
    const int32_t grey = intensity * 8;
    for (int k = -1; k <= 1; ++k) {
      // Style -6 puts the rows at -3, 0 and 3. The division drops halves, so -3 gives -1, 0 and 1.
      const int32_t dy = -style * k / 2;
      if (OffScreen(glyph, y + dy)) return Advance(glyph);
      GlyphQuad(0, glyph, x, y + dy, 128, 128, grey, grey, grey, semi, false);
      GlyphQuad(0, glyph, x, y + dy, 128, 0, grey, grey, grey, semi, true);
    }
  } else {
    // FindGlyph has already removed the small-font bit: style 5 arrives as 1 and gets a 1-pixel
    // shadow, style 4 arrives as 0 and gets none.
    if (style >= 1 && Hardware()) {
      if (OffScreen(glyph, y + style)) return Advance(glyph);
      GlyphQuad(0, glyph, x + style, y + style, 128, 128, 0, 0, 0, false, false);
    }
    if (!OffScreen(glyph, y)) GlyphQuad(entry, glyph, x, y, 128, 128, r, g, b, false, false);
  }
  return Advance(glyph);
}

int32_t FontTextWidth(const char* text, int32_t style) {
  if (!text) return 0;
  int32_t width = 0;
  for (const char* p = text; *p; ++p) {
    const int32_t code = static_cast<uint8_t>(*p);
    if (code == kSpace) {
      width += menuProportional ? 8 : 15;
      continue;
    }
    // A fresh copy for each character, because FindGlyph clears the small-font bit; with a shared
    // one the second letter would be measured in the large font.
    int32_t s = style;
    Glyph glyph;
    if (FindGlyph(code, &s, &glyph)) width += Advance(glyph);
  }
  return width;
}

void PrintFontText(int32_t entry, int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b,
                   int32_t style) {
  if (!text) return;
  // A text 100 wide starts at 110. The width uses the same lookup and advance as the drawing, so
  // the two agree.
  if (x == -1) x = 160 - FontTextWidth(text, style) / 2;
  for (const char* p = text; *p; ++p) x += DrawFontGlyph(entry, x, y, static_cast<uint8_t>(*p), r, g, b, style);
}

void DrawMenuPanel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill) {
  if (x == -1) x = 160 - w / 2;
  // The outline is linked before the box and therefore drawn over it. The polyline covers the top,
  // right and bottom edges; the line after it closes the left.
  if (uint8_t* p = TakeMenuPacket(kPolylineBytes)) {
    PutPacketHeader(p, 0, 50, 255, kPolyline4);
    PutPacketPoint(p, 8, x, y);
    PutPacketPoint(p, 12, x + w, y);
    PutPacketPoint(p, 16, x + w, y + h);
    PutPacketPoint(p, 20, x, y + h);
    LinkMenuPacket(0, p);
  }
  if (uint8_t* p = TakeMenuPacket(kLineBytes)) {
    PutPacketHeader(p, 0, 50, 255, kLine);
    PutPacketPoint(p, 8, x, y);
    PutPacketPoint(p, 12, x, y + h);
    LinkMenuPacket(0, p);
  }
  DrawBox(x + 1, y + 1, w - 1, h - 1, fill, 0, 0);
}

void DrawBox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t grey, int32_t bd, int32_t entry) {
  const int32_t k = grey;
  Quad(entry, {x, y, k, k, k}, {x + w, y, k, k, k}, {x, y + h, k, k, k}, {x + w, y + h, k, k, k}, true, false);
  if (bd > 0) {
    // Four quads form the band, meeting along the corner diagonals. Their colour runs from the
    // box's grey at the inner edge to 0 at the outer one, where the darkening ends without a
    // visible step.
    const Corner in[4] = {{x, y, k, k, k}, {x + w, y, k, k, k}, {x, y + h, k, k, k}, {x + w, y + h, k, k, k}};
    const Corner out[4] = {{x - bd, y - bd, 0, 0, 0},
                           {x + w + bd, y - bd, 0, 0, 0},
                           {x - bd, y + h + bd, 0, 0, 0},
                           {x + w + bd, y + h + bd, 0, 0, 0}};
    Quad(entry, out[0], out[1], in[0], in[1], true, true);  // top
    Quad(entry, out[0], in[0], out[2], in[2], true, true);  // left
    Quad(entry, in[1], out[1], in[3], out[3], true, true);  // right
    Quad(entry, in[2], in[3], out[2], out[3], true, true);  // bottom
  }
  // Linked last, drawn first: the box and its band darken what lies behind them.
  BlendModePacket(entry, 2);
}

void DrawMenuItemPanel(int32_t entry, int32_t y, const char* text, int32_t r, int32_t g, int32_t b, int32_t style,
                       int32_t border) {
  int32_t w = menuPanelWidth != 0 ? menuPanelWidth : FontTextWidth(text, style);
  int32_t bd = border;
  if (menuZoom > 0) {
    // With menuZoom 5 a width of 120 becomes 240 / 6 = 40. At 1 the size is already full, so the
    // last step to 0 does not jump.
    w = 2 * w / (menuZoom + 1);
    bd = 2 * bd / (menuZoom + 1);
  }
  // A text 100 wide with border 4 gives a panel at x 104, 108 wide and 24 high, whose top is 6
  // pixels above the text.
  DrawMenuPanel(158 - w / 2 - bd, y - 2 - bd, w + 2 * bd, 2 * bd + 16, 64);
  PrintFontText(entry, -1, y, text, r, g, b, style);
}

void DrawButtonHints(int32_t y, int32_t mask) {
  char text[96];
  if (mask & 1) {
    // The bytes 1 and 3 are the character codes of pad icons, so an icon and its label are
    // measured and drawn as one text.
    std::snprintf(text, sizeof text, "%c %s", 1, MenuMessage(21));
    PrintFontText(0, 32, y, text, 128, 128, 128, 5);
  }
  if (mask & 2) {
    std::snprintf(text, sizeof text, "%c %s", 3, MenuMessage(23));
    PrintFontText(0, 288 - FontTextWidth(text, 5), y, text, 128, 128, 128, 5);
  }
}

void ParseMenuPad(const uint8_t* packet, PadInput* pad, const AxisSetup* setup) {
  if (!packet || !pad) return;
  const int32_t type = packet[1] >> 4, words = packet[1] & 0xF;
  // Kept from before the parse, because the twist pad's new presses are worked out again below
  // against the earlier buttons.
  const uint32_t before = pad->heldBefore;
  if (type == 5 && words == 3) {
    // The analogue parse, for a pad that reports itself as type 5.
    uint8_t copy[8];
    std::memcpy(copy, packet, sizeof copy);
    // Type 7 in the copied packet selects the analogue parse; the pad's type is then set back to
    // 5. The caller's packet stays unchanged and must have 8 readable bytes.
    copy[1] = static_cast<uint8_t>(0x70 | words);
    ParsePad(copy, pad, setup);
    pad->type = 5;
    return;
  }
  ParsePad(packet, pad, setup);
  if (pad->type == 2 && words == 3) {
    // The twist pad's analogue buttons count from half way.
    uint32_t held = pad->held & ~(0x40u | 0x80u | 0x04u);
    if (packet[5] >= 128) held |= 0x40;
    if (packet[6] >= 128) held |= 0x80;
    if (packet[7] >= 128) held |= 0x04;
    pad->held = held;
    pad->pressed = held & ~before;
    pad->heldBefore = held;
  }
}

void StartMenuMusic() {
  // Any order word other than 0 and 1 is taken as the track number (the CD layer plays nothing
  // for a track it does not have).
  int32_t track = musicOrder;
  if (musicOrder == 0) track = 2;
  // The largest draw gives 255 * 36 = 9180, shifted down to 8, plus 2 is track 10; a draw of 0
  // gives track 2.
  if (musicOrder == 1) track = (((GameRand() & 255) * 36) >> 10) + 2;
  currentMenuTrack = track;
  StartMusic(track);
}

int32_t UploadTimImage(const uint8_t* tim, size_t size) {
  if (!tim || size < 8) return 0;
  const uint32_t flags = Read32(tim + 4);
  if ((flags & 7) > 2) {
    std::fprintf(stderr, "menu image: pixel mode %u is not one of 0, 1, 2\n", flags & 7);
    return 0;
  }
  size_t at = 8, length = 0;
  int16_t clut[4] = {}, pixels[4] = {};
  size_t clutAt = 0;
  if (flags & 8) {
    if (!TimBlock(tim, size, at, &length, clut)) return 0;
    clutAt = at;
    at += length;
  }
  if (!TimBlock(tim, size, at, &length, pixels)) {
    std::fprintf(stderr, "menu image: a block is cut short or leaves video memory\n");
    return 0;
  }
  // Both blocks checked before either is uploaded.
  if (flags & 8) UploadMenuImage(clut, tim + clutAt + 12);
  // The pixels follow the 12-byte block header. The block sits at 8, or behind the colour table by
  // that block's stated length.
  UploadMenuImage(pixels, tim + at + 12);
  return 1;
}

void UploadMenuImage(const int16_t rect[4], const void* pixels) {
  if (frontEndMode || !rect || !pixels) return;
  UploadImage(rect, pixels);
}

void UploadMenuFonts() {
  // Each image carries its own destination, which has to match the colour-table positions fixed in
  // FindGlyph.
  UploadTimImage(menuFontImage, sizeof menuFontImage);
  UploadTimImage(smallFontImage, sizeof smallFontImage);
}

int32_t MenuWobble(int32_t item) {
  // A sine inside a sine makes the sway uneven, and the item terms shift its phase so that
  // neighbouring rows do not move together.
  const int32_t s = FixedSin(FixedSin(menuFrameCount * 5 + 8 * item) + 16 * item);
  return s / 1024;
}

void PlayMenuSample0() { PlaySample(24, 0, 4096, 8192, 8192, 0); }
void PlayMenuSample1() { PlaySample(24, 1, 4096, 8192, 8192, 0); }
void PlayMenuSample2() { PlaySample(24, 2, 4096, 8192, 8192, 0); }

void ResetMenuKitState() {
  currentMenuTrack = 2;
  // With a null cursor TakeMenuPacket gives out nothing until ResetMenuPacketCursor has run.
  menuPacketCursor = nullptr;
  menuProportional = 1;
  menuPanelWidth = 0;
}
