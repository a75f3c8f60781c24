// The kit of the console-style menu screens, which draw through the race back-end in the console's
// 320 x 256: packets linked into the 8-entry ordering table of the current menu display, darkening
// panels with a blue outline and soft edges, text in the two bitmap fonts kept in video memory
// (large and small) with shadow, glow and smear styles, pad button icons inside texts, button
// hints, the menu pad parsing, the menu music choice and a few sounds.
//
// Rules of the kit:
// - Packets come from the current display's packet area (kMenuPacketAreaSize bytes); a packet
//   that does not fit is dropped, never written past the area.
// - Entry 0 holds panels, halos and shadows, entry 1 the solid glyphs of the kit's own texts;
//   screens pass entry 2 for items. A packet linked later into an entry is drawn first.
// - Character codes come from data files: a code without a glyph in the loaded table draws nothing
//   and advances nothing.
//
// Glyph styles (the signed `style` of the text calls):
//   0      the glyph in the given colour
//   1..    the glyph over a black copy offset by (style, style); the copy only with a hardware
//          back-end
//   bit 2  with a style of 1 or more: the small font, 1 pixel of spacing; the bit is removed before
//          the rest applies (5 is the small font with a 1-pixel shadow)
//   -1     a glow: eight copies around the glyph, the glyph itself not drawn
//   -2..   a smear: three rows of copies spread vertically by -style / 2
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/frontend/glyph_tables.h"

struct PadInput;
struct AxisSetup;

constexpr size_t kMenuPacketAreaSize = 128000;
constexpr int kMenuOrderingEntries = 8;

// The next free byte of the current menu display's packet area.
extern uint8_t* menuPacketCursor;
// 1 (the start value): proportional advance; 0: 15 pixels a character.
extern int32_t menuProportional;
// Width of item panels; 0: the width of the item's text.
extern int32_t menuPanelWidth;
// The CD track of the menu music (2 at start).
extern int32_t currentMenuTrack;
// Pad button icons, character codes 1 to 4: 15 x 16 in 15-bit colour in video memory.
extern const GlyphRect padIconRects[4];

// The packet cursor back to the start of the current display's packet area.
void ResetMenuPacketCursor();
// Room for one packet in the current display's area, or nullptr when it is full (or no display).
uint8_t* TakeMenuPacket(size_t bytes);
// Links `packet` at the head of ordering-table entry `entry` (0..7) of the current display.
void LinkMenuPacket(int32_t entry, uint8_t* packet);

int32_t DrawFontGlyph(int32_t entry, int32_t x, int32_t y, int32_t code, int32_t red, int32_t green, int32_t blue,
                      int32_t style);
int32_t FontTextWidth(const char* text, int32_t style);
// x = -1 centres the text on 160.
void PrintFontText(int32_t entry, int32_t x, int32_t y, const char* text, int32_t red, int32_t green, int32_t blue,
                   int32_t style);
// x = -1 centres the panel on 160; always into entry 0.
void DrawMenuPanel(int32_t x, int32_t y, int32_t width, int32_t height, int32_t fill);
void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t grey, int32_t border, int32_t entry);
// One menu item: its panel (grown from small while menuZoom counts down) and its text centred.
void DrawMenuItemPanel(int32_t entry, int32_t y, const char* text, int32_t red, int32_t green, int32_t blue,
                       int32_t style, int32_t border);
// Bit 0: icon 1 and message 21 at x 32; bit 1: icon 3 and message 23 ending at x 288.
void DrawButtonHints(int32_t y, int32_t mask);

// The pad parse of the race with the menus' two differences: a twist pad's three analogue bytes
// press their buttons only from 128 on, and an analogue pad may also report itself as type 5.
void ParseMenuPad(const uint8_t* packet, PadInput* pad, const AxisSetup* setup);

// musicOrder 0 plays track 2, 1 a random track from 2 to 10.
void StartMenuMusic();

// Uploads a console TIM image (identifier, flags with the pixel mode in bits 0-2 and a colour
// table in bit 3, then the colour-table and pixel blocks) into video memory. 1 when uploaded; 0,
// with nothing uploaded, when the image is cut short, its mode is above 2 or a rectangle leaves
// video memory.
int32_t UploadTimImage(const uint8_t* tim, size_t size);
// An upload of the console-style screens into video memory; nothing while the PC front end has the
// display (its uploads are whole 640 x 480 pages).
void UploadMenuImage(const int16_t rect[4], const void* pixels);
// Both console-style fonts from the start-up buffers.
void UploadMenuFonts();

// A small signed offset that sways with menuFrameCount, item by item.
int32_t MenuWobble(int32_t item);
void PlayMenuSample0();
void PlayMenuSample1();
void PlayMenuSample2();

void ResetMenuKitState();
