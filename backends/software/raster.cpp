/*
 * Draws one primitive per call by passing a local vertex list through a fetch, a clip and an edge
 * stage, each picked by a field of the flags word. The edge stage leaves its result in the
 * caller's RasterScan, and a routine from the current span table then draws from it. A stage that
 * returns 0 drops the primitive. Target, span table, wide routines and shade formula are shared
 * through gRaster, which a static object fills at load. A span variant has to be set before
 * SetRasterTarget, since the table is picked there, and nothing is drawn until SetRasterSurface
 * has given a base.
 */
#include "backends/software/raster.h"

#include <cmath>
#include <cstring>

#include "backends/software/span_wide.h"

RasterState gRaster;

void ResetRaster() {
  // Zero also gives variant 0, no shade formula and a null surface. The fields whose resting value
  // is not zero are set after this, as the clear would wipe them.
  std::memset(static_cast<void*>(&gRaster), 0, sizeof gRaster);
  gRaster.scan.bandBottom = RASTER_ALL_ROWS;
  gRaster.shortSpanLimit = 10;
  // Never unset: until a target is chosen the plain 16-bit table is current.
  gRaster.spanTable = &SpanTable16;
  SetWideSpanLevel(WIDE_SPANS_AVX512);
  gRaster.wideSpanMinimum = WIDE_SPAN_MINIMUM;
}

void SetWideSpanMinimum(int32_t pixels) { gRaster.wideSpanMinimum = pixels < 1 ? 1 : pixels; }

void SetShadeFormula(const uint16_t* tables, int32_t rShift, int32_t gShift, int32_t bShift) {
  const int32_t shifts[3] = {rShift, gShift, bShift};
  // Cleared first, so that a rejected shift leaves no formula instead of the previous one.
  gRaster.shadeFormula = ShadeFormula{};
  // At shift 11 a 5-bit channel still fits the 16-bit entry: 31 << 11 is 63488.
  for (int32_t sh : shifts)
    if (sh < 0 || sh > 11) return;
  gRaster.shadeFormula = ShadeFormula{tables, {rShift, gShift, bShift}};
}

const ShadeFormula* ShadeFormulaOf(uintptr_t shade) {
  const ShadeFormula& f = gRaster.shadeFormula;
  // Some modes pass a small number in `shade`, possibly 0, so null tables are ruled out before the
  // addresses are compared.
  return f.tables != nullptr && reinterpret_cast<uintptr_t>(f.tables) == shade ? &f : nullptr;
}

// Tries the sets from the widest allowed downwards; a set that is not available comes back null
// and the next is tried. Asked for 3 where only AVX2 and SSE2 exist, the first test stores null
// and the second stores the AVX2 set and returns 2. If nothing matches, the pointer stays null,
// which means plain.
int SetWideSpanLevel(int level) {
  gRaster.wideSpans = nullptr;
  if (level >= WIDE_SPANS_AVX512 && (gRaster.wideSpans = WideSpansAvx512()) != nullptr) return WIDE_SPANS_AVX512;
  if (level >= WIDE_SPANS_AVX2 && (gRaster.wideSpans = WideSpansAvx2()) != nullptr) return WIDE_SPANS_AVX2;
  if (level >= WIDE_SPANS_SSE2 && (gRaster.wideSpans = WideSpansSse2()) != nullptr) return WIDE_SPANS_SSE2;
  return WIDE_SPANS_PLAIN;
}

int WideSpanLevel() {
  // Has to come first: an unavailable set is null too, so a null pointer would compare equal to it
  // and report a wide level.
  if (gRaster.wideSpans == nullptr) return WIDE_SPANS_PLAIN;
  if (gRaster.wideSpans == WideSpansAvx512()) return WIDE_SPANS_AVX512;
  return gRaster.wideSpans == WideSpansAvx2() ? WIDE_SPANS_AVX2 : WIDE_SPANS_SSE2;
}

