// The kit of the console-style menu screens: the menu music choice, and the drawing and pad
// input the screens share.
#pragma once
#include <cstdint>

// The CD track of the menu music (2 at start).
extern int32_t currentMenuTrack;

// musicOrder 0 plays track 2, 1 a random track from 2 to 10.
void StartMenuMusic();

void ResetMenuKitState();
