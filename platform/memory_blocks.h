// The platform library's fixed global-memory blocks.
#pragma once
#include <cstdint>

// A fixed block of `size` bytes, or nullptr when the system refuses.
void* ExAlloc(uint32_t size);
// Frees a block from ExAlloc; nullptr is ignored.
void ExFree(void* block);
