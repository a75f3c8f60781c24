/*
 * Keeps chains of ribbon points in two fixed pools and draws them as strips. A new point goes to
 * the newest end of its list; fading walks from the oldest end and hands black points back to the
 * pool. Streak points store screen positions and widths when added, while trail points are
 * projected again for each view. Drawing a trail therefore writes screen positions and edges into
 * the shared records, and these hold only until the next view is drawn.
 */
#include "game/render/trails.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "game/render/particles.h"
#include "game/world/packet_words.h"
#include "game/world/race_views.h"
#include "port/console_maths.h"
#include "port/geometry_coprocessor.h"
#include "port/renderer.h"

namespace {
RibbonPoint streakRecords[kStreakPoolSize];
RibbonPoint trailRecords[kTrailPoolSize];
constexpr size_t kQuadBytes = 36, kBlendTriangleBytes = 32;
constexpr int32_t kNearPlane = 64;

bool ListIndexValid(int32_t k) { return k >= 0 && k < kRibbonLists; }

// The point must be in list k: when it is an end of its chain, the head pointers of that list are
// the ones rewritten.
void Unlink(RibbonPool& pool, RibbonPoint* p, int32_t k) {
  if (p->prev)
    p->prev->next = p->next;
  else
    pool.oldest[k] = p->next;
  if (p->next)
    p->next->prev = p->prev;
  else
    pool.newest[k] = p->prev;
  p->prev = p->next = nullptr;
}

// Free points are chained through prev alone. The point must still be linked in list k; releasing
// it a second time would corrupt the free chain.
void Release(RibbonPool& pool, RibbonPoint* p, int32_t k) {
  if (!p || !ListIndexValid(k)) return;
  Unlink(pool, p, k);
  p->prev = pool.free;
  pool.free = p;
}

// The free list, a never-used record, or the list's own oldest point taken back.
RibbonPoint* Take(RibbonPool& pool, int32_t k) {
  RibbonPoint* p = nullptr;
  if (pool.free) {
    p = pool.free;
    pool.free = p->prev;
  } else if (pool.used < pool.capacity) {
    p = &pool.records[pool.used++];
  } else if (pool.oldest[k]) {
    // With the pool full, a list gives up its own oldest point and leaves other lists alone. An
    // empty list then gets null.
    p = pool.oldest[k];
    Unlink(pool, p, k);
  }
  if (p) *p = RibbonPoint{};
  return p;
}

void Append(RibbonPool& pool, RibbonPoint* p, int32_t k) {
  p->prev = pool.newest[k];
  p->next = nullptr;
  if (pool.newest[k])
    pool.newest[k]->next = p;
  else
    pool.oldest[k] = p;
  pool.newest[k] = p;
}

int32_t ColourSum(const RibbonPoint* p) { return p->colour[0] + p->colour[1] + p->colour[2]; }

// Half-width of a ribbon at a point: perpendicular to (dx, dy), scaled by 256 / depth.
void EdgeFrom(int32_t dx, int32_t dy, int32_t len, int32_t depth, int16_t (&edge)[2]) {
  // Two points at the same place have no direction, and a depth of 0 cannot divide, so the ribbon
  // gets no width there.
  if (len <= 0 || depth <= 0) {
    edge[0] = edge[1] = 0;
    return;
  }
  // An offset of (30, 40) has length 50; at depth 512 this gives 51 * 256 / 512 = 25 and -(38 *
  // 256) / 512 = -19, a vector about 32 pixels long at right angles to the segment.
  edge[0] = static_cast<int16_t>((((dy * 64) / len) * 256) / depth);
  edge[1] = static_cast<int16_t>(-(((dx * 64) / len) * 256) / depth);
}

// FixedSqrt's three steps over a 64-bit sum: screen offsets of 16-bit points can square past INT32_MAX.
int32_t Length(int64_t dx, int64_t dy) { return static_cast<int32_t>(FixedSqrt64(dx * dx + dy * dy)); }

// Four key steps share one entry, so key 100 goes to entry 25. The clamp keeps the link inside the
// table for an extreme key.
uint32_t* TableEntry(uint32_t* table, int32_t key) { return table + std::clamp(key / 4, 0, 4348); }
}  // namespace

// The pools are separate, so a burst of trail points cannot use up the streak records.
RibbonPool streakPool{streakRecords, kStreakPoolSize, 0, nullptr, {}, {}};
RibbonPool trailPool{trailRecords, kTrailPoolSize, 0, nullptr, {}, {}};
int32_t trailClipOrigin[3] = {0, 0, 0};

