#pragma once

// The game's random numbers: its own linear congruential generator, the same on every platform
// (the C library's rand differs between systems). x := x * 214013 + 2531011 modulo 2^32; each
// draw gives (x >> 16) & 0x7FFF, 0 to 32767. One call per use.

#include <cstdint>

// The seed the game sets at start-up.
constexpr uint32_t kGameRandomSeed = 353;

// Next value, 0 to 32767.
int32_t GameRand();
void GameSrand(uint32_t seed);
// The generator's state now: GameSrand with it continues the same sequence.
uint32_t GameRandState();
// Back to the state before any seed is set (seed 1).
void ResetGameRandom();
