// The MMX twins of nine 16-bit fillers, in their SSE2 forms. They differ from the plain fillers
// only where their walks do: the textured and Gouraud twins walk each span once from its left end
// (pixel xL + k samples uL + k * du, vL + k * dv and shades rL + k * dr), where the plain fillers
// walk from the right end with the rotated texture step; the lit-texture twin takes the intensity
// extraL + k * dextra, one step behind the plain filler; the Gouraud-textured key twin keys on
// texel 0 whatever colourOrMask holds. Colour combination is the plain fillers' in every mode.
#include "backends/software/raster.h"
#include "backends/software/scan16.h"

#if defined(__SSE2__)
#include "backends/software/span_simd.h"

namespace {

// `ScanPolygon16Mmx`: the 16-bit polygon loop step for step. The SSE2 registers need no clearing
// when it returns (span_simd.h).
template <typename Set, typename SpanRoutine>
void ScanPolygon16Mmx(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  ScanPolygonRows<uint16_t, Set, Set>(args, spanRoutine);
}

// Stores the four pixels of a block, or the first n of them where the span ends inside it.
void StoreBlock(uint16_t* p, int32_t n, const uint16_t c[4]) {
  if (n >= 4) {
    Store4(p, Pixels4(c[0], c[1], c[2], c[3]));
    return;
  }
  for (int32_t j = 0; j < n; ++j) StorePixel(p + j, c[j]);
}
// The same, leaving the destination where the block's texel equals the key.
void StoreBlockKeyed(uint16_t* p, int32_t n, const uint16_t c[4], const uint8_t t[4], uint8_t key) {
  if (n >= 4) {
    const __m128i keep = _mm_cmpeq_epi16(Pixels4(t[0], t[1], t[2], t[3]), _mm_set1_epi16(key));
    Store4Keyed(p, Pixels4(c[0], c[1], c[2], c[3]), keep);
    return;
  }
  for (int32_t j = 0; j < n; ++j)
    if (t[j] != key) StorePixel(p + j, c[j]);
}

TexelWalk4 LeftWalk(const Span16& s) { return TexelWalk4(s.left->u, s.left->v, s.gradient->u, s.gradient->v); }

// Modes 1 and 6: ClutPixels entry of the texel, four pixels per store.
template <bool Keyed>
void TexClutMmx(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint16_t* clut = static_cast<const uint16_t*>(a.clut);
  const uint8_t key = static_cast<uint8_t>(a.colourOrMask);
  ScanPolygon16Mmx<PairedUvSet<ATTR_UV>>(a, [=](const Span16& s) {
    TexelWalk4 walk = LeftWalk(s);
    uint32_t index[4];
    uint8_t t[4];
    uint16_t c[4];
    for (int32_t i = 0; i < s.count; i += 4) {
      walk.Next(index);
      for (int j = 0; j < 4; ++j) {
        t[j] = page[index[j]];
        c[j] = clut[t[j]];
      }
      if constexpr (Keyed) StoreBlockKeyed(s.first + i, s.count - i, c, t, key);
      else StoreBlock(s.first + i, s.count - i, c);
    }
  });
}

// Modes 5 and 7: ClutRGB entry of the texel through the shade tables by r, g, b, in one pass.
// Mode 7 keeps the destination where the texel is 0.
template <bool Keyed>
void GouraudTexMmx(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* clut = static_cast<const uint8_t*>(a.clut);
  const ShadeLookup shade(a.shade);
  ScanPolygon16Mmx<AttributeSet<ATTR_UV | ATTR_RGB>>(a, [=](const Span16& s) {
    const SpanGradient& d = *s.gradient;
    TexelWalk4 walk = LeftWalk(s);
    ShadeWalk4 r(s.left->r, d.r), g(s.left->g, d.g), b(s.left->b, d.b);
    uint32_t index[4], R[4], G[4], B[4];
    uint8_t t[4];
    uint16_t c[4];
    for (int32_t i = 0; i < s.count; i += 4) {
      walk.Next(index);
      r.Next(0xFF, 5, R);
      g.Next(0xFF, 5, G);
      b.Next(0xFF, 5, B);
      for (int j = 0; j < 4; ++j) {
        t[j] = page[index[j]];
        const uint8_t* rgb = clut + 3 * t[j];
        c[j] = shade(R[j] | rgb[0], G[j] | rgb[1], B[j] | rgb[2]);
      }
      if constexpr (Keyed) StoreBlockKeyed(s.first + i, s.count - i, c, t, 0);
      else StoreBlock(s.first + i, s.count - i, c);
    }
  });
}

}  // namespace

