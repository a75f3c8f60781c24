// The wide span routines with AVX2: eight 32-bit lanes, one pixel each, texels and colour-table
// entries read by gathers. This file alone is built for AVX2 (CMakeLists.txt); everything in it
// but the accessor of its constant table has internal linkage, and the processor is checked
// outside it (WideSpansAvx2), so no AVX2 code runs on a processor without it.
#include "backends/software/span_wide.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

struct Avx2 {
  using R = __m256i;
  static constexpr int N = 8;
  static constexpr bool GATHERS = true;
  static R set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static R load(const uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint32_t* p, R x) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), x); }
  static R add(R a, R b) { return _mm256_add_epi32(a, b); }
  static R sub(R a, R b) { return _mm256_sub_epi32(a, b); }
  static R and_(R a, R b) { return _mm256_and_si256(a, b); }
  static R andnot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R or_(R a, R b) { return _mm256_or_si256(a, b); }
  static R xor_(R a, R b) { return _mm256_xor_si256(a, b); }
  static R srli(R a, int n) { return _mm256_srli_epi32(a, n); }
  static R slli(R a, int n) { return _mm256_slli_epi32(a, n); }
  static R sll(R a, int n) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static R cmpeq(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
  static R cmpgt(R a, R b) { return _mm256_cmpgt_epi32(a, b); }
  static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R mulhi16u(R a, R b) { return _mm256_mulhi_epu16(a, b); }
  // Every gather reads whole aligned words that hold the wanted bytes, so none reads past the
  // end of the page or the colour-table row.
  static R gatherBytes(const uint8_t* base, R index) {
    const R word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), _mm256_and_si256(index, set1(~3u)), 1);
    const R shift = _mm256_slli_epi32(_mm256_and_si256(index, set1(3)), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), set1(0xFF));
  }
  static R gatherU16(const uint16_t* base, R index) {
    const R bytes = _mm256_slli_epi32(index, 1);
    const R word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), _mm256_and_si256(bytes, set1(~3u)), 1);
    const R shift = _mm256_slli_epi32(_mm256_and_si256(index, set1(1)), 4);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), set1(0xFFFF));
  }
  // The three bytes of ClutRGB entry t: red | green << 8 | blue << 16. Entry t >= 1 is the upper
  // three bytes of the word one byte before it; entry 0 (its word would start before the row) is
  // `entry0`, read once per span.
  static R gatherClutRgb(const uint8_t* clut, R t, R entry0) {
    const R zero = _mm256_cmpeq_epi32(t, _mm256_setzero_si256());
    const R offset = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(t, 1), t), set1(1));
    const R word = _mm256_mask_i32gather_epi32(_mm256_slli_epi32(entry0, 8), reinterpret_cast<const int*>(clut),
                                               offset, _mm256_xor_si256(zero, set1(0xFFFFFFFFu)), 1);
    return _mm256_srli_epi32(word, 8);
  }
  static R loadPixels(const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static void storePixels(uint16_t* p, R x) {
    const R packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(x, x), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
  }
};

#include "backends/software/span_wide_body.h"

constexpr WideSpanSet set = MakeSet<Avx2>("avx2");

}  // namespace

const WideSpanSet* WideSpansAvx2Build() { return &set; }

#else

const WideSpanSet* WideSpansAvx2Build() { return nullptr; }

#endif
