// The eight save slots of savedata\savedata.dat.
#pragma once
#include <cstdint>

// Reads the save slots, or writes fresh ones when the file cannot be read.
int32_t LoadSaveData();

// The slot screen offered at a save point of a race session.
void RunRaceSaveScreen();
