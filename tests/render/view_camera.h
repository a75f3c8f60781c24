// A race view's camera placed by position and angles, as the race camera leaves it: camera matrix
// (columns the camera axes in world), its transpose, and the view matrix (the transpose with its
// second row times 16/15).
#pragma once
#include <cstring>

#include "game/world/geometry.h"
#include "game/world/race_views.h"

// At (x, y, z) whole units, turned by `heading` about y and `pitch` about x (4096 a turn; a
// negative pitch looks down).
inline void PlaceViewCamera(RaceView* view, int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch) {
  Matrix m;
  BuildRotationMatrix(pitch, &m, heading, 0);
  std::memcpy(view->cameraMatrix, &m, sizeof m);
  Matrix t;
  TransposeMatrix(&m, &t);
  std::memcpy(view->cameraTranspose, &t, sizeof t);
  for (int c = 0; c < 3; ++c) t.m[1][c] = static_cast<int16_t>(t.m[1][c] * 16 / 15);
  std::memcpy(view->viewMatrix, &t, sizeof t);
  view->cameraPosition[0] = x * 4096;
  view->cameraPosition[1] = y * 4096;
  view->cameraPosition[2] = z * 4096;
}
