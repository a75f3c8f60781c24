// The in-race pause menu and the vehicle-select overlay.
#pragma once
#include <cstdint>

#include "game/frontend/front_end.h"

void ResetMenuItem();
void RunPauseMenu(int32_t twoViews);
void DrawVehicleSelect();
