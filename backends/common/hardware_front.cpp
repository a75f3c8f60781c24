/*
 * Turns console packets into clipped polygons for a hardware back-end, and keeps the expanded
 * texel store its texture pages are filled from. A draw entry decodes corners into the shared
 * clipper, clips them, adjusts texels and colours, and passes the result to the callbacks of the
 * current kind. Images are expanded through the last recorded colour table, and the next texture
 * load copies stale pages through one staging buffer to the kind. The kind, the memory and the
 * draw window must be set before packets arrive, and a colour table must precede the images that
 * use it.
 */
#include "backends/common/hardware_front.h"

#include <cstring>
#include <initializer_list>

#include "backends/common/move_remap.h"

HardwareFrontState gHardware;

void ResetHardwareFront() {
  // The kind outlives the reset. The memory pointers, surface size and colour shifts do not, so
  // they have to be supplied again afterwards.
  const HardwareKind* kind = gHardware.kind;
  gHardware = HardwareFrontState{};
  gHardware.kind = kind;
}

void SetHardwareKind(const HardwareKind* kind) { gHardware.kind = kind; }

void SetHardwareMemory(void* expandedVram, void* stagingBuffer) {
  // Both buffers are borrowed. While either is null, page uploads do nothing; image uploads need
  // only the expanded store.
  gHardware.ExpandedVram = static_cast<uint16_t*>(expandedVram);
  gHardware.stagingBuffer = static_cast<uint16_t*>(stagingBuffer);
}

void KeepHardwareVram(const SurfaceDesc& vram) {
  gHardware.vramWidth = vram.dwWidth;
  gHardware.vramHeight = vram.dwHeight;
  gHardware.vramSurface = vram.lpSurface;
}

