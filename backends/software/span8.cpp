// The fillers of the plain 8-bit span table and the table itself.
#include <cstring>

#include "backends/software/raster.h"
#include "backends/software/scan8.h"

void FillSpan8(const Span8& s, uint8_t value) {
  // The value repeated into every byte: the same bytes as four-byte stores and a one-to-three
  // byte tail.
  std::memset(s.first, value, static_cast<size_t>(s.count));
}

namespace {

uint8_t KeyOf(const SpanArgs& a) { return static_cast<uint8_t>(a.colourOrMask); }
const uint8_t* TableOf(uintptr_t address) { return reinterpret_cast<const uint8_t*>(address); }
// The shade row s * 256 of a 16.16 intensity: bits 16-23 in the row byte.
uint32_t ShadeRow(int32_t extra) { return (static_cast<uint32_t>(extra) >> 8) & 0xFF00; }

// Modes 0 and 8: q, or M[q], in every pixel.
void SpanFlat8(const SpanArgs& a) {
  const uint8_t q = KeyOf(a);
  ScanPolygon8<ATTR_X>(a, [q](const Span8& s) { FillSpan8(s, q); });
}
void SpanFlatMapped8(const SpanArgs& a) {
  const uint8_t value = TableOf(a.shade)[KeyOf(a)];
  ScanPolygon8<ATTR_X>(a, [value](const Span8& s) { FillSpan8(s, value); });
}

// The rotated texture walk from the right end: `pixel(p, index)` draws pixel p from texel index
// v' * 256 + u'. Modes 1, 6, 10, 11, 13, 14, 33, 34 and 38.
template <unsigned MultiplySet, typename PixelOf>
void TexWalk8(const SpanArgs& a, PixelOf pixel) {
  ScanPolygon8<MultiplySet>(a, [pixel](const Span8& s) {
    TextureWalk walk = WalkOf(s);
    for (int32_t k = 1; k <= s.count; ++k) pixel(s.first + s.count - k, walk.Next());
  });
}

// What a textured mode makes of texel t over destination d: t itself (modes 1, 6, 33), M[t]
// (modes 10, 11, 34) or T[t * 256 + d] (modes 13, 14). A keyed mode compares t with q before any
// lookup and leaves the pixel where they are equal.
enum class TexelLookup { None, Map, Recolour };

template <unsigned MultiplySet, TexelLookup Lookup, bool Keyed>
void TexLookup8(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* table = TableOf(a.shade);
  const uint8_t q = KeyOf(a);
  TexWalk8<MultiplySet>(a, [=](uint8_t* p, uint32_t index) {
    const uint8_t t = page[index];
    if (Keyed && t == q) return;
    if constexpr (Lookup == TexelLookup::None) *p = t;
    else if constexpr (Lookup == TexelLookup::Map) *p = table[t];
    else *p = table[(static_cast<uint32_t>(t) << 8) | *p];
  });
}

// Mode 38: the texel of row v', column (M[u'] + q) mod 256.
void SpanTexRemap8(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* map = TableOf(a.shade);
  const uint8_t q = KeyOf(a);
  TexWalk8<ATTR_UV>(a, [=](uint8_t* p, uint32_t index) {
    *p = page[(index & 0xFF00) | static_cast<uint8_t>(map[index & 0xFF] + q)];
  });
}

// Modes 5, 7 and 39 walk u, v and extra as plain 16.16 values from the right end: pixel xR - k
// samples the right edge's values less k steps. `pixel(p, index, extra)` draws.
template <typename PixelOf>
void LitWalk8(const SpanArgs& a, PixelOf pixel) {
  ScanPolygon8<ATTR_UV | ATTR_EXTRA>(a, [pixel](const Span8& s) {
    const SpanGradient& d = *s.gradient;
    int32_t u = s.right->u, v = s.right->v, e = s.right->extra;
    for (int32_t k = 1; k <= s.count; ++k) {
      u = SubWrap(u, d.u);
      v = SubWrap(v, d.v);
      e = SubWrap(e, d.extra);
      pixel(s.first + s.count - k, TexelIndex(u, v), e);
    }
  });
}

// Modes 5 and 7: T[s * 256 + t].
template <bool Keyed>
void LitTex8(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* table = TableOf(a.shade);
  const uint8_t q = KeyOf(a);
  LitWalk8(a, [=](uint8_t* p, uint32_t index, int32_t extra) {
    const uint8_t t = page[index];
    if (!Keyed || t != q) *p = table[ShadeRow(extra) | t];
  });
}

// Mode 39: t = the texel of row v', column (M1[u'] + q) mod 256; the pixel is T[M2[u'] * 256 + t].
// extra is stepped but not read.
void SpanTexRemapLit8(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* table = TableOf(a.shade);
  const uint8_t* m1 = static_cast<const uint8_t*>(a.clut);
  const uint8_t* m2 = m1 + 256;
  const uint8_t q = KeyOf(a);
  LitWalk8(a, [=](uint8_t* p, uint32_t index, int32_t) {
    const uint32_t u = index & 0xFF;
    const uint8_t t = page[(index & 0xFF00) | static_cast<uint8_t>(m1[u] + q)];
    *p = table[(static_cast<uint32_t>(m2[u]) << 8) | t];
  });
}

// Mode 4: left to right, pixel xL + i shaded by extraL + max(i, 1) * dextra, so the first two
// pixels share a shade row: T[s * 256 + q].
void SpanLitFlat8(const SpanArgs& a) {
  const uint8_t* table = TableOf(a.shade);
  const uint8_t q = KeyOf(a);
  ScanPolygon8<ATTR_EXTRA>(a, [=](const Span8& s) {
    const int32_t de = s.gradient->extra;
    int32_t e = AddWrap(s.left->extra, de);  // pixels 0 and 1
    for (int32_t i = 0; i < s.count; ++i) {
      if (i >= 2) e = AddWrap(e, de);
      s.first[i] = table[ShadeRow(e) | q];
    }
  });
}

// Mode 9: q on alternate pixels, starting one pixel in when (row offset + xL + row) is odd (with
// an even row address this is where x + y is odd).
void SpanFlatMesh8(const SpanArgs& a) {
  const uint8_t q = KeyOf(a);
  const int32_t pitch = gRaster.RasterTarget.pitch;
  ScanPolygon8<ATTR_X>(a, [=](const Span8& s) {
    const int64_t rowOffset = static_cast<int64_t>(pitch) * s.row;
    for (int32_t i = static_cast<int32_t>((rowOffset + s.xL + s.row) & 1); i < s.count; i += 2) s.first[i] = q;
  });
}

// Mode 12: every destination byte d becomes M[d].
void SpanRecolour8(const SpanArgs& a) {
  const uint8_t* map = TableOf(a.shade);
  ScanPolygon8<ATTR_X>(a, [map](const Span8& s) {
    for (int32_t i = 0; i < s.count; ++i) s.first[i] = map[s.first[i]];
  });
}

// Mode 40: the scan runs, nothing is drawn.
void SpanEmpty8(const SpanArgs& a) {
  ScanPolygon8<ATTR_UV | ATTR_EXTRA>(a, [](const Span8&) {});
}

// ---- rectangles -------------------------------------------------------------------------------

enum class Rect8 { Tex, TexKey, MappedKey, BlendKey, Wrap };

// The rectangle fillers. Modes 26-29 run their columns on past column 255 into the next texel
// row; the index is kept inside the 64 KB page, wrapping to its start after its last texel.
template <Rect8 Mode>
void ScanRect8(const SpanArgs& a) {
  const RectParams* params = reinterpret_cast<const RectParams*>(a.shade);
  const uint8_t* table = params != nullptr ? params->table : nullptr;
  if ((Mode == Rect8::MappedKey || Mode == Rect8::BlendKey) && table == nullptr) return;
  const uint8_t* page = a.page;
  const uint8_t q = KeyOf(a);
  ScanRectRows<uint8_t, Mode == Rect8::Wrap>(a, [=](uint8_t* row, int32_t width, int32_t vr, int32_t u, int32_t du) {
    for (int32_t j = 0; j < width; ++j, u = AddWrap(u, du)) {
      uint8_t* p = row + j;
      if constexpr (Mode == Rect8::Wrap) {
        *p = page[((static_cast<uint32_t>(vr) & 255) << 8) | ((static_cast<uint32_t>(u) >> 16) & 255)];
        continue;
      }
      const uint8_t t = page[(static_cast<uint32_t>(vr) * 256 + (static_cast<uint32_t>(u) >> 16)) & 0xFFFF];
      if (Mode != Rect8::Tex && t == q) continue;
      if constexpr (Mode == Rect8::MappedKey) *p = table[t];
      else if constexpr (Mode == Rect8::BlendKey) *p = table[(static_cast<uint32_t>(*p) << 8) | t];
      else *p = t;
    }
  });
}

void DrawLine8(const SpanArgs& a) { DrawLineOf<uint8_t>(a, KeyOf(a)); }

void SpanTex8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::None, false>(a); }
void SpanTexKey8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::None, true>(a); }
void SpanTexKeyUpright8(const SpanArgs& a) { TexLookup8<ATTR_UV | ATTR_UPRIGHT, TexelLookup::None, true>(a); }
void SpanTexMapped8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::Map, false>(a); }
void SpanTexMappedKey8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::Map, true>(a); }
void SpanTexMappedKeyUpright8(const SpanArgs& a) { TexLookup8<ATTR_UV | ATTR_UPRIGHT, TexelLookup::Map, true>(a); }
void SpanTexRecolour8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::Recolour, false>(a); }
void SpanTexRecolourKey8(const SpanArgs& a) { TexLookup8<ATTR_UV, TexelLookup::Recolour, true>(a); }
void SpanLitTex8(const SpanArgs& a) { LitTex8<false>(a); }
void SpanLitTexKey8(const SpanArgs& a) { LitTex8<true>(a); }
void RectTex8(const SpanArgs& a) { ScanRect8<Rect8::Tex>(a); }
void RectTexKey8(const SpanArgs& a) { ScanRect8<Rect8::TexKey>(a); }
void RectTexMappedKey8(const SpanArgs& a) { ScanRect8<Rect8::MappedKey>(a); }
void RectTexBlendKey8(const SpanArgs& a) { ScanRect8<Rect8::BlendKey>(a); }
void RectTexWrap8(const SpanArgs& a) { ScanRect8<Rect8::Wrap>(a); }

}  // namespace

