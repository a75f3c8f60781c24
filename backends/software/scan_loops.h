// The loops that the span fillers of both depths share: the polygon scan, the rotated texture
// walk, the rectangle loop, the line drawer and the point plotter. They are templates over the
// pixel type (uint16_t for 16-bit targets, uint8_t for 8-bit ones) and the attribute-set routines,
// so each filler compiles to its own straight loop.
//
// Per-primitive constants that the span routines need (texel base, colour tables, shade tables,
// key, masks, shifts) are bound once per primitive into the lambda that the filler hands to the
// loop; nothing is written into code.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "backends/software/gradients.h"
#include "backends/software/raster.h"

// One span as the scan loop hands it to a span routine: `count` (at least 1) pixels from `first`
// (column xL of target row `row`), the two edge states and the span's gradient.
template <typename Pixel>
struct ScanSpan {
  Pixel* first;
  int32_t count;
  int32_t xL;
  int32_t row;
  const EdgeState* left;
  const EdgeState* right;
  const SpanGradient* gradient;
};

// Rows from the top vertex's row to bottomRow - 1; in each row pixels from the rounded left edge
// to the rounded right edge minus one (round half up through bit 15). `Stepper` copies, differences
// and steps the attributes, `Multiplier` scales the differences; `spanRoutine(span)` draws.
template <typename Pixel, typename Stepper, typename Multiplier, typename SpanRoutine>
void ScanPolygonRows(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  const RasterTargetState& target = gRaster.RasterTarget;
  const RasterScan& scan = ScanOf(args);
  const RasterVertex* leftCursor = scan.EdgeChainLeft;
  const RasterVertex* rightCursor = scan.EdgeChainRight;
  EdgeState left{}, right{};
  EdgeStep leftStep{}, rightStep{};
  SpanGradient gradient{};
  AdvanceEdgeWith<Stepper, Multiplier>(leftCursor, left, leftStep);
  AdvanceEdgeWith<Stepper, Multiplier>(rightCursor, right, rightStep);
  uint8_t* rowAddress = target.base + static_cast<intptr_t>(target.pitch) * right.y;
  for (;;) {
    // Both edges are on the same row. Past the band nothing more is drawn; above it, rows are
    // skipped in one step up to the nearer edge end (wrapping adds of n increments are n adds).
    if (left.y >= scan.bandBottom) return;
    if (left.y < scan.bandTop) {
      const int32_t n = std::min({scan.bandTop - left.y, leftStep.y - left.y - 1, rightStep.y - right.y - 1});
      if (n > 0) {
        Stepper::StepBy(left, leftStep, n);
        Stepper::StepBy(right, rightStep, n);
        rowAddress += static_cast<intptr_t>(target.pitch) * n;
        continue;
      }
    }
    const int32_t xL = (left.x >> 16) + ((left.x >> 15) & 1);
    const int32_t xR = (right.x >> 16) + ((right.x >> 15) & 1);
    const int32_t count = xR - xL;
    // The target clip keeps every span inside the target; a primitive drawn without it is kept
    // from writing outside.
    const bool inside = left.y >= 0 && left.y < target.height && xL >= 0 && xR <= target.width &&
                        left.y >= scan.bandTop;
    if (count > 0 && inside) {
      Stepper::Difference(left, right, gradient);
      Multiplier::Multiply(gradient, ReciprocalFixed(count));
      ScanSpan<Pixel> span{reinterpret_cast<Pixel*>(rowAddress) + xL, count, xL, left.y, &left, &right, &gradient};
      spanRoutine(span);
    }
    rowAddress += target.pitch;
    if (Stepper::Step(left, leftStep) == leftStep.y) {
      if (left.y == args.bottomRow) return;
      AdvanceEdgeWith<Stepper, Multiplier>(leftCursor, left, leftStep);
    }
    if (Stepper::Step(right, rightStep) == rightStep.y) {
      if (right.y == args.bottomRow) return;
      AdvanceEdgeWith<Stepper, Multiplier>(rightCursor, right, rightStep);
    }
  }
}

// The texture walk: from the right end leftwards, u and v each held in one 32-bit word with the
// integer part in the low half and the fraction in the high half. A step subtracts the equally
// rotated gradient and then the borrow out of bit 31 once more, so a negative gradient loses one
// 2^-16 unit per pixel. The texel is the low byte of each integer part: textures wrap at 256.
struct TextureWalk {
  uint32_t u, v, du, dv;
  TextureWalk(int32_t uRight, int32_t vRight, int32_t dU, int32_t dV)
      : u(std::rotr(static_cast<uint32_t>(uRight), 16)),
        v(std::rotr(static_cast<uint32_t>(vRight), 16)),
        du(std::rotr(static_cast<uint32_t>(dU), 16)),
        dv(std::rotr(static_cast<uint32_t>(dV), 16)) {}
  static uint32_t StepBack(uint32_t w, uint32_t d) { return w - d - (w < d ? 1u : 0u); }
  // Steps one pixel to the left and returns the texel index v * 256 + u of that pixel.
  uint32_t Next() {
    u = StepBack(u, du);
    v = StepBack(v, dv);
    return ((v & 0xFF) << 8) | (u & 0xFF);
  }
};

template <typename Pixel>
TextureWalk WalkOf(const ScanSpan<Pixel>& s) {
  return TextureWalk(s.right->u, s.right->v, s.gradient->u, s.gradient->v);
}

// The texel index v * 256 + u of 16.16 coordinates: the low bytes of the integer parts.
inline uint32_t TexelIndex(int32_t u, int32_t v) {
  return (((static_cast<uint32_t>(v) >> 16) & 0xFF) << 8) | ((static_cast<uint32_t>(u) >> 16) & 0xFF);
}