namespace {

// Texel coordinates travel through the integer clipper as 16.16 fractions when the kind wants
// them as floats: the edge routine truncates at 1/65536 of a texel instead of a whole one.
constexpr int32_t FRACTION_ONE = 65536;

// The largest scaled texel, 255 * 65536 = 16711680, is below 2^24, so the clipper's conversion of
// a texel difference to float stays exact.
int32_t TexelScale() { return gHardware.kind && gHardware.kind->floatTexCoords ? FRACTION_ONE : 1; }

bool SemiTransparent(const uint8_t* packet) { return (packet[PACKET_CODE] & CODE_SEMI_TRANSPARENT) != 0; }

void PutCorner(int slot, const uint8_t* packet, const PacketLayout& layout, int corner, bool textured, int32_t order) {
  ClipVertex& v = gClipper.input.vertices[slot];
  v = ClipVertex{};
  v.x = PacketS16(packet, layout.xy[corner]) + gClipper.DrawOffsetX;
  v.y = PacketS16(packet, layout.xy[corner] + 2) + gClipper.DrawOffsetY;
  // A `spare` of -1 in the kind asks for the packet's order in this word; another value is passed
  // through as a constant.
  v.spare = gHardware.kind && gHardware.kind->spare == -1 ? order : (gHardware.kind ? gHardware.kind->spare : 0);
  if (textured) {
    // Untextured layouts hold -1 as texel offset, so `textured` must be false for them.
    v.u = packet[layout.uv[corner]] * TexelScale();
    v.v = packet[layout.uv[corner] + 1] * TexelScale();
  }
  const int rgb = layout.rgb[corner];
  v.r = packet[rgb];
  v.g = packet[rgb + 1];
  v.b = packet[rgb + 2];
}

// Steps 6 to 10 of the pipeline: clip, inset, colours, append. Returns whether a polygon went out.
// `inset`: the texture coordinates are pulled in after the clip.
bool ClipAndAppend(int count, const uint8_t* packet, int32_t page, int32_t mode, int32_t alpha, bool semi,
                   bool textured, bool line, int32_t order, bool inset = true) {
  gClipper.input.count = static_cast<int16_t>(count);
  const int n = ClipInputPolygon();
  // The clipper treats a two-corner line as a closed outline, there and back. A line with one end
  // strictly inside and the other outside therefore comes back with three vertices, and the count
  // test drops it.
  if (n == 0 || (line && n != 2)) return false;
  HardwarePolygon polygon;
  polygon.count = n;
  polygon.page = page;
  polygon.mode = mode;
  polygon.alpha = alpha;
  polygon.semiTransparent = semi;
  polygon.code = packet[PACKET_CODE] & CODE_KIND_MASK;
  polygon.order = order;
  const float scale = static_cast<float>(TexelScale());
  // The flag is shared state that the draw entry sets from its own packet before coming here; when
  // set, all three channels become 255 whatever the packet's colour.
  const bool raw = gHardware.RawTextureFlag != 0;
  for (int k = 0; k < n; ++k) {
    const ClipVertex& c = gClipper.output.vertices[k];
    HardwareVertex& v = polygon.vertices[k];
    v.x = c.x;
    v.y = c.y;
    // Undoes the scale given in PutCorner: with fractions on, 10.5 texels travel as 688128 and
    // come back as 10.5.
    v.u = textured ? static_cast<float>(c.u) / scale : 0.0f;
    v.v = textured ? static_cast<float>(c.v) / scale : 0.0f;
    v.r = DoubleColour(c.r, raw);
    v.g = DoubleColour(c.g, raw);
    v.b = DoubleColour(c.b, raw);
    v.spare = c.spare;
  }
  // Done on the clipped outline, so vertices made by the clipper are pulled in too.
  if (textured && inset) InsetTexCoords(polygon.vertices, n);
  // The polygon is a local of this call, so the callback must not keep its address.
  if (gHardware.kind && gHardware.kind->append) gHardware.kind->append(polygon);
  return true;
}

void Untextured(uint8_t* packet, const PacketLayout& layout, const int* order, int count, int32_t counter,
                bool line = false) {
  gHardware.RawTextureFlag = packet[PACKET_CODE] & CODE_RAW_TEXTURE;
  for (int k = 0; k < count; ++k) PutCorner(k, packet, layout, order[k], false, counter);
  const bool semi = SemiTransparent(packet);
  // An untextured packet has no page word, so its blend mode is whatever the shared front state
  // holds, for example from the last textured packet. Drawing packets in another order can change
  // the blending.
  ClipAndAppend(count, packet, UNTEXTURED_PAGE, semi ? gPacketFront.semiMode : 0, semi ? 128 : 255, semi, false, line,
                counter);
}

// A quad whose texels lie one to a console pixel: its top edge as wide as its texture rectangle,
// its left edge as tall, the texture upright (the texts of both fonts, slanted or not, and other
// unscaled sprites). The inset of the texture coordinates is meant for textures stretched over
// the world, where it keeps a filtered edge from taking in the texels beside the polygon's; on a
// sprite drawn texel for pixel it takes a whole texel off each side instead, and of a 5 x 7
// glyph of the small font it leaves only the middle three columns and five rows: the letters
// came out as fragments on every 3D kind. Such quads keep their own texture rectangle.
bool TexelForPixel(const uint8_t* packet, const PacketLayout& layout) {
  if (layout.corners != 4) return false;
  auto x = [&](int k) { return PacketS16(packet, layout.xy[k]); };
  auto y = [&](int k) { return PacketS16(packet, layout.xy[k] + 2); };
  auto u = [&](int k) { return static_cast<int32_t>(packet[layout.uv[k]]); };
  auto v = [&](int k) { return static_cast<int32_t>(packet[layout.uv[k] + 1]); };
  // The x of corners 2 and 3 is never read, which lets slanted glyphs pass. Corners (10,20),
  // (15,20), (12,27), (17,27) with u 40 to 45 and v 8 to 15 match at 5 by 7; a mirrored sprite
  // fails, since its u difference is negative.
  const int32_t width = x(1) - x(0), height = y(2) - y(0);
  return width > 0 && height > 0 && y(1) == y(0) && y(3) == y(2) && u(1) - u(0) == width && u(3) - u(2) == width &&
         v(2) - v(0) == height && v(3) - v(1) == height && v(1) == v(0) && u(2) == u(0);
}

// Steps 1 to 10 for textured packets. `sentinel`: three or four x of -1 drop the packet;
// `paletteRule`: an opaque packet whose palette column is 2..13 is drawn with mode 3, alpha 100.
void Textured(uint8_t* packet, const PacketLayout& layout, const int* order, int count, int32_t counter, bool sentinel,
              bool paletteRule) {
  const uint16_t tpage = PacketU16(packet, layout.tpage);
  // Stored before the drop tests below, so even a packet that is not drawn sets the mode for later
  // untextured ones.
  gPacketFront.semiMode = TexturePageSemiMode(tpage);
  gHardware.RawTextureFlag = packet[PACKET_CODE] & CODE_RAW_TEXTURE;
  int page = TexturePageIndex(tpage);
  // Column 6 on row 1 gives page 12; column 0 on row 0 gives -5 and is dropped. Both drop tests
  // come before the redirection, so a dropped packet keeps its texel bytes.
  if (!TexturePageValid(page)) return;
  if (sentinel) {
    bool allMinusOne = true;
    for (int k = 0; k < layout.corners; ++k) allMinusOne = allMinusOne && PacketS16(packet, layout.xy[k]) == -1;
    if (allMinusOne) return;
  }
  // Must run before PutCorner reads the texels, because it may rewrite them in the packet and name
  // another page to go with them.
  page = RedirectMovedTexels(packet, layout, page);
  for (int k = 0; k < count; ++k) PutCorner(k, packet, layout, order[k], true, counter);
  bool semi = SemiTransparent(packet);
  int32_t mode = semi ? gPacketFront.semiMode : 0;
  int32_t alpha = semi ? 128 : 255;
  if (paletteRule && !semi) {
    // Only the low four bits of the palette word count here, so a column of 18 is treated as 2.
    const int column = PacketU16(packet, layout.palette) & 0xF;
    if (column >= 2 && column <= 13) {
      // The polygon is marked semi-transparent although its packet is opaque, so the kind blends
      // it like any other.
      semi = true;
      mode = 3;
      alpha = 100;
    }
  }
  ClipAndAppend(count, packet, page, mode, alpha, semi, true, false, counter, !TexelForPixel(packet, layout));
}

constexpr int ORDER_012[3] = {0, 1, 2};
// The same triangle as 0, 1, 2, walked in the opposite direction.
constexpr int ORDER_021[3] = {0, 2, 1};
// The packet's outline 0, 1, 3, 2 started one corner earlier. Plain order 0, 1, 2, 3 would cross
// itself.
constexpr int ORDER_2013[4] = {2, 0, 1, 3};
constexpr int ORDER_01[2] = {0, 1};

void FlatSegment(const uint8_t* packet, const PacketLayout& layout, int a, int b, int32_t order) {
  // Flat lines bypass the clipper: the kind receives the offset end points unclipped, together
  // with the packet for its colour and code.
  if (!gHardware.kind || !gHardware.kind->appendFlatLine) return;
  const int32_t x0 = PacketS16(packet, layout.xy[a]) + gClipper.DrawOffsetX;
  const int32_t y0 = PacketS16(packet, layout.xy[a] + 2) + gClipper.DrawOffsetY;
  const int32_t x1 = PacketS16(packet, layout.xy[b]) + gClipper.DrawOffsetX;
  const int32_t y1 = PacketS16(packet, layout.xy[b] + 2) + gClipper.DrawOffsetY;
  gHardware.kind->appendFlatLine(x0, y0, x1, y1, packet, order);
}

}  // namespace

