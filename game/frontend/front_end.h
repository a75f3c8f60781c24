// The PC front end: the menu pages run between race sessions, and the choices they leave.
#pragma once
#include <cstdint>

// Result of the front end: -2 play the outro, -1 idle time-out (attract demo), else a race choice.
extern int32_t menuExitCode;
extern int32_t newGameChosen;
extern int32_t gameInProgress;
extern int32_t splitScreen;
// 0..5: ENG, FRE, GER, SPA, ITA, POR.
extern int32_t language;
// Frames the menus have drawn; also drives the pulsing colours of the in-race menus and gauges.
extern int32_t menuFrameCount;

// Runs the menus until the player starts a race session, or quits the program.
void RunFrontEnd();

void ResetFrontEndState();
