// The software rasteriser's one entry, `RasterDrawPrimitive`: a vertex list in display pixels and
// a flags word in, a polygon, rectangle or line drawn into the target surface out. The flags pick a
// vertex stage, a clip stage and an edge stage, then one span routine out of the current span
// table; the stages normalise the vertices, clip them against the target and build the two edge
// chains that the span routines scan row by row.
#pragma once
#include <cstdint>

#include "backends/software/gradients.h"

// RasterFlags: bits 0-7 span mode, 8-11 vertex stage, 12-15 clip stage, 16-19 edge stage,
// 20-23 options.
inline constexpr uint32_t RASTER_OPTION_UNCHECKED_RECT = 0x100000;
inline constexpr uint32_t RASTER_OPTION_LINE = 0x400000;
inline constexpr int SPAN_MODE_COUNT = 42;  // modes 0..41

// The flags the back-end itself draws with.
inline constexpr uint32_t FLAGS_GOURAUD = 4;          // untextured Gouraud
inline constexpr uint32_t FLAGS_TEX_CLUT_KEY = 6;     // textured through ClutPixels, key 0
inline constexpr uint32_t FLAGS_GOURAUD_TEX_KEY = 7;  // textured Gouraud, key 0
inline constexpr uint32_t FLAGS_TEX_HALF_KEY = 0x16;  // textured, 50/50 blend, key 0
inline constexpr uint32_t FLAGS_FLAT_HALF = 0x17;     // flat colour, 50/50 blend
inline constexpr uint32_t FLAGS_FLAT_QUARTER = 0x18;  // flat colour, 25 % over 75 % target
inline constexpr uint32_t FLAGS_FLAT_THREE_QUARTER = 0x19;  // flat colour, 75 % over 25 % target
inline constexpr uint32_t FLAGS_LINE = 0x420224;      // line: span mode 36, line stages, line option

// Vertex lists: the batch hands over at most 16 vertices, and each of the four target passes can
// add vertices on a crossed polygon, so the local list and the chains hold 32 (a pass that would
// need more drops the primitive).
inline constexpr int RASTER_MAX_VERTICES = 32;

// The scan state of one band of target rows: the edge chains the edge stage builds and the fillers
// scan, and the rows bandTop .. bandBottom - 1 that the fillers draw. Rows outside the band are
// stepped over with exactly the arithmetic that draws them, so a primitive drawn band by band
// gives every pixel it gives when drawn whole. Each drawing thread has its own.
struct alignas(64) RasterScan {
  RasterVertex EdgeChainLeft[RASTER_MAX_VERTICES + 1];
  RasterVertex EdgeChainRight[RASTER_MAX_VERTICES + 1];
  int32_t bandTop, bandBottom;
};
inline constexpr int32_t RASTER_ALL_ROWS = 0x7FFFFFFF;

// What every span routine receives, unchanged from `RasterDrawPrimitive`. `shade` is an address or
// a small value per mode (mode 22 takes its key from the low byte), hence an integer. `scan` is
// the drawing thread's scan state; null means the library's own (`gRaster.scan`).
struct SpanArgs {
  const uint8_t* page;
  int32_t bottomRow;
  uintptr_t shade;
  const void* clut;
  uint32_t colourOrMask;
  RasterScan* scan = nullptr;
};

// A filler draws the whole primitive from the edge chains before it returns.
using SpanFiller = void (*)(const SpanArgs&);
// A span table: entry 0 the point plotter no mode reaches, entry m + 1 the filler of mode m.
struct SpanTable {
  SpanFiller entries[SPAN_MODE_COUNT + 1];
};

// The target: 16-bit pixels (depth 1) or bytes (depth 0); clip bounds are inclusive.
struct RasterTargetState {
  uint8_t* base;
  int32_t pitch;
  int32_t depth;
  int32_t width, height, heightMinus1;
  int32_t clipLeft, clipRight, clipTop, clipBottom;
};

// Shade tables known to hold floor(s * n / 31) at each channel's shift (0..11) in entry s * 32 + n,
// as InitGouraud builds them: the wide span routines compute those entries instead of reading
// them. Null when no such tables are known.
struct ShadeFormula {
  const uint16_t* tables;
  int32_t shift[3];
};

struct WideSpanSet;

