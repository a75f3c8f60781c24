// Fatal errors and message boxes, and the small debug-text facility (an 8 x 8 bitmap font drawn
// into a locked surface).
#pragma once
#include <cstdint>
#include <cstdio>

#include "host/ddraw/surface_desc.h"
#include "host/win/types.h"

// The caption of the fixed boxes: 17 spaces.
constexpr const char* kBlankCaption = "                 ";

extern FILE* debugFile;
extern uint8_t debugFont[1000];

int ExMessageBox(const char* caption, const char* text);
[[noreturn]] void ExFatalError(const char* type, const char* code);
[[noreturn]] void ExOutOfMemory();
[[noreturn]] void ExNoDirectX();
[[noreturn]] void ExWindowsError();

int ExLoadDebugFont();
// Draws the text at byte offset x of row y of the locked surface. The text is upper-cased as it is
// drawn (the caller's text is left as it is).
void ExDebugText(int32_t x, int32_t y, const char* text, DDSURFACEDESC description);
void ExDebugNumber(int32_t x, int32_t y, int32_t value, DDSURFACEDESC description);
// One glyph, 4 pixels wide and 8 rows high; a glyph index outside the font draws blank.
void ExDrawGlyph(uint8_t* destination, int32_t bytesPerPixel, int32_t glyph);
void ExFillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, const DDSURFACEDESC* description);
int32_t ExGetPrimaryBitDepth();
void ExDrawDiagonals(int32_t n, int32_t w, int32_t pitch, uint8_t* buffer);

// Back to the values at load (tests start clean).
void ResetFatalErrorState();
