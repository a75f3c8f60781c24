// A texture set checked, its palettes derived and its blocks handed to an upload that reads them.
#include <cstdint>
#include <vector>

#include "fuzz/target_support.h"
#include "game/shell/data_files.h"

namespace {
int32_t ReadAll(const ConsoleRect* rect, const void* pixels) {
  FuzzTouch(pixels, static_cast<size_t>(rect->w) * static_cast<size_t>(rect->h) * 2);
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  ProcessTextureSet(copy.data(), copy.size(), size > 0 && (data[size - 1] & 1), ReadAll);
  return 0;
}
