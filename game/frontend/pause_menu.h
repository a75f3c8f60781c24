// The in-race pause menu and the vehicle-select overlay.
#pragma once
#include <cstdint>

#include "game/frontend/front_end.h"

void ResetMenuItem();
void RunPauseMenu(int32_t twoViews);
void DrawVehicleSelect();
// The race-again question: 1 yes, -1 no, 0 still open.
int32_t RunRetryRaceDialog();
// One frame of typing three initials into `buffer` (4 bytes); 1 once they are confirmed.
int32_t RunInitialsEntry(char* buffer);
// The save offer of a save point: 1 YES, -1 NO, 0 still open.
int32_t RunSaveOfferDialog();
