#include "backends/software/batch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends/common/clipper.h"
#include "backends/common/move_remap.h"
#include "backends/software/raster.h"
#include "backends/software/render_bands.h"
#include "backends/software/texture_store.h"

BatchState gBatch;

void ResetBatch() { std::memset(static_cast<void*>(&gBatch), 0, sizeof gBatch); }

void SetBatchScales(uint32_t width, uint32_t height) {
  gBatch.BatchScaleX = static_cast<float>(width) * 0.003125f;
  gBatch.BatchScaleY = static_cast<float>(height) * 0.00390625f;
  gBatch.batchCount = 0;
}

void ConvertShade(int32_t* r, int32_t* g, int32_t* b) {
  const bool raw = gBatch.rawTextureFlag != 0;
  *r = (DoubleColour(*r, raw) >> 3) << 16;
  *g = (DoubleColour(*g, raw) >> 3) << 16;
  *b = (DoubleColour(*b, raw) >> 3) << 16;
}

namespace {

int32_t ScaleX(int32_t x) { return static_cast<int32_t>(static_cast<float>(x) * gBatch.BatchScaleX); }
int32_t ScaleY(int32_t y) { return static_cast<int32_t>(static_cast<float>(y) * gBatch.BatchScaleY); }

// The records hold the library's own 16-bit colour and shade tables, which an 8-bit target's
// fillers would read as maps and 256 x 256 tables: into an 8-bit target nothing is drawn.
bool TargetTakesBatch() { return gRaster.RasterTarget.depth == 1; }

void DrawRecords(RasterScan& scan, const uint32_t* items, uint32_t count, void*);

// A record slot to fill. A full batch is drawn at once and emptied: the rasteriser keeps nothing
// between primitives, so the pixels are those of one draw at RenderScene. A batch's first record
// starts the drawing threads on it, when there are several.
uint32_t NextRecord() {
  if (gBatch.batchCount >= BATCH_CAPACITY) DrawBatch();
  if (gBatch.batchCount == 0 && TargetTakesBatch() && RenderBandThreads() > 1) {
    const RasterTargetState& t = gRaster.RasterTarget;
    StartBandStream(BandTarget{t.base, t.pitch, 2 * t.width, t.height}, BATCH_CAPACITY, DrawRecords, nullptr);
  }
  return gBatch.batchCount;
}

// The cost of drawing, in units of about a quarter of a textured Gouraud pixel: a record's set-up
// (clip and edges), the set-up of each of its spans, and each pixel by how it is shaded.
constexpr uint32_t COST_RECORD = 200, COST_ROW = 16;
constexpr uint32_t COST_PIXEL_TEXTURED = 4, COST_PIXEL_BLENDED = 3, COST_PIXEL_UNTEXTURED = 2, COST_PIXEL_LINE = 2;

// The rows record i may draw (every row a polygon or line draws lies between its vertices'
// smallest and largest y: the target clip only moves vertices inward) and its cost per row (its
// set-up spread over its rows, and the pixels of its mean span: its area over its height).
void FindRecordRows(uint32_t i) {
  const BatchRecord& rec = gBatch.PolygonBatch[i];
  const int n = std::clamp<int>(rec.count, 0, BATCH_VERTEX_SLOTS);
  int32_t top = RASTER_ALL_ROWS, bottom = -RASTER_ALL_ROWS;
  int64_t twiceArea = 0;
  for (int k = 0; k < n; ++k) {
    const RasterVertex& v = rec.vertices[k];
    const RasterVertex& w = rec.vertices[(k + 1) % n];
    top = std::min(top, v.y);
    bottom = std::max(bottom, v.y);
    twiceArea += static_cast<int64_t>(v.x) * w.y - static_cast<int64_t>(w.x) * v.y;
  }
  const int64_t rows = n > 0 ? static_cast<int64_t>(bottom) - top + 1 : 1;
  int64_t pixels = 0;
  uint32_t perPixel = COST_PIXEL_TEXTURED;
  if (gBatch.PolygonBatchLine[i] && n >= 2) {
    const int64_t dx = std::abs(static_cast<int64_t>(rec.vertices[1].x) - rec.vertices[0].x);
    pixels = std::max<int64_t>(dx, rows) / rows;
    perPixel = COST_PIXEL_LINE;
  } else {
    pixels = std::abs(twiceArea) / (2 * rows);
    if (gBatch.PolygonBatchPage[i] == UNTEXTURED_PAGE)
      perPixel = COST_PIXEL_UNTEXTURED;
    else if (gBatch.PolygonBatchMode[i] == BATCH_GOURAUD_SEMI || gBatch.PolygonBatchMode[i] == BATCH_FLAT_SEMI)
      perPixel = COST_PIXEL_BLENDED;
  }
  const uint32_t cost =
      static_cast<uint32_t>(COST_ROW + COST_RECORD / rows + perPixel * std::min<int64_t>(pixels, 1 << 20));
  gBatch.PolygonBatchTop[i] = top;
  gBatch.PolygonBatchBottom[i] = bottom;
  gBatch.PolygonBatchRowCost[i] = cost;
}

// Record i is complete: a batch drawn while it fills takes it.
void RecordStored(uint32_t i) {
  if (!BandStreaming()) return;
  FindRecordRows(i);
  StreamBandItem(i, gBatch.PolygonBatchTop[i], gBatch.PolygonBatchBottom[i], gBatch.PolygonBatchRowCost[i]);
}

// Puts one corner into the clipper's input list.
void PutCorner(int slot, const uint8_t* packet, const PacketLayout& layout, int corner, bool textured) {
  ClipVertex& v = gClipper.input.vertices[slot];
  v = ClipVertex{};
  v.x = PacketS16(packet, layout.xy[corner]) + gClipper.DrawOffsetX;
  v.y = PacketS16(packet, layout.xy[corner] + 2) + gClipper.DrawOffsetY;
  if (textured) {
    v.u = packet[layout.uv[corner]];
    v.v = packet[layout.uv[corner] + 1];
  }
  const int rgb = layout.rgb[corner];
  v.r = packet[rgb];
  v.g = packet[rgb + 1];
  v.b = packet[rgb + 2];
}

// Clips the input list (count corners) and stores the result as one record; returns whether a
// record was stored.
bool ClipAndStore(int count, int32_t mode, int32_t page, int32_t clut, bool textured, bool line) {
  gClipper.input.count = static_cast<int16_t>(count);
  const int n = ClipInputPolygon();
  if (n == 0) return false;
  if (line && n != 2) return false;
  const uint32_t i = NextRecord();
  BatchRecord& rec = gBatch.PolygonBatch[i];
  rec.count = static_cast<int16_t>(n);
  for (int k = 0; k < n; ++k) {
    const ClipVertex& c = gClipper.output.vertices[k];
    RasterVertex& v = rec.vertices[k];
    v = RasterVertex{};
    v.x = ScaleX(c.x);
    v.y = ScaleY(c.y);
    if (textured) {
      v.u = c.u * 65536;
      v.v = c.v * 65536;
    }
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    ConvertShade(&v.r, &v.g, &v.b);
  }
  gBatch.PolygonBatchMode[i] = mode;
  gBatch.PolygonBatchPage[i] = page;
  gBatch.PolygonBatchClut[i] = clut;
  gBatch.PolygonBatchLine[i] = line;
  gBatch.batchCount = i + 1;
  RecordStored(i);
  return true;
}

bool SemiTransparent(const uint8_t* packet) { return (packet[PACKET_CODE] & CODE_SEMI_TRANSPARENT) != 0; }

// Untextured polygons: corners in the given order.
void Untextured(uint8_t* packet, const PacketLayout& layout, const int* order, int count, bool flat) {
  gBatch.rawTextureFlag = packet[PACKET_CODE] & CODE_RAW_TEXTURE;
  for (int k = 0; k < count; ++k) PutCorner(k, packet, layout, order[k], false);
  const bool semi = SemiTransparent(packet);
  // The screen's fade is a flat grey quad subtracted from what is drawn (4096 = black). Drawn
  // opaque, as this back-end draws every other untextured polygon, it turned the whole screen
  // white at the fade's darkest, between the front-end scene and a race: it darkens instead.
  // Only a draw-mode packet's own mode counts (textured packets latch theirs as well).
  if (flat && semi && TexturePageSemiMode(gPacketFront.drawModeWord) == 2) {
    const int grey = std::max({packet[PACKET_R], packet[PACKET_G], packet[PACKET_B]});
    ClipAndStore(count, BATCH_FLAT_SUBTRACT, UNTEXTURED_PAGE, grey, false, false);
    return;
  }
  const int32_t mode = flat ? (semi ? BATCH_FLAT_SEMI : BATCH_FLAT) : (semi ? BATCH_GOURAUD_SEMI : BATCH_GOURAUD);
  ClipAndStore(count, mode, UNTEXTURED_PAGE, 0, false, false);
}

// The textured entries' common start: page and its check (the page's semi-transparency mode
// becomes the draw mode), the all -1 sentinel of the flat-textured packets, the move redirection
// and the colour-table row. Returns false when the packet is skipped.
bool TexturedStart(uint8_t* packet, const PacketLayout& layout, bool sentinel, int* page, int* clut) {
  const uint16_t tpage = PacketU16(packet, layout.tpage);
  int index = TexturePageIndex(tpage);
  if (!TexturePageValid(index)) return false;
  gPacketFront.semiMode = TexturePageSemiMode(tpage);
  if (sentinel) {
    bool allMinusOne = true;
    for (int k = 0; k < layout.corners; ++k) allMinusOne = allMinusOne && PacketS16(packet, layout.xy[k]) == -1;
    if (allMinusOne) return false;
  }
  index = RedirectMovedTexels(packet, layout, index);
  *page = index;
  *clut = ClutRowOfPalette(PacketU16(packet, layout.palette));
  gBatch.rawTextureFlag = packet[PACKET_CODE] & CODE_RAW_TEXTURE;
  return true;
}

void Textured(uint8_t* packet, const PacketLayout& layout, const int* order, int count, bool flat, bool sentinel,
              bool forceSemi) {
  int page = 0, clut = 0;
  if (!TexturedStart(packet, layout, sentinel, &page, &clut)) return;
  for (int k = 0; k < count; ++k) PutCorner(k, packet, layout, order[k], true);
  const bool semi = SemiTransparent(packet) || forceSemi;
  const int32_t mode = flat ? (semi ? BATCH_FLAT_SEMI : BATCH_FLAT) : (semi ? BATCH_GOURAUD_SEMI : BATCH_GOURAUD);
  ClipAndStore(count, mode, page, clut, true, false);
}

// One flat-line segment: offset, scaled, not clipped by the window; the colour >> 3 at both ends.
void FlatSegment(const uint8_t* packet, const PacketLayout& layout, int a, int b) {
  const uint32_t i = NextRecord();
  BatchRecord& rec = gBatch.PolygonBatch[i];
  rec.count = 2;
  const int ends[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    RasterVertex& v = rec.vertices[k];
    v = RasterVertex{};
    v.x = ScaleX(PacketS16(packet, layout.xy[ends[k]]) + gClipper.DrawOffsetX);
    v.y = ScaleY(PacketS16(packet, layout.xy[ends[k]] + 2) + gClipper.DrawOffsetY);
    v.r = (packet[PACKET_R] >> 3) << 16;
    v.g = (packet[PACKET_G] >> 3) << 16;
    v.b = (packet[PACKET_B] >> 3) << 16;
  }
  gBatch.PolygonBatchMode[i] = BATCH_GOURAUD;
  gBatch.PolygonBatchPage[i] = UNTEXTURED_PAGE;
  gBatch.PolygonBatchClut[i] = 0;
  gBatch.PolygonBatchLine[i] = true;
  gBatch.batchCount = i + 1;
  RecordStored(i);
}

constexpr int ORDER_012[3] = {0, 1, 2};
constexpr int ORDER_021[3] = {0, 2, 1};
constexpr int ORDER_132[3] = {1, 3, 2};
constexpr int ORDER_OUTLINE[4] = {2, 0, 1, 3};

// The line's one display pixel from the record's shade levels at its first end.
uint32_t LineColour(const RasterVertex& v) {
  return DisplayPixel((v.r >> 16) & 31, (v.g >> 16) & 31, (v.b >> 16) & 31);
}

}  // namespace

