// The start-up files the menus and the race text read: loaded through the start-up's own table
// (the first byte of the input chooses the file), then read as the game reads them: the in-race
// texts indexed, measured and drawn (with the HUD fonts' glyph tables), the glyph tables looked up,
// the menu messages found. The other files hold the data set's (so a text is measured with real
// glyphs); the pictures, font images and credits are read in fuzz_front_end_files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/seeds.h"
#include "fuzz/target_support.h"
#include "game/frontend/front_end.h"
#include "game/frontend/glyph_tables.h"
#include "game/frontend/in_game_text.h"
#include "game/frontend/startup_data.h"
#include "game/shell/race_views.h"
#include "game/shell/startup.h"
#include "port/file_access.h"

namespace {
volatile uint32_t sink;  // unsigned: sums of outside values wrap

// The in-race texts as the race draws them: every text of one language (`drawn`) drawn with its
// font (the two by turns), in the flags, blends and scales the HUD and the pause menu use, into
// the overlay table, those of the others measured (drawing them all was most of a run); every
// character of both fonts drawn once and measured in every font number.
void DrawEverything(int32_t drawn) {
  ClearFrameTables(0);
  char all[256];
  for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
  all[255] = 0;
  for (int32_t font = -1; font <= 2; ++font) sink = sink + static_cast<uint32_t>(MeasureTextLine(font, all));
  for (int32_t font = 0; font < 2; ++font)
    sink = sink + static_cast<uint32_t>(DrawTextString(font, 160, 128, all, 128, 128, 128, TEXT_CENTRE | TEXT_SLANT,
                                                       TEXT_OPAQUE, 4096, 4096));
  const int32_t flags[4] = {0, TEXT_CENTRE, TEXT_SLANT, TEXT_CENTRE | TEXT_SLANT};
  const int32_t scales[3] = {4096, 2048, 6144};
  for (int32_t row = 0; row < kInGameTextCount; ++row)
    for (int32_t l = 0; l < kLanguageCount; ++l) {
      int32_t offset = inGameTextOffsets[row][l];
      if (offset < 0) continue;
      if (offset >= inGameTextBytes ||
          !std::memchr(inGameText + offset, 0, static_cast<size_t>(inGameTextBytes - offset)))
        __builtin_trap();  // an indexed text must end inside the loaded bytes
      const int32_t k = row + l;
      if (l != drawn) {
        sink = sink + static_cast<uint32_t>(MeasureTextLine(k & 1, reinterpret_cast<const char*>(inGameText + offset)));
        continue;
      }
      language = l;
      sink = sink + static_cast<uint32_t>(DrawTextId(k & 1, 160, 20 + row * 2, row, 127, 127, 127, flags[k % 4],
                                                     k % 5 - 1, scales[k % 3], scales[(k + 1) % 3]));
    }
  language = 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int index = FuzzSelector(data, size) % kStartupFileCount;
  const StartupFile& file = startupFiles[index];
  std::string name = file.name;
  for (char& c : name)
    if (c == '\\') c = '/';
  FuzzWriteFile(name, data, size);
  // Every other file as the data set has it; the buffer cleared as far as the data set's file
  // filled it (the pictures' buffers are large: clearing them whole was most of a run).
  static int32_t filled[kStartupFileCount];
  static bool started = [] {
    for (int i = 0; i < kStartupFileCount; ++i) filled[i] = FuzzPutDataSetStartupFile(i, startupFiles[i].capacity);
    IndexInGameText();
    ResetRaceViewsState();
    SetupRaceViews(0, 0);
    frontEndMode = 0;
    return true;
  }();
  (void)started;
  std::memset(file.buffer, 0, static_cast<size_t>(filled[index]));
  int32_t got = LoadFile(file.name, file.buffer, file.capacity);
  if (got > file.capacity) __builtin_trap();
  if (file.loadedBytes) *file.loadedBytes = got > 0 ? got : 0;
  // Then only the readers of that file.
  const std::string kind = file.name;
  if (kind == "tbls\\ingame.bin" || kind == "tbls\\chars1.tab" || kind == "tbls\\chars2.tab") {
    IndexInGameText();
    DrawEverything(static_cast<int32_t>(size % kLanguageCount));
  }
  if (kind == "grabs\\messages.bin")
    for (int32_t l = 0; l < languageCount; ++l) {
      language = l;
      for (int32_t m = 0; m < kMenuMessages; ++m) sink = sink + static_cast<uint32_t>(std::strlen(MenuMessage(m)));
    }
  language = 0;
  if (kind.size() > 4 && kind.compare(kind.size() - 4, 4, ".tab") == 0)
    for (int32_t g = -1; g < 300; ++g) {
      GlyphRect glyph;
      if (ReadGlyph(file.buffer, kFontGlyphsSize, g, &glyph)) sink = sink + static_cast<uint32_t>(glyph.width);
    }
  FuzzRemoveFile(name);
  // The data set's file back for the next run.
  filled[index] = FuzzPutDataSetStartupFile(index, std::max(got, filled[index]));
  if (kind == "tbls\\ingame.bin") IndexInGameText();
  return 0;
}
