// What every world drawer does the same way: a point through the coprocessor's rotation,
// translation and projection onto the screen, the off-screen band and facing tests of a triangle,
// the depth key of a polygon and its depth-sort entry, and packet words.
//
// Rules the drawers share:
// - a point whose view z is not beyond the projection distance is not divided (depth 0);
// - screen x and y are clamped to -1024..1024;
// - a triangle is off screen when all three x >= 390, all three y >= 326, all three x <= -70 or
//   all three y <= -70, and faces the camera when its signed area (over the signed 16-bit x and y)
//   is at least 0;
// - the depth key is a quarter of the mean of three depths, each division truncating;
// - every packet comes from TakePacketSpace: a frame whose packet area is full drops the packet.
#pragma once
#include <cstdint>
#include <cstring>

#include "game/world/geometry.h"
#include "port/console_maths.h"
#include "port/wrapping_arithmetic.h"

struct RaceView;

struct ScreenPoint {
  int32_t x, y, z;  // z: the view depth, 0 when the point was not divided
};

// The single projection of (x, y, z) with the coprocessor's rotation, translation, projection
// distance and screen offset (32-bit sums, arithmetic shift).
ScreenPoint ProjectVertex(int32_t x, int32_t y, int32_t z);
inline ScreenPoint ProjectVertex(const int16_t p[3]) { return ProjectVertex(p[0], p[1], p[2]); }

// y in the high, x in the low 16 bits.
inline uint32_t PackScreenPoint(const ScreenPoint& p) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) | static_cast<uint16_t>(p.x);
}
inline int32_t PackedX(uint32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
inline int32_t PackedY(uint32_t p) { return static_cast<int16_t>(p >> 16); }

bool OutsideBand(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c);
int32_t SignedArea(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c);
// -1 when the triangle is outside the band, else its signed area.
inline int32_t BandArea(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
  return OutsideBand(a, b, c) ? -1 : SignedArea(a, b, c);
}

inline int32_t DepthKey(int32_t z0, int32_t z1, int32_t z2) {
  return static_cast<int32_t>((static_cast<int64_t>(z0) + z1 + z2) / 3 / 4);
}

// Entry `index` of the view's depth-sort table this frame. Indices beyond the entry in front of
// the sky are held there, so no polygon, however deep, lands behind the sky or past the table.
uint32_t* DepthEntry(RaceView* view, int32_t index);
constexpr int32_t kNearestSkyEntry = 4350;

inline void PutWord(uint8_t* packet, int word, uint32_t value) { std::memcpy(packet + 4 * word, &value, 4); }
inline uint32_t GetWord(const uint8_t* packet, int word) {
  uint32_t v;
  std::memcpy(&v, packet + 4 * word, 4);
  return v;
}