void BatchFlat(uint8_t* p) { Untextured(p, LAYOUT_FLAT, ORDER_012, 3, true); }
void BatchFlat4(uint8_t* p) { Untextured(p, LAYOUT_FLAT4, ORDER_OUTLINE, 4, true); }
void BatchGouraud(uint8_t* p) { Untextured(p, LAYOUT_GOURAUD, ORDER_021, 3, false); }
void BatchGouraud4(uint8_t* p) { Untextured(p, LAYOUT_GOURAUD4, ORDER_OUTLINE, 4, false); }

void BatchTile(uint8_t* p) {
  gBatch.rawTextureFlag = p[PACKET_CODE] & CODE_RAW_TEXTURE;
  const int32_t x = PacketS16(p, TILE_X) + gClipper.DrawOffsetX, y = PacketS16(p, TILE_Y) + gClipper.DrawOffsetY;
  const int32_t w = PacketS16(p, TILE_WIDTH), h = PacketS16(p, TILE_HEIGHT);
  const int32_t xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
  for (int k = 0; k < 4; ++k) {
    ClipVertex& v = gClipper.input.vertices[k];
    v = ClipVertex{};
    v.x = xs[k];
    v.y = ys[k];
    v.r = p[PACKET_R];
    v.g = p[PACKET_G];
    v.b = p[PACKET_B];
  }
  ClipAndStore(4, SemiTransparent(p) ? BATCH_GOURAUD_SEMI : BATCH_GOURAUD, UNTEXTURED_PAGE, 0, false, false);
}

