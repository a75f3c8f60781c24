// The keyboard of the live driver: SDL's scan codes (the USB key positions) in the host's scan codes
// (set 1, extended keys with 0x80 added; host/keys/scan_codes.h).
#pragma once
#include <cstdint>

// The host's scan code of an SDL scan code; 0 for a key the host has no code for.
uint8_t HostSdlScanCode(int sdlScancode);