void InsetTexCoords(HardwareVertex* v, int count) {
  if (count <= 0) return;
  double su = 0, sv = 0;
  for (int k = 0; k < count; ++k) {
    su += v[k].u;
    sv += v[k].v;
  }
  // A coordinate above the mean moves down by one texel and the rest move up: u of 0, 0, 32, 32
  // becomes 1, 1, 31, 31. Where all are equal none is above the mean, so all shift up by one. The
  // mean is taken before any change, as changing while summing would move the dividing line.
  const double mu = su / count, mv = sv / count;
  for (int k = 0; k < count; ++k) {
    v[k].u += v[k].u > mu ? -1.0f : 1.0f;
    v[k].v += v[k].v > mv ? -1.0f : 1.0f;
  }
}

void HardwareDrawFlat(uint8_t* p, int32_t o) { Untextured(p, LAYOUT_FLAT, ORDER_012, 3, o); }
void HardwareDrawFlat4(uint8_t* p, int32_t o) { Untextured(p, LAYOUT_FLAT4, ORDER_2013, 4, o); }
void HardwareDrawGouraud(uint8_t* p, int32_t o) { Untextured(p, LAYOUT_GOURAUD, ORDER_021, 3, o); }
void HardwareDrawGouraud4(uint8_t* p, int32_t o) { Untextured(p, LAYOUT_GOURAUD4, ORDER_2013, 4, o); }
void HardwareDrawLineGouraud(uint8_t* p, int32_t o) { Untextured(p, LAYOUT_LINE_GOURAUD, ORDER_01, 2, o, true); }
void HardwareDrawFlatTexture(uint8_t* p, int32_t o) { Textured(p, LAYOUT_FLAT_TEXTURE, ORDER_012, 3, o, true, false); }
// The one entry that applies the palette rule. The two flat-textured entries also honour the -1
// sentinel, which the Gouraud-textured ones ignore.
void HardwareDrawFlatTexture4(uint8_t* p, int32_t o) { Textured(p, LAYOUT_FLAT_TEXTURE4, ORDER_2013, 4, o, true, true); }
void HardwareDrawGouraudTexture(uint8_t* p, int32_t o) {
  Textured(p, LAYOUT_GOURAUD_TEXTURE, ORDER_012, 3, o, false, false);
}
void HardwareDrawGouraudTexture4(uint8_t* p, int32_t o) {
  Textured(p, LAYOUT_GOURAUD_TEXTURE4, ORDER_2013, 4, o, false, false);
}

