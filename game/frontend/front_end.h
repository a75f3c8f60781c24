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

// ---- The page kit the pages draw and click with ----
// A clickable area of a page: clicked, it gives `value` as the item and `exitCode` as the page's end.
struct MenuHotspot {
  int16_t x, y, w, h;
  int32_t value, exitCode;
};
// Frames without a controller input (the pages time out past 3750).
extern int32_t menuIdleCount;
// Page-font text at (x, y) in the colour; its width in pixels.
void DrawMenuText(int32_t x, int32_t y, const char* text, uint8_t r, uint8_t g, uint8_t b);
int32_t MenuTextWidth(const char* text);
void DrawPageBackground();
void DrawBackButton(int32_t frame);
// Runs the back button's animation to the end of its cycle.
void RunBackButtonCycle();
// A rectangle of the page overlays at (x, y).
void DrawOverlayImage(int32_t sourceX, int32_t sourceY, int32_t w, int32_t h, int32_t x, int32_t y);
// The yes word for 0, the no word for 1, in the current language.
const char* YesNoWord(int32_t value);
// The standard page step: hotspots, highlights firstHighlight..lastHighlight.
void RunStandardPageStep(const MenuHotspot* hotspots, int32_t count, int32_t firstHighlight, int32_t lastHighlight);
