// The in-race pause menu and the vehicle-select overlay.
#pragma once
#include <cstdint>

#include "game/frontend/front_end.h"

void ResetMenuItem();
void RunPauseMenu(int32_t twoViews);
void DrawVehicleSelect();
// The save offer of a save point: 1 YES, -1 NO, 0 still open.
int32_t RunSaveOfferDialog();
