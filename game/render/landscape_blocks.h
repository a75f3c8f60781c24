// The landscape: 128 x 128 blocks of 4096 world units, each a grid block (TerrainTile: 25 points
// on a fixed 5 x 5 layout with a height each) or a mesh block (TerrainMeshBlock: 25 free points).
// The 25 points make 4 x 4 tiles of about 1024 units, each textured, flat or folded along one of
// its diagonals. A block drawer culls the whole block by distance and view cone, then draws each
// tile as one Gouraud-textured quad, or hands a tile near the camera to the near-tile drawers.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

struct RaceView;

// A working point of a block: x, y, z relative to the block origin, and a spare word.
struct BlockPoint {
  int16_t x, y, z, spare;
};
static_assert(sizeof(BlockPoint) == 8);
extern BlockPoint blockPoints[25];
// x and z of the grid-block layout: -2, 1024, 2048, 3072, 4098 on each axis (point k at column
// k % 5 and row k / 5, rows along z). DrawTrack loads them into blockPoints before the grid pass.
extern const int16_t gridPointXZ[25][2];

// Tile shapes of a texture word (bits 11-12) and its TileTexture index (bits 0-10).
constexpr uint16_t kTileShapeMask = 0x1800;
constexpr uint16_t kTileFoldA = 2048, kTileFlat = 4096, kTileFoldB = 6144;
constexpr uint16_t kTileTextureMask = 0x7FF;

// Tiles with a depth key up to these are cut into 16 quads.
constexpr int32_t kGridNearKey = 134;
constexpr int32_t kMeshNearKey = 768;
// The landscape's entries of a depth-sort table start here.
constexpr int32_t kLandscapeEntry = 97;

void DrawGridBlock(RaceView* view, const TerrainTile& tile);
void DrawMeshBlock(RaceView* view, const TerrainMeshBlock& block);