// Mode 0: spans of 32 pixels or more are written one pixel at a time up to an 8-byte boundary,
// then four pixels per 64-bit store, then the rest one at a time; shorter spans pixel by pixel.
void SpanFlat16Mmx(const SpanArgs& a) {
  const uint16_t colour = static_cast<uint16_t>(a.colourOrMask);
  const __m128i four = _mm_set1_epi16(static_cast<short>(colour));
  ScanPolygon16Mmx<AttributeSet<ATTR_X>>(a, [=](const Span16& s) {
    uint16_t* p = s.first;
    uint16_t* const end = p + s.count;
    if (s.count >= 32) {
      while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0) StorePixel(p++, colour);
      for (; end - p >= 4; p += 4) Store4(p, four);
    }
    while (p < end) StorePixel(p++, colour);
  });
}

void SpanTexClut16Mmx(const SpanArgs& a) { TexClutMmx<false>(a); }
void SpanTexClutKey16Mmx(const SpanArgs& a) { TexClutMmx<true>(a); }
void SpanGouraudTex16Mmx(const SpanArgs& a) { GouraudTexMmx<false>(a); }
void SpanGouraudTexKey16Mmx(const SpanArgs& a) { GouraudTexMmx<true>(a); }

// Mode 4: the flat components through the shade tables by r, g, b (bits 16-26), left to right.
void SpanGouraud16Mmx(const SpanArgs& a) {
  const ShadeLookup shade(a.shade);
  const uint32_t cB = a.colourOrMask & 0xFF, cG = (a.colourOrMask >> 8) & 0xFF, cR = (a.colourOrMask >> 16) & 0xFF;
  ScanPolygon16Mmx<AttributeSet<ATTR_RGB>>(a, [=](const Span16& s) {
    const SpanGradient& d = *s.gradient;
    ShadeWalk4 r(s.left->r, d.r), g(s.left->g, d.g), b(s.left->b, d.b);
    uint32_t R[4], G[4], B[4];
    uint16_t c[4];
    for (int32_t i = 0; i < s.count; i += 4) {
      r.Next(0x7FF, 5, R);
      g.Next(0x7FF, 5, G);
      b.Next(0x7FF, 5, B);
      for (int j = 0; j < 4; ++j) c[j] = shade(R[j] | cR, G[j] | cG, B[j] | cB);
      StoreBlock(s.first + i, s.count - i, c);
    }
  });
}

// Mode 12: the three table indexes of eight pixels at a time.
void SpanRecolour16Mmx(const SpanArgs& a) {
  const Recolour recolour = RecolourOf(reinterpret_cast<const uint16_t*>(a.shade), a.colourOrMask);
  ScanPolygon16Mmx<AttributeSet<ATTR_X>>(a, [=](const Span16& s) {
    const __m128i shift0 = _mm_cvtsi32_si128(static_cast<int>(recolour.s0));
    const __m128i shift1 = _mm_cvtsi32_si128(static_cast<int>(recolour.s1));
    const __m128i shift2 = _mm_cvtsi32_si128(static_cast<int>(recolour.s2));
    const __m128i low5 = _mm_set1_epi16(31);
    alignas(16) uint16_t i0[8], i1[8], i2[8], out[8];
    int32_t i = 0;
    for (; i + 8 <= s.count; i += 8) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.first + i));
      _mm_store_si128(reinterpret_cast<__m128i*>(i0), _mm_and_si128(_mm_srl_epi16(d, shift0), low5));
      _mm_store_si128(reinterpret_cast<__m128i*>(i1), _mm_and_si128(_mm_srl_epi16(d, shift1), low5));
      _mm_store_si128(reinterpret_cast<__m128i*>(i2), _mm_and_si128(_mm_srl_epi16(d, shift2), low5));
      for (int j = 0; j < 8; ++j)
        out[j] = static_cast<uint16_t>(recolour.t[i2[j]] | recolour.t[32 + i1[j]] | recolour.t[64 + i0[j]]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s.first + i), _mm_load_si128(reinterpret_cast<const __m128i*>(out)));
    }
    for (; i < s.count; ++i) StorePixel(s.first + i, recolour(LoadPixel(s.first + i)));
  });
}

// Mode 15: ClutRGB entry through the shade tables by one intensity, extraL + k * dextra.
void SpanLitTex16Mmx(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* clut = static_cast<const uint8_t*>(a.clut);
  const ShadeLookup shade(a.shade);
  ScanPolygon16Mmx<PairedUvSet<ATTR_UV | ATTR_EXTRA>>(a, [=](const Span16& s) {
    TexelWalk4 walk = LeftWalk(s);
    ShadeWalk4 e(s.left->extra, s.gradient->extra);
    uint32_t index[4], L[4];
    uint16_t c[4];
    for (int32_t i = 0; i < s.count; i += 4) {
      walk.Next(index);
      e.Next(0xFF, 5, L);
      for (int j = 0; j < 4; ++j) {
        const uint8_t* rgb = clut + 3 * page[index[j]];
        c[j] = shade(L[j] | rgb[0], L[j] | rgb[1], L[j] | rgb[2]);
      }
      StoreBlock(s.first + i, s.count - i, c);
    }
  });
}

// Mode 40: binds nothing and draws nothing, so the scan is skipped.
void SpanEmpty16Mmx(const SpanArgs&) {}

#endif  // __SSE2__
