// The PC front end's frame: the page state machine run between race sessions, the runner of one
// page, the page pictures in the work surface, clickable areas, animated buttons, the page font
// and the menu messages.
//
// Work-surface pages while the front end runs: 0 the page picture, 1 and 2 the overlay area
// (highlights, knobs, button images; 640 x 960, y 0 at page 1), 4 and 5 the button sheets, 7 the
// font picture (glyphs in rows 0..199, the tinted copy of the glyph being drawn 200 rows lower).
#pragma once
#include <cstdint>

#include "game/frontend/glyph_tables.h"
#include "game/sim/pad_controls.h"

struct MenuDisplay;

// Frames the menus have drawn; also drives the pulsing colours of the in-race menus and gauges.
extern int32_t menuFrameCount;
extern int32_t menuIdleCount;
extern int32_t gameInProgress;
extern int32_t newGameChosen;
// 0..5: ENG, FRE, GER, SPA, ITA, POR.
extern int32_t language;
constexpr int32_t languageCount = 6;
extern MenuDisplay* menuDisplay;
extern int32_t overlaysLoaded;
extern PadInput menuPads[2];
extern int32_t menuSubState;
extern int32_t menuZoom;
extern int32_t menuToggle;
extern int32_t creditsScroll;

// Frames without any input after which a timed page gives up for the attract demo.
constexpr int32_t kMenuIdleLimit = 3750;

// A point is inside when x < mouse x < x + width and y < mouse y < y + height.
struct Hotspot {
  int16_t x, y, w, h;
  int32_t value;
  int32_t exitCode;
};

struct ButtonAnimation {
  int32_t lastFrame;
  int32_t currentFrame;
  int32_t calls;
  const GlyphRect* frames;       // lastFrame + 1 rectangles (sheet area: page 4 coordinates)
  const GlyphRect* destination;  // on the screen
};

struct PagePictureSet {
  const char* picture;
  const char* sheetA;
  const char* sheetB;
  int32_t loadSheets;
};
constexpr int kPagePictureSets = 12;
extern const PagePictureSet pagePictureSets[kPagePictureSets];

constexpr int kHighlightCount = 14;
// Source in the overlay area and target on the screen, both the same size.
struct Highlight {
  GlyphRect source;
  int16_t x, y;
};
extern const Highlight highlights[kHighlightCount];

// The page font: one rectangle per character code 33..127 in page-7 coordinates.
constexpr int kPageFontFirst = 33;
constexpr int kPageFontLast = 127;
extern const GlyphRect pageFontGlyphs[kPageFontLast - kPageFontFirst + 1];

// Button animations of 16 frames (8 for the language page's flags).
constexpr int kButtonFrames = 16;
extern ButtonAnimation backButton;
extern ButtonAnimation optionsButtons[3];
extern ButtonAnimation gameTypeButtons[4];
extern ButtonAnimation playersButtons[3];
extern ButtonAnimation networkButtons[2];
extern ButtonAnimation mainButtons[2];
extern ButtonAnimation flagButtons[6];

// Menu messages: grabs\messages.bin, 36 messages in each of the six languages.
constexpr int kMenuMessages = 36;
extern const uint32_t messageOffsets[kMenuMessages][languageCount];
// Message m in the current language; "" for a number out of range or an offset the loaded
// file does not reach or whose text has no end inside it.
const char* MenuMessage(int32_t m);

// The pages' own texts, one per language.
using LanguageTexts = const char* const[languageCount];

// Runs the pages until a race is chosen (menuExitCode 1, gameInProgress 1), the idle time-out
// passes (-1) or the outro is chosen (-2); then mapNumber := trackIndex.
void RunFrontEnd();
// Loads page `page`'s pictures and runs its handler once per frame until menuExitCode is set.
int32_t RunFrontEndPage(int32_t page);
// A picture that cannot be read whole ends the program with a fatal error naming it.
void LoadPagePictures(const char* picture, const char* sheetA, const char* sheetB, int32_t loadSheets);
// Reads a 640 x 480 picture into work-surface page `page` and converts it to the display format.
void LoadPagePicture(const char* name, int32_t page);
int32_t PollHotspots(const Hotspot* hotspots, int32_t previous, int32_t count);
int32_t PollHotspotValue(const Hotspot* hotspots, int32_t count);
// frame >= 0 draws that frame (returns 1); -1 draws the current frame and steps, returning 0 when
// the cycle ends.
int32_t AnimateButton(ButtonAnimation* animation, int32_t frame);
int32_t AnimateFlag(ButtonAnimation* animation, int32_t frame);
void TintFontGlyph(int32_t code, int32_t red, int32_t green, int32_t blue);
int32_t MenuTextWidth(const char* text, int32_t cellWidth);
void DrawMenuText(int32_t x, int32_t y, const char* text, int32_t cellWidth, int32_t cellHeight, int32_t red,
                  int32_t green, int32_t blue);
void ClampMouse();
// 1 when the player gave input since the last call: the mouse moved, or a mouse button or one of
// the fixed keys is held. The pages count it as activity, so the idle time-out waits for a player
// who uses only the mouse.
int32_t MenuInputSeen();
int32_t MouseInRect(int32_t x, int32_t y, int32_t w, int32_t h);
// Presents the page drawn on the back buffer: FrameSync(0), then the menu display's environment.
void PresentFrontEndPage();
// Front-end sample 0, 1 or 2 on any free voice (pitch 4096 unless given).
void PlayFrontEndSample(int32_t sample, int32_t pitch = 4096);

// One page that follows the standard step: its hotspots, the highlight of each item, and the
// button each item animates when the page ends.
struct StandardPage {
  const Hotspot* hotspots;
  int32_t hotspotCount;
  const int32_t* highlightIndex;
  int32_t itemCount;
  ButtonAnimation* buttons;
  // Runs right after the hotspots are polled (the game-type page's guard), when set.
  void (*afterPoll)();
};
void StandardPageStep(const StandardPage& page);
// Plays sample 1 and runs `animation` to the end of its cycle, presenting each frame.
void RunButtonToEnd(ButtonAnimation* animation);
// The page's back button, a click in (14, 368, 72, 72): exit 1, sample 1, the button's cycle.
bool BackButtonClicked();

void ResetFrontEndState();