void AddTrailPoint(const int32_t position[3], int32_t red, int32_t green, int32_t blue, int32_t k) {
  if (!effectsEnabled || !ListIndexValid(k)) return;
  RibbonPoint* p = Take(trailPool, k);
  if (!p) return;
  for (int c = 0; c < 3; ++c) p->position[c] = position[c];
  p->colour[0] = static_cast<int16_t>(red);
  p->colour[1] = static_cast<int16_t>(green);
  p->colour[2] = static_cast<int16_t>(blue);
  Append(trailPool, p, k);
}

StreakPoint* AddStreakPoint(const ParticleShape* record, int32_t depth, int32_t k) {
  if (!effectsEnabled || !record || !ListIndexValid(k)) return nullptr;
  // The only caller draws flashes at a depth key above 1; held at 8 so no division is by 0.
  depth = std::max(depth, 8);
  int16_t edge[2] = {0, 0};
  // The direction of the new segment sets the width at both of its ends. The first point of a list
  // has no direction yet and gets its width when the second one arrives.
  if (RibbonPoint* n = streakPool.newest[k]) {
    int32_t dx = record->screenPos[0] - n->screenPos[0], dy = record->screenPos[1] - n->screenPos[1];
    int32_t len = Length(dx, dy);
    if (len < 9) return nullptr;
    EdgeFrom(dx, dy, len, depth, edge);
    n->edge[0] = edge[0], n->edge[1] = edge[1];
  }
  // When the pool is full and n is the only point of the list, Take recycles n itself, so n must
  // not be used after this.
  RibbonPoint* p = Take(streakPool, k);
  if (!p) return nullptr;
  Append(streakPool, p, k);
  p->screenPos[0] = record->screenPos[0];
  p->screenPos[1] = record->screenPos[1];
  p->edge[0] = edge[0], p->edge[1] = edge[1];
  // Depth 2048 leaves the colour unchanged; nearer flashes are brighter, up to 255, and farther
  // ones darker. At depth 6144 the divisor is 768 + 256 = 1024, so 200 becomes 100.
  for (int c = 0; c < 3; ++c)
    p->colour[c] = static_cast<int16_t>(std::min<int64_t>(255, (static_cast<int64_t>(record->colour[c]) * 512) / ((depth >> 3) + 256)));
  return p;
}

void FreeStreakPoint(StreakPoint* point, int32_t k) { Release(streakPool, point, k); }
void FreeTrailPoint(TrailPoint* point, int32_t k) { Release(trailPool, point, k); }

void FadeStreaks(StreakPoint* p, int32_t k) {
  // Unequal steps shift the colour toward red: from white, blue is gone after 11 updates, green
  // after 16 and red after 32.
  const int32_t steps[3] = {8, 16, 24};
  for (int c = 0; c < 3; ++c) p->colour[c] = static_cast<int16_t>(std::max(0, p->colour[c] - steps[c]));
  // A black point stays while its newer neighbour still glows, because it anchors the segment
  // between them.
  if (ColourSum(p) + (p->next ? ColourSum(p->next) : 0) == 0) FreeStreakPoint(p, k);
}

void FadeTrail(TrailPoint* p, int32_t k) {
  // Equal steps here, and the clamp also brings an oversized starting colour into range: 300
  // becomes 255.
  for (int16_t& c : p->colour) c = static_cast<int16_t>(std::clamp(c - 8, 0, 255));
  if (ColourSum(p) + (p->next ? ColourSum(p->next) : 0) == 0) FreeTrailPoint(p, k);
}

void FadeRibbons() {
  for (int32_t k = 0; k < kRibbonLists; ++k)
    for (RibbonPoint* p = streakPool.oldest[k]; p;) {
      // Read the neighbour first, since fading may free the point and clear its links.
      RibbonPoint* next = p->next;
      FadeStreaks(p, k);
      p = next;
    }
  for (int32_t k = 0; k < kRibbonLists; ++k)
    for (RibbonPoint* p = trailPool.oldest[k]; p;) {
      RibbonPoint* next = p->next;
      FadeTrail(p, k);
      p = next;
    }
}

