/*
 * Turns each frame's input words and analogue positions into what the game's pad parser reads; the
 * registration and start calls have nothing to do, because FillPadBuffers writes straight into
 * padBuffers.
 */
#include "port/console_pads.h"

#include <cstring>

#include "port/input_mapping.h"
#include "port/upcalls.h"

PadBuffer padBuffers[2];

int32_t FillPadBuffers(int32_t) {
  for (int p = 0; p < 2; ++p) {
    padBuffers[p].status = 0;
    padBuffers[p].kind = 0x41;
    // Inverted because a pressed button is a 0 bit: word 0x0001 is stored as FE FF, and no buttons
    // as FF FF.
    uint16_t buttons = static_cast<uint16_t>(~padWords[p]);
    padBuffers[p].buttons[0] = static_cast<uint8_t>(buttons);
    padBuffers[p].buttons[1] = static_cast<uint8_t>(buttons >> 8);
  }
  for (int p = 0; p < 2; ++p) {
    int8_t* axes = PadInputAxes(p);
    axes[1] = static_cast<int8_t>(static_cast<uint8_t>(padAnalog[p].x));
    axes[2] = static_cast<int8_t>(static_cast<uint8_t>(padAnalog[p].y));
  }
  return 0;
}

int32_t RegisterPadBuffers(void*, int32_t, void*, int32_t) { return 0; }
int32_t StartPadReading() { return 0; }

void ResetConsolePadsState() { std::memset(padBuffers, 0, sizeof padBuffers); }
