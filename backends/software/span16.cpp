// The polygon span fillers of the 16-bit table and the table itself.
#include <cstring>

#include "backends/software/raster.h"
#include "backends/software/scan16.h"
#include "backends/software/span_wide.h"

void SpanNop(const SpanArgs&) {}

namespace {

const uint8_t* ClutRgbRow(const SpanArgs& a) { return static_cast<const uint8_t*>(a.clut); }
const uint16_t* ClutPixelRow(const SpanArgs& a) { return static_cast<const uint16_t*>(a.clut); }

// A span in the wide routines' terms: the texture walk at the right end, shades from the left.
WideSpan WideSpanOf(const Span16& s) {
  const TextureWalk walk = WalkOf(s);
  const SpanGradient& d = *s.gradient;
  WideSpan span{s.first, s.count, walk.u, walk.v, walk.du, walk.dv, s.left->r, s.left->g, s.left->b, d.r, d.g, d.b};
  span.before = s.xL;
  return span;
}

uint16_t Texel16(const uint8_t* page, uint32_t index) {
  uint16_t t;
  std::memcpy(&t, page + 2 * index, 2);
  return t;
}

// Mode 0: the flat colour.
void SpanFlat16(const SpanArgs& a) {
  const uint16_t colour = static_cast<uint16_t>(a.colourOrMask);
  ScanPolygon16<ATTR_X>(a, [colour](const Span16& s) {
    for (int32_t i = 0; i < s.count; ++i) StorePixel(s.first + i, colour);
  });
}

// Modes 1 and 6 (and 33, upright): ClutPixels entry of the texel, keyed or not.
template <unsigned Set, bool Keyed>
void TexClut(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint16_t* clut = ClutPixelRow(a);
  const uint8_t key = static_cast<uint8_t>(a.colourOrMask);
  auto plain = [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    for (int32_t k = 1; k <= s.count; ++k) {
      const uint8_t t = page[walk.Next()];
      if (Keyed && t == key) continue;
      StorePixel(s.first + s.count - k, clut[t]);
    }
  };
  if (const WideSpanSet* wide = gRaster.wideSpans) {
    const WideBinding bind{page, clut, key, 0, {}, {}};
    const WideSpanRoutine routine = Keyed ? wide->texClutKey : wide->texClut;
    const int32_t minimum = gRaster.wideSpanMinimum;
    ScanPolygon16<Set>(a, [&](const Span16& s) {
      if (s.count >= minimum) routine(bind, WideSpanOf(s));
      else plain(s);
    });
    return;
  }
  ScanPolygon16<Set>(a, plain);
}

// Modes 2 and 3 (and 35, upright): the 16-bit texel itself, keyed or not.
template <unsigned Set, bool Keyed>
void TexDirect(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint16_t key = static_cast<uint16_t>(a.colourOrMask);
  ScanPolygon16<Set>(a, [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    for (int32_t k = 1; k <= s.count; ++k) {
      const uint16_t t = Texel16(page, walk.Next());
      if (Keyed && t == key) continue;
      StorePixel(s.first + s.count - k, t);
    }
  });
}

// Modes 5 and 7: ClutRGB entry of the texel through the shade tables by r, g, b. Pixel i takes the
// shade rL + i * dr (low byte of the integer part) and the texel of the walk from the right; one
// pass from the right gives the same pixels as a shade pass, a texel pass and a combine pass.
template <bool Keyed>
void GouraudTex(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* clut = ClutRgbRow(a);
  const ShadeLookup shade(a.shade);
  const uint8_t key = static_cast<uint8_t>(a.colourOrMask);
  const ShadeFormula* formula = ShadeFormulaOf(a.shade);
  auto plain = [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    const SpanGradient& d = *s.gradient;
    const int32_t last = s.count - 1;
    int32_t r = AddWrap(s.left->r, MulWrap(d.r, last));
    int32_t g = AddWrap(s.left->g, MulWrap(d.g, last));
    int32_t b = AddWrap(s.left->b, MulWrap(d.b, last));
    for (int32_t i = last; i >= 0; --i) {
      const uint8_t t = page[walk.Next()];
      if (!Keyed || t != key) {
        const uint8_t* c = clut + 3 * t;
        const uint32_t rs = (static_cast<uint32_t>(r) >> 16) & 0xFF;
        const uint32_t gs = (static_cast<uint32_t>(g) >> 16) & 0xFF;
        const uint32_t bs = (static_cast<uint32_t>(b) >> 16) & 0xFF;
        StorePixel(s.first + i, shade((rs << 5) | c[0], (gs << 5) | c[1], (bs << 5) | c[2]));
      }
      r = SubWrap(r, d.r);
      g = SubWrap(g, d.g);
      b = SubWrap(b, d.b);
    }
  };
  const WideSpanSet* wide = gRaster.wideSpans;
  const WideSpanRoutine routine = wide == nullptr ? nullptr : Keyed ? wide->gouraudTexKey : wide->gouraudTex;
  if (routine != nullptr && formula != nullptr) {
    const WideBinding bind{page, clut, key, 0, {formula->shift[0], formula->shift[1], formula->shift[2]}, {}};
    const int32_t minimum = gRaster.wideSpanMinimum;
    ScanPolygon16<ATTR_UV | ATTR_RGB>(a, [&](const Span16& s) {
      if (s.count >= minimum) routine(bind, WideSpanOf(s));
      else plain(s);
    });
    return;
  }
  ScanPolygon16<ATTR_UV | ATTR_RGB>(a, plain);
}

// Mode 4: the flat components of colourOrMask (blue byte 0, green 1, red 2) through the shade
// tables by r, g, b (bits 16-26), from the right end.
void SpanGouraud16(const SpanArgs& a) {
  const ShadeLookup shade(a.shade);
  const uint32_t cB = a.colourOrMask & 0xFF, cG = (a.colourOrMask >> 8) & 0xFF, cR = (a.colourOrMask >> 16) & 0xFF;
  auto plain = [=](const Span16& s) {
    const SpanGradient& d = *s.gradient;
    int32_t r = s.right->r, g = s.right->g, b = s.right->b;
    for (int32_t k = 1; k <= s.count; ++k) {
      r = SubWrap(r, d.r);
      g = SubWrap(g, d.g);
      b = SubWrap(b, d.b);
      const uint32_t R = (static_cast<uint32_t>(r) >> 16) & 0x7FF;
      const uint32_t G = (static_cast<uint32_t>(g) >> 16) & 0x7FF;
      const uint32_t B = (static_cast<uint32_t>(b) >> 16) & 0x7FF;
      StorePixel(s.first + s.count - k, shade((R << 5) | cR, (G << 5) | cG, (B << 5) | cB));
    }
  };
  const ShadeFormula* formula = ShadeFormulaOf(a.shade);
  if (const WideSpanSet* wide = gRaster.wideSpans; wide != nullptr && formula != nullptr) {
    const WideBinding bind{nullptr, nullptr, 0, 0, {formula->shift[0], formula->shift[1], formula->shift[2]}, {cR, cG, cB}};
    const int32_t minimum = gRaster.wideSpanMinimum;
    ScanPolygon16<ATTR_RGB>(a, [&](const Span16& s) {
      if (s.count < minimum) return plain(s);
      // Pixel xR - k takes the right edge's shade less k steps: pixel i from the left, count - i.
      const SpanGradient& d = *s.gradient;
      const int32_t n = s.count;
      WideSpan span{s.first,
                    n,
                    0,
                    0,
                    0,
                    0,
                    SubWrap(s.right->r, MulWrap(d.r, n)),
                    SubWrap(s.right->g, MulWrap(d.g, n)),
                    SubWrap(s.right->b, MulWrap(d.b, n)),
                    d.r,
                    d.g,
                    d.b};
      span.before = s.xL;
      wide->gouraud(bind, span);
    });
    return;
  }
  ScanPolygon16<ATTR_RGB>(a, plain);
}

// Modes 15 and 18: ClutRGB entry through the shade tables by one intensity (bits 16-23), pixel
// xL + i taking extraL + (i + 1) * dextra.
template <bool Keyed>
void LitTex(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* clut = ClutRgbRow(a);
  const ShadeLookup shade(a.shade);
  const uint8_t key = static_cast<uint8_t>(a.colourOrMask);
  ScanPolygon16<ATTR_UV | ATTR_EXTRA>(a, [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    const int32_t de = s.gradient->extra;
    int32_t e = AddWrap(s.left->extra, MulWrap(de, s.count));
    for (int32_t i = s.count - 1; i >= 0; --i) {
      const uint8_t t = page[walk.Next()];
      if (!Keyed || t != key) {
        const uint8_t* c = clut + 3 * t;
        const uint32_t l = ((static_cast<uint32_t>(e) >> 16) & 0xFF) << 5;
        StorePixel(s.first + i, shade(l | c[0], l | c[1], l | c[2]));
      }
      e = SubWrap(e, de);
    }
  });
}

// Mode 16: entry intensity * 256 + texel of a 65,536-pixel table at `shade`.
void SpanLitTexTable16(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint16_t* table = reinterpret_cast<const uint16_t*>(a.shade);
  ScanPolygon16<ATTR_UV | ATTR_EXTRA>(a, [=](const Span16& s) {
    TextureWalk walk = WalkOf(s);
    int32_t e = s.right->extra;
    for (int32_t k = 1; k <= s.count; ++k) {
      const uint8_t t = page[walk.Next()];
      e = SubWrap(e, s.gradient->extra);
      const uint32_t l = (static_cast<uint32_t>(e) >> 16) & 0xFF;
      StorePixel(s.first + s.count - k, table[(l << 8) | t]);
    }
  });
}

// Mode 17: as mode 4 with one intensity for all three channels.
void SpanLitFlat16(const SpanArgs& a) {
  const ShadeLookup shade(a.shade);
  const uint32_t cB = a.colourOrMask & 0xFF, cG = (a.colourOrMask >> 8) & 0xFF, cR = (a.colourOrMask >> 16) & 0xFF;
  ScanPolygon16<ATTR_EXTRA>(a, [=](const Span16& s) {
    int32_t e = s.right->extra;
    for (int32_t k = 1; k <= s.count; ++k) {
      e = SubWrap(e, s.gradient->extra);
      const uint32_t S = ((static_cast<uint32_t>(e) >> 16) & 0x7FF) << 5;
      StorePixel(s.first + s.count - k, shade(S | cR, S | cG, S | cB));
    }
  });
}

// Mode 9: the flat colour where column + row is even.
void SpanFlatMesh16(const SpanArgs& a) {
  const uint16_t colour = static_cast<uint16_t>(a.colourOrMask);
  ScanPolygon16<ATTR_X>(a, [colour](const Span16& s) {
    for (int32_t i = ((s.xL + s.row) & 1); i < s.count; i += 2) StorePixel(s.first + i, colour);
  });
}

// Mode 40: the scan runs, nothing is drawn.
void SpanEmpty16(const SpanArgs& a) {
  ScanPolygon16<ATTR_UV | ATTR_EXTRA>(a, [](const Span16&) {});
}

void SpanTexClut16(const SpanArgs& a) { TexClut<ATTR_UV, false>(a); }
void SpanTexClutKey16(const SpanArgs& a) { TexClut<ATTR_UV, true>(a); }
void SpanTexClutKeyUpright16(const SpanArgs& a) { TexClut<ATTR_UV | ATTR_UPRIGHT, true>(a); }
void SpanTexDirect16(const SpanArgs& a) { TexDirect<ATTR_UV, false>(a); }
void SpanTexDirectKey16(const SpanArgs& a) { TexDirect<ATTR_UV, true>(a); }
void SpanTexDirectKeyUpright16(const SpanArgs& a) { TexDirect<ATTR_UV | ATTR_UPRIGHT, true>(a); }
void SpanGouraudTex16(const SpanArgs& a) { GouraudTex<false>(a); }
void SpanGouraudTexKey16(const SpanArgs& a) { GouraudTex<true>(a); }
void SpanLitTex16(const SpanArgs& a) { LitTex<false>(a); }
void SpanLitTexKey16(const SpanArgs& a) { LitTex<true>(a); }

}  // namespace

