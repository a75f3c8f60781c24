// The wide span routines with SSE2: four 32-bit lanes, one pixel each. SSE2 has no gathers, so
// texels and colour-table entries are read lane by lane; the walks, shades and blends are lanes.
#include "backends/software/span_wide.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

struct Sse2 {
  using R = __m128i;
  static constexpr int N = 4;
  static constexpr bool GATHERS = false;
  static R set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static R load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint32_t* p, R x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x); }
  static R add(R a, R b) { return _mm_add_epi32(a, b); }
  static R sub(R a, R b) { return _mm_sub_epi32(a, b); }
  static R and_(R a, R b) { return _mm_and_si128(a, b); }
  static R andnot(R a, R b) { return _mm_andnot_si128(a, b); }
  static R or_(R a, R b) { return _mm_or_si128(a, b); }
  static R xor_(R a, R b) { return _mm_xor_si128(a, b); }
  static R srli(R a, int n) { return _mm_srli_epi32(a, n); }
  static R slli(R a, int n) { return _mm_slli_epi32(a, n); }
  static R sll(R a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static R cmpeq(R a, R b) { return _mm_cmpeq_epi32(a, b); }
  static R cmpgt(R a, R b) { return _mm_cmpgt_epi32(a, b); }
  static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
  static R mulhi16u(R a, R b) { return _mm_mulhi_epu16(a, b); }
  static R gatherBytes(const uint8_t* base, R index) {
    alignas(16) uint32_t i[N];
    store(i, index);
    return _mm_set_epi32(base[i[3]], base[i[2]], base[i[1]], base[i[0]]);
  }
  static R gatherU16(const uint16_t* base, R index) {
    alignas(16) uint32_t i[N];
    store(i, index);
    return _mm_set_epi32(base[i[3]], base[i[2]], base[i[1]], base[i[0]]);
  }
  // The three bytes of ClutRGB entry t: red | green << 8 | blue << 16.
  static R gatherClutRgb(const uint8_t* clut, R t, R) {
    alignas(16) uint32_t i[N], out[N];
    store(i, t);
    for (int j = 0; j < N; ++j) {
      const uint8_t* e = clut + 3 * i[j];
      out[j] = e[0] | (uint32_t{e[1]} << 8) | (uint32_t{e[2]} << 16);
    }
    return load(out);
  }
  static R loadPixels(const uint16_t* p) {
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  // The low 16 bits of each lane, as four pixels (sign-extended first so the pack keeps them).
  static void storePixels(uint16_t* p, R x) {
    const R s = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(s, s));
  }
};

#include "backends/software/span_wide_body.h"

constexpr WideSpanSet set = MakeSet<Sse2>("sse2");

}  // namespace

const WideSpanSet* WideSpansSse2() { return &set; }

#else

const WideSpanSet* WideSpansSse2() { return nullptr; }

#endif
