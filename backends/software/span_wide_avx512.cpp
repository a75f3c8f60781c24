// The wide span routines with AVX-512 (F, BW and DQ): sixteen 32-bit lanes, one pixel each,
// texels and colour-table entries read by gathers. Like the AVX2 file, this file alone is built
// for its instructions (CMakeLists.txt), everything in it but the accessor of its constant table
// has internal linkage, and the processor is checked outside it (WideSpansAvx512).
#include "backends/software/span_wide.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
#include <immintrin.h>

namespace {

struct Avx512 {
  using R = __m512i;
  static constexpr int N = 16;
  static constexpr bool GATHERS = true;
  static R set1(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static R load(const uint32_t* p) { return _mm512_load_si512(p); }
  static void store(uint32_t* p, R x) { _mm512_store_si512(p, x); }
  static R add(R a, R b) { return _mm512_add_epi32(a, b); }
  static R sub(R a, R b) { return _mm512_sub_epi32(a, b); }
  static R and_(R a, R b) { return _mm512_and_si512(a, b); }
  static R andnot(R a, R b) { return _mm512_andnot_si512(a, b); }
  static R or_(R a, R b) { return _mm512_or_si512(a, b); }
  static R xor_(R a, R b) { return _mm512_xor_si512(a, b); }
  static R srli(R a, int n) { return _mm512_srli_epi32(a, static_cast<unsigned>(n)); }
  static R slli(R a, int n) { return _mm512_slli_epi32(a, static_cast<unsigned>(n)); }
  static R sll(R a, int n) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  // Comparisons give whole lanes of ones, as the narrower sets' do.
  static R cmpeq(R a, R b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
  static R cmpgt(R a, R b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
  static R mullo16(R a, R b) { return _mm512_mullo_epi16(a, b); }
  static R mulhi16u(R a, R b) { return _mm512_mulhi_epu16(a, b); }
  // Every gather reads whole aligned words that hold the wanted bytes, so none reads past the
  // end of the page or the colour-table row.
  static R gatherBytes(const uint8_t* base, R index) {
    const R word = _mm512_i32gather_epi32(_mm512_and_si512(index, set1(~3u)), base, 1);
    const R shift = _mm512_slli_epi32(_mm512_and_si512(index, set1(3)), 3);
    return _mm512_and_si512(_mm512_srlv_epi32(word, shift), set1(0xFF));
  }
  static R gatherU16(const uint16_t* base, R index) {
    const R bytes = _mm512_slli_epi32(index, 1);
    const R word = _mm512_i32gather_epi32(_mm512_and_si512(bytes, set1(~3u)), base, 1);
    const R shift = _mm512_slli_epi32(_mm512_and_si512(index, set1(1)), 4);
    return _mm512_and_si512(_mm512_srlv_epi32(word, shift), set1(0xFFFF));
  }
  // The three bytes of ClutRGB entry t: red | green << 8 | blue << 16. Entry t >= 1 is the upper
  // three bytes of the word one byte before it; entry 0 (its word would start before the row) is
  // `entry0`, read once per span.
  static R gatherClutRgb(const uint8_t* clut, R t, R entry0) {
    const __mmask16 entries = _mm512_test_epi32_mask(t, t);  // the lanes whose t is not 0
    const R offset = _mm512_sub_epi32(_mm512_add_epi32(_mm512_slli_epi32(t, 1), t), set1(1));
    const R word = _mm512_mask_i32gather_epi32(_mm512_slli_epi32(entry0, 8), entries, offset, clut, 1);
    return _mm512_srli_epi32(word, 8);
  }
  // w - j modulo 2^32 - 1, the borrow out of bit 31 taken once more (Walk::Back).
  static R subEndAround(R w, R j) {
    const R d = _mm512_sub_epi32(w, j);
    return _mm512_mask_sub_epi32(d, _mm512_cmplt_epu32_mask(w, j), d, set1(1));
  }
  // Lane j: (N - 1 - j) * d modulo 2^32 - 1 (JumpOf), by 64-bit products folded once: a product
  // below 16 * 2^32 folds below 2 * (2^32 - 1), so one conditional subtraction reduces it.
  static R jumpsToLanes(uint32_t d) {
    const __m512i dd = _mm512_set1_epi64(d), m = _mm512_set1_epi64(0xFFFFFFFFll);
    auto reduce = [&](__m512i n) {
      const __m512i x = _mm512_mul_epu32(dd, n);
      const __m512i folded = _mm512_add_epi64(_mm512_and_si512(x, m), _mm512_srli_epi64(x, 32));
      const __m512i r = _mm512_mask_sub_epi64(folded, _mm512_cmpge_epu64_mask(folded, m), folded, m);
      return _mm512_cvtepi64_epi32(r);
    };
    const __m256i low = reduce(_mm512_set_epi64(8, 9, 10, 11, 12, 13, 14, 15));
    const __m256i high = reduce(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  // Lane j: first + j * d, wrapping.
  static R stepsToLanes(uint32_t first, uint32_t d) {
    const R lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_add_epi32(set1(first), _mm512_mullo_epi32(set1(d), lane));
  }
  // The shaded red and blue channels of ClutRGB entries `rgb` at the shades' levels, the two in
  // the 16-bit halves of each lane at once (ShadeChannel's formula on each half, each half
  // shifted by its own count from `shifts`), OR'd into the low half; the high half is left over
  // (only the low halves of the lanes are stored).
  static R shadeRedBlue(R rgb, R red, R blue, R shifts) {
    const R rb = _mm512_and_si512(rgb, set1(0x00FF00FF));
    const R levels = _mm512_ternarylogic_epi32(_mm512_srli_epi32(red, 16), blue, set1(0xFFFF0000u), 0xF8);  // a | (b & c)
    const R level = _mm512_ternarylogic_epi32(levels, _mm512_srli_epi16(rb, 5), set1(0x001F001F), 0xA8);  // (a | b) & c
    const R q = _mm512_mulhi_epu16(_mm512_mullo_epi16(level, _mm512_and_si512(rb, set1(0x001F001F))), set1(0x08430843));
    const R shifted = _mm512_sllv_epi16(q, shifts);
    return _mm512_or_si512(shifted, _mm512_srli_epi32(shifted, 16));
  }
  static R loadPixels(const uint16_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // The lanes hold pixels of 16 bits: their low halves are the pixels.
  static void storePixels(uint16_t* p, R x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(x));
  }
};

#include "backends/software/span_wide_body.h"

constexpr WideSpanSet set = MakeSet<Avx512>("avx512");

}  // namespace

const WideSpanSet* WideSpansAvx512Build() { return &set; }

#else

const WideSpanSet* WideSpansAvx512Build() { return nullptr; }

#endif