namespace {
// Defined after gRaster in the same source, so the state exists by the time this constructor fills
// it.
struct RasterInit {
  RasterInit() { ResetRaster(); }
} rasterInit;

// ---- target clip ------------------------------------------------------------------------------

enum class Axis { X, Y };

int32_t Field(const RasterVertex& v, Axis a) { return a == Axis::X ? v.x : v.y; }

// The crossing of edge P-Q with a bound: t from P, every field but z rounded to nearest (ties to
// even, the default rounding mode).
RasterVertex IntersectEdge(const RasterVertex& p, const RasterVertex& q, Axis axis, int32_t bound) {
  // The caller passes only edges with one end outside the bound and the other not, so the divisor
  // is never 0. From x = 10 to x = 20 with bound 15, t is -5 / -10 = 0.5. Doubles keep the
  // differences from overflowing 32 bits.
  const double t = static_cast<double>(Field(p, axis) - static_cast<double>(bound)) /
                   (static_cast<double>(Field(p, axis)) - Field(q, axis));
  auto lerp = [t](int32_t a, int32_t b) {
    // Rounding also absorbs the error of the division, so the clipped coordinate lands exactly on
    // the bound.
    return static_cast<int32_t>(std::nearbyint(a + (static_cast<double>(b) - a) * t));
  };
  RasterVertex c;
  c.x = lerp(p.x, q.x);
  c.y = lerp(p.y, q.y);
  c.z = p.z;
  c.u = lerp(p.u, q.u);
  c.v = lerp(p.v, q.v);
  c.extra = lerp(p.extra, q.extra);
  c.r = lerp(p.r, q.r);
  c.g = lerp(p.g, q.g);
  c.b = lerp(p.b, q.b);
  return c;
}

// One Sutherland-Hodgman pass keeping the side where sign * (k - bound) <= 0 (sign +1 keeps
// k <= bound, -1 keeps k >= bound). Returns the new count, or -1 when the list would overflow.
int ClipAgainstEdge(RasterVertex* list, int count, Axis axis, int32_t bound, int sign) {
  // A separate list, because an entering edge writes two vertices for one read and would overwrite
  // input still to come.
  RasterVertex out[RASTER_MAX_VERTICES];
  int n = 0;
  // Widened to 64 bits so that the difference cannot overflow for extreme coordinates.
  auto inside = [&](const RasterVertex& v) { return sign * (static_cast<int64_t>(Field(v, axis)) - bound) <= 0; };
  auto emit = [&](const RasterVertex& v) {
    if (n >= RASTER_MAX_VERTICES) return false;
    out[n++] = v;
    return true;
  };
  // Starting from the last vertex covers the closing edge. A two-vertex line is therefore walked
  // both ways: A inside and B outside gives C, A, C, and RemoveRepeatedVertices later brings that
  // back to A, C.
  const RasterVertex* p = &list[count - 1];
  for (int i = 0; i < count; ++i) {
    const RasterVertex* q = &list[i];
    const bool pin = inside(*p), qin = inside(*q);
    if (qin) {
      // The crossing goes out before the vertex itself, which keeps the outline in order.
      if (!pin && !emit(IntersectEdge(*p, *q, axis, bound))) return -1;
      if (!emit(*q)) return -1;
    } else if (pin) {
      if (!emit(IntersectEdge(*p, *q, axis, bound))) return -1;
    }
    p = q;
  }
  std::memcpy(list, out, sizeof(RasterVertex) * static_cast<size_t>(n));
  return n;
}

// The exact opposite of the clip pass's inside test: a vertex on the bound does not count as
// outside.
bool AnyOutside(const RasterVertex* list, int count, Axis axis, int32_t bound, int sign) {
  for (int i = 0; i < count; ++i)
    if (sign * (static_cast<int64_t>(Field(list[i], axis)) - bound) > 0) return true;
  return false;
}

// Compares each vertex with its predecessor in the input, the first with the last, by position
// alone; of a run at one point the first is kept. If all vertices share one point the result is 0,
// which the caller drops.
int RemoveRepeatedVertices(RasterVertex* list, int count) {
  RasterVertex out[RASTER_MAX_VERTICES];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const RasterVertex& before = list[(i + count - 1) % count];
    if (list[i].x == before.x && list[i].y == before.y) continue;
    out[n++] = list[i];
  }
  std::memcpy(list, out, sizeof(RasterVertex) * static_cast<size_t>(n));
  return n;
}
}  // namespace

