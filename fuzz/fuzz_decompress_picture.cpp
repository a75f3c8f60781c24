// The picture decoder on any byte stream, into an output of a size taken from the input.
#include <cstdint>
#include <vector>

#include "game/shell/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t capacity = size > 0 ? (data[0] * 37u) % 4096 : 0;
  std::vector<uint8_t> out(capacity);
  DecompressPicture(data, size, out.data(), out.size());
  return 0;
}
