// The 16-bit polygon scan loop shared by the polygon fillers, and the helpers their span routines
// share: the rotated texture walk, pixel access and the blend arithmetic.
//
// Per-primitive constants that the span routines need (texel base, colour tables, shade tables,
// key, masks, shifts) are bound once per primitive into a small context that the filler builds
// from `SpanArgs` and the span routine reads; nothing is written into code.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "backends/software/gradients.h"
#include "backends/software/raster.h"

// One span as the scan loop hands it to a span routine: `count` (at least 1) pixels from `first`
// (column xL of target row `row`), the two edge states and the span's gradient.
struct Span16 {
  uint16_t* first;
  int32_t count;
  int32_t xL;
  int32_t row;
  const EdgeState* left;
  const EdgeState* right;
  const SpanGradient* gradient;
};

inline uint16_t LoadPixel(const uint16_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void StorePixel(uint16_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Rows from the top vertex's row to bottomRow - 1; in each row pixels from the rounded left edge
// to the rounded right edge minus one (round half up through bit 15). `spanRoutine(span)` draws.
template <unsigned Set, typename SpanRoutine>
void ScanPolygon16(const SpanArgs& args, SpanRoutine&& spanRoutine) {
  using A = AttributeSet<Set>;
  const RasterTargetState& target = gRaster.RasterTarget;
  const RasterVertex* leftCursor = gRaster.EdgeChainLeft;
  const RasterVertex* rightCursor = gRaster.EdgeChainRight;
  EdgeState left{}, right{};
  EdgeStep leftStep{}, rightStep{};
  SpanGradient gradient{};
  AdvanceEdge<Set>(leftCursor, left, leftStep);
  AdvanceEdge<Set>(rightCursor, right, rightStep);
  uint8_t* rowAddress = target.base + static_cast<intptr_t>(target.pitch) * right.y;
  for (;;) {
    const int32_t xL = (left.x >> 16) + ((left.x >> 15) & 1);
    const int32_t xR = (right.x >> 16) + ((right.x >> 15) & 1);
    const int32_t count = xR - xL;
    // The target clip keeps every span inside the target; a primitive drawn without it is kept
    // from writing outside.
    const bool inside = left.y >= 0 && left.y < target.height && xL >= 0 && xR <= target.width;
    if (count > 0 && inside) {
      A::Difference(left, right, gradient);
      A::Multiply(gradient, ReciprocalFixed(count));
      Span16 span{reinterpret_cast<uint16_t*>(rowAddress) + xL, count, xL, left.y, &left, &right, &gradient};
      spanRoutine(span);
    }
    rowAddress += target.pitch;
    if (A::Step(left, leftStep) == leftStep.y) {
      if (left.y == args.bottomRow) return;
      AdvanceEdge<Set>(leftCursor, left, leftStep);
    }
    if (A::Step(right, rightStep) == rightStep.y) {
      if (right.y == args.bottomRow) return;
      AdvanceEdge<Set>(rightCursor, right, rightStep);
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

inline TextureWalk WalkOf(const Span16& s) {
  return TextureWalk(s.right->u, s.right->v, s.gradient->u, s.gradient->v);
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
struct ShadeLookup {
  const uint16_t* red;
  const uint16_t* green;
  const uint16_t* blue;
  explicit ShadeLookup(uintptr_t shade)
      : red(reinterpret_cast<const uint16_t*>(shade)), green(red + 1024), blue(red + 2048) {}
  uint16_t operator()(uint32_t r, uint32_t g, uint32_t b) const {
    return static_cast<uint16_t>(red[r & 1023] | green[g & 1023] | blue[b & 1023]);
  }
};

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

// The rectangle parameters (`shade` of the rectangle modes): blend mask, a word not used here, the
// address of a per-texel-row u offset table (16.16 entries, 256 of them) or 0.
struct RectParams {
  uint32_t blendMask;
  uint32_t unused;
  const int32_t* rowOffsets;
};