void BatchFlatTexture(uint8_t* p) { Textured(p, LAYOUT_FLAT_TEXTURE, ORDER_012, 3, true, true, false); }

void BatchFlatTexture4(uint8_t* p) {
  const int column = PacketU16(p, LAYOUT_FLAT_TEXTURE4.palette) & 0xF;
  Textured(p, LAYOUT_FLAT_TEXTURE4, ORDER_OUTLINE, 4, true, true, column >= 2 && column <= 13);
}

void BatchGouraudTexture(uint8_t* p) { Textured(p, LAYOUT_GOURAUD_TEXTURE, ORDER_012, 3, false, false, false); }

void BatchGouraudTexture4(uint8_t* p) {
  int page = 0, clut = 0;
  if (!TexturedStart(p, LAYOUT_GOURAUD_TEXTURE4, false, &page, &clut)) return;
  const int32_t mode = SemiTransparent(p) ? BATCH_GOURAUD_SEMI : BATCH_GOURAUD;
  for (const int* order : {ORDER_012, ORDER_132}) {
    for (int k = 0; k < 3; ++k) PutCorner(k, p, LAYOUT_GOURAUD_TEXTURE4, order[k], true);
    ClipAndStore(3, mode, page, clut, true, false);
  }
}

void BatchLineGouraud(uint8_t* p) {
  gBatch.rawTextureFlag = p[PACKET_CODE] & CODE_RAW_TEXTURE;
  for (int k = 0; k < 2; ++k) PutCorner(k, p, LAYOUT_LINE_GOURAUD, k, false);
  ClipAndStore(2, SemiTransparent(p) ? BATCH_GOURAUD_SEMI : BATCH_GOURAUD, UNTEXTURED_PAGE, 0, false, true);
}

