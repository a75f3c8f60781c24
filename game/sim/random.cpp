/*
 * Keeps one 32-bit state that each draw advances, so all callers share and disturb a single
 * sequence.
 */
#include "game/sim/random.h"

namespace {
uint32_t randomState = 1;
}

int32_t GameRand() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

void GameSrand(uint32_t seed) { randomState = seed; }

uint32_t GameRandState() { return randomState; }

void ResetGameRandom() { randomState = 1; }
