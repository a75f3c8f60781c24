// The draw window and polygon clipper that every back-end runs on each packet before scaling it to
// its display: the drawing offset and inclusive clip window of the current draw environment, and
// two two-sided Sutherland-Hodgman passes (top/bottom, then left/right).
#pragma once
#include <cstdint>

// One vertex handed to the clipper: console pixels with the drawing offset applied, a spare word
// that is carried along, texel coordinates 0..255 and packet colours 0..255.
struct ClipVertex {
  int32_t x, y, spare, u, v, r, g, b;
};

// A convex input of up to four corners comes out with at most eight vertices; a crossed
// (bow-tie) quad can need sixteen after both passes, so every list holds sixteen.
inline constexpr int CLIP_LIST_CAPACITY = 16;

struct ClipList {
  ClipVertex* vertices;
  int16_t count;
};

// Inclusive window bounds: a vertex is inside when left <= x <= right and top <= y <= bottom.
struct ClipWindowRect {
  int32_t left, top, right, bottom;
};

// The clipper's library-wide state: offset, window and the three scratch lists.
struct ClipperState {
  int16_t DrawOffsetX;
  int16_t DrawOffsetY;
  ClipWindowRect ClipWindow;
  ClipVertex inputVertices[CLIP_LIST_CAPACITY];
  ClipVertex intermediateVertices[CLIP_LIST_CAPACITY];
  ClipVertex outputVertices[CLIP_LIST_CAPACITY];
  ClipList input;
  ClipList intermediate;
  ClipList output;
};
extern ClipperState gClipper;

// Back to the state at load: offset and window zero, empty lists.
void ResetClipper();

// Offset and window from the first four int16 of a draw environment (clip x, y, width, height).
// A clip y of 256 or more is the console's second display buffer and is drawn at y - 256.
void SetDrawWindow(const void* drawEnv);

// The two passes. The output holds the clipped polygon; count 0 means nothing is left. A pass that
// would need more than CLIP_LIST_CAPACITY vertices gives count 0 as well.
void ClipPolygonY(const ClipList& in, ClipList& out);
void ClipPolygonX(const ClipList& in, ClipList& out);

// The vertex where the segment P-Q meets row y (or column x); the endpoints are ordered by that
// coordinate first, so the result does not depend on the edge's direction.
void ClipEdgeY(const ClipVertex* p, const ClipVertex* q, ClipVertex* out, int16_t y);
void ClipEdgeX(const ClipVertex* p, const ClipVertex* q, ClipVertex* out, int16_t x);

// The Draw entries' order: input (count vertices in gClipper.input) through the y pass into the
// intermediate list and the x pass into the output list; returns the output count.
int ClipInputPolygon();
