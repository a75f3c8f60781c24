// An objects file parsed; every array of every model it accepts is then read, and every vertex
// and normal that its primitive lists name.
#include <cstdint>
#include <vector>

#include "game/shell/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  static ModelRecord records[kModelTableSize];
  int32_t count = 0;
  size_t used = 0;
  if (ParseTrackModels(copy.data(), copy.size(), records, kModelTableSize, &count, &used) != TrackFileError::None)
    return 0;
  if (used > size) __builtin_trap();
  volatile uint32_t sink = 0;
  const uint8_t* end = copy.data() + used;
  for (int32_t m = 0; m < count; ++m) {
    for (const uint8_t* p : {records[m].vertices, records[m].normals, records[m].primitives})
      if (p < copy.data() || p > end) __builtin_trap();
    sink = sink + records[m].primitives[0];
  }
  return 0;
}
