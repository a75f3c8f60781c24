// Landscape tiles near the camera, cut into 4 x 4 Gouraud-textured quads (code 0x3C) of about
// 256 units. Six drawers, by block type and tile shape, share one algorithm: build a 5 x 5 grid of
// points with interpolated positions, texture words and colours, project them, write one packet
// per sub-quad and link the tile's packets into one entry of the view's depth-sort table.
//
// On entry the coprocessor holds what the block drawer left: the view rotation, the block origin
// in view space as translation, the view's projection and screen offset, the projected corners 0,
// 1, 2 (fold B: 0, 1, 3) in screen slots 2, 3, 0 and the first triangle's band area (-1 when it
// failed the band test) in the signed-area register.
#pragma once
#include <cstdint>

#include "game/render/landscape_blocks.h"

// Read cursor of the landscape drawers over a block's 16 texture words.
extern uint8_t* tileTextureCursor;

// The 25 points of each of the 16 tiles of a grid block (x, z fixed in 256-unit steps, y written
// for the tile being drawn), and the 25 points, texture words and colour words of the last near
// tile drawn.
extern BlockPoint tilePointTable[16][25];
extern BlockPoint meshPointTable[25];
extern uint32_t nearUvTable[25];
extern uint32_t nearColourTable[25];

// The sub-quads of a tile, four point numbers each (vertices 0-3): the whole list of a flat tile
// and the four lists of each fold.
struct SubQuad {
  uint8_t p[4];
};
extern const SubQuad kWholeList[16];
extern const SubQuad kFoldALists[4][10];
extern const SubQuad kFoldBLists[4][10];
extern const int kFoldListLengths[4];  // 10, 6, 10, 6

// What the block drawer hands over for one tile: its corner points in blockPoints, the view's
// landscape base entry (entry 97), the tile index 0-15 (it picks the tile's points in
// tilePointTable), the corners' colour words, the tile's TileTexture and the view's palette
// offset. Packets come from TakePacketSpace.
struct NearTile {
  const BlockPoint* corners[4];
  uint32_t* landscapeEntry;
  int32_t tile;
  uint32_t colours[4];
  TileTexture texture;
  uint32_t paletteOffset;
};
void DrawGridTileNear(const NearTile& t);
void DrawGridTileNearFoldA(const NearTile& t);
void DrawGridTileNearFoldB(const NearTile& t);
void DrawMeshTileNear(const NearTile& t);
void DrawMeshTileNearFoldA(const NearTile& t);
void DrawMeshTileNearFoldB(const NearTile& t);

// Quarter and third steps from a to b (the points between them, nearest a first).
void QuarterSteps(int32_t a, int32_t b, int32_t out[3]);
void ThirdSteps(int32_t a, int32_t b, int32_t out[2]);

// tilePointTable back to its x and z with y = 0.
void ResetNearLandscapeTilesState();
