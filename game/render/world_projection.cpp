#include "game/render/world_projection.h"

#include <algorithm>

#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"

ScreenPoint ProjectVertex(int32_t x, int32_t y, int32_t z) {
  GeometryRegisters.vector[0] = {x, y, z};
  CopProjectPoint();
  return {GeometryRegisters.screenX[1], GeometryRegisters.screenY[1], GeometryRegisters.screenZ[1]};
}

bool OutsideBand(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
  const int16_t ax = static_cast<int16_t>(a.x), bx = static_cast<int16_t>(b.x), cx = static_cast<int16_t>(c.x);
  const int16_t ay = static_cast<int16_t>(a.y), by = static_cast<int16_t>(b.y), cy = static_cast<int16_t>(c.y);
  return (ax >= 390 && bx >= 390 && cx >= 390) || (ay >= 326 && by >= 326 && cy >= 326) ||
         (ax <= -70 && bx <= -70 && cx <= -70) || (ay <= -70 && by <= -70 && cy <= -70);
}

int32_t SignedArea(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
  const int32_t x0 = static_cast<int16_t>(a.x), y0 = static_cast<int16_t>(a.y);
  const int32_t x1 = static_cast<int16_t>(b.x), y1 = static_cast<int16_t>(b.y);
  const int32_t x2 = static_cast<int16_t>(c.x), y2 = static_cast<int16_t>(c.y);
  // Each product of 16-bit values fits; the sum of three can reach past 32 bits only for points far
  // beyond the clamp, so it is formed in 64 bits and kept to 32 as the coprocessor keeps it.
  const int64_t area = int64_t{x0} * (y1 - y2) + int64_t{x1} * (y2 - y0) + int64_t{x2} * (y0 - y1);
  return static_cast<int32_t>(static_cast<uint32_t>(area));
}

uint32_t* DepthEntry(RaceView* view, int32_t index) {
  return &view->currentDrawBlock->depthSortTable[std::clamp(index, 0, kNearestSkyEntry)];
}
