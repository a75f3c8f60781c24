// The top of the game: front end and race runs, for ever, with the loading pictures between them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/upcalls.h"
#include "port/video_memory.h"

// The general load buffer in the work surface: the front-end and main-game blocks and every
// loading picture are read into it. It may fill work-surface pages 0 and 1.
extern uint8_t* loadBuffer;
constexpr int32_t kLoadBufferCapacity = 1228800;


// Loading picture LOADn; n < 0 picks GameRand() & 3.
int32_t ShowLoadingScreen(int32_t n);
int32_t DecodeAndUpload(const ConsoleRect* rect, const uint8_t* picture, int32_t size);
int32_t DecodeAndShowStill(const ConsoleRect* rect, const uint8_t* picture, int32_t size);

// The progress tables of a new game: switch progress and vehicle roster.
void ResetGameProgress();
// Waits with FrameSync(0) until the network message sets the flag. Gives up (false) when the
// session is being left or after kNetWaitTicks ticks.
constexpr int32_t kNetWaitTicks = 2143;  // 30 seconds
bool NetWaitFor(const int32_t& flag);

[[noreturn]] void GameLoop();