void DrawTrailQuad(const RibbonPoint* a, const RibbonPoint* b, uint32_t* entry) {
  // Room for both quads is checked at once, because the quad helper uses its packet without a null
  // test.
  if (!a || !b || PacketSpaceLeft() < 2 * kQuadBytes) return;
  auto rgb = [](const RibbonPoint* p) {
    return std::array<int32_t, 3>{p->colour[0] & 255, p->colour[1] & 255, p->colour[2] & 255};
  };
  // The newest point of a chain is drawn black, so the ribbon fades out toward its head.
  std::array<int32_t, 3> ca = rgb(a), cb = b->next ? rgb(b) : std::array<int32_t, 3>{0, 0, 0};
  std::array<int32_t, 3> edge = DimmedEdges() ? std::array<int32_t, 3>{ca[0] >> 2, ca[1] >> 2, ca[2] >> 2}
                                              : std::array<int32_t, 3>{0, 0, 0};
  const int32_t ax = a->screenPos[0], ay = a->screenPos[1], bx = b->screenPos[0], by = b->screenPos[1];
  auto quad = [&](const int32_t (&pts)[4][2], const std::array<int32_t, 3>* (&cols)[4]) {
    uint8_t* q = TakePacketSpace(kQuadBytes);
    for (int i = 0; i < 4; ++i) {
      PutPacketRgb(q, 4 + 8 * i, (*cols[i])[0], (*cols[i])[1], (*cols[i])[2]);
      PutPacketPoint(q, 8 + 8 * i, pts[i][0], pts[i][1]);
    }
    q[7] = 0x3A;
    LinkPrimitiveWithLength(entry, q, 0);
  };
  // The two strips meet along the line from a to b, which carries the full colours; the outer
  // borders are dark or a quarter as bright, and this gives the soft edge.
  const int32_t outer[4][2] = {{ax + a->edge[0], ay + a->edge[1]}, {bx + b->edge[0], by + b->edge[1]}, {ax, ay}, {bx, by}};
  const std::array<int32_t, 3>* outerColours[4] = {&edge, &edge, &ca, &cb};
  quad(outer, outerColours);
  const int32_t inner[4][2] = {{ax - a->edge[0], ay - a->edge[1]}, {ax, ay}, {bx - b->edge[0], by - b->edge[1]}, {bx, by}};
  const std::array<int32_t, 3>* innerColours[4] = {&edge, &ca, &edge, &cb};
  quad(inner, innerColours);
}

void DrawStreakSegment(const StreakPoint* point) { DrawTrailQuad(point, point->next, effectsTable); }

void DrawStreaks(RaceView* view) {
  int first = view == &raceArena.views[1] ? 1 : 0;
  for (int k = first; k < kRibbonLists; k += 2)
    for (const RibbonPoint* p = streakPool.oldest[k]; p && p->next; p = p->next) DrawStreakSegment(p);
}

// Leaves the view-space position both in trailClipOrigin, where DrawTrailList reads it, and in the
// projection registers, replacing what was there.
int32_t SetTrailOrigin(RaceView* view, const int32_t position[3]) {
  ViewSpacePosition(view, position, trailClipOrigin);
  GeometryRegisters.translation = Vector{trailClipOrigin[0], trailClipOrigin[1], trailClipOrigin[2]};
  return 0;
}

