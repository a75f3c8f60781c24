// The in-race pause menu and the vehicle-select overlay.
#pragma once
#include <cstdint>

// Non-zero while the pause menu is open.
extern int32_t menuItem;

void ResetMenuItem();
void RunPauseMenu(int32_t twoViews);
void DrawVehicleSelect();
