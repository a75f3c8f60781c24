#include "game/world/race_views.h"

#include <cstdio>
#include <cstdlib>

#include <new>

namespace {
// The race arena is a block of the packet arena that lives as long as the program, so its tables
// and packets are linked by arena offsets like every other.
static_assert(sizeof(RaceArena) < kPacketArenaSize / 2, "the race arena fits the packet arena");

RaceArena* PlaceRaceArena() {
  void* block = PacketArenaAllocPermanent(sizeof(RaceArena), 64);
  if (!block) {
    std::fprintf(stderr, "race arena: the packet arena has no room\n");
    std::abort();
  }
  return new (block) RaceArena();
}
}  // namespace

RaceArena& raceArena = *PlaceRaceArena();
PadInput (&padInputs)[2] = raceArena.padInputs;

int8_t* PadInputAxes(int32_t pad) { return padInputs[pad & 1].axes; }
FrameBlock* currentFrameBlock = &raceArena.frameBlocks[0];

int32_t viewDistanceBase = 16384;
int32_t screenWidthLimit = 320 << 16, screenHeightLimit = 256 << 16;
int32_t farDistance = 0, farDistanceFixed = 0, landscapeDepthLimit = 0;
int32_t depthSortTableLast = kDepthSortTableLast;
int32_t frameTickCounter = 0;
int32_t hudCycle50 = 0, hudCycle25 = 0, promptCycle50 = 0;

void PointAtFrameBlock(int32_t index) {
  raceArena.frameIndex = index;
  currentFrameBlock = &raceArena.frameBlocks[index];
  for (RaceView& view : raceArena.views) view.currentDrawBlock = &view.drawBlocks[index];
  currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
}

uint32_t LinkPrimitiveWithLength(uint32_t* entry, void* packet, uint32_t) {
  uint32_t previous = *entry;
  // The packet's first word is its tag word; it takes the entry's old chain.
  auto* tag = static_cast<uint32_t*>(packet);
  *tag = previous;
  *entry = PrimitiveLinkTo(packet);
  return previous;
}

void LinkPacket(uint32_t* entry, void* packet) { LinkPrimitiveWithLength(entry, packet, 0); }

uint8_t* TakePacketSpace(size_t bytes) {
  FrameBlock* block = currentFrameBlock;
  size_t used = static_cast<size_t>(block->packetCursor - block->packetArea);
  // Packets keep their tag words on 4-byte boundaries.
  size_t rounded = (bytes + 3) & ~size_t{3};
  if (used > kPacketAreaSize || rounded > kPacketAreaSize - used) return nullptr;
  uint8_t* packet = block->packetCursor;
  block->packetCursor += rounded;
  return packet;
}

size_t PacketSpaceLeft() {
  const FrameBlock* block = currentFrameBlock;
  size_t used = static_cast<size_t>(block->packetCursor - block->packetArea);
  return used < kPacketAreaSize ? kPacketAreaSize - used : 0;
}

void SwapFrameBlocks() { PointAtFrameBlock(raceArena.frameIndex ^ 1); }

void ClearFrameTables(int32_t twoViews) {
  ClearDepthSortTableReverse(raceArena.views[0].currentDrawBlock->depthSortTable, depthSortTableLast + 2);
  if (twoViews)
    ClearDepthSortTableReverse(raceArena.views[1].currentDrawBlock->depthSortTable, depthSortTableLast + 2);
  ClearDepthSortTableReverse(currentFrameBlock->overlayTable, kOverlayTableSize);
}


void ResetRaceViewsState() {
  // The arena stays where it was placed; its contents start again.
  new (&raceArena) RaceArena();
  viewDistanceBase = 16384;
  screenWidthLimit = 320 << 16;
  screenHeightLimit = 256 << 16;
  farDistance = farDistanceFixed = landscapeDepthLimit = 0;
  depthSortTableLast = kDepthSortTableLast;
  frameTickCounter = 0;
  hudCycle50 = hudCycle25 = promptCycle50 = 0;
  PointAtFrameBlock(0);
}
