// A vehicle in one view: body, attached-effect chains with their end models, dust behind the rear
// wheels, the four wheels and the shadow; and the stereo levels at which the view hears it.
#pragma once
#include <cstdint>

struct RaceView;
struct Vehicle;

void DrawVehicle(RaceView* view, Vehicle* vehicle);
