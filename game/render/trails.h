// Glowing ribbons drawn from chains of points: the light trails vehicles leave (world points, one
// list per racer slot, drawn in every view) and the flash streaks that follow the power-up flash of
// a view's own vehicle (screen points, one list per view, drawn only there). Both fade once per
// effects update and are drawn as soft-edged semi-transparent Gouraud quads.
#pragma once
#include <cstdint>
#include "game/world/upcalls.h"

struct RaceView;
struct ParticleShape;

// A point of either kind; the streaks leave the world position unused.
struct RibbonPoint {
  int16_t screenPos[2];
  int16_t colour[3];
  int16_t edge[2];       // half-width vector of the ribbon here, pixels
  RibbonPoint* prev;     // older neighbour; in the free list: the next free point
  RibbonPoint* next;     // newer neighbour, null for the newest
  int32_t position[3];   // trails: world position, 20.12
};
using StreakPoint = RibbonPoint;
using TrailPoint = RibbonPoint;

constexpr int kRibbonLists = 4;
struct RibbonPool {
  RibbonPoint* records;
  int32_t capacity;
  int32_t used;          // records handed out so far
  RibbonPoint* free;
  RibbonPoint* oldest[kRibbonLists];
  RibbonPoint* newest[kRibbonLists];
};
constexpr int kStreakPoolSize = 50;
constexpr int kTrailPoolSize = 150;
extern RibbonPool streakPool, trailPool;
extern int32_t trailClipOrigin[3];

// Appends the screen point of a flash record to streak list k (the view); null when it lies
// within 8 pixels of the list's newest point (or effects are off).
StreakPoint* AddStreakPoint(const ParticleShape* record, int32_t depth, int32_t k);
void FadeStreaks(StreakPoint* point, int32_t k);
void FadeTrail(TrailPoint* point, int32_t k);
void FreeStreakPoint(StreakPoint* point, int32_t k);
void FreeTrailPoint(TrailPoint* point, int32_t k);
// The fading of every list, oldest points first, as the effects update runs it.
void FadeRibbons();
void DrawTrailQuad(const RibbonPoint* a, const RibbonPoint* b, uint32_t* entry);
void DrawStreakSegment(const StreakPoint* point);
// The streak lists of the view's parity (0 and 2 in the first view, 1 and 3 in the second).
void DrawStreaks(RaceView* view);
void DrawTrailList(RaceView* view, TrailPoint* oldest);
void DrawTrails(RaceView* view);
int32_t SetTrailOrigin(RaceView* view, const int32_t position[3]);

void ResetTrails();
