// The console's two pad buffers, filled from the PC's keyboard and joysticks each frame, and the
// console library's pad calls, which need nothing more on this platform.
#pragma once
#include <cstdint>

// The console pad packet the game's pad parser reads.
struct PadBuffer {
  uint8_t status;
  uint8_t kind;
  uint8_t buttons[2];  // active low
  uint8_t rest[30];
};
static_assert(sizeof(PadBuffer) == 34);

extern PadBuffer padBuffers[2];

// Both buffers from padWords as a digital pad (status 0, kind 0x41, buttons active low), and the
// analogue axes of padAnalog into the players' pad records. Returns 0.
int32_t FillPadBuffers(int32_t x);
int32_t RegisterPadBuffers(void* buffer1, int32_t size1, void* buffer2, int32_t size2);
int32_t StartPadReading();

void ResetConsolePadsState();
