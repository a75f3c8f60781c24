// The 16-bit polygon scan loop shared by the polygon fillers, and the helpers their span routines
// share: pixel access, the blend arithmetic and the shade tables.
#pragma once
#include <cstdint>
#include <cstring>

#include "backends/software/gradients.h"
#include "backends/software/raster.h"
#include "backends/software/scan_loops.h"

using Span16 = ScanSpan<uint16_t>;

inline uint16_t LoadPixel(const uint16_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StorePixel(uint16_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The 16-bit polygon loop: one attribute set copied, differenced, scaled and stepped.
template <unsigned Set, typename SpanRoutine>
void ScanPolygon16(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  ScanPolygonRows<uint16_t, AttributeSet<Set>, AttributeSet<Set>>(args, spanRoutine);
}

// Blend arithmetic on masked 16-bit values (the mask clears the two lowest bits of every channel).
inline uint16_t BlendHalf(uint32_t s, uint32_t d, uint32_t m) {
  return static_cast<uint16_t>(((s & m) >> 1) + ((d >> 1) & (m >> 1)));
}
inline uint16_t BlendQuarter(uint32_t s, uint32_t d, uint32_t m) {
  return static_cast<uint16_t>(((s & m) >> 2) + 3 * ((d >> 2) & (m >> 2)));
}
inline uint16_t BlendThreeQuarter(uint32_t s, uint32_t d, uint32_t m) {
  return static_cast<uint16_t>(3 * ((s & m) >> 2) + ((d >> 2) & (m >> 2)));
}

// Shade tables: three tables of 1024 entries (red, green 2048 bytes on, blue 4096 bytes on);
// entry s * 32 + n. Indexes stay inside a table whatever the level.
// One address for the three: the span loops keep one register for it, not three.
struct ShadeLookup {
  const uint16_t* tables;
  explicit ShadeLookup(uintptr_t shade) : tables(reinterpret_cast<const uint16_t*>(shade)) {}
  uint16_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
    return static_cast<uint16_t>(tables[r & 1023] | tables[1024 + (g & 1023)] | tables[2048 + (b & 1023)]);
  }
};

// The recolour tables T0, T1, T2 (32 entries each) and the three shifts.
struct Recolour {
  const uint16_t* t;
  uint32_t s0, s1, s2;
  uint16_t operator()(uint32_t w) const {
    return static_cast<uint16_t>(t[(w >> s2) & 31] | t[32 + ((w >> s1) & 31)] | t[64 + ((w >> s0) & 31)]);
  }
};
inline Recolour RecolourOf(const uint16_t* tables, uint32_t colourOrMask) {
  return Recolour{tables, colourOrMask & 31, (colourOrMask >> 8) & 31, (colourOrMask >> 16) & 31};
}

// The 16-bit fillers of the blend, recolour, rectangle and line family, entered from SpanTable16.
void SpanTexHalf16(const SpanArgs&);
void SpanTexQuarter16(const SpanArgs&);
void SpanTexThreeQuarter16(const SpanArgs&);
void SpanTexHalfKey16(const SpanArgs&);
void SpanFlatHalf16(const SpanArgs&);
void SpanFlatQuarter16(const SpanArgs&);
void SpanFlatThreeQuarter16(const SpanArgs&);
void SpanRecolour16(const SpanArgs&);
void SpanTexRecolour16(const SpanArgs&);
void SpanTexRecolourKey16(const SpanArgs&);
void RectTexClut16(const SpanArgs&);
void RectTexClutKey16(const SpanArgs&);
void RectTexHalfKey16(const SpanArgs&);
void RectTexClutWrap16(const SpanArgs&);
void RectTexDirectWrap16(const SpanArgs&);
void DrawLine16(const SpanArgs&);

// A point of `PlotPoints16`: 12 bytes, x and y (int32), colour (16 bits), 2 bytes not read.
struct PlotPoint {
  int32_t x, y;
  uint16_t colour;
  uint16_t unused;
};
// Entry 0 of the table stands for this plotter, which takes a point list rather than a span
// and which no mode reaches. Plots `count` points; rows are counted from the bottom of the target. Points outside the target
// are skipped.
void PlotPoints16(const PlotPoint* points, int count);

// The MMX twins of SpanTable16 (modes 0, 1, 4, 5, 6, 7, 12, 15 and 40), present when the processor
// has SSE2 (`ProcessorHasSpanSimd`).
void SpanFlat16Mmx(const SpanArgs&);
void SpanTexClut16Mmx(const SpanArgs&);
void SpanGouraud16Mmx(const SpanArgs&);
void SpanGouraudTex16Mmx(const SpanArgs&);
void SpanTexClutKey16Mmx(const SpanArgs&);
void SpanGouraudTexKey16Mmx(const SpanArgs&);
void SpanRecolour16Mmx(const SpanArgs&);
void SpanLitTex16Mmx(const SpanArgs&);
void SpanEmpty16Mmx(const SpanArgs&);
