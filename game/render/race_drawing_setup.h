// Per-race preparation of what the world drawers take from the loaded models and from fixed
// tables: the landscape's tile corner table, the face colour of lit textured polygons, two work
// matrices, the quarter turn of the sky and sprite models' texture coordinates, the two sky cell
// tables; and the packets that live in the frame blocks for the whole race.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"
#include "port/console_maths.h"

// One word per landscape tile (row t / 4, column t % 4): the byte offsets into blockPoints (point
// index x 8) of its corners 0-3, corner 0 in the low byte.
extern const uint32_t tileCornersInit[16];
extern uint32_t tileCorners[16];
// The colour the lit model renderer lights for textured polygons.
extern uint8_t texturedFaceColour[3];
// Work matrices whose users write only the elements they need; the rest stays 0.
extern Matrix scaleMatrix;
extern Matrix dotProductMatrix;

// A sky cell: 21 texture words over a 5 x 3 grid of points of the cell (see BuildSky).
constexpr int kSkyCells = 32;
constexpr int kSkyCellWords = 21;
extern uint32_t skyCellTables[2][kSkyCells][kSkyCellWords];

// The models that hold only flat textured quads (groups 1-6 empty): the shadow, the two skies and
// the four HUD sprites. The loader refuses an objects file whose models break that.
constexpr int kShadowModel = 49;
constexpr int kSkyModels[2] = {50, 51};
constexpr int kSpriteModelFirst = 68, kSpriteModelLast = 71;
constexpr int kMarkerModel = 72;
// Byte of a primitive list where the count of its flat textured quads lies when groups 1-6 are
// empty; the first quad follows it.
constexpr int kTexturedQuadCountAt = 24;
constexpr int kFlatTexturedQuadBytes = 28;

void PrepareRaceModels();
// Turns the texture of each quad a quarter turn: new uv0..uv3 = old uv1, uv3, uv0, uv2 (the high
// halves stay). `entries` is the first quad; its count is the word before it.
void RotateQuadTexture(uint8_t* entries);
// Cell k of `cells` from quad 31 - k; `lastQuad` is the group's 32nd quad.
void PrepareSkyCells(const uint8_t* lastQuad, uint32_t cells[kSkyCells][kSkyCellWords]);

// The 14 texture-move packets and the split-screen divider of both frame blocks.
void InitFramePackets();

void ResetRaceDrawingSetupState();