// ---- vertex stages ----------------------------------------------------------------------------

int FetchPolygonVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t) {
  if (count <= 0 || count > RASTER_MAX_VERTICES) return 0;
  std::memcpy(dst, src, sizeof(RasterVertex) * static_cast<size_t>(count));
  *outCount = count;
  return 1;
}

// Expands two opposite corners, bottom-left then top-right, into an outline: (10,50) and (30,20)
// become (10,50), (30,50), (30,20), (10,20). Unless the option waives it, corners in any other
// arrangement or with no area are dropped.
int FetchRectVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t options) {
  if (count < 2) return 0;
  const RasterVertex& c0 = src[0];
  const RasterVertex& c1 = src[1];
  if ((options & RASTER_OPTION_UNCHECKED_RECT) == 0 && !(c0.x < c1.x && c0.y > c1.y)) return 0;
  // The added corners carry only position and texture coordinates; their remaining fields stay
  // zero.
  RasterVertex a{}, b{};
  a.x = c1.x;
  a.y = c0.y;
  a.u = c1.u;
  a.v = c0.v;
  b.x = c0.x;
  b.y = c1.y;
  b.u = c0.u;
  b.v = c1.v;
  dst[0] = c0;
  dst[1] = a;
  dst[2] = c1;
  dst[3] = b;
  *outCount = 4;
  return 1;
}

int FetchLineVertices(RasterVertex* dst, const RasterVertex* src, int* outCount, int count, uint32_t) {
  if (count != 2) return 0;
  dst[0] = src[0];
  dst[1] = src[1];
  *outCount = 2;
  return 1;
}

// ---- clip stages ------------------------------------------------------------------------------

int ClipToTarget(RasterVertex* list, int* count, uint32_t options) {
  const int minimum = (options & RASTER_OPTION_LINE) != 0 ? 2 : 3;
  const RasterTargetState& t = gRaster.RasterTarget;
  struct Pass {
    Axis axis;
    int32_t bound;
    int sign;
  };
  const Pass passes[4] = {{Axis::X, t.clipRight, +1}, {Axis::X, t.clipLeft, -1},
                          {Axis::Y, t.clipBottom, +1}, {Axis::Y, t.clipTop, -1}};
  int n = *count;
  if (n < minimum) return 0;
  for (const Pass& pass : passes) {
    // Skipping a bound that nothing crosses leaves the vertices as they were.
    if (!AnyOutside(list, n, pass.axis, pass.bound, pass.sign)) continue;
    n = ClipAgainstEdge(list, n, pass.axis, pass.bound, pass.sign);
    // Also catches the -1 of an overflowing pass.
    if (n < minimum) return 0;
  }
  // Runs even when no pass clipped, so repeated points in the input go too and may take a polygon
  // below its minimum.
  n = RemoveRepeatedVertices(list, n);
  if (n < minimum) return 0;
  *count = n;
  return 1;
}

int ClipNone(RasterVertex*, int*, uint32_t) { return 1; }

// ---- edge stages ------------------------------------------------------------------------------

