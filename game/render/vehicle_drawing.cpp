#include "game/render/vehicle_drawing.h"

void DrawVehicle(RaceView*, Vehicle*) {
  // PLACEHOLDER(DrawVehicle)
}
