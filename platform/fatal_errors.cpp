/*
 * Ends the program on fatal errors and draws simple debug marks straight into locked surfaces.
 * ExFatalError writes its record to debug.txt, shows a box, shuts down and exits with code 1; the
 * three fixed-text errors report to the terminal, show their box and leave through ExFatalExit.
 * For text, ExLoadDebugFont has to fill the glyph table first; then ExDebugNumber formats for
 * ExDebugText, which hands each character to ExDrawGlyph. The drawing code writes through the
 * pointer it is given, so the surface must stay locked meanwhile.
 */
#include "platform/fatal_errors.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/win/files.h"
#include "host/win/process.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/display.h"

FILE* debugFile = nullptr;
// Eight bytes a glyph, one per row, so glyphs 0 to 124 fit; glyph 0 stands for character 32. Until
// ExLoadDebugFont runs the table is zero and text draws as blank cells.
uint8_t debugFont[1000];

namespace {
// A fatal error that comes while the shut-down road of an earlier one runs must not replace the
// first record or start a second shut-down.
bool fatalErrorRunning = false;

int32_t BytesPerPixel(const DDSURFACEDESC& d) {
  if (d.ddpfPixelFormat.dwFlags == DDPF_PALETTEINDEXED8) return 1;
  return static_cast<int32_t>(d.ddpfPixelFormat.dwRGBBitCount / 8);
}
// A fatal end is said on the terminal too, whatever the driver shows: the box's text on one line.
void TellTerminal(const char* what, const char* text) {
  std::string line;
  bool space = false;
  for (const char* p = text; *p; ++p) {
    bool blank = *p == ' ' || *p == '\n' || *p == '\r' || *p == '\t';
    if (blank) {
      // A run of blanks is only remembered here and written as one space before the next visible
      // character, so leading and trailing blanks vanish: "  A\n\nB " becomes "A B".
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += *p;
  }
  std::fprintf(stderr, "dunex: %s: %s\n", what, line.c_str());
  HostNoteExitReason(std::string(what) + ": " + line);
}
}  // namespace

int ExMessageBox(const char* caption, const char* text) { return MessageBoxA(mainWindow, text, caption, MB_OK); }

void ExFatalError(const char* type, const char* code) {
  // A second fatal error raised during the box or ExShutdown ends the process at once, leaving
  // debug.txt as first written.
  if (fatalErrorRunning) HostExitProcess(1);
  fatalErrorRunning = true;
  // Locks go back before the box appears, since a locked DirectDraw surface can hold up other
  // drawing.
  if (primaryLocked) ExUnlockPrimary();
  if (backLocked) ExUnlockBackBuffer();
  if (!debugFile) debugFile = HostFopen("debug.txt", "w");
  if (debugFile) {
    std::fprintf(debugFile, "\nSYSTEM ERROR:\n");
    std::fprintf(debugFile, "_____________\n\n");
    std::fprintf(debugFile, "Type   : %s\n", type ? type : "");
    std::fprintf(debugFile, "Code   : %s\n", code ? code : "");
    // Closed before the box and the shut-down, so the record is written out even if those never
    // finish.
    std::fflush(debugFile);
    std::fclose(debugFile);
    debugFile = nullptr;
  }
  std::fprintf(stderr, "dunex: fatal error: %s %s (recorded in debug.txt)\n", type ? type : "", code ? code : "");
  HostNoteExitReason(std::string("fatal error: ") + (type ? type : "") + " " + (code ? code : ""));
  ExMessageBox(kBlankCaption, "Fatal Error\nExiting...");
  ExShutdown();
  // A fatal end is a failure for whoever started the program.
  HostExitProcess(1);
}

// The switch to a window comes before the box, which a full-screen display could hide.
void ExOutOfMemory() {
  if (fullScreenMode) ExDropToWindowed();
  const char* text = "       Out of memory error\n\nPlease close other applications\n         and try again";
  TellTerminal("fatal error", text);
  MessageBoxA(mainWindow, text, kBlankCaption, MB_OK);
  ExFatalExit();
}

void ExNoDirectX() {
  const char* text = "              DirectX v5 not found\n\nPlease check it is correctly installed";
  TellTerminal("fatal error", text);
  MessageBoxA(mainWindow, text, kBlankCaption, MB_OK);
  ExFatalExit();
}

void ExWindowsError() {
  if (fullScreenMode) ExDropToWindowed();
  const char* text = "       Windows Error Detected\n\nPlease close other Applications\n        and/or restart Windows";
  TellTerminal("fatal error", text);
  MessageBoxA(mainWindow, text, kBlankCaption, MB_OK);
  ExFatalExit();
}

// Reads decimal numbers, each with an optional comma, until the table is full or no number
// follows. Returns -1 when the file cannot be opened, otherwise the result of fclose, 0 on
// success; a short file is no error and leaves the remaining bytes as they were.
int ExLoadDebugFont() {
  FILE* f = HostFopen("debug.fnt", "r");
  if (!f) return -1;
  size_t next = 0;
  int value;
  while (next < sizeof debugFont && std::fscanf(f, "%d,", &value) == 1) {
    debugFont[next++] = static_cast<uint8_t>(value);
    // The value that ends the list has already been stored, cut to its low byte: 1000 goes in as
    // 232.
    if (value >= 1000) break;
  }
  return std::fclose(f);
}

void ExDrawGlyph(uint8_t* destination, int32_t bytesPerPixel, int32_t glyph) {
  if (!destination || bytesPerPixel <= 0 || bytesPerPixel > 4) return;
  // The row step follows the locked surface, the primary taking precedence, so destination must
  // point into that same surface.
  int32_t rowStep = primaryLocked ? primaryPitch : backPitch;
  // Glyph g takes bytes g x 8 .. g x 8 + 7; one outside the table draws blank.
  bool inFont = glyph >= 0 && glyph * 8 + 7 < static_cast<int32_t>(sizeof debugFont);
  for (int row = 0; row < 8; ++row) {
    uint8_t bits = inFont ? debugFont[glyph * 8 + row] : 0;
    uint8_t* p = destination + static_cast<ptrdiff_t>(row) * rowStep;
    for (int px = 0; px < 4; ++px) {
      // Bits 4 to 1 are used, bit 4 being the leftmost pixel: 0x12 lights the first and last.
      // Unlit pixels are written as 0, so a glyph covers its background.
      bool set = (bits >> (4 - px)) & 1;
      std::memset(p + px * bytesPerPixel, set ? 0xFF : 0, static_cast<size_t>(bytesPerPixel));
    }
  }
}

void ExDebugText(int32_t x, int32_t y, const char* text, DDSURFACEDESC description) {
  if (!text || !description.lpSurface) return;
  int32_t bpp = BytesPerPixel(description);
  // x is not scaled by the pixel size: at 2 bytes a pixel, pixel 10 is x = 20. Nothing is clipped,
  // so the caller must leave room for 4 pixels by 8 rows per character.
  auto* destination = static_cast<uint8_t*>(description.lpSurface) + static_cast<ptrdiff_t>(y) * description.lPitch + x;
  for (const char* c = text; *c; ++c) {
    int code = static_cast<unsigned char>(*c);
    // 'a' (97) folds to 'A' (65) and becomes glyph 33; control characters give a negative index
    // and draw blank.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    ExDrawGlyph(destination, bpp, code - 32);
    destination += 4 * bpp;
  }
}

void ExDebugNumber(int32_t x, int32_t y, int32_t value, DDSURFACEDESC description) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  ExDebugText(x, y, digits, description);
}

