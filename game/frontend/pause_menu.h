// The in-race pause menu (continue, restart, the two volume sliders, the language, quitting with a
// YES/NO box) and the vehicle-select overlay of the vehicle-choice scene, drawn over the race
// views into the overlay table once per frame.
#pragma once
#include <cstdint>

#include "game/frontend/end_of_race_dialogs.h"
#include "game/frontend/front_end.h"

struct RaceView;

extern RaceView* pauseView;
extern int32_t pauseSliderOpen, pauseSliderSlide, pauseSliderValue, pauseSliderHeld;
extern int32_t pauseConfirmOpen, pauseConfirmSlide, pauseConfirmChoice, pauseQuitToMenus;
extern int16_t selectStatShown[4];
extern int16_t selectVehicle, selectPrevVehicle, selectNameScale, selectNameBrightness, selectOldNameFade;
extern const char* const vehicleSelectNames[16];
extern const int16_t vehicleSelectStats[16][4];

// Every race set-up starts with the menu closed.
void ResetMenuItem();
void MenuItemNoOp();
// 0 in the front-end scene, 1 in a race (states 6 and 7), -1 otherwise.
int32_t RaceModeQuery();
void RunPauseMenu(int32_t twoViews);
void DrawPauseItems();
void DrawPauseGauge(int32_t slide, int32_t value);
void DrawVehicleSelect();

void ResetPauseMenuState();
