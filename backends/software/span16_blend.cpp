// The 16-bit fillers that blend with the target (modes 19-25), rebuild target pixels through
// lookup tables (modes 12-14), fill axis-aligned rectangles (modes 26, 27, 30-32), draw lines
// (mode 36), and the point plotter.
#include <cstring>

#include "backends/software/raster.h"
#include "backends/software/scan16.h"
#include "backends/software/span_wide.h"

namespace {

enum class Weight { Half, Quarter, ThreeQuarter };

template <Weight W>
uint16_t Blend(uint32_t s, uint32_t d, uint32_t m) {
  if constexpr (W == Weight::Half) return BlendHalf(s, d, m);
  else if constexpr (W == Weight::Quarter) return BlendQuarter(s, d, m);
  else return BlendThreeQuarter(s, d, m);
}

// Modes 19-22: ClutPixels entry of the texel blended with the target, from the right end.
template <Weight W, bool Keyed>
void TexBlend(const SpanArgs& a, uint32_t mask, uint8_t key) {
  const uint8_t* page = a.page;
  const uint16_t* clut = static_cast<const uint16_t*>(a.clut);
  auto plain = [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    for (int32_t k = 1; k <= s.count; ++k) {
      const uint8_t t = page[walk.Next()];
      if (Keyed && t == key) continue;
      uint16_t* p = s.first + s.count - k;
      StorePixel(p, Blend<W>(clut[t], LoadPixel(p), mask));
    }
  };
  if (const WideSpanSet* wide = gRaster.wideSpans; wide != nullptr && W == Weight::Half && Keyed) {
    const WideBinding bind{page, clut, key, mask, {}, {}};
    const int32_t minimum = gRaster.wideSpanMinimum;
    ScanPolygon16<ATTR_UV>(a, [&](const Span16& s) {
      if (s.count < minimum) return plain(s);
      const TextureWalk walk = WalkOf(s);
      WideSpan span{s.first, s.count, walk.u, walk.v, walk.du, walk.dv, 0, 0, 0, 0, 0, 0};
      span.before = s.xL;
      wide->texHalfKey(bind, span);
    });
    return;
  }
  ScanPolygon16<ATTR_UV>(a, plain);
}

// Modes 23-25: the flat colour (low 16 bits) blended with the target, mask in the high 16 bits.
template <Weight W>
void FlatBlend(const SpanArgs& a) {
  const uint32_t colour = a.colourOrMask & 0xFFFF, mask = a.colourOrMask >> 16;
  ScanPolygon16<ATTR_UV>(a, [=](const Span16& s) {
    for (int32_t i = 0; i < s.count; ++i) StorePixel(s.first + i, Blend<W>(colour, LoadPixel(s.first + i), mask));
  });
}

// Modes 13 and 14: one table block per texel, walked left to right with plain 16.16 steps. The
// target is read as this pixel with the next one above it; past the row's end the next pixel
// reads as 0, so nothing outside the target is read.
template <bool Keyed>
void TexRecolour(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint16_t* blocks = reinterpret_cast<const uint16_t*>(a.shade);
  const uint32_t com = a.colourOrMask;
  const uint8_t key = static_cast<uint8_t>(com >> 24);
  const int32_t width = gRaster.RasterTarget.width;
  ScanPolygon16<ATTR_UV>(a, [=](const Span16& s) {
    int32_t u = s.left->u, v = s.left->v;
    for (int32_t i = 0; i < s.count; ++i) {
      const uint8_t t = page[(((static_cast<uint32_t>(v) >> 16) & 255) << 8) | ((static_cast<uint32_t>(u) >> 16) & 255)];
      u = AddWrap(u, s.gradient->u);
      v = AddWrap(v, s.gradient->v);
      if (Keyed && t == key) continue;
      uint16_t* p = s.first + i;
      uint32_t w = LoadPixel(p);
      if (s.xL + i + 1 < width) w |= static_cast<uint32_t>(LoadPixel(p + 1)) << 16;
      StorePixel(p, RecolourOf(blocks + 96 * t, com)(w));
    }
  });
}

// ---- rectangles -------------------------------------------------------------------------------

enum class RectPixel { Clut, ClutKey, HalfKey, ClutWrap, DirectWrap };

// The 16-bit rectangle fillers over the shared rectangle loop.
template <RectPixel Mode>
void ScanRect16(const SpanArgs& a) {
  constexpr bool wrap = Mode == RectPixel::ClutWrap || Mode == RectPixel::DirectWrap;
  const RectParams* params = reinterpret_cast<const RectParams*>(a.shade);
  const uint32_t blendMask = params != nullptr ? params->blendMask : 0;
  const uint8_t* page = a.page;
  const uint16_t* clut = static_cast<const uint16_t*>(a.clut);
  const uint8_t key = static_cast<uint8_t>(a.colourOrMask);
  ScanRectRows<uint16_t, wrap>(a, [=](uint16_t* row, int32_t width, int32_t vr, int32_t u, int32_t du) {
    for (int32_t j = 0; j < width; ++j, u = AddWrap(u, du)) {
      uint16_t* p = row + j;
      if constexpr (wrap) {
        const uint32_t cell = ((static_cast<uint32_t>(vr) & 255) << 8) | ((static_cast<uint32_t>(u) >> 16) & 255);
        uint16_t t;
        std::memcpy(&t, page + 2 * cell, 2);
        StorePixel(p, Mode == RectPixel::DirectWrap ? t : clut[t & 0xFF]);
      } else {
        // Kept inside the 128 KB page slot.
        const uint32_t index = (static_cast<uint32_t>(vr) * 256 + (static_cast<uint32_t>(u) >> 16)) & 0x1FFFF;
        const uint8_t t = page[index];
        if (Mode != RectPixel::Clut && t == key) continue;
        if constexpr (Mode == RectPixel::HalfKey) {
          StorePixel(p, static_cast<uint16_t>(((clut[t] & blendMask) + (LoadPixel(p) & blendMask)) >> 1));
        } else {
          StorePixel(p, clut[t]);
        }
      }
    }
  });
}

}  // namespace