void HardwareDrawTile(uint8_t* p, int32_t o) {
  gHardware.RawTextureFlag = p[PACKET_CODE] & CODE_RAW_TEXTURE;
  const int32_t x = PacketS16(p, TILE_X) + gClipper.DrawOffsetX, y = PacketS16(p, TILE_Y) + gClipper.DrawOffsetY;
  const int32_t w = PacketS16(p, TILE_WIDTH), h = PacketS16(p, TILE_HEIGHT);
  // The corners are built in outline order already, so unlike four-corner packets they need no
  // reordering.
  const int32_t xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
  for (int k = 0; k < 4; ++k) {
    ClipVertex& v = gClipper.input.vertices[k];
    v = ClipVertex{};
    v.x = xs[k];
    v.y = ys[k];
    v.spare = gHardware.kind && gHardware.kind->spare == -1 ? o : (gHardware.kind ? gHardware.kind->spare : 0);
    v.r = p[PACKET_R];
    v.g = p[PACKET_G];
    v.b = p[PACKET_B];
  }
  const bool semi = SemiTransparent(p);
  ClipAndAppend(4, p, UNTEXTURED_PAGE, semi ? gPacketFront.semiMode : 0, semi ? 128 : 255, semi, false, false, o);
}

void HardwareDrawLineFlat2(uint8_t* p, int32_t o) { FlatSegment(p, LAYOUT_LINE_FLAT2, 0, 1, o); }

