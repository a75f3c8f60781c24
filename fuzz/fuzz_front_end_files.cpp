// The front end's data files as the menus read and draw them; the first byte of the input picks
// the file (its bits 0-3: 0 a page picture, the slowest, else 1 + (bits - 1) % 5; bit 7 the
// second file of a kind; bits 4-6 a page, a language, a screen or a place):
//   0  a 640 x 480 page picture (.grb), loaded into a picture page and converted (a page picture
//      has one size: the input is its start, the rest black), then texts of the page font drawn as
//      the pages draw them, tinted from page 7 (grabs\font.grb with bit 7)
//   1  grabs\cred.bin, split into the credits' lines, each measured and drawn as the credits draw
//      it, then a frame of the credits screen from the line bits 4-6 pick
//   2  a font image (grabs\chars.tim, charssm.tim) uploaded into video memory
//   3  a compressed picture (grabs\backdnx2.mgl, warning.mgl) shown as the slot screen's
//      background and as the warning screen's image
//   4  a glyph table (grabs\chars.tab, charssm.tab) with every character drawn, and in every style
//   5  grabs\messages.bin, every menu message of every language measured in both fonts, those
//      of one language (bits 4-6) drawn
// With a glyph table or the messages, a frame of one of the console-style screens that draw texts
// (options, screen position, vehicle choice, the calibration's three steps, sound, language;
// bits 4-6), a pad button pressed, follows. What is drawn goes into the menu display's table;
// with a glyph table the software back-end draws it (swraster.so, into memory, one thread). The
// fonts are uploaded into its video memory; a decoded picture goes to a reader of every pixel.
// The other files hold the data set's (texts are drawn with its glyphs) and are put back after an
// input that changed them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "fuzz/target_support.h"
#include "game/frontend/console_front_end.h"
#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/shell/startup.h"
#include "game/world/race_state.h"
#include "port/console_graphics.h"
#include "port/file_access.h"
#include "port/renderer.h"
#include "port/video_memory.h"

