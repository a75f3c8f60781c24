// A texture set checked, its palettes derived and its blocks handed to an upload that reads them.
#include <cstdint>
#include <vector>

#include "game/shell/data_files.h"

namespace {
uint32_t sink;
int32_t ReadAll(const ConsoleRect* rect, const void* pixels) {
  const auto* p = static_cast<const uint8_t*>(pixels);
  size_t n = static_cast<size_t>(rect->w) * static_cast<size_t>(rect->h) * 2;
  for (size_t i = 0; i < n; ++i) sink += p[i];
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  ProcessTextureSet(copy.data(), copy.size(), size > 0 && (data[size - 1] & 1), ReadAll);
  return 0;
}
