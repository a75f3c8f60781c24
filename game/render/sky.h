// The sky of a race view: a flat band of 8 rows of 4 textured cells (256 x 128 pixels each) that
// scrolls with the camera's heading and pitch, turns with its roll about the view centre, and lies
// in the farthest entry of the view's depth-sort table (4351), under everything else.
#pragma once
#include <cstdint>

struct RaceView;

// Read cursor of the sky drawer over a sky cell table.
extern uint8_t* skyCellCursor;

// The view's sky quads into entry 4351 of its table. Sky 0 and 1 are the two cell tables made
// from models 50 and 51; 2 (or any other number) draws no sky and has both of the view's draw
// environments clear the view instead.
void BuildSky(RaceView* view);
// Heading and pitch of a direction, 4096 a turn, within -2048..2047: out[1] the heading, out[0]
// minus the pitch.
void DirectionToAngles(int32_t x, int32_t y, int32_t z, int16_t out[2]);

constexpr int32_t kSkyEntry = 4351;
