// The 8-bit family of span fillers: targets of one byte per pixel, a palette index each. Texels are
// palette indexes too; they are stored as they are or passed through the caller's maps (256 bytes)
// and 256 x 256 tables (entry row * 256 + column). Nothing in the library builds those tables.
#pragma once
#include <cstdint>

#include "backends/software/gradients.h"
#include "backends/software/raster.h"
#include "backends/software/scan_loops.h"

using Span8 = ScanSpan<uint8_t>;

// Every 8-bit polygon filler steps the same attributes, x, u, v and extra; its multiply routine
// scales only the ones it reads (the others are stepped by their whole difference and never read).
inline constexpr unsigned ATTR_SET8 = ATTR_UV | ATTR_EXTRA;

// The 8-bit polygon loop: the scan of the 16-bit loop with byte addresses, the fixed attribute set
// and no short-span rule (every span goes to the one span routine).
template <unsigned MultiplySet, typename SpanRoutine>
void ScanPolygon8(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  ScanPolygonRows<uint8_t, AttributeSet<ATTR_SET8>, AttributeSet<MultiplySet>>(args, spanRoutine);
}

// The span routine of the fills: `value` in every pixel of the span.
void FillSpan8(const Span8& s, uint8_t value);

// The plain 8-bit table (the MMX table shares all but two of its entries).
extern const SpanTable SpanTable8Plain;

// A point of `PlotPoints8`: 12 bytes, x and y (int32), the colour byte, 3 bytes not read.
struct PlotPoint8 {
  int32_t x, y;
  uint8_t colour;
  uint8_t unused[3];
};
// The point plotter of entry 0, which no mode reaches: rows counted from the bottom of the target;
// points outside the target are skipped.
void PlotPoints8(const PlotPoint8* points, int count);

// The MMX twins of the 8-bit table (modes 0 and 5), present when the processor has SSE2.
void SpanFlat8Mmx(const SpanArgs&);
void SpanLitTex8Mmx(const SpanArgs&);