void SpanTexHalf16(const SpanArgs& a) { TexBlend<Weight::Half, false>(a, a.colourOrMask, 0); }
void SpanTexQuarter16(const SpanArgs& a) { TexBlend<Weight::Quarter, false>(a, a.colourOrMask & 0xFFFF, 0); }
void SpanTexThreeQuarter16(const SpanArgs& a) { TexBlend<Weight::ThreeQuarter, false>(a, a.colourOrMask & 0xFFFF, 0); }
void SpanTexHalfKey16(const SpanArgs& a) {
  TexBlend<Weight::Half, true>(a, a.colourOrMask, static_cast<uint8_t>(a.shade));
}
void SpanFlatHalf16(const SpanArgs& a) { FlatBlend<Weight::Half>(a); }
void SpanFlatQuarter16(const SpanArgs& a) { FlatBlend<Weight::Quarter>(a); }
void SpanFlatThreeQuarter16(const SpanArgs& a) { FlatBlend<Weight::ThreeQuarter>(a); }

void SpanRecolour16(const SpanArgs& a) {
  const Recolour recolour = RecolourOf(reinterpret_cast<const uint16_t*>(a.shade), a.colourOrMask);
  ScanPolygon16<ATTR_X>(a, [=](const Span16& s) {
    for (int32_t i = 0; i < s.count; ++i) StorePixel(s.first + i, recolour(LoadPixel(s.first + i)));
  });
}
void SpanTexRecolour16(const SpanArgs& a) { TexRecolour<false>(a); }
void SpanTexRecolourKey16(const SpanArgs& a) { TexRecolour<true>(a); }

void RectTexClut16(const SpanArgs& a) { ScanRect16<RectPixel::Clut>(a); }
void RectTexClutKey16(const SpanArgs& a) { ScanRect16<RectPixel::ClutKey>(a); }
void RectTexHalfKey16(const SpanArgs& a) { ScanRect16<RectPixel::HalfKey>(a); }
void RectTexClutWrap16(const SpanArgs& a) { ScanRect16<RectPixel::ClutWrap>(a); }
void RectTexDirectWrap16(const SpanArgs& a) { ScanRect16<RectPixel::DirectWrap>(a); }

// Mode 36: the line of the low 16 bits of colourOrMask.
void DrawLine16(const SpanArgs& a) { DrawLineOf<uint16_t>(a, static_cast<uint16_t>(a.colourOrMask)); }

void PlotPoints16(const PlotPoint* points, int count) { PlotPointsOf<uint16_t>(points, count); }