void HardwareDrawLineFlat4(uint8_t* p, int32_t o) {
  // The four sides of the ring 0, 1, 2, 3, sent as separate segments; the ring differs from the 0,
  // 1, 3, 2 outline of the filled quads.
  static constexpr int pairs[4][2] = {{0, 1}, {2, 3}, {0, 3}, {1, 2}};
  for (const auto& pair : pairs) FlatSegment(p, LAYOUT_LINE_FLAT4, pair[0], pair[1], o);
}

// ---- Texture store ----

namespace {

uint16_t SwapRedBlue(uint16_t e) {
  // Green stays in place, the two outer fields trade places and bit 15 is lost: 0x801F becomes
  // 0x7C00.
  return static_cast<uint16_t>((e & 0x3E0) | ((e >> 10) & 31) | ((e & 31) << 10));
}

uint16_t DisplayPixel(uint16_t e) {
  const ColourShifts& s = gHardware.shifts;
  // Each five-bit field moves to the surface's position: with shifts 11, 6 and 0, 0x001F becomes
  // 0xF800. The shifts must have been stored for the current surface.
  return static_cast<uint16_t>(((e & 31) << s.redShift) | (((e >> 5) & 31) << s.greenShift) |
                               (((e >> 10) & 31) << s.blueShift));
}

uint16_t* TexelRow(int row) { return gHardware.ExpandedVram + static_cast<size_t>(row) * EXPANDED_VRAM_WIDTH; }

}  // namespace

int32_t HardwareLoadImage(const int16_t* rect, const uint8_t* data) {
  if (!rect) return 0;
  const int x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  if (h == 1 && (w == 256 || w == 16)) {
    if (!data) return 0;
    // The pixel mode of the image header's flag word (1: 8 bits per texel) says how big the
    // table is; a table of 16 entries is never read as 256.
    gHardware.ActiveClutSize = (w == 256 && (data[-16] & 3) == 1) ? 256 : 16;
    // Only the pointer is kept, so the table must stay in memory until the images that follow have
    // been expanded.
    gHardware.ActiveClut = data;
    return 0;
  }
  const bool display = x < 320;
  // An image placed at the origin of either picture page is taken as direct colour even while a
  // table is active.
  const bool useClut = gHardware.ActiveClut && !(x == 0 && (y == 0 || y == 256));
  // With nothing to store, a rectangle in the display area still reports 1, so the caller's blit
  // goes ahead.
  if (h <= 0 || w <= 0 || !data || !gHardware.ExpandedVram) return display ? 1 : 0;
  if (x < 0 || y < 0 || y + h > EXPANDED_VRAM_ROWS) return 0;
  if (useClut) {
    // A word holds four 4-bit or two 8-bit texels, while x is always scaled by four. An image 64
    // words wide thus fills 256 or 128 texels from the same starting column.
    const int texelsPerWord = gHardware.ActiveClutSize == 16 ? 4 : 2;
    if (4 * x + texelsPerWord * w > EXPANDED_VRAM_WIDTH) return 0;
    const uint8_t* clut = gHardware.ActiveClut;
    auto entry = [&](int i) { return static_cast<uint16_t>(clut[2 * i] | (clut[2 * i + 1] << 8)); };
    for (int i = 0; i < h; ++i) {
      uint16_t* out = TexelRow(y + i) + 4 * x;
      const uint8_t* in = data + static_cast<size_t>(i) * w * 2;
      for (int j = 0; j < 2 * w; ++j) {
        const uint8_t byte = in[j];
        if (texelsPerWord == 4) {
          // The low nibble is the left texel: byte 0x21 writes entry 1, then entry 2. This branch
          // keeps bit 15 of the entry, which the 256-colour branch clears.
          for (int nibble : {byte & 15, byte >> 4}) {
            const uint16_t e = entry(nibble);
            *out++ = static_cast<uint16_t>(((e & 31) << 10) | ((e >> 10) & 31) | (e & 0x83E0));
          }
        } else {
          *out++ = static_cast<uint16_t>(SwapRedBlue(entry(byte)) & 0x7FFF);
        }
      }
    }
    // Makes the next HardwareLoadTextures send the pages again; without it the card would keep the
    // old texels.
    gHardware.PageCacheValid = 0;
    return 0;
  }
  // A 16-bit image: rows of the video-memory copy's width apart.
  const int column = display ? x : 4 * x;
  // Direct-colour rows use the surface's own width as pitch, with the store's width standing in
  // until a surface is known.
  const uint32_t width = gHardware.vramWidth ? gHardware.vramWidth : EXPANDED_VRAM_WIDTH;
  // A rectangle running past the row end would spill into the next row, so it is refused whole and
  // reported as 0, even in the display area.
  if (static_cast<uint32_t>(column + w) > width) return 0;
  if (gHardware.vramHeight && static_cast<uint32_t>(y + h) > gHardware.vramHeight) return 0;
  // Kinds that ask for it get the display area in the surface's own pixel format; other areas and
  // kinds get red and blue exchanged.
  const bool forDisplay = display && gHardware.kind && gHardware.kind->displayPixelsBelow320;
  for (int i = 0; i < h; ++i) {
    uint16_t* out = gHardware.ExpandedVram + static_cast<size_t>(y + i) * width + column;
    const uint8_t* in = data + static_cast<size_t>(i) * w * 2;
    for (int j = 0; j < w; ++j) {
      const uint16_t e = static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8));
      out[j] = forDisplay ? DisplayPixel(e) : SwapRedBlue(e);
    }
  }
  return display ? 1 : 0;
}

