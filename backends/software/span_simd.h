// SIMD pieces of the MMX span fillers, written with SSE2 intrinsics: each 64-bit MMX operation of
// the fillers has its SSE2 form (paddd, psubd, punpcklbw, psrlq, movq, pcmpeqw, pand/pandn/por).
// SSE2 registers are not shared with the x87 stack, so the fillers have no MMX state to clear
// before floating-point code runs again.
//
// Include only where __SSE2__ is defined; the processor check is `ProcessorHasSpanSimd`.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "backends/software/gradients.h"

// Loads and stores the (u, v) pair of a record as one 64-bit quantity of two 32-bit lanes: u and
// v are adjacent fields.
inline __m128i LoadUvPair(const RasterVertex& r) {
  static_assert(offsetof(RasterVertex, v) == offsetof(RasterVertex, u) + 4, "u and v adjacent");
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&r.u));
}
inline void StoreUvPair(RasterVertex& r, __m128i pair) { _mm_storel_epi64(reinterpret_cast<__m128i*>(&r.u), pair); }

// The MMX attribute sets (x, u, v) and (x, u, v, extra): the copy and multiply of the plain set,
// the difference and edge step of (u, v) as one pair. The same values as the plain set.
template <unsigned Set>
struct PairedUvSet {
  static_assert((Set & ATTR_UV) != 0 && (Set & (ATTR_RGB | ATTR_UPRIGHT)) == 0, "a (u, v) set");
  using Plain = AttributeSet<Set>;
  static void Copy(const RasterVertex& src, EdgeState& e) { Plain::Copy(src, e); }
  static void Difference(const RasterVertex& from, const RasterVertex& to, RasterVertex& d) {
    d.x = SubWrap(to.x, from.x);
    StoreUvPair(d, _mm_sub_epi32(LoadUvPair(to), LoadUvPair(from)));
    if constexpr ((Set & ATTR_EXTRA) != 0) d.extra = SubWrap(to.extra, from.extra);
  }
  static void Multiply(RasterVertex& d, uint32_t r) { Plain::Multiply(d, r); }
  static int32_t Step(EdgeState& e, const EdgeStep& d) {
    e.x = AddWrap(e.x, d.x);
    StoreUvPair(e, _mm_add_epi32(LoadUvPair(e), LoadUvPair(d)));
    if constexpr ((Set & ATTR_EXTRA) != 0) e.extra = AddWrap(e.extra, d.extra);
    return ++e.y;
  }
  static void StepBy(EdgeState& e, const EdgeStep& d, int32_t n) { Plain::StepBy(e, d, n); }
};

// Four lanes a, a + d, a + 2d, a + 3d (wrapping), each shifted left by `shift`.
inline __m128i Lanes4(int32_t a, int32_t d, int shift = 0) {
  const __m128i lanes = _mm_set_epi32(AddWrap(a, MulWrap(d, 3)), AddWrap(a, MulWrap(d, 2)), AddWrap(a, d), a);
  return _mm_sll_epi32(lanes, _mm_cvtsi32_si128(shift));
}
inline __m128i Step4(int32_t d, int shift = 0) {
  return _mm_sll_epi32(_mm_set1_epi32(MulWrap(d, 4)), _mm_cvtsi32_si128(shift));
}

// u and v of four consecutive pixels, held shifted left by 8 so that the low byte of each
// integer part is the top byte of its lane. Interleaving the bytes of u and v puts, for each
// pixel, v' and u' side by side in the top word of a 64-bit pair: the texel index v' * 256 + u'.
struct TexelWalk4 {
  __m128i u, v, du, dv;
  // Pixel k of the walk samples (u0 + k * dU, v0 + k * dV).
  TexelWalk4(int32_t u0, int32_t v0, int32_t dU, int32_t dV)
      : u(Lanes4(u0, dU, 8)), v(Lanes4(v0, dV, 8)), du(Step4(dU, 8)), dv(Step4(dV, 8)) {}
  // The texel indexes of the next four pixels.
  void Next(uint32_t index[4]) {
    const __m128i lo = _mm_unpacklo_epi8(u, v);  // pixels 0 and 1
    const __m128i hi = _mm_unpackhi_epi8(u, v);  // pixels 2 and 3
    index[0] = static_cast<uint32_t>(_mm_extract_epi16(lo, 3));
    index[1] = static_cast<uint32_t>(_mm_extract_epi16(lo, 7));
    index[2] = static_cast<uint32_t>(_mm_extract_epi16(hi, 3));
    index[3] = static_cast<uint32_t>(_mm_extract_epi16(hi, 7));
    u = _mm_add_epi32(u, du);
    v = _mm_add_epi32(v, dv);
  }
};

// Four 16.16 shades or intensities of consecutive pixels and the bits of their integer parts,
// each lane's (value >> 16) & mask, shifted left by `shift`, as four words.
struct ShadeWalk4 {
  __m128i value, step;
  ShadeWalk4(int32_t v0, int32_t d) : value(Lanes4(v0, d)), step(Step4(d)) {}
  void Next(uint32_t mask, int shift, uint32_t out[4]) {
    const __m128i bits = _mm_and_si128(_mm_srli_epi32(value, 16), _mm_set1_epi32(static_cast<int32_t>(mask)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sll_epi32(bits, _mm_cvtsi32_si128(shift)));
    value = _mm_add_epi32(value, step);
  }
};

// Four 16-bit pixels as one 64-bit store; with `keep` lanes all ones, those pixels keep the
// destination (the MMX form of a colour key).
inline __m128i Pixels4(uint16_t p0, uint16_t p1, uint16_t p2, uint16_t p3) {
  return _mm_set_epi16(0, 0, 0, 0, static_cast<short>(p3), static_cast<short>(p2), static_cast<short>(p1),
                       static_cast<short>(p0));
}
inline void Store4(uint16_t* p, __m128i pixels) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pixels); }
inline void Store4Keyed(uint16_t* p, __m128i pixels, __m128i keep) {
  const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  Store4(p, _mm_or_si128(_mm_andnot_si128(keep, pixels), _mm_and_si128(keep, old)));
}