void BatchLineFlat2(uint8_t* p) { FlatSegment(p, LAYOUT_LINE_FLAT2, 0, 1); }

void BatchLineFlat4(uint8_t* p) {
  FlatSegment(p, LAYOUT_LINE_FLAT4, 0, 1);
  FlatSegment(p, LAYOUT_LINE_FLAT4, 2, 3);
  FlatSegment(p, LAYOUT_LINE_FLAT4, 0, 3);
  FlatSegment(p, LAYOUT_LINE_FLAT4, 1, 2);
}

namespace {
// A band's records were mostly just written by the thread filling the batch, on another core:
// their lines are asked for while the record before is drawn.
constexpr uint32_t PREFETCH_AHEAD = 2;
void PrefetchRecord(uint32_t i) {
  const char* rec = reinterpret_cast<const char*>(&gBatch.PolygonBatch[i]);
  // The count and the first five vertices: every triangle and quad, and most clipped ones.
  for (size_t at = 0; at < 4 + 5 * sizeof(RasterVertex); at += 64) __builtin_prefetch(rec + at);
  __builtin_prefetch(&gBatch.PolygonBatchMode[i]);
  __builtin_prefetch(&gBatch.PolygonBatchPage[i]);
  __builtin_prefetch(&gBatch.PolygonBatchClut[i]);
  __builtin_prefetch(&gBatch.PolygonBatchLine[i]);
}

// A grey subtracted from the target (0 nothing, 255 black), in the blends the rasteriser has:
// black laid over it at a quarter, a half or three quarters, or opaque at the darkest.
void DrawDarkening(RasterScan& scan, const BatchRecord& rec, int32_t grey, uintptr_t shade) {
  const uint32_t mask = gTextures.BlendMask << 16;
  if (grey < 32) return;
  if (grey < 96) {
    RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, nullptr, 0, nullptr, mask, FLAGS_FLAT_QUARTER);
  } else if (grey < 160) {
    RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, nullptr, 0, nullptr, mask, FLAGS_FLAT_HALF);
  } else if (grey < 224) {
    RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, nullptr, 0, nullptr, mask, FLAGS_FLAT_THREE_QUARTER);
  } else {
    RasterVertex black[BATCH_VERTEX_SLOTS];
    const int n = std::clamp<int>(rec.count, 0, BATCH_VERTEX_SLOTS);
    for (int k = 0; k < n; ++k) {
      black[k] = rec.vertices[k];
      black[k].r = black[k].g = black[k].b = 0;
    }
    RasterDrawPrimitiveInBand(scan, black, rec.count, nullptr, shade, nullptr, UNTEXTURED_COMPONENTS, FLAGS_GOURAUD);
  }
}

