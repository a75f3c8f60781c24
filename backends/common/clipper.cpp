/*
 * Cuts a packet's polygon to the current draw window in two passes, rows first and columns second,
 * carrying texels, colours and the spare word along each cut edge. The caller sets the window,
 * fills the shared input list and its count, then runs the combined clip and reads the shared
 * output list. The middle list takes the result of the first pass, and each clip overwrites the
 * lists of the one before.
 */
#include "backends/common/clipper.h"

#include <cstring>

#include "backends/common/backend_interface.h"

ClipperState gClipper;

void ResetClipper() {
  // The clear also wipes the list pointers, so they are set again after it. They point into this
  // very object: a copy of the state would still refer to the original's arrays.
  std::memset(&gClipper, 0, sizeof gClipper);
  gClipper.input.vertices = gClipper.inputVertices;
  gClipper.intermediate.vertices = gClipper.intermediateVertices;
  gClipper.output.vertices = gClipper.outputVertices;
}

namespace {
// The lists point into the state itself; set them up before any static user runs.
struct ClipperInit {
  ClipperInit() { ResetClipper(); }
} clipperInit;

// Attribute interpolation shared by both edge routines: out.f = A.f + trunc(t * (B.f - A.f)).
int32_t Lerp(int32_t a, int32_t b, float t) {
  // Truncation acts on the step from a, not on the result: with t = 0.25, 0 to 50 gives 12 and 50
  // to 0 gives 38.
  return a + static_cast<int32_t>(t * static_cast<float>(b - a));
}

// Both passes are one routine over an axis: coordinate accessor plus the edge routine.
template <bool IsY>
int32_t Coord(const ClipVertex& v) {
  if constexpr (IsY) return v.y;
  else return v.x;
}

template <bool IsY>
void ClipPass(const ClipList& in, ClipList& out, int32_t low, int32_t high) {
  int n = 0;
  bool overflow = false;
  auto emit = [&](const ClipVertex& v) {
    if (n >= CLIP_LIST_CAPACITY) {
      overflow = true;
      return;
    }
    out.vertices[n++] = v;
  };
  auto emitEdge = [&](const ClipVertex& p, const ClipVertex& q, int32_t bound) {
    ClipVertex c;
    if constexpr (IsY) ClipEdgeY(&p, &q, &c, static_cast<int16_t>(bound));
    else ClipEdgeX(&p, &q, &c, static_cast<int16_t>(bound));
    emit(c);
  };
  // The walk starts with the closing edge, from the last corner to the first. A corner is emitted
  // only while it starts an edge, so one lying exactly on a bound ahead is left for its own turn.
  // `in` and `out` must be different lists, as corners are still read while results are written.
  if (in.count > 0) {
    const ClipVertex* p = &in.vertices[in.count - 1];
    for (int i = 0; i < in.count; ++i) {
      const ClipVertex* q = &in.vertices[i];
      const int32_t pc = Coord<IsY>(*p), qc = Coord<IsY>(*q);
      if (pc < low) {
        if (qc > low) {
          emitEdge(*p, *q, low);
          // An edge that passes right through gives both crossings in travel order: with bounds 0
          // and 240, an edge from -10 to 250 emits 0, then 240.
          if (qc > high) emitEdge(*p, *q, high);
        }
      } else if (pc > high) {
        if (qc < high) {
          emitEdge(*p, *q, high);
          if (qc < low) emitEdge(*p, *q, low);
        }
      } else {
        emit(*p);
        if (qc < low) emitEdge(*p, *q, low);
        else if (qc > high) emitEdge(*p, *q, high);
      }
      p = q;
    }
  }
  out.count = overflow ? 0 : static_cast<int16_t>(n);
}
}  // namespace

void SetDrawWindow(const void* drawEnv) {
  const auto* env = static_cast<const uint8_t*>(drawEnv);
  const int16_t clipX = PacketS16(env, 0), clipY = PacketS16(env, 2);
  const int16_t clipW = PacketS16(env, 4), clipH = PacketS16(env, 6);
  gClipper.DrawOffsetX = clipX;
  gClipper.DrawOffsetY = clipY > 255 ? static_cast<int16_t>(clipY - 256) : clipY;
  gClipper.ClipWindow.left = gClipper.DrawOffsetX;
  gClipper.ClipWindow.top = gClipper.DrawOffsetY;
  gClipper.ClipWindow.right = gClipper.DrawOffsetX + clipW;
  gClipper.ClipWindow.bottom = gClipper.DrawOffsetY + clipH;
}

namespace {
// The intersection along one axis: endpoints ordered by the clipped coordinate, t as a float, the
// clipped coordinate set to the bound exactly and every other attribute truncated toward zero.
template <bool IsY>
void ClipEdge(const ClipVertex* p, const ClipVertex* q, ClipVertex* out, int16_t bound) {
  const ClipVertex& a = (Coord<IsY>(*p) >= Coord<IsY>(*q)) ? *q : *p;
  const ClipVertex& b = (Coord<IsY>(*p) >= Coord<IsY>(*q)) ? *p : *q;
  // ClipPass asks for a crossing only when the two ends differ along this axis, so the divisor is
  // not zero.
  const float t = static_cast<float>(bound - Coord<IsY>(a)) / static_cast<float>(Coord<IsY>(b) - Coord<IsY>(a));
  out->x = IsY ? Lerp(a.x, b.x, t) : bound;
  out->y = IsY ? bound : Lerp(a.y, b.y, t);
  out->spare = Lerp(a.spare, b.spare, t);
  out->u = Lerp(a.u, b.u, t);
  out->v = Lerp(a.v, b.v, t);
  out->r = Lerp(a.r, b.r, t);
  out->g = Lerp(a.g, b.g, t);
  out->b = Lerp(a.b, b.b, t);
}
}  // namespace

void ClipEdgeY(const ClipVertex* p, const ClipVertex* q, ClipVertex* out, int16_t y) { ClipEdge<true>(p, q, out, y); }
void ClipEdgeX(const ClipVertex* p, const ClipVertex* q, ClipVertex* out, int16_t x) { ClipEdge<false>(p, q, out, x); }

void ClipPolygonY(const ClipList& in, ClipList& out) {
  ClipPass<true>(in, out, gClipper.ClipWindow.top, gClipper.ClipWindow.bottom);
}

void ClipPolygonX(const ClipList& in, ClipList& out) {
  ClipPass<false>(in, out, gClipper.ClipWindow.left, gClipper.ClipWindow.right);
}

int ClipInputPolygon() {
  ClipPolygonY(gClipper.input, gClipper.intermediate);
  ClipPolygonX(gClipper.intermediate, gClipper.output);
  return gClipper.output.count;
}