struct RasterState {
  RasterTargetState RasterTarget;
  int32_t spanVariant;     // 0 plain, 1 MMX; takes effect at the next SetRasterTarget
  int32_t shortSpanLimit;  // spans up to this length take the short routine
  const SpanTable* spanTable;
  RasterScan scan;  // the calling thread's, all rows
  ShadeFormula shadeFormula;
  const WideSpanSet* wideSpans;  // the wide span routines in use, or null for the plain ones
  int32_t wideSpanMinimum;       // shorter spans take the plain routines (their set-up costs less)
};
extern RasterState gRaster;

// Back to the state at load: no target, plain 16-bit table, short-span limit 10, the widest
// span routines of the processor, no shade formula.
void ResetRaster();

// Names the tables of the shade formula (null: none); shifts outside 0..11 name none.
void SetShadeFormula(const uint16_t* tables, int32_t rShift, int32_t gShift, int32_t bShift);
// The formula's shifts when `shade` is the address of the formula's tables, else null.
const ShadeFormula* ShadeFormulaOf(uintptr_t shade);

// Span routines of the 16-bit modes 1, 4, 5, 6, 7 and 22: 0 plain, 1 SSE2 (4 pixels a step),
// 2 AVX2 (8 pixels a step), 3 AVX-512 (16 pixels a step). A level the build or the processor
// lacks takes the widest below it. Returns the level in use.
inline constexpr int WIDE_SPANS_PLAIN = 0, WIDE_SPANS_SSE2 = 1, WIDE_SPANS_AVX2 = 2, WIDE_SPANS_AVX512 = 3;
int SetWideSpanLevel(int level);
int WideSpanLevel();
// Spans shorter than `pixels` take the plain routines at every level (at least 1).
inline constexpr int32_t WIDE_SPAN_MINIMUM = 16;
void SetWideSpanMinimum(int32_t pixels);

// Draws one primitive on the calling thread with the library's own scan state, all rows.
void RasterDrawPrimitive(const RasterVertex* list, int count, const uint8_t* page, uintptr_t shade,
                         const void* clut, uint32_t colourOrMask, uint32_t flags);
// The same into the rows of `scan`'s band, with `scan`'s chains: what a drawing thread calls.
void RasterDrawPrimitiveInBand(RasterScan& scan, const RasterVertex* list, int count, const uint8_t* page,
                               uintptr_t shade, const void* clut, uint32_t colourOrMask, uint32_t flags);
// The scan state a filler draws with.
inline RasterScan& ScanOf(const SpanArgs& a) { return a.scan != nullptr ? *a.scan : gRaster.scan; }
void SetRasterTarget(int32_t pitch, int32_t depth, int32_t width, int32_t height, int32_t clipLeft,
                     int32_t clipRight, int32_t clipTop, int32_t clipBottom);
void SetRasterSurface(void* base);
void SetSpanVariant(int32_t variant);
void SetShortSpanLimit(int32_t limit);

// The stages, exposed for tests. Each returns 1 to go on and 0 to drop the primitive. Lists hold
// RASTER_MAX_VERTICES vertices: a clip stage may grow them.
int FetchPolygonVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t options);
int FetchRectVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t options);
int FetchLineVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t options);
int ClipToTarget(RasterVertex* list, int* count, uint32_t options);
int ClipNone(RasterVertex* list, int* count, uint32_t options);
int SetupPolygonEdges(RasterVertex* left, RasterVertex* right, const RasterVertex* list, int count,
                      int32_t* bottomRow, uint32_t options);
int SetupRectEdges(RasterVertex* left, RasterVertex* right, const RasterVertex* list, int count,
                   int32_t* bottomRow, uint32_t options);
int SetupLineEdges(RasterVertex* left, RasterVertex* right, const RasterVertex* list, int count,
                   int32_t* bottomRow, uint32_t options);

// The span tables. SpanTable16 is the plain 16-bit table; the others are chosen by the target
// depth and the span variant. The MMX tables are the plain ones with their MMX fillers swapped in
// when the processor has the SIMD instructions they use, and the plain tables otherwise.
extern const SpanTable SpanTable16;
const SpanTable* SpanTable16Mmx();
const SpanTable* SpanTable8();
const SpanTable* SpanTable8Mmx();
// Whether this processor runs the MMX fillers (their SSE2 forms).
bool ProcessorHasSpanSimd();
void SpanNop(const SpanArgs&);
