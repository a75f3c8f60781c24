// Vehicle contacts of a race frame: gates passed (the colour queue and the power-up
// combinations, teleports), walls and solid scenery turned into a contact normal and a momentum
// response, and vehicle pairs that exchange momentum or knock each other over. The wall test
// also keeps the chase camera off walls.
#pragma once
#include <cstdint>

struct RacerSlot;
struct RaceView;
struct Vehicle;
struct Wall;

// Colour 0xBBGGRR of each gate type (0 none, 1-6 colours, 7 special = -1, 8 teleport).
extern const int32_t gateTypeColours[9];

// The power-up combinations (powerUpCombos) are the HUD's table, game/frontend/race_hud.h.

// A collision sphere: reach, radius, radius squared (whole units).
struct CollisionSphere {
  int32_t reach, radius, radiusSquared;
};

// Each writes out[0..2] the contact point and out[3..5] the contact normal (length 4096) and
// returns 1 on contact, else 0.
int32_t TestWall(const int32_t origin[3], const int32_t extents[4], const int16_t worldToWall[9],
                 const int32_t point[3], const CollisionSphere& sphere, int32_t out[6]);
int32_t TestCylinderContact(const int32_t origin[3], const int32_t shape[4], const int16_t localToWorld[9],
                            const int16_t worldToLocal[9], const int32_t point[3], const CollisionSphere& sphere,
                            int32_t out[6]);
int32_t TestSphereContact(const int32_t centre[3], const int32_t shape[4], const int32_t point[3],
                          const CollisionSphere& sphere, int32_t out[6]);

void ClearContacts(RacerSlot* racer);
void CollideVehicleWithScene(RacerSlot* racer);
void CollideVehicleWithVehicles(RacerSlot* racer);
void PassGates(Vehicle* vehicle);
void CollideVehicleWithWalls(Vehicle* vehicle);
void CollideVehicleWithSolids(Vehicle* vehicle);
void ResolveVehiclePairs(Vehicle* vehicle);
// Bends the camera's move of this frame along the walls the camera sphere touches; returns how
// many it touched.
int32_t KeepCameraOffWalls(const RaceView* view, int32_t move[3]);