void PlotPoints8(const PlotPoint8* points, int count) { PlotPointsOf<uint8_t>(points, count); }

const SpanTable SpanTable8Plain = {{
    SpanNop,                   // entry 0: the point plotter, reached by no mode
    SpanFlat8,                 // 0
    SpanTex8,                  // 1
    SpanNop,                   // 2
    SpanNop,                   // 3
    SpanLitFlat8,              // 4
    SpanLitTex8,               // 5
    SpanTexKey8,               // 6
    SpanLitTexKey8,            // 7
    SpanFlatMapped8,           // 8
    SpanFlatMesh8,             // 9
    SpanTexMapped8,            // 10
    SpanTexMappedKey8,         // 11
    SpanRecolour8,             // 12
    SpanTexRecolour8,          // 13
    SpanTexRecolourKey8,       // 14
    SpanNop,                   // 15
    SpanNop,                   // 16
    SpanNop,                   // 17
    SpanNop,                   // 18
    SpanNop,                   // 19
    SpanNop,                   // 20
    SpanNop,                   // 21
    SpanNop,                   // 22
    SpanNop,                   // 23
    SpanNop,                   // 24
    SpanNop,                   // 25
    RectTex8,                  // 26
    RectTexKey8,               // 27
    RectTexMappedKey8,         // 28
    RectTexBlendKey8,          // 29
    SpanNop,                   // 30
    RectTexWrap8,              // 31
    SpanNop,                   // 32
    SpanTexKeyUpright8,        // 33
    SpanTexMappedKeyUpright8,  // 34
    SpanNop,                   // 35
    DrawLine8,                 // 36
    SpanNop,                   // 37
    SpanTexRemap8,             // 38
    SpanTexRemapLit8,          // 39
    SpanEmpty8,                // 40
    SpanNop,                   // 41
}};
