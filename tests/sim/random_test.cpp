/*
 * Pins the generator's exact output; its state outlives a test, so teardown resets it.
 */
#include "game/sim/random.h"

#include <gtest/gtest.h>

namespace {

class GameRandomTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetGameRandom(); }
};

TEST_F(GameRandomTest, TheGameSeedGivesTheRuleSequence) {
  GameSrand(kGameRandomSeed);
  const int32_t expected[] = {1191, 819, 3066, 9874, 12652, 21676, 25716, 14765};
  for (int32_t e : expected) EXPECT_EQ(GameRand(), e);
}

TEST_F(GameRandomTest, ResetMatchesTheUnseededStart) {
  // Moves the state off its start, so a reset that did nothing would fail.
  GameSrand(99);
  GameRand();
  ResetGameRandom();
  // Microsoft's C runtime rand gives these from seed 1.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
  for (int32_t e : expected) EXPECT_EQ(GameRand(), e);
}

TEST_F(GameRandomTest, ValuesStayInFifteenBitsAndReseedingRepeats) {
  GameSrand(0xFFFFFFFFu);
  int32_t first[64];
  for (int32_t& v : first) {
    v = GameRand();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
  }
  // The state is 64 draws on, so only a full reseed repeats them.
  GameSrand(0xFFFFFFFFu);
  for (int32_t v : first) EXPECT_EQ(GameRand(), v);
}

}  // namespace