// Records in submission order (all of them when `items` is null) into the rows of one band.
void DrawRecords(RasterScan& scan, const uint32_t* items, uint32_t count, void*) {
  const uintptr_t shade = reinterpret_cast<uintptr_t>(gTextures.ShadeTables);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t i = items != nullptr ? items[k] : k;
    if (k + PREFETCH_AHEAD < count) PrefetchRecord(items != nullptr ? items[k + PREFETCH_AHEAD] : k + PREFETCH_AHEAD);
    // A band's list has the records that meet the band; a piece of it may be only some of its rows.
    if (items != nullptr &&
        (gBatch.PolygonBatchBottom[i] < scan.bandTop || gBatch.PolygonBatchTop[i] >= scan.bandBottom))
      continue;
    const BatchRecord& rec = gBatch.PolygonBatch[i];
    const int32_t page = gBatch.PolygonBatchPage[i];
    const int32_t mode = gBatch.PolygonBatchMode[i];
    if (gBatch.PolygonBatchLine[i]) {
      RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, nullptr, 0, nullptr, LineColour(rec.vertices[0]),
                                FLAGS_LINE);
    } else if (page == UNTEXTURED_PAGE && mode == BATCH_FLAT_SUBTRACT) {
      DrawDarkening(scan, rec, gBatch.PolygonBatchClut[i], shade);
    } else if (page == UNTEXTURED_PAGE) {
      RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, nullptr, shade, nullptr, UNTEXTURED_COMPONENTS,
                                FLAGS_GOURAUD);
    } else if (TexturePageValid(page)) {
      const uint8_t* slot = gTextures.TexturePageCache[page];
      const int32_t row = gBatch.PolygonBatchClut[i] & (CLUT_ROWS - 1);
      if (mode == BATCH_GOURAUD || mode == BATCH_FLAT) {
        RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, slot, shade, gTextures.ClutRGB[row], 0,
                                  FLAGS_GOURAUD_TEX_KEY);
      } else {
        RasterDrawPrimitiveInBand(scan, rec.vertices, rec.count, slot, 0, gTextures.ClutPixels[row],
                                  gTextures.BlendMask, FLAGS_TEX_HALF_KEY);
      }
    }
  }
}
}  // namespace

void DrawBatch() {
  if (TargetTakesBatch() && gBatch.batchCount > 0) {
    // One thread draws every record with all rows: the rows and costs are for the bands alone,
    // and a stream has them already.
    if (RenderBandThreads() > 1 && !BandStreaming())
      for (uint32_t i = 0; i < gBatch.batchCount; ++i) FindRecordRows(i);
    const BandItems items{gBatch.batchCount, gBatch.PolygonBatchTop, gBatch.PolygonBatchBottom,
                          gBatch.PolygonBatchRowCost};
    DrawInBands(gRaster.RasterTarget.height, items, DrawRecords, nullptr);
  }
  gBatch.batchCount = 0;
}

void DrawPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page) {
  if (!TexturePageValid(page) || !TargetTakesBatch()) return;
  RasterVertex v[4] = {};
  const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const int32_t us[4] = {0, 256, 256, 0}, vs[4] = {0, 0, 256, 256};
  for (int k = 0; k < 4; ++k) {
    v[k].x = xs[k];
    v[k].y = ys[k];
    v[k].u = us[k] << 16;
    v[k].v = vs[k] << 16;
  }
  RasterDrawPrimitive(v, 4, gTextures.TexturePageCache[page], 0, gTextures.ClutPixels[20], 0, FLAGS_TEX_CLUT_KEY);
}
