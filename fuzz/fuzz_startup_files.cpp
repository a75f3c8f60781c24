// The start-up files the menus and the race text read: loaded through the start-up's own table
// (the first byte of the input chooses the file), then read as the game reads them: the in-race
// texts indexed and measured, the glyph tables looked up, the menu messages found.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/target_support.h"
#include "game/frontend/front_end.h"
#include "game/frontend/glyph_tables.h"
#include "game/frontend/in_game_text.h"
#include "game/frontend/startup_data.h"
#include "game/shell/startup.h"
#include "port/file_access.h"

namespace {
volatile uint32_t sink;  // unsigned: sums of outside values wrap

void MeasureEverything() {
  char all[256];
  for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
  all[255] = 0;
  for (int32_t font = -1; font <= 2; ++font) sink = sink + static_cast<uint32_t>(MeasureTextLine(font, all));
  for (int32_t row = 0; row < kInGameTextCount; ++row)
    for (int32_t l = 0; l < kLanguageCount; ++l) {
      int32_t offset = inGameTextOffsets[row][l];
      if (offset < 0) continue;
      if (offset >= inGameTextBytes ||
          !std::memchr(inGameText + offset, 0, static_cast<size_t>(inGameTextBytes - offset)))
        __builtin_trap();  // an indexed text must end inside the loaded bytes
      sink = sink + static_cast<uint32_t>(MeasureTextLine(0, reinterpret_cast<const char*>(inGameText + offset))) +
             static_cast<uint32_t>(MeasureTextLine(1, reinterpret_cast<const char*>(inGameText + offset)));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StartupFile& file = startupFiles[FuzzSelector(data, size) % kStartupFileCount];
  std::string name = file.name;
  for (char& c : name)
    if (c == '\\') c = '/';
  FuzzWriteFile(name, data, size);
  std::memset(file.buffer, 0, static_cast<size_t>(file.capacity));
  int32_t got = LoadFile(file.name, file.buffer, file.capacity);
  if (got > file.capacity) __builtin_trap();
  if (file.loadedBytes) *file.loadedBytes = got > 0 ? got : 0;
  IndexInGameText();
  MeasureEverything();
  for (int32_t l = 0; l < languageCount; ++l) {
    language = l;
    for (int32_t m = 0; m < kMenuMessages; ++m) sink = sink + static_cast<uint32_t>(std::strlen(MenuMessage(m)));
  }
  language = 0;
  for (const uint8_t* table : {smallFontGlyphs, menuFontGlyphs, hudFontGlyphs[0], hudFontGlyphs[1]})
    for (int32_t index = -1; index < 300; ++index) {
      GlyphRect glyph;
      if (ReadGlyph(table, kFontGlyphsSize, index, &glyph)) sink = sink + static_cast<uint32_t>(glyph.width);
    }
  FuzzRemoveFile(name);
  return 0;
}
