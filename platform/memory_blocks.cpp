#include "platform/memory_blocks.h"

#include <cstdlib>

#include "host/win/faults.h"

void* ExAlloc(uint32_t size) {
  if (HostCallFails("GlobalAlloc")) return nullptr;
  // A block of size 0 is still a block of its own, as GlobalAlloc gives.
  return std::malloc(size ? size : 1);
}

void ExFree(void* block) {
  if (block) std::free(block);
}
