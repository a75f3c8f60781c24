// The ground under the wheels: the terrain grid's tiles with their heights interpolated over two
// triangles per cell, and the tops of the level's collision boxes, some of them carried by moving
// level objects; the camera's box test.
//
// The terrain is 128 x 128 tiles of 4096 whole units, each cut into 4 x 4 cells of 1024 units.
// A point outside the grid, over an empty or mesh-block entry, or over a cell of shape 0 has no
// ground.
#pragma once
#include <cstdint>

struct RaceView;
struct Vehicle;
struct WheelState;

// Grip factor by surface index (low 4 bits of a cell's surface byte), 4096 = 1.0.
extern const int32_t surfaceGripTable[16];

// 0 when there is ground under the point (x and z, 20.12): ground y (20.12) and the unit normal
// (pointing up, y < 0) are written; 1 when there is none. The tile's flag byte goes to *flags
// whenever a tile lies under the point, even over a cell of shape 0.
int32_t GetGroundHeight(const int32_t point[3], int32_t* groundY, int32_t normal[3], uint32_t* flags);
// The terrain under one wheel's mount against the box top found for it; 0 when the wheel's ground
// counts as found, 1 otherwise.
int32_t GetWheelGround(WheelState* wheel, uint32_t* carrierFlags);
void CollideWheelsWithBoxes(Vehicle* vehicle);
void UpdateWheelContacts(Vehicle* vehicle);
// 1 when the camera is at or above the top of the nearest box under it, -1 when it is inside a
// box below its top, 0 when no box is involved; *y is then that box top's y (the camera's y for 0).
int32_t CollideCameraWithBoxes(const RaceView* view, int32_t* y);