int SetupPolygonEdges(RasterVertex* left, RasterVertex* right, const RasterVertex* list, int n,
                      int32_t* bottomRow, uint32_t) {
  if (n < 2 || n > RASTER_MAX_VERTICES) return 0;
  int top = 0, bottom = 0;
  for (int i = 1; i < n; ++i) {
    // Ties go to the rightmost vertex, so on a flat top the right chain can start at `top` itself.
    if (list[i].y < list[top].y || (list[i].y == list[top].y && list[i].x > list[top].x)) top = i;
    if (list[i].y > list[bottom].y || (list[i].y == list[bottom].y && list[i].x > list[bottom].x)) bottom = i;
  }
  if (list[top].y == list[bottom].y) return 0;

  // Orientation of the closed outline, starting with the edge out of top.
  int64_t s = 0;
  // The sum is twice the signed area. For (0,0), (10,0), (0,10) top is the second vertex and s is
  // 100, so the left chain walks backwards through the list: (0,0), (0,10). The right chain goes
  // the other way: (10,0), (0,10).
  for (int k = 1; k <= n; ++k) {
    const RasterVertex& prev = list[(top + k - 1) % n];
    const RasterVertex& cur = list[(top + k) % n];
    s += (static_cast<int64_t>(cur.y) - prev.y) * (static_cast<int64_t>(prev.x) + cur.x);
  }
  // n - 1 is one step back modulo n, which keeps the index from going negative.
  const int step = s > 0 ? n - 1 : 1;

  RasterVertex v[RASTER_MAX_VERTICES];
  for (int i = 0; i < n; ++i) {
    v[i] = list[i];
    // The chains hold x and y in 16.16 fixed point, while bottomRow stays in whole pixels.
    v[i].x = MulWrap(list[i].x, 65536);
    v[i].y = MulWrap(list[i].y, 65536);
  }

  // Moves along a flat top to its far end, where the left side begins; the guard ends the walk
  // after n steps.
  int leftStart = top;
  for (int guard = 0; guard < n && v[(leftStart + step) % n].y == v[leftStart].y; ++guard)
    leftStart = (leftStart + step) % n;

  // Keeps only vertices strictly below the last one kept, so y values 0, 5, 5, 9 give 0, 5, 9. The
  // bottom vertex is added regardless, so on a flat bottom the left chain can end with two
  // vertices at the same y.
  auto chain = [&](RasterVertex* out, int from, int by) {
    int m = 0;
    out[m++] = v[from];
    for (int i = (from + by) % n; i != bottom; i = (i + by) % n)
      if (v[i].y > out[m - 1].y) out[m++] = v[i];
    out[m++] = v[bottom];
  };
  chain(left, leftStart, step);
  chain(right, top, n - step);
  *bottomRow = list[bottom].y;
  return 1;
}

// Leaves the bottom-left corner in left[0] and the top-right in left[1], in whole pixels; the
// right chain is not written.
int SetupRectEdges(RasterVertex* left, RasterVertex*, const RasterVertex* list, int count,
                   int32_t* bottomRow, uint32_t) {
  if (count != 4) return 0;
  RasterVertex l0 = list[0], l1 = list[2];
  // Clipping can rotate the list, so the corners are searched for. With x 10..30, y 20..50 and a
  // top bound of 30 it arrives as (10,30), (10,50), (30,50), (30,30), and the loop finds (10,50)
  // and (30,30).
  for (int i = 0; i < 4; ++i) {
    const RasterVertex& v = list[i];
    if (v.x <= l0.x && v.y >= l0.y) l0 = v;
    if (v.x >= l1.x && v.y <= l1.y) l1 = v;
  }
  left[0] = l0;
  left[1] = l1;
  *bottomRow = l0.y;
  return 1;
}

// Passes the ends on in list order and whole pixels. bottomRow is not written, so the filler
// receives the 0 it was initialised with.
int SetupLineEdges(RasterVertex* left, RasterVertex*, const RasterVertex* list, int count, int32_t*, uint32_t) {
  if (count != 2) return 0;
  left[0] = list[0];
  left[1] = list[1];
  return 1;
}

// ---- entry and target -------------------------------------------------------------------------

void RasterDrawPrimitive(const RasterVertex* list, int count, const uint8_t* page, uintptr_t shade,
                         const void* clut, uint32_t colourOrMask, uint32_t flags) {
  RasterDrawPrimitiveInBand(gRaster.scan, list, count, page, shade, clut, colourOrMask, flags);
}

