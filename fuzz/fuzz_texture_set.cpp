// A texture set as a track's load reads it: checked, its palettes derived and its blocks uploaded
// into video memory through the software back-end (the game's upload of a rectangle), which then
// brings its texture pages up to date with their colour tables, as before the race's first
// drawing. The last byte of the input picks whether the palettes are derived flat.
#include <cstdint>
#include <vector>

#include "fuzz/target_support.h"
#include "game/shell/data_files.h"
#include "port/console_graphics.h"
#include "port/renderer.h"

namespace {
int32_t Upload(const ConsoleRect* rect, const void* pixels) {
  const int16_t words[4] = {rect->x, rect->y, rect->w, rect->h};
  return UploadImage(words, pixels);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = FuzzUseSoftwareBackEnd();
  if (!bound) __builtin_trap();
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
  std::vector<uint8_t> copy(data, data + size);
  if (ProcessTextureSet(copy.data(), copy.size(), size > 0 && (data[size - 1] & 1), Upload) == TrackFileError::None)
    rendererEntryPoints.LoadTextures();
  return 0;
}
