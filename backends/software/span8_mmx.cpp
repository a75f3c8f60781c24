// The MMX twins of the 8-bit table (modes 0 and 5), in their SSE2 forms, and their polygon loop.
// Both draw the plain fillers' pixels.
#include "backends/software/raster.h"
#include "backends/software/scan8.h"

#if defined(__SSE2__)
#include "backends/software/span_simd.h"

namespace {

// `ScanPolygon8Mmx`: the 8-bit polygon loop with (u, v) differenced and stepped as one pair; the
// same arithmetic, so the same spans and gradients.
template <unsigned MultiplySet, typename SpanRoutine>
void ScanPolygon8Mmx(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  ScanPolygonRows<uint8_t, PairedUvSet<ATTR_SET8>, AttributeSet<MultiplySet>>(args, spanRoutine);
}

}  // namespace

// Mode 0: the span routine of the plain fill.
void SpanFlat8Mmx(const SpanArgs& a) {
  const uint8_t q = static_cast<uint8_t>(a.colourOrMask);
  ScanPolygon8Mmx<ATTR_X>(a, [q](const Span8& s) { FillSpan8(s, q); });
}

// Mode 5: T[s * 256 + t] from the right end, four pixels at a time: pixel xR - k samples u, v and
// extra of the right edge less k steps, exactly as the plain filler. u and v are held shifted left
// by 8 (the texel index from their interleaved bytes); the shade row is bits 16-23 of extra moved
// to the row byte.
void SpanLitTex8Mmx(const SpanArgs& a) {
  const uint8_t* page = a.page;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(a.shade);
  ScanPolygon8Mmx<ATTR_UV | ATTR_EXTRA>(a, [=](const Span8& s) {
    const SpanGradient& d = *s.gradient;
    const int32_t du = SubWrap(0, d.u), dv = SubWrap(0, d.v), de = SubWrap(0, d.extra);
    TexelWalk4 walk(AddWrap(s.right->u, du), AddWrap(s.right->v, dv), du, dv);
    ShadeWalk4 e(AddWrap(s.right->extra, de), de);
    uint32_t index[4], row[4];
    uint8_t* const last = s.first + s.count - 1;
    for (int32_t k = 0; k < s.count; k += 4) {
      walk.Next(index);
      e.Next(0xFF, 8, row);
      const int32_t n = s.count - k < 4 ? s.count - k : 4;
      for (int32_t j = 0; j < n; ++j) last[-(k + j)] = table[row[j] | page[index[j]]];
    }
  });
}

#endif  // __SSE2__
