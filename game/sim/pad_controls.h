// The parsed state of one controller port.
#pragma once
#include <cstdint>

struct PadInput {
  uint32_t held;
  uint32_t heldBefore;
  uint32_t pressed;
  uint8_t buttonLevels[3];
  int8_t axes[4];        // axis 1 and 2 at record bytes 16 and 17
  int32_t type;          // 2 twist, 4 digital, 7 analogue, -1 none
};
static_assert(sizeof(PadInput) == 24);
