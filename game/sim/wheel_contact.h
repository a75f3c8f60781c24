// The ground under the wheels and the tops of the level's collision boxes.
#pragma once
#include <cstdint>

// 0 when there is ground under the point (x and z, 20.12): ground y (20.12) and the unit normal
// (pointing up, y < 0) are written; 1 when there is none.
int32_t GetGroundHeight(const int32_t point[3], int32_t* groundY, int32_t normal[3], uint32_t* flags);
