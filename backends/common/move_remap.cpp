/*
 * Remembers what move and draw-mode packets leave for later packets: a move fills one cell of the
 * remap table, and a textured packet that falls in that cell is rewritten in place.
 */
#include "backends/common/move_remap.h"

#include <cstring>

PacketFrontState gPacketFront;

void ResetPacketFront() { std::memset(&gPacketFront, 0, sizeof gPacketFront); }

void RecordMove(const uint8_t* packet) {
  const int cell = MoveDestinationCell(PacketS16(packet, MOVE_DEST_X), PacketS16(packet, MOVE_DEST_Y));
  if (cell < 0) return;
  const int sx = PacketS16(packet, MOVE_SRC_X), sy = PacketS16(packet, MOVE_SRC_Y);
  if (sx < CONSOLE_SCREEN_WIDTH || sy < 0) return;
  // Source x 400, y 300 gives page 1 + 11 = 12, u origin 4 x 16 = 64 and v origin 44.
  const int page = (sx - 320) / 64 + 11 * (sy / 256);
  if (!TexturePageValid(page)) return;
  MoveRemapEntry& e = gPacketFront.MoveRemap.cells[cell];
  e.page = page;
  e.uOrigin = 4 * ((sx - 320) % 64);
  e.vOrigin = sy % 256;
}

void KeepDrawMode(const uint8_t* packet) {
  gPacketFront.drawModeWord = PacketU16(packet, DRAW_MODE_TPAGE);
  gPacketFront.semiMode = TexturePageSemiMode(gPacketFront.drawModeWord);
}

int RedirectMovedTexels(uint8_t* packet, const PacketLayout& layout, int page) {
  if (page != MOVE_REDIRECT_PAGE) return page;
  // Vertex 0 alone picks the cell for the whole polygon, and it must be read before the loop
  // overwrites its texel bytes.
  const int cell = MoveTexelCell(packet[layout.uv[0]], packet[layout.uv[0] + 1]);
  if (cell < 0) return page;
  const MoveRemapEntry& e = gPacketFront.MoveRemap.cells[cell];
  for (int i = 0; i < layout.corners; ++i) {
    uint8_t* uv = packet + layout.uv[i];
    uv[0] = static_cast<uint8_t>(e.uOrigin + uv[0] % 32);
    uv[1] = static_cast<uint8_t>(e.vOrigin + uv[1] % 32);
  }
  return e.page;
}
