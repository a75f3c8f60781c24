// Models placed in the world (scenery, solid scenery, collision boxes, gate parts, vehicle
// bodies, wheels and the end models of attached effects): culled against the view distance and
// cone, turned into view space with their orientation, optional turn toward the camera, scale and
// slope, lit, and handed to the model renderers. Also the view-space position of an instance and
// the stereo levels of a view-space position.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"
#include "game/world/upcalls.h"

struct RaceView;
struct Vehicle;

// The instance's view-space position (whole world units) into `out`; 1 when its view z lies
// beyond farDistance. Leaves the view matrix in the rotation registers.
int32_t GetInstanceViewPos(RaceView* view, const ModelInstance* instance, int32_t out[3]);
// A body, wheel or attached-effect model of `vehicle` with its palette and glow choices; frozen is
// the vehicle's powerUpFlags & 0x300. Same result as DrawModelInstance.
int32_t DrawVehiclePart(RaceView* view, const ModelInstance* instance, const Vehicle* vehicle, int32_t outViewPos[3],
                        uint32_t frozen);
// Raises *left and *right (never lowers them) by a source at view-space position v, and sets
// *reverb from the first view's surface bits when it raises one; returns v's distance.
int32_t AccumulateSoundLevels(RaceView* view, const int32_t v[3], uint16_t* left, uint16_t* right, uint8_t* reverb);
// The marker model over a vehicle that is not offered in the vehicle-choice scene.
int32_t DrawVehicleEffectModel(RaceView* view, const Vehicle* vehicle);

// The static instance of the marker model.
extern ModelInstance markerInstance;
