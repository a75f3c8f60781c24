// The landscape tiles near the camera.
#pragma once
#include <cstdint>

// Read cursor of the landscape drawers over a tile's 16 texture words.
extern uint8_t* tileTextureCursor;
