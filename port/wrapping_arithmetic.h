#pragma once

#include <cstdint>

// 32-bit integer arithmetic that wraps around as the console's registers do. Signed overflow is
// undefined in C++, so products and sums are formed on unsigned values and converted back (the
// conversion to a signed type is modular).

constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// a0 b0 + a1 b1 + a2 b2 with every product and sum wrapping at 32 bits.
constexpr int32_t WrapDot3(int32_t a0, int32_t a1, int32_t a2, int32_t b0, int32_t b1, int32_t b2) {
  return WrapAdd(WrapAdd(WrapMul(a0, b0), WrapMul(a1, b1)), WrapMul(a2, b2));
}

// Signed division truncating toward zero that never traps: a zero divisor gives 0, and the one
// quotient that does not fit (INT32_MIN / -1) wraps to INT32_MIN.
constexpr int32_t DivideTruncating(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapNeg(a);
  return a / b;
}
