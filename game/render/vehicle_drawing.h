// A vehicle in one view: body, attached-effect chains with their end models, dust behind the rear
// wheels, the four wheels and the shadow; and the stereo levels at which the view hears it.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

struct RaceView;
struct Vehicle;
struct AttachedEffect;

void DrawVehicle(RaceView* view, Vehicle* vehicle);
// Dust behind one rear wheel on surface class 1-10.
void DrawWheelDust(RaceView* view, const ModelInstance* wheelModel, const Vehicle* vehicle, int32_t surfaceClass);
// One chain and its end model (placed here every call); notFirst is 0 for the list's first effect.
void DrawAttachedEffect(RaceView* view, Vehicle* vehicle, AttachedEffect* effect, uint32_t frozen, int32_t notFirst);
void DrawVehicleShadow(RaceView* view, const Vehicle* vehicle);

// Red, green, blue and the grey of a time stop, by surface class 1-10 and a random index 0-3.
extern const uint8_t kDustColours[10][4][4];
// The chains' points of the last effect drawn (whole units in the base frame).
constexpr int kChainSegmentsMax = 32;
