// Drawing the world of one race view.
#pragma once

struct RaceView;

// Landscape, scenery, animated objects, gates and vehicles of one view into its depth-sort table.
void DrawTrack(RaceView* view);