namespace {
volatile uint32_t sink;
// Every character code, 1 to 255.
constexpr struct EveryCode {
  char text[256] = {};
  constexpr EveryCode() {
    for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  }
} kEveryCode;
bool backEnd = false;
int32_t (*backEndUpload)(const int16_t*, const uint8_t*) = nullptr;

int32_t ReadEveryPixel(const int16_t* rect, const uint8_t* pixels) {
  FuzzTouch(pixels, static_cast<size_t>(rect[2]) * static_cast<size_t>(rect[3]) * 2);
  return 0;
}

// The data set's file of the start-up buffer `buffer` back into it.
void PutBack(const uint8_t* buffer) {
  for (int i = 0; i < kStartupFileCount; ++i)
    if (startupFiles[i].buffer == buffer) FuzzPutDataSetStartupFile(i, startupFiles[i].capacity);
}

void Start() {
  FuzzFolder();
  static std::vector<uint16_t> pages(8 * 640 * 480);
  workSpacePixels = pages.data();
  // Without the back-end (a build without swraster.so) uploads go to a reader of every pixel and
  // nothing is drawn.
  backEnd = FuzzUseSoftwareBackEnd();
  if (!backEnd) rendererEntryPoints.LoadImagePC = ReadEveryPixel;
  backEndUpload = rendererEntryPoints.LoadImagePC;
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
  SetUpMenuDisplays();
  menuDisplay = &MenuDisplays()[0];
  // The data set's start-up files: texts are drawn with real glyphs, from fonts in video memory.
  for (int i = 0; i < kStartupFileCount; ++i) FuzzPutDataSetStartupFile(i, startupFiles[i].capacity);
  const int16_t icons[4] = {512, 0, 66, 16};
  UploadMenuImage(icons, padButtonGraphics);
  UploadMenuFonts();
}

// A new frame's table: empty, the packet area from its start.
void NewFrame() {
  ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
  ResetMenuPacketCursor();
}

// The frame's table drawn by the back-end.
void DrawFrame() {
  if (backEnd) DrawDepthSortTable(&menuDisplay->orderingTable[0]);
}

// One frame of a console-style screen as RunMenuScreen runs it, pad 1 pressing `pad` (the
// buttons as the menus read them), its table drawn when `draw` (the drawing of long texts costs
// most of an input's time: the texts of the messages and the credits go into packets, the glyph
// tables' through the back-end).
void ScreenFrame(int32_t screen, int32_t subState, uint32_t pad, bool draw) {
  menuItem = menuExitCode = menuToggle = 0;
  menuSubState = subState;
  menuFrameCount += 1;
  menuPads[0].held = menuPads[0].pressed = pad;
  InitSparks();
  NewFrame();
  MenuScreenStep(screen);
  if (draw) DrawFrame();
}

// The console-style screens that draw texts, with the sub-state each is drawn in and the pad
// press of the frame.
constexpr uint32_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000;
constexpr uint32_t kTextScreens[8][3] = {
    {2, 0, kDown},            // options, the next item
    {2, 1, kUp | kLeft},      // the screen position, moved and left
    {4, 0, kDown | kRight},   // vehicle choice, a track and a vehicle stepped, confirmed
    {6, 0, kRight},           // calibration: the centre taken
    {6, 1, kRight},           // the dead zone, with the dial
    {6, 2, kRight},           // the full scale
    {8, 0, kDown},            // sound, the next item
    {10, 0, kDown | kRight},  // language, the flag below and the next
};

// One of them, picked by bits 4-6 of the selector.
void TextScreen(uint8_t choice, bool draw) {
  const uint32_t* s = kTextScreens[(choice >> 4) & 7];
  ScreenFrame(static_cast<int32_t>(s[0]), static_cast<int32_t>(s[1]), s[2], draw);
}

// The file as the start-up loads it: into its buffer, the rest of the buffer cleared.
void LoadIntoStartupBuffer(const char* name, const uint8_t* data, size_t size, uint8_t* buffer, int32_t capacity) {
  FuzzWriteFile(name, data, size);
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  if (LoadFile(name, buffer, capacity) > capacity) __builtin_trap();
}

// Every character in the plain style, into packets; the first sixteen in every other, drawn by
// the back-end (each style costs the same look-ups again, and drawing is most of a run's time:
// the row of every character, most of it off the screen, is left undrawn).
void DrawInEveryStyle(const char* text) {
  NewFrame();
  sink = sink + static_cast<uint32_t>(FontTextWidth(text, 0));
  PrintFontText(2, -1, 100, text, 128, 128, 128, 0);
  NewFrame();
  char head[17] = {};
  std::snprintf(head, sizeof head, "%.16s", text);
  for (int32_t style : {0, 1, 2, 4, 5, -1, -2, -7}) {
    sink = sink + static_cast<uint32_t>(FontTextWidth(head, style));
    menuZoom = style == 2 ? 8 : 0;
    PrintFontText(2, -1, 20 * (3 - style), head, 128, 128, 128, style);
  }
  menuZoom = 0;
  DrawFrame();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  const uint8_t choice = FuzzSelector(data, size);
  const bool second = choice & 0x80;
  std::vector<uint8_t> copy(data, data + size);  // exactly the input: a read past it is seen
  const int low = choice & 15;
  switch (low == 0 ? 0 : 1 + (low - 1) % 5) {
    case 0: {
      // The input, the rest of the page black.
      static std::vector<uint8_t> page(640 * 480 * 2);
      const size_t used = std::min(size, page.size());
      std::memcpy(page.data(), data, used);
      std::memset(page.data() + used, 0, page.size() - used);
      const char* name = second ? "grabs\\font.grb" : "grabs\\ENG\\screen1.grb";
      FuzzWriteFile(name, page.data(), page.size());
      LoadPagePicture(name, second ? 7 : (choice >> 4) & 7);
      // A text of the page font (a tab and a code past its last drawn as spaces), and a slot
      // title in its 24 x 24 cells, each glyph tinted from the font picture (page 7) as the pages
      // draw texts (few: tinting is most of the time); the blits find no screen surface.
      DrawMenuText(-1, 64, "!09 AZ\taz~\x7f\x80", 0, 0, 255, 128, 0);
      DrawMenuText(10, 10, "SAVE GAME 0", 24, 24, 255, 255, 255);
      break;
    }
    case 1: {
      LoadIntoStartupBuffer("grabs\\cred.bin", data, size, creditsData, kCreditsDataSize);
      InitCredits();
      if (creditsLineCount < 0 || creditsLineCount > kCreditsMaxLines) __builtin_trap();
      // The lines InitCredits found, one after the other from the start of the buffer.
      size_t at = 0;
      for (int32_t line = 0; line < creditsLineCount; ++line) {
        if (at >= kCreditsDataSize) __builtin_trap();
        const char* text = reinterpret_cast<const char*>(creditsData + at);
        const void* end = std::memchr(text, 0, kCreditsDataSize - at);
        if (!end) __builtin_trap();  // a line the credits keep ends inside the buffer
        ResetMenuPacketCursor();
        sink = sink + static_cast<uint32_t>(FontTextWidth(text, 0));
        PrintFontText(1, -1, 64, text, 128, 128, 128, 0);
        at = static_cast<size_t>(static_cast<const uint8_t*>(end) - creditsData) + 1;
      }
      // The roll from line 16 n - 6 (bits 4-6 n), past the end for the larger n.
      creditsScroll = 512 * ((choice >> 4) & 7);
      ScreenFrame(9, 0, 0, false);
      break;
    }
    case 2:
      sink = sink + static_cast<uint32_t>(UploadTimImage(copy.data(), copy.size()));
      LoadIntoStartupBuffer(second ? "grabs\\charssm.tim" : "grabs\\chars.tim", data, size,
                      second ? smallFontImage : menuFontImage, kFontImageSize);
      UploadMenuFonts();
      PutBack(second ? smallFontImage : menuFontImage);
      break;
    case 3:
      // The decoded picture is uploaded, not drawn: the reader of every pixel takes it (the
      // back-end's store of a whole picture is most of an input's time).
      rendererEntryPoints.LoadImagePC = ReadEveryPixel;
      ShowMenuPicture(ConsoleRect{512, 0, 320, 256}, copy.data(), copy.size());
      ShowTimPicture(copy.data(), copy.size());
      rendererEntryPoints.LoadImagePC = backEndUpload;
      break;
    case 4: {
      LoadIntoStartupBuffer(second ? "grabs\\charssm.tab" : "grabs\\chars.tab", data, size,
                      second ? smallFontGlyphs : menuFontGlyphs, kFontGlyphsSize);
      DrawInEveryStyle(kEveryCode.text);
      TextScreen(choice, true);
      language = 0;  // the language screen moves it
      // The data set's table back: the credits and messages are drawn with it.
      PutBack(second ? smallFontGlyphs : menuFontGlyphs);
      break;
    }
    case 5:
      LoadIntoStartupBuffer("grabs\\messages.bin", data, size, messageText, kMessageTextSize);
      // Every message of every language measured; those of one language (bits 4-6) drawn.
      NewFrame();
      for (int32_t l = 0; l < languageCount; ++l) {
        language = l;
        for (int32_t m = 0; m < kMenuMessages; ++m) {
          const char* text = MenuMessage(m);
          sink = sink + static_cast<uint32_t>(FontTextWidth(text, 0) + FontTextWidth(text, 5));
          if (l != ((choice >> 4) & 7) % languageCount) continue;
          PrintFontText(2, -1, 7 * m, text, 255, 255, 255, 1);
        }
      }
      language = ((choice >> 4) & 7) % languageCount;
      TextScreen(choice, false);
      language = 0;
      break;
  }
  return 0;
}