// The rectangle parameters (`shade` of the rectangle modes): blend mask (16-bit mode 30), the
// table of the 8-bit rectangle modes (a 256-byte map for mode 28, a 256 x 256 table for mode 29;
// the 16-bit fillers do not read it), and a per-texel-row u offset table (16.16 entries, 256 of
// them) or null.
struct RectParams {
  uint32_t blendMask;
  const uint8_t* table;
  const int32_t* rowOffsets;
};

// The rectangle loop: vertex 0 of the left chain is the bottom-left corner (x0, y0, u0, vS),
// vertex 1 the top-right corner (x1, y1, u1, vE), plain integer x and y. Rows are counted from the
// bottom of the target: rectangle row k lands on target row height - y0 + k. du and dv come from
// the float reciprocal, rounded to nearest. For every row `row(pixels, width, vr, u, du)` draws:
// vr is the texel row (v >> 16), u the 16.16 u of the first column (the offset entry of row vr
// added), advancing by du per pixel. With `WrapColumns` u starts at u0 plus the offset and the
// routine wraps its columns at 256; without, u starts at the integer part of u0 modulo 256 (its
// fraction kept) plus the offset, and the columns run on into the next texel row.
template <typename Pixel, bool WrapColumns, typename RowRoutine>
void ScanRectRows(const SpanArgs& a, RowRoutine&& row) {
  const RasterTargetState& target = gRaster.RasterTarget;
  const RasterScan& scan = ScanOf(a);
  const RasterVertex& c0 = scan.EdgeChainLeft[0];
  const RasterVertex& c1 = scan.EdgeChainLeft[1];
  const int32_t width = c1.x - c0.x, rows = c0.y - c1.y;
  if (width < 1 || rows < 1) return;
  const int32_t firstRow = target.height - c0.y;
  if (firstRow < 0 || firstRow + rows > target.height || c0.x < 0 || c1.x > target.width) return;
  const RectParams* params = reinterpret_cast<const RectParams*>(a.shade);
  const int32_t* rowOffsets = params != nullptr ? params->rowOffsets : nullptr;
  const int32_t du = static_cast<int32_t>(
      std::nearbyint((static_cast<double>(c1.u) - c0.u) * static_cast<double>(ReciprocalFloat(width))));
  const int32_t dv = static_cast<int32_t>(
      std::nearbyint((static_cast<double>(c1.v) - c0.v) * static_cast<double>(ReciprocalFloat(rows))));
  for (int32_t k = std::max(0, scan.bandTop - firstRow); k < rows && firstRow + k < scan.bandBottom; ++k) {
    Pixel* pixels = reinterpret_cast<Pixel*>(target.base + static_cast<intptr_t>(target.pitch) * (firstRow + k)) + c0.x;
    const int32_t vr = AddWrap(c0.v, MulWrap(k, dv)) >> 16;
    const int32_t offset = rowOffsets != nullptr ? rowOffsets[vr & 255] : 0;
    const int32_t u = WrapColumns ? AddWrap(c0.u, offset)
                                  : AddWrap(static_cast<int32_t>(static_cast<uint32_t>(c0.u) & 0x00FFFFFF), offset);
    row(pixels, width, vr, u, du);
  }
}

template <typename Pixel>
void StoreAt(Pixel* p, Pixel v) {
  std::memcpy(p, &v, sizeof v);
}

// The line: n steps along the major axis write n pixels, the first end point drawn, the last not;
// every pixel is clipped to the target on its own.
template <typename Pixel>
void DrawLineOf(const SpanArgs& a, Pixel colour) {
  const RasterTargetState& target = gRaster.RasterTarget;
  const RasterScan& scan = ScanOf(a);
  const RasterVertex& p0 = scan.EdgeChainLeft[0];
  const RasterVertex& p1 = scan.EdgeChainLeft[1];
  const int64_t dx = static_cast<int64_t>(p1.x) - p0.x, dy = static_cast<int64_t>(p1.y) - p0.y;
  if (dx == 0 && dy == 0) return;
  int64_t n, xStep, yStep;
  if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy)) {
    n = dx < 0 ? -dx : dx;
    xStep = dx > 0 ? 65536 : -65536;
    yStep = dy * 65536 / n;
  } else {
    n = dy < 0 ? -dy : dy;
    yStep = dy > 0 ? 65536 : -65536;
    xStep = dx * 65536 / n;
  }
  int64_t X = static_cast<int64_t>(p0.x) * 65536, Y = static_cast<int64_t>(p0.y) * 65536;
  for (int64_t i = 0; i < n; ++i, X += xStep, Y += yStep) {
    const int64_t x = X >> 16, y = Y >> 16;
    if (x >= 0 && x < target.width && y >= 0 && y < target.height && y >= scan.bandTop && y < scan.bandBottom)
      StoreAt(reinterpret_cast<Pixel*>(target.base + static_cast<intptr_t>(target.pitch) * y) + x, colour);
  }
}

// Points of a point list: rows counted from the bottom of the target. Points outside the target
// are skipped.
template <typename Pixel, typename Point>
void PlotPointsOf(const Point* points, int count) {
  const RasterTargetState& target = gRaster.RasterTarget;
  if (target.base == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int32_t x = points[i].x, y = points[i].y;
    if (x < 0 || x >= target.width || y < 0 || y >= target.height) continue;
    const int64_t row = target.heightMinus1 - y;
    StoreAt(reinterpret_cast<Pixel*>(target.base + static_cast<intptr_t>(target.pitch) * row) + x,
            static_cast<Pixel>(points[i].colour));
  }
}