void UploadTexturePage(int32_t page) {
  if (page < 0 || page >= TEXTURE_PAGE_COUNT || !gHardware.ExpandedVram || !gHardware.stagingBuffer) return;
  // The inverse of TexturePageIndex: page 12 lies at column 6 and row 1, counted in staging sizes.
  const int column = STAGING_SIZE * (5 + page % 11), row = STAGING_SIZE * (page / 11);
  for (int r = 0; r < STAGING_SIZE; ++r)
    std::memcpy(gHardware.stagingBuffer + r * STAGING_SIZE, TexelRow(row + r) + column, STAGING_SIZE * 2);
  // The one staging buffer is refilled for the next page, so the callback must have used its
  // contents by the time it returns.
  if (gHardware.kind && gHardware.kind->uploadPage) gHardware.kind->uploadPage(page);
}

void HardwareUploadAllPages() {
  for (int32_t p = 0; p < TEXTURE_PAGE_COUNT; ++p) UploadTexturePage(p);
}

void HardwareLoadTextures() {
  // Dropped even when no page is stale, so a later image needs its own table or is stored as
  // direct colour.
  gHardware.ActiveClut = nullptr;
  if (gHardware.PageCacheValid) return;
  if (gHardware.kind && gHardware.kind->beforeRefill) gHardware.kind->beforeRefill();
  HardwareUploadAllPages();
  gHardware.PageCacheValid = 1;
  gHardware.ActiveClutSize = 0;
}

ColourShifts ComputeColourShifts(const SurfaceDesc& surface) {
  ColourShifts s{};
  auto one = [](uint32_t mask, int32_t* shift, uint32_t* scale) {
    // A zero mask has no set bit, and the search below would never end.
    if (!mask) {
      *shift = 0;
      *scale = 0;
      return;
    }
    // For mask 0xF800 the shift is 11 and the scale 255 / 31 = 8; for 0x07E0 they are 5 and 255 /
    // 63 = 4.
    int n = 0;
    while (!((mask >> n) & 1)) ++n;
    *shift = n;
    *scale = 255u / (mask >> n);
  };
  one(surface.dwRBitMask, &s.redShift, &s.redScale);
  one(surface.dwGBitMask, &s.greenShift, &s.greenScale);
  one(surface.dwBBitMask, &s.blueShift, &s.blueScale);
  // On a 5-6-5 surface green has six bits but the console supplies five, so they go to the top of
  // the field. The scale keeps its six-bit value of 4.
  if (s.redShift == 11 && s.greenShift == 5) s.greenShift = 6;
  return s;
}
