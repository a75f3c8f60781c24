// The views of a race run: their constants, draw and display environments and HUD anchors, and the
// tick work of the race (the vertical-blank callback).
#pragma once
#include <cstdint>

// View constants, draw and display environments and the HUD anchors of one race run.
void SetupRaceViews(int32_t split, int32_t map);

void PrepareScreenArea();

int32_t InstallTickCallback();
int32_t RemoveTickCallback();
