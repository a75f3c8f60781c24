// The sky of a race view.
#pragma once
#include <cstdint>

struct RaceView;

// Read cursor of the sky drawer over a sky cell table.
extern uint8_t* skyCellCursor;
// Links the view's sky quads into entry 4351 of its depth-sort table; nothing for sky number 2.
void BuildSky(RaceView* view);
