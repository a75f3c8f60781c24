// State and rules of the packet front end that every back-end shares: the move-remap table that
// `DoDrMove` fills and page-12 textured packets read, and the current draw mode of `DoDrMode`.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"

struct PacketFrontState {
  MoveRemapTable MoveRemap;  // zero at load, never cleared
  uint16_t drawModeWord;     // the texture-page word of the last draw mode
  int32_t semiMode;          // its semi-transparency mode, also latched by textured packets
};
extern PacketFrontState gPacketFront;

// Back to the state at load.
void ResetPacketFront();

// `DoDrMove`: a move into a cell of the remap area overwrites that cell's entry with the source's
// page and texel origin. Moves whose destination lies outside the area, or whose source is not on a
// texture page (x below 320, page index beyond 17), are ignored.
void RecordMove(const uint8_t* packet);

// `DoDrMode`: keeps the word at bytes 8-9 and its semi-transparency mode.
void KeepDrawMode(const uint8_t* packet);

// Move redirection of a textured packet on page 12: when vertex 0's texel lies in a remapped cell,
// every vertex's texel coordinates are rewritten in the packet (u' = origin u + u mod 32, likewise
// v) and the entry's page is returned; otherwise `page` is returned and the packet is unchanged.
int RedirectMovedTexels(uint8_t* packet, const PacketLayout& layout, int page);