// Fills an inclusive rectangle at one byte a pixel. Corners are clamped to the screen, not
// rejected, so a rectangle wholly outside still paints the nearest edge: x 700 to 710 on a
// 640-wide screen fills column 639. Corners still reversed after clamping draw nothing.
void ExFillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour, const DDSURFACEDESC* d) {
  if (!d || !d->lpSurface || screenWidth <= 0 || screenHeight <= 0) return;
  auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  x0 = clamp(x0, screenWidth - 1);
  x1 = clamp(x1, screenWidth - 1);
  y0 = clamp(y0, screenHeight - 1);
  y1 = clamp(y1, screenHeight - 1);
  if (colour < 0 || colour > 255) colour = 0;
  if (y1 < y0) return;
  for (int32_t y = y0; y <= y1; ++y) {
    if (x1 < x0) continue;
    uint8_t* row = static_cast<uint8_t*>(d->lpSurface) + static_cast<ptrdiff_t>(y) * d->lPitch;
    std::memset(row + x0, colour, static_cast<size_t>(x1 - x0 + 1));
  }
}

// The depth comes from the description that a lock fills in, so the primary is locked just for
// this query; 0 means the lock failed.
int32_t ExGetPrimaryBitDepth() {
  DDSURFACEDESC d{};
  if (!ExLockPrimary(&d)) return 0;
  int32_t depth = d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8 ? 8 : static_cast<int32_t>(d.ddpfPixelFormat.dwRGBBitCount);
  ExUnlockPrimary();
  return depth;
}

// Expects one byte a pixel and n rows. The column is rounded down: with n = 480 and w = 640, i =
// 240 gives column 319.
void ExDrawDiagonals(int32_t n, int32_t w, int32_t pitch, uint8_t* buffer) {
  if (!buffer || n < 2 || w < 1) return;
  for (int32_t i = 0; i <= n - 2; ++i) {
    int32_t column = static_cast<int32_t>(static_cast<double>(i) * (w - 1) / n);
    buffer[static_cast<ptrdiff_t>(i) * pitch + column] = 0xFF;
    // Row n lies below a buffer of n rows, so the second diagonal starts at row n - 1.
    if (n - i < n) buffer[static_cast<ptrdiff_t>(n - i) * pitch + column] = 0xFF;
  }
}

void ResetFatalErrorState() {
  if (debugFile) std::fclose(debugFile);
  debugFile = nullptr;
  fatalErrorRunning = false;
  std::memset(debugFont, 0, sizeof debugFont);
}
