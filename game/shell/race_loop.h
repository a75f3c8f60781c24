// The race frame loop and the race states.
#pragma once
#include <cstdint>

#include "game/world/race_state.h"
#include "game/world/upcalls.h"


// Ticks the simulation advances for a frame that took `frameTicks`, and ticks a frame asks for.
int32_t FrameTicks(int32_t frameTicks, int32_t slow);
int32_t FrameWaitTicks();
// The screen fade of a fade-out with `timer` ticks left over `span` ticks (6 ticks of black).
int32_t FadeOutLevel(int32_t timer, int32_t span);

// One frame; false when the frame left the loop at once (network leave).
bool RunRaceFrame();
// Frames while raceExitRequest is 0.
void RunFrameLoop();
// The HUD panels of the frame, after the views: the order of the calls decides what covers what.
void DrawHud();
// The next race of a network series, or raceState 0 past the last.
void NextSeriesTrack();

void ResetRaceLoopState();
