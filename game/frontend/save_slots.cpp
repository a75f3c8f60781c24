#include "game/frontend/save_slots.h"

int32_t LoadSaveData() {
  // PLACEHOLDER(LoadSaveData)
  return 0;
}

void RunRaceSaveScreen() {
  // PLACEHOLDER(RunRaceSaveScreen)
}
