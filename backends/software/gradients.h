// Fixed-point gradients of the software rasteriser: reciprocal tables instead of divisions, the
// rounding rule of the increments, and the per-attribute-set copy, difference, multiply and step
// that the scan loops use to walk edges row by row and spans pixel by pixel.
#pragma once
#include <cstdint>

// The vertex of the rasteriser and the records of the scan, all nine int32 in this order. In an
// edge state `y` is the current whole row, in an edge step it is the edge's end row.
struct RasterVertex {
  int32_t x, y, z, u, v, extra, r, g, b;
};
using EdgeState = RasterVertex;
using EdgeStep = RasterVertex;
using SpanGradient = RasterVertex;

// Wrapping 32-bit arithmetic: fixed-point walks may wrap like the registers they model.
inline int32_t AddWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t SubWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t MulWrap(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

extern const uint32_t* const RecipFixedTable;  // 256 entries: 0, 0, 0x7FFFFFFF, floor(2^32 / n)
extern const float* const RecipFloatTable;     // 256 entries: 0, then 1 / n to six decimals

// About 2^32 / n; n <= 0 gives 0.
uint32_t ReciprocalFixed(int32_t n);
// 1 / n as a float (the table up to 255); n <= 0 gives 0.
float ReciprocalFloat(int32_t n);

// The multiply rule: the upper 32 bits of the signed 64-bit product, plus 1 when they are negative.
inline int32_t MulReciprocal(int32_t d, uint32_t r) {
  const int32_t hi = static_cast<int32_t>((static_cast<int64_t>(d) * static_cast<int64_t>(r)) >> 32);
  return hi + (hi < 0 ? 1 : 0);
}
// The plain upper 32 bits, as the upright set takes u and v.
inline int32_t MulReciprocalPlain(int32_t d, uint32_t r) {
  return static_cast<int32_t>((static_cast<int64_t>(d) * static_cast<int64_t>(r)) >> 32);
}

// Attribute sets: x is always stepped; these bits add the others.
enum AttributeBits : unsigned {
  ATTR_X = 0,
  ATTR_UV = 1,
  ATTR_EXTRA = 2,
  ATTR_RGB = 4,
  ATTR_UPRIGHT = 8,  // with ATTR_UV: edges keep their upper vertex's x, u and v take the plain product
};

// The four routines of one attribute set.
template <unsigned Set>
struct AttributeSet {
  // Vertex copy: x and the set's attributes; the row is the vertex's y without its fraction.
  static void Copy(const RasterVertex& src, EdgeState& e) {
    e.x = src.x;
    e.y = src.y >> 16;
    if constexpr ((Set & ATTR_UV) != 0) {
      e.u = src.u;
      e.v = src.v;
    }
    if constexpr ((Set & ATTR_EXTRA) != 0) e.extra = src.extra;
    if constexpr ((Set & ATTR_RGB) != 0) {
      e.r = src.r;
      e.g = src.g;
      e.b = src.b;
    }
  }
  // Difference: to - from for x and the set's attributes.
  static void Difference(const RasterVertex& from, const RasterVertex& to, RasterVertex& d) {
    d.x = SubWrap(to.x, from.x);
    if constexpr ((Set & ATTR_UV) != 0) {
      d.u = SubWrap(to.u, from.u);
      d.v = SubWrap(to.v, from.v);
    }
    if constexpr ((Set & ATTR_EXTRA) != 0) d.extra = SubWrap(to.extra, from.extra);
    if constexpr ((Set & ATTR_RGB) != 0) {
      d.r = SubWrap(to.r, from.r);
      d.g = SubWrap(to.g, from.g);
      d.b = SubWrap(to.b, from.b);
    }
  }
  // Multiply every difference by a reciprocal.
  static void Multiply(RasterVertex& d, uint32_t r) {
    if constexpr ((Set & ATTR_UPRIGHT) != 0) {
      d.x = 0;
      d.u = MulReciprocalPlain(d.u, r);
      d.v = MulReciprocalPlain(d.v, r);
    } else {
      d.x = MulReciprocal(d.x, r);
      if constexpr ((Set & ATTR_UV) != 0) {
        d.u = MulReciprocal(d.u, r);
        d.v = MulReciprocal(d.v, r);
      }
    }
    if constexpr ((Set & ATTR_EXTRA) != 0) d.extra = MulReciprocal(d.extra, r);
    if constexpr ((Set & ATTR_RGB) != 0) {
      d.r = MulReciprocal(d.r, r);
      d.g = MulReciprocal(d.g, r);
      d.b = MulReciprocal(d.b, r);
    }
  }
  // Edge step: add the increments, next row; returns the new row.
  static int32_t Step(EdgeState& e, const EdgeStep& d) {
    e.x = AddWrap(e.x, d.x);
    if constexpr ((Set & ATTR_UV) != 0) {
      e.u = AddWrap(e.u, d.u);
      e.v = AddWrap(e.v, d.v);
    }
    if constexpr ((Set & ATTR_EXTRA) != 0) e.extra = AddWrap(e.extra, d.extra);
    if constexpr ((Set & ATTR_RGB) != 0) {
      e.r = AddWrap(e.r, d.r);
      e.g = AddWrap(e.g, d.g);
      e.b = AddWrap(e.b, d.b);
    }
    return ++e.y;
  }
  // n edge steps at once: wrapping adds of n increments equal n wrapping adds.
  static void StepBy(EdgeState& e, const EdgeStep& d, int32_t n) {
    e.x = AddWrap(e.x, MulWrap(d.x, n));
    if constexpr ((Set & ATTR_UV) != 0) {
      e.u = AddWrap(e.u, MulWrap(d.u, n));
      e.v = AddWrap(e.v, MulWrap(d.v, n));
    }
    if constexpr ((Set & ATTR_EXTRA) != 0) e.extra = AddWrap(e.extra, MulWrap(d.extra, n));
    if constexpr ((Set & ATTR_RGB) != 0) {
      e.r = AddWrap(e.r, MulWrap(d.r, n));
      e.g = AddWrap(e.g, MulWrap(d.g, n));
      e.b = AddWrap(e.b, MulWrap(d.b, n));
    }
    e.y += n;
  }
};

// Starts the edge from the cursor's vertex to the next one of its chain and moves the cursor on:
// copy, difference, multiply by the reciprocal of the edge's rows, end row. `Stepper` gives the
// copy and difference, `Multiplier` the multiply: the 8-bit loops step a fixed set of attributes
// and scale only the ones their filler reads.
template <typename Stepper, typename Multiplier = Stepper>
void AdvanceEdgeWith(const RasterVertex*& cursor, EdgeState& e, EdgeStep& d) {
  Stepper::Copy(*cursor, e);
  const RasterVertex* previous = cursor++;
  Stepper::Difference(e, *cursor, d);
  const int32_t rows = (cursor->y - previous->y) >> 16;
  Multiplier::Multiply(d, ReciprocalFixed(rows));
  d.y = cursor->y >> 16;
}

template <unsigned Set>
void AdvanceEdge(const RasterVertex*& cursor, EdgeState& e, EdgeStep& d) {
  AdvanceEdgeWith<AttributeSet<Set>>(cursor, e, d);
}
