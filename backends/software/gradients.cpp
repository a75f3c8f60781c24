/*
 * Supplies reciprocals from 256-entry tables; past 255 the fixed-point lookup halves the divisor
 * into range, while the float one divides.
 */
#include "backends/software/gradients.h"

#include <array>
#include <cmath>

namespace {
constexpr std::array<uint32_t, 256> MakeRecipFixed() {
  std::array<uint32_t, 256> t{};
  t[2] = 0x7FFFFFFF;
  // Entry 1 stays 0 because 2^32 does not fit in 32 bits, so a one-row edge gets zero increments.
  for (uint32_t n = 3; n < 256; ++n) t[n] = static_cast<uint32_t>((uint64_t{1} << 32) / n);
  return t;
}
// 1 / n written to six decimal places (0.333333, 0.142857, ...).
std::array<float, 256> MakeRecipFloat() {
  std::array<float, 256> t{};
  for (int n = 1; n < 256; ++n) t[n] = static_cast<float>(std::floor(1e6 / n + 0.5) / 1e6);
  return t;
}
constexpr std::array<uint32_t, 256> recipFixed = MakeRecipFixed();
const std::array<float, 256> recipFloat = MakeRecipFloat();
}  // namespace

const uint32_t* const RecipFixedTable = recipFixed.data();
const float* const RecipFloatTable = recipFloat.data();

uint32_t ReciprocalFixed(int32_t n) {
  if (n <= 0) return 0;
  int halvings = 0;
  while (n > 255) {
    // Rounding up keeps the result at or below the true quotient: 257 becomes 129, giving 16647160
    // against 16711935.
    n = (n + 1) >> 1;
    ++halvings;
  }
  return recipFixed[n] >> halvings;
}

float ReciprocalFloat(int32_t n) {
  if (n <= 0) return 0.0f;
  if (n <= 255) return recipFloat[n];
  return static_cast<float>(1.0 / n);
}
