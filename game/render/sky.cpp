#include "game/render/sky.h"

#include <cstring>

#include "game/shell/race_views.h"

uint8_t* skyCellCursor = nullptr;

namespace {
constexpr int kSkyEntry = 4351;

void PutHalf(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
}  // namespace

void BuildSky(RaceView* view) {
  // PLACEHOLDER(BuildSky)
  // Until the sky models are drawn, a view with a sky shows one flat tile of sky colour behind
  // everything else in the view.
  if (!view || view->skyId == 2 || !view->currentDrawBlock) return;
  uint8_t* packet = TakePacketSpace(TILE_SIZE);
  if (!packet) return;
  std::memset(packet, 0, TILE_SIZE);
  InitTilePrimitive(packet);
  packet[PACKET_R] = 40;
  packet[PACKET_R + 1] = 90;
  packet[PACKET_R + 2] = 160;
  PutHalf(packet + TILE_X, 0);
  PutHalf(packet + TILE_Y, 0);
  PutHalf(packet + TILE_WIDTH, 320);
  PutHalf(packet + TILE_HEIGHT, static_cast<int16_t>(screenHeightLimit >> 16));
  LinkPacket(&view->currentDrawBlock->depthSortTable[kSkyEntry], packet);
}
