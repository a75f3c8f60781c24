#include "game/render/race_view_drawing.h"

void DrawTrack(RaceView*) {
  // PLACEHOLDER(DrawTrack)
}
