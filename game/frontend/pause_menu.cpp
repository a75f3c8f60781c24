#include "game/frontend/pause_menu.h"


void ResetMenuItem() {
  // PLACEHOLDER(ResetMenuItem)
  menuItem = 0;
}

void RunPauseMenu(int32_t) {
  // PLACEHOLDER(RunPauseMenu)
  // The menu never opens.
}

void DrawVehicleSelect() {
  // PLACEHOLDER(DrawVehicleSelect)
}

int32_t RunSaveOfferDialog() {
  // PLACEHOLDER(RunSaveOfferDialog)
  return -1;
}
