// The level's keyframed objects, the riders that move with them, and the switch table.
//
// An object walks its keys (up to eight) frame by frame, one frame per tick, in one of five modes;
// one with a switch waits at its start until the switch triggers. Boxes, scenery and solids that
// name an object as their carrier take its pose every frame.
//
// A switch word: bits 0-15 the state (0 plain, 1 latched, 2 edge; others count as plain), bits
// 16-23 the touches (bit 4 + racer slot from TouchSwitch), bits 24-27 the age (0..2), bits 28-31
// the touches seen by the last ageing. A switch triggers when (state != 2 and age > 0) or
// (state == 2 and age == 1).
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

struct Vehicle;

// Object modes.
constexpr int8_t kObjectLoop = 0, kObjectBackAndForth = 1, kObjectOnce = 2, kObjectThereAndBack = 3,
                 kObjectStopped = -1;
// Object flags: 1 moves, 2 turns, 4 carries a box; rebuilt every frame: 8 left its start,
// 0x10 advanced, 0x20 its switch started it.
constexpr uint8_t kObjectMoves = 0x01, kObjectTurns = 0x02, kObjectCarriesBox = 0x04, kObjectLeftStart = 0x08,
                  kObjectAdvanced = 0x10, kObjectTriggered = 0x20;
constexpr int kMaxAnimKeys = 8;

// 1 when the switch word triggers its objects this frame.
bool SwitchTriggers(uint32_t word);

void UpdateAnimatedObjects();
// Hands a rider the object's pose of the previous call (and its transpose when `transposed` is
// given), then computes the object's pose of this frame.
void GetAnimatedObjectPose(int32_t index, int32_t position[3], int16_t matrix[9], int16_t transposed[9]);
void MoveAnimatedBoxes();
void MoveAnimatedScenery();
void MoveAnimatedSolids();
// Objects whose switch lies in first..last: stood at their end when the switch is latched on, or
// rewound to key 0 in their initial mode.
void FinishAnimatedObjects(int32_t first, int32_t last);
void ResetAnimatedObjects(int32_t first, int32_t last);
void MarkBoxCarriers();
// The object's flags from its keys: 1 when a key lies away from the base, 2 when a key turns.
uint8_t ClassifyAnimatedObject(int32_t index);

void AgeSwitches();
void TouchSwitch(const Vehicle* vehicle, int32_t index);
// Clears the touches and the age of switches first..last; their states stay.
void ClearSwitchRange(int32_t first, int32_t last);
