#include "game/render/near_landscape_tiles.h"

uint8_t* tileTextureCursor = nullptr;
