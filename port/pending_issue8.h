// Declared for the pad buffers until the input mapping arrives (the lead reconciles).
#pragma once
#include <cstdint>

// Per player: the pad word (1 = held) and the joystick axes (-128..127) built by the input mapping.
struct PadAnalog {
  int32_t x;
  int32_t y;
};
extern uint16_t padWords[2];
extern PadAnalog padAnalog[2];