// The stages write only to the local list and to `scan`, and read the settings from gRaster, so
// threads with their own scans may run this together as long as no setting changes meanwhile.
void RasterDrawPrimitiveInBand(RasterScan& scan, const RasterVertex* list, int count, const uint8_t* page,
                               uintptr_t shade, const void* clut, uint32_t colourOrMask, uint32_t flags) {
  // FLAGS_LINE, 0x420224, splits into mode 0x24 = 36, vertex stage 2, clip stage 0, edge stage 2
  // and option 0x400000.
  const unsigned mode = flags & 0xFF;
  const unsigned vertexStage = (flags >> 8) & 0xF;
  const unsigned clipStage = (flags >> 12) & 0xF;
  const unsigned edgeStage = (flags >> 16) & 0xF;
  const uint32_t options = flags & 0xF00000;

  RasterVertex local[RASTER_MAX_VERTICES];
  int n = 0;
  int ok = 0;
  switch (vertexStage) {
    case 0: ok = FetchPolygonVertices(local, list, &n, count, options); break;
    case 1: ok = FetchRectVertices(local, list, &n, count, options); break;
    case 2: ok = FetchLineVertices(local, list, &n, count, options); break;
    default: ok = 0; break;
  }
  if (!ok) return;
  switch (clipStage) {
    case 0: ok = ClipToTarget(local, &n, options); break;
    case 1: ok = ClipNone(local, &n, options); break;
    default: ok = 0; break;
  }
  if (!ok) return;
  int32_t bottomRow = 0;
  switch (edgeStage) {
    case 0: ok = SetupPolygonEdges(scan.EdgeChainLeft, scan.EdgeChainRight, local, n, &bottomRow, options); break;
    case 1: ok = SetupRectEdges(scan.EdgeChainLeft, scan.EdgeChainRight, local, n, &bottomRow, options); break;
    case 2: ok = SetupLineEdges(scan.EdgeChainLeft, scan.EdgeChainRight, local, n, &bottomRow, options); break;
    default: ok = 0; break;
  }
  if (!ok || gRaster.RasterTarget.base == nullptr) return;
  // A mode beyond the table draws nothing.
  if (mode >= SPAN_MODE_COUNT) return;
  const SpanArgs args{page, bottomRow, shade, clut, colourOrMask, &scan};
  // Shifted by one because entry 0 belongs to no mode; the last mode, 41, takes entry 42.
  gRaster.spanTable->entries[mode + 1](args);
}

void SetRasterTarget(int32_t pitch, int32_t depth, int32_t width, int32_t height, int32_t clipLeft,
                     int32_t clipRight, int32_t clipTop, int32_t clipBottom) {
  RasterTargetState& t = gRaster.RasterTarget;
  t.pitch = pitch;
  t.depth = depth;
  t.width = width;
  t.height = height;
  t.heightMinus1 = height - 1;
  t.clipLeft = clipLeft;
  t.clipRight = clipRight;
  t.clipTop = clipTop;
  t.clipBottom = clipBottom;
  // The table is chosen only here, from depth and variant together; any other pair keeps the table
  // already in use. The surface base is not touched.
  if (depth == 0 && gRaster.spanVariant == 0) gRaster.spanTable = SpanTable8();
  else if (depth == 0 && gRaster.spanVariant == 1) gRaster.spanTable = SpanTable8Mmx();
  else if (depth == 1 && gRaster.spanVariant == 0) gRaster.spanTable = &SpanTable16;
  else if (depth == 1 && gRaster.spanVariant == 1) gRaster.spanTable = SpanTable16Mmx();
}

// A null base turns drawing off without disturbing the other target settings.
void SetRasterSurface(void* base) { gRaster.RasterTarget.base = static_cast<uint8_t*>(base); }
void SetSpanVariant(int32_t variant) { gRaster.spanVariant = variant; }
void SetShortSpanLimit(int32_t limit) { gRaster.shortSpanLimit = limit; }
