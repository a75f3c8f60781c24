// Drawing the world of one race view: from the view cone and the far distance, a box in world
// space and the rectangle of terrain-grid cells under it; then the gates, solid scenery and
// collision boxes inside the box, the vehicles the race state shows, the landscape blocks, and
// the scenery inside the box (with its effect presets and ambient sounds).
#pragma once
#include <cstdint>

struct RaceView;

void DrawTrack(RaceView* view);

// The view box of DrawTrack: bounds in whole world units (the x and z ones clamped to the grid)
// and in 20.12 (not clamped), and the grid rectangle under it.
struct ViewBox {
  int32_t min[3], max[3];
  int64_t fixedMin[3], fixedMax[3];
  int32_t firstColumn, firstRow;  // of the terrain grid (column = x block + 64)
  int32_t columns, rows;          // 0 or less: no cell
};
// Computes the box and writes RaceView.coneEdgeLength.
ViewBox ComputeViewBox(RaceView* view);