const SpanTable SpanTable16 = {{
    SpanNop,                    // entry 0: the point plotter, reached by no mode
    SpanFlat16,                 // 0
    SpanTexClut16,              // 1
    SpanTexDirect16,            // 2
    SpanTexDirectKey16,         // 3
    SpanGouraud16,              // 4
    SpanGouraudTex16,           // 5
    SpanTexClutKey16,           // 6
    SpanGouraudTexKey16,        // 7
    SpanNop,                    // 8
    SpanFlatMesh16,             // 9
    SpanNop,                    // 10
    SpanNop,                    // 11
    SpanRecolour16,             // 12
    SpanTexRecolour16,          // 13
    SpanTexRecolourKey16,       // 14
    SpanLitTex16,               // 15
    SpanLitTexTable16,          // 16
    SpanLitFlat16,              // 17
    SpanLitTexKey16,            // 18
    SpanTexHalf16,              // 19
    SpanTexQuarter16,           // 20
    SpanTexThreeQuarter16,      // 21
    SpanTexHalfKey16,           // 22
    SpanFlatHalf16,             // 23
    SpanFlatQuarter16,          // 24
    SpanFlatThreeQuarter16,     // 25
    RectTexClut16,              // 26
    RectTexClutKey16,           // 27
    SpanNop,                    // 28
    SpanNop,                    // 29
    RectTexHalfKey16,           // 30
    RectTexClutWrap16,          // 31
    RectTexDirectWrap16,        // 32
    SpanTexClutKeyUpright16,    // 33
    SpanNop,                    // 34
    SpanTexDirectKeyUpright16,  // 35
    DrawLine16,                 // 36
    SpanNop,                    // 37
    SpanNop,                    // 38
    SpanNop,                    // 39
    SpanEmpty16,                // 40
    SpanNop,                    // 41
}};
