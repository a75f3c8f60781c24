// The console-style front end: a pad-driven state machine over menu screens drawn through the
// back-end at 320 x 256 with the menu kit, the runner of one screen, the screens' input and
// drawing, the screen sparks, and full-screen fades and wipes. The game itself starts the PC front
// end; of this one only the picture upload serves the slot screen.
//
// Screens of RunMenuScreen: 0 main, 1 players, 2 options (and the screen position), 3 game type,
// 4 vehicle choice, 5 best times, 6 and 7 controller calibration of port 1 and 2, 8 sound,
// 9 credits, 10 language grid, 11 network, 12 join, 13 create, 14 session list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/video_memory.h"

constexpr int kMenuScreenCount = 15;
constexpr int kMenuItemTimers = 16;
// Set to 32 + 2 i at the start of a screen, counted down a frame; an item's panel is drawn with
// menuZoom = its timer / 2.
extern int32_t menuItemTimers[kMenuItemTimers];
extern int32_t savedScreenOffsetX, savedScreenOffsetY;
extern int32_t calibrationMin, calibrationMax;
// The screen RunMenuScreen runs (-1 between screens).
extern int32_t currentMenuScreen;
// The screen-position limits of the options screen (and of a loaded save slot).
constexpr int32_t kScreenOffsetXMin = -12, kScreenOffsetXMax = 16, kScreenOffsetYMin = -4, kScreenOffsetYMax = 32;

// Sparks of the console-style screens: 64 records, a free and an active list.
struct MenuSpark {
  MenuSpark* next;
  MenuSpark* previous;
  int32_t x, y;    // 1/128 pixel
  int32_t vx, vy;  // 1/128 pixel a frame
  uint8_t red, green, blue;
  int8_t blend;  // 0..3 semi-transparent in that mode, negative opaque
  int32_t size, growth;
  int32_t angle, spin;
};
constexpr int kMenuSparkCount = 64;
extern MenuSpark menuSparks[kMenuSparkCount];
extern MenuSpark* menuSparkFree;
extern MenuSpark* menuSparkActive;
void InitSparks();
// A spark at screen point (x, y); nothing when all 64 are in use.
void SpawnSpark(int32_t x, int32_t y);
void MoveSpark(MenuSpark* spark);
void DrawSpark(const MenuSpark* spark);
void FreeSpark(MenuSpark* spark);

// The credits' lines of creditsData (NUL-terminated, an empty line ends them).
constexpr int kCreditsMaxLines = 512;
extern int32_t creditsLineCount;
void InitCredits();

// The state machine; ends like RunFrontEnd: menuExitCode 1 with gameInProgress 1 after a race
// was chosen, -1 or -2; then mapNumber := trackIndex.
void RunConsoleFrontEnd();
// Runs screen `screen` until menuExitCode is non-zero; returns it.
int32_t RunMenuScreen(int32_t screen);
// One frame of a screen's input and drawing (what RunMenuScreen runs each frame).
void MenuScreenStep(int32_t screen);

// Decodes a compressed picture into the menu scratch memory and uploads it to `rect`; false when
// the picture is damaged (nothing uploaded).
bool ShowMenuPicture(const ConsoleRect& rect, const uint8_t* picture, size_t size);
// The decoded picture of the last ShowMenuPicture (640 x 480 16-bit pixels of room).
uint16_t* MenuScratchPicture();
// Decodes a compressed TIM picture and uploads it; false when damaged.
bool ShowTimPicture(const uint8_t* picture, size_t size);
void ScreenWipeStub(int32_t a, int32_t b, int32_t c);
void FadeScreenOut();
void WipeScreenOut(int32_t width, int32_t step);
void ShowWarningScreen();
// The two starters nothing calls: the credits, or the language grid, on a fresh menu display.
void StartCreditsScreen();
void StartPictureScreen();

// The screens' own means, for the network screens (game/frontend/network_pages.h): an item panel
// as every screen draws it (style 0: the item's own style), 1 to 8 sparks at random points of the
// row at `y`, and the idle time-out.
void DrawConsoleMenuItem(int32_t item, int32_t y, const char* text, int32_t style);
void ConsoleItemSparks(int32_t y);
void ConsoleIdleTimeOut();

void ResetConsoleFrontEndState();
