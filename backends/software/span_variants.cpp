// The span tables chosen by the target depth and the span variant: the plain 8-bit table, and the
// MMX tables, which are the plain tables with their MMX fillers in place of the plain ones. The
// MMX fillers run only on a processor that has the instructions they use; elsewhere the MMX
// variant gets the plain tables, which draw the same primitives.
#include "backends/software/raster.h"
#include "backends/software/scan16.h"
#include "backends/software/scan8.h"
#include "backends/software/span_wide.h"

bool ProcessorHasSpanSimd() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

const WideSpanSet* WideSpansAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (has) return WideSpansAvx2Build();
#endif
  return nullptr;
}

const WideSpanSet* WideSpansAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0;
  }();
  if (has) return WideSpansAvx512Build();
#endif
  return nullptr;
}

const SpanTable* SpanTable16Mmx() {
#if defined(__SSE2__)
  static const SpanTable table = [] {
    SpanTable t = SpanTable16;
    t.entries[0 + 1] = SpanFlat16Mmx;
    t.entries[1 + 1] = SpanTexClut16Mmx;
    t.entries[4 + 1] = SpanGouraud16Mmx;
    t.entries[5 + 1] = SpanGouraudTex16Mmx;
    t.entries[6 + 1] = SpanTexClutKey16Mmx;
    t.entries[7 + 1] = SpanGouraudTexKey16Mmx;
    t.entries[12 + 1] = SpanRecolour16Mmx;
    t.entries[15 + 1] = SpanLitTex16Mmx;
    t.entries[40 + 1] = SpanEmpty16Mmx;
    return t;
  }();
  if (ProcessorHasSpanSimd()) return &table;
#endif
  return &SpanTable16;
}

const SpanTable* SpanTable8() { return &SpanTable8Plain; }

const SpanTable* SpanTable8Mmx() {
#if defined(__SSE2__)
  // Modes 38 and 39 keep the plain remap fillers: the MMX table draws them too.
  static const SpanTable table = [] {
    SpanTable t = SpanTable8Plain;
    t.entries[0 + 1] = SpanFlat8Mmx;
    t.entries[5 + 1] = SpanLitTex8Mmx;
    return t;
  }();
  if (ProcessorHasSpanSimd()) return &table;
#endif
  return &SpanTable8Plain;
}
