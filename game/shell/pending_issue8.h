// Declared for the pad buffers until the race arena and the pad parser arrive (the lead reconciles).
#pragma once
#include <cstddef>
#include <cstdint>

// A parsed controller state; the port layer writes the analogue axes 1 and 2 (bytes 16 and 17).
struct PadInput {
  uint32_t held;
  uint32_t heldBefore;
  uint32_t pressed;
  uint8_t buttonLevels[3];
  int8_t axes[4];
  int32_t type;
};
static_assert(offsetof(PadInput, axes) + 1 == 16 && offsetof(PadInput, axes) + 2 == 17);

extern PadInput padInputs[2];
