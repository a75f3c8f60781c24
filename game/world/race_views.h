// The memory of a race: two player views, each with two draw blocks (a draw environment and a
// depth-sort table), two frame blocks that alternate (display environment, texture-move packets,
// overlay table, packet area), the pads and the track data load area, and the two link operations
// every drawer uses (the views are set up by game/shell/race_view_setup.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/vehicle_records.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/upcalls.h"
#include "port/video_memory.h"

constexpr int kDepthSortTableLast = 4352;
constexpr int kDepthSortTableSize = kDepthSortTableLast + 2;
constexpr int kOverlayTableSize = 33;
constexpr int kTextureMovePackets = 14;
constexpr int kMovePacketBytes = 24;
constexpr size_t kPacketAreaSize = 796000;
constexpr size_t kTrackLoadAreaSize = 627000;
constexpr int kDividerPacketBytes = 16;

// One player's controller as the race reads it.
struct PadInput {
  uint32_t held;
  uint32_t heldBefore;
  uint32_t pressed;
  uint8_t buttonLevels[3];
  int8_t axes[4];        // axis 1 and 2 at record bytes 16 and 17
  int32_t type;          // 2 twist, 4 digital, 7 analogue, -1 none
};
static_assert(sizeof(PadInput) == 24);

struct ViewDrawBlock {
  DrawEnv drawEnv;
  uint32_t depthSortTable[kDepthSortTableSize];
};

struct RaceView {
  uint16_t cameraMode;
  int32_t slotNumber;
  RacerSlot* racer;
  uint16_t cameraCut;
  uint16_t spareWord;
  uint16_t chosenCameraMode;
  int32_t skyId;
  // Camera state, written by the race camera.
  uint16_t cameraKind;
  uint16_t overheadFlag;
  int32_t cameraPosition[3];
  int16_t cameraMatrix[9];
  int16_t cameraTranspose[9];
  int16_t viewMatrix[9];
  int32_t cameraOffset[3];
  int32_t lookOffset[3];
  int16_t projectionMatrix[9];
  int32_t cameraBox[6];
  int32_t cameraRoll;
  int32_t directionAngle;
  int32_t rollAngle;
  int32_t cameraSphere[2];  // radius 400 and its square: the camera against walls
  int32_t surfaceFlags;  // bit 3: the view collects sound levels
  int32_t screenCentre[2];
  // The five view-cone values.
  int32_t projection;
  int32_t coneHalfWidth;
  int32_t coneHalfHeight;
  int32_t coneHalfDiagonal;
  int32_t coneEdgeLength;
  void* skyCells;
  ViewDrawBlock drawBlocks[2];
  ViewDrawBlock* currentDrawBlock;
  PadInput* padInput;
  int32_t slotNumberCopy;
  RacerSlot* racerCopy;
  RacerSlot* controlledRacer;
  int32_t paletteOffset;
  int32_t hudTop, hudMiddle, hudBottom, hudUpper, hudLower, hudEdge;
};

struct FrameBlock {
  DisplayEnv displayEnv;
  uint8_t movePackets[kTextureMovePackets][kMovePacketBytes];
  uint32_t overlayTable[kOverlayTableSize];
  DrawEnv overlayDrawEnv;
  alignas(8) uint8_t packetArea[kPacketAreaSize];
  uint8_t* packetCursor;
  alignas(8) uint8_t dividerPacket[kDividerPacketBytes];
};

struct RaceArena {
  int32_t frameIndex;
  RaceView views[2];
  PadInput padInputs[2];
  uint8_t* trackLoadCursor;
  alignas(8) uint8_t trackLoadArea[kTrackLoadAreaSize];
  FrameBlock frameBlocks[2];
};

// Lives inside the packet arena, so its tables and packets can be linked by offset.
extern RaceArena& raceArena;
extern PadInput (&padInputs)[2];
extern FrameBlock* currentFrameBlock;

extern int32_t viewDistanceBase;
extern int32_t screenWidthLimit, screenHeightLimit;
extern int32_t farDistance, farDistanceFixed, landscapeDepthLimit;
extern int32_t depthSortTableLast;
extern int32_t frameTickCounter;
extern int32_t hudCycle50, hudCycle25, promptCycle50;

// Both put the packet at the head of the entry: entry := packet | 1, packet's first word := the
// entry's previous value. The length word is not used. Packet and entry lie in the packet arena.
void LinkPacket(uint32_t* entry, void* packet);
uint32_t LinkPrimitiveWithLength(uint32_t* entry, void* packet, uint32_t length);

// Room for one packet of `bytes` in the current frame block, or null when the packet area is
// full (the drawer then drops the packet); advances the packet cursor.
uint8_t* TakePacketSpace(size_t bytes);
// Bytes still free in the current frame block's packet area.
size_t PacketSpaceLeft();

// Frame block `index` becomes current: views draw into their blocks of that index and the packet
// cursor starts at its area again.
void PointAtFrameBlock(int32_t index);
// The other frame block becomes current: views draw into their blocks of the new index and the
// packet cursor starts at its area again.
void SwapFrameBlocks();
// The views' tables in use (view 1 only with two views) and the overlay table, emptied.
void ClearFrameTables(int32_t twoViews);

void ResetRaceViewsState();