void DrawTrailList(RaceView* view, TrailPoint* oldest) {
  const int32_t limit = landscapeDepthLimit;
  RibbonPoint* p = oldest;
  // Each pass draws one visible run, and the chain may leave and enter the view several times. A
  // pass resumes after the point that ended the last run, so the loop always moves forward.
  while (p) {
    // A visible point beyond the near plane and inside the depth range starts a run.
    RibbonPoint* prev = nullptr;
    RibbonPoint* first = nullptr;
    EffectPoint firstPoint{};
    for (; p; p = p->next) {
      if (EmitterViewTest(view, p->position) == 0) {
        // No position is passed: the projection relies on the transform the view test has just set
        // up for this point, so nothing may come between the two calls.
        EffectPoint pt = ProjectEffectPoint(0, 0, 0);
        p->screenPos[0] = static_cast<int16_t>(pt.x);
        p->screenPos[1] = static_cast<int16_t>(pt.y);
        int32_t key = pt.z / 4;
        if (pt.view[2] > kNearPlane && key > 0 && key < limit) {
          first = p;
          firstPoint = pt;
          break;
        }
      }
      prev = p;
    }
    if (!first) return;
    // Without a clipped start the ribbon begins as a tip of zero width.
    first->edge[0] = first->edge[1] = 0;
    RibbonPoint* start = first;

    if (prev) {
      // The point before the run lies behind the near plane: the ribbon starts where the segment
      // into view crosses it. Products of far-apart points need 64 bits.
      SetTrailOrigin(view, prev->position);
      const int32_t* q = trailClipOrigin;
      if (q[2] <= kNearPlane) {
        const int32_t* P = firstPoint.view;
        int64_t dz = static_cast<int64_t>(P[2]) - q[2];
        if (dz == 0) dz = 1;
        // With q at depth -36 and P at 164, the plane at 64 lies 100 / 200 of the way along, so x
        // values 0 and 200 give X = 100.
        int64_t X = q[0] + (static_cast<int64_t>(kNearPlane - q[2]) * (static_cast<int64_t>(P[0]) - q[0])) / dz;
        int64_t Y = q[1] + (static_cast<int64_t>(kNearPlane - q[2]) * (static_cast<int64_t>(P[1]) - q[1])) / dz;
        int64_t d = view->projection;
        int64_t sx = view->screenCentre[0] + (d * X) / kNearPlane, sy = view->screenCentre[1] + (d * Y) / kNearPlane;
        int64_t ddx = first->screenPos[0] - sx, ddy = first->screenPos[1] - sy;
        // A crossing far off screen would not fit the 16-bit fields. Halving pulls it toward the
        // first point and keeps the direction: an offset of -1200 becomes -300.
        while (std::llabs(ddx) > 512 || std::llabs(ddy) > 512) {
          ddx >>= 1, ddy >>= 1;
          sx = first->screenPos[0] - ddx, sy = first->screenPos[1] - ddy;
        }
        prev->screenPos[0] = static_cast<int16_t>(sx);
        prev->screenPos[1] = static_cast<int16_t>(sy);
        int32_t len = Length(ddx, ddy);
        if (len > 8) {
          // The factor 4 is 256 / 64, the scale EdgeFrom would apply at the near plane.
          prev->edge[0] = static_cast<int16_t>(4 * ((ddy * 64) / len));
          prev->edge[1] = static_cast<int16_t>(-4 * ((ddx * 64) / len));
          start = prev;
        }
      }
    }

    RibbonPoint* a = start;
    RibbonPoint* q = start->next;
    bool ended = false;
    for (; q; q = q->next) {
      // A rejected point is passed over while a stays put, so the next segment bridges the gap.
      if (EmitterViewTest(view, q->position) != 0) continue;
      EffectPoint pt = ProjectEffectPoint(0, 0, 0);
      q->screenPos[0] = static_cast<int16_t>(pt.x);
      q->screenPos[1] = static_cast<int16_t>(pt.y);
      if (pt.view[2] < kNearPlane) {
        ended = true;
        break;
      }
      int32_t key = pt.z / 4;
      if (key <= 0 || key >= limit) continue;
      int32_t dx = q->screenPos[0] - a->screenPos[0], dy = q->screenPos[1] - a->screenPos[1];
      int32_t len = Length(dx, dy);
      if (len <= 8) continue;
      // The width is kept in the point and used again as the start of the next segment, so
      // consecutive strips join.
      EdgeFrom(dx, dy, len, pt.view[2], q->edge);
      // Room for the segment and the blend triangle that follows it.
      if (PacketSpaceLeft() < 2 * kQuadBytes + kBlendTriangleBytes) return;
      uint32_t* entry = TableEntry(effectsTable, key);
      DrawTrailQuad(a, q, entry);
      LinkBlendTriangle(entry, 1, false);
      a = q;
    }
    if (!ended) return;
    p = q->next;
  }
}

void DrawTrails(RaceView* view) {
  for (int k = 0; k < kRibbonLists; ++k) DrawTrailList(view, trailPool.oldest[k]);
}

// Forgets every point at once, so pointers handed out by AddStreakPoint are stale afterwards.
void ResetTrails() {
  for (RibbonPool* pool : {&streakPool, &trailPool}) {
    for (int32_t i = 0; i < pool->capacity; ++i) pool->records[i] = RibbonPoint{};
    pool->used = 0;
    pool->free = nullptr;
    for (int k = 0; k < kRibbonLists; ++k) pool->oldest[k] = pool->newest[k] = nullptr;
  }
  trailClipOrigin[0] = trailClipOrigin[1] = trailClipOrigin[2] = 0;
}
