// The front end's data files as the menus read and draw them; the first byte of the input picks
// the file (its bits 0-2, and bit 7 the second file of a kind; for a page picture bits 3-5 the page):
//   0  a 640 x 480 page picture (.grb), loaded into a picture page and converted (a page picture
//      has one size: the input is repeated to fill it)
//   1  grabs\cred.bin, split into the credits' lines, each measured and drawn as the credits draw it
//   2  a font image (grabs\chars.tim, charssm.tim) uploaded into video memory
//   3  a compressed picture (grabs\backdnx2.mgl, warning.mgl) shown as the slot screen's
//      background and as the warning screen's image
//   4  a glyph table (grabs\chars.tab, charssm.tab) with every character drawn, and in every style
//   5  grabs\messages.bin, every menu message of every language measured in both fonts, those
//      of one language (bits 3-5) drawn
// Uploads go to a stand-in for the back-end's image upload that reads every pixel it is given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/target_support.h"
#include "game/frontend/console_front_end.h"
#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "port/file_access.h"
#include "port/renderer.h"
#include "port/video_memory.h"

namespace {
volatile uint32_t sink;

int32_t ReadEveryPixel(const int16_t* rect, const uint8_t* pixels) {
  const size_t n = static_cast<size_t>(rect[2]) * static_cast<size_t>(rect[3]) * 2;
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += pixels[i];
  sink = sink + sum;
  return 0;
}

void Start() {
  FuzzFolder();
  static std::vector<uint16_t> pages(8 * 640 * 480);
  workSpacePixels = pages.data();
  rendererEntryPoints.LoadImagePC = ReadEveryPixel;
  frontEndMode = 0;
  SetUpMenuDisplays();
}

// The file as the start-up loads it: into its buffer, the rest of the buffer cleared.
void LoadStartupFile(const char* name, const uint8_t* data, size_t size, uint8_t* buffer, int32_t capacity) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  FuzzWriteFile(path, data, size);
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  if (LoadFile(name, buffer, capacity) > capacity) __builtin_trap();
}

// Every character in the plain style; the first sixteen in every other (each style costs the
// same look-ups again, and drawing is most of a run's time).
void DrawInEveryStyle(const char* text) {
  ResetMenuPacketCursor();
  sink = sink + static_cast<uint32_t>(FontTextWidth(text, 0));
  PrintFontText(2, -1, 100, text, 128, 128, 128, 0);
  char head[17] = {};
  std::snprintf(head, sizeof head, "%.16s", text);
  for (int32_t style : {1, 2, 4, 5, -1, -2, -7}) {
    ResetMenuPacketCursor();
    sink = sink + static_cast<uint32_t>(FontTextWidth(head, style));
    menuZoom = style == 2 ? 8 : 0;
    PrintFontText(2, -1, 100, head, 128, 128, 128, style);
  }
  menuZoom = 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  const uint8_t choice = FuzzSelector(data, size);
  const bool second = choice & 0x80;
  std::vector<uint8_t> copy(data, data + size);  // exactly the input: a read past it is seen
  switch ((choice & 7) % 6) {
    case 0: {
      if (size == 0) return 0;
      static std::vector<uint8_t> page(640 * 480 * 2);
      // The input, then what is filled so far doubled, to the page's end.
      size_t filled = std::min(size, page.size());
      std::memcpy(page.data(), data, filled);
      while (filled < page.size()) {
        const size_t n = std::min(filled, page.size() - filled);
        std::memcpy(page.data() + filled, page.data(), n);
        filled += n;
      }
      const char* name = second ? "grabs\\font.grb" : "grabs\\ENG\\screen1.grb";
      std::string path = name;
      for (char& c : path)
        if (c == '\\') c = '/';
      FuzzWriteFile(path, page.data(), page.size());
      LoadPagePicture(name, second ? 7 : (choice >> 3) & 7);
      break;
    }
    case 1: {
      LoadStartupFile("grabs\\cred.bin", data, size, creditsData, kCreditsDataSize);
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
      break;
    }
    case 2:
      sink = sink + static_cast<uint32_t>(UploadTimImage(copy.data(), copy.size()));
      LoadStartupFile(second ? "grabs\\charssm.tim" : "grabs\\chars.tim", data, size,
                      second ? smallFontImage : menuFontImage, kFontImageSize);
      UploadMenuFonts();
      break;
    case 3:
      ShowMenuPicture(ConsoleRect{512, 0, 320, 256}, copy.data(), copy.size());
      ShowTimPicture(copy.data(), copy.size());
      break;
    case 4: {
      LoadStartupFile(second ? "grabs\\charssm.tab" : "grabs\\chars.tab", data, size,
                      second ? smallFontGlyphs : menuFontGlyphs, kFontGlyphsSize);
      char all[256];
      for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
      all[255] = 0;
      DrawInEveryStyle(all);
      break;
    }
    case 5:
      LoadStartupFile("grabs\\messages.bin", data, size, messageText, kMessageTextSize);
      // Every message of every language measured; those of one language (bits 3-5) drawn.
      for (int32_t l = 0; l < languageCount; ++l) {
        language = l;
        for (int32_t m = 0; m < kMenuMessages; ++m) {
          const char* text = MenuMessage(m);
          sink = sink + static_cast<uint32_t>(FontTextWidth(text, 0) + FontTextWidth(text, 5));
          if (l != ((choice >> 3) & 7) % languageCount) continue;
          ResetMenuPacketCursor();
          PrintFontText(2, -1, 100, text, 255, 255, 255, 1);
        }
      }
      language = 0;
      break;
  }
  return 0;
}
