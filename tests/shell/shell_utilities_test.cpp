/*
 * Pins down small input, screen and arithmetic helpers at their edges: analog stick scaling, the
 * off-screen test for quads, matrix transposition, division by a vector's fourth element, and pad
 * type lookup. The screen and pad tests set global state that the helpers read, so they write
 * those globals before each group of calls.
 */
#include "game/frontend/music_volume.h"
#include "game/sim/pad_queries.h"
#include "game/world/geometry.h"

#include <gtest/gtest.h>

#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"

namespace {
// Packs x into the low half and y into the high half. The casts through uint16_t keep a negative x
// from spilling its sign into y: (-1, 10) becomes 0x000AFFFF.
uint32_t Point(int16_t x, int16_t y) {
  return static_cast<uint32_t>(static_cast<uint16_t>(x)) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

TEST(ShellUtilitiesTest, ScaleAnalogAxis) {
  struct Case {
    AxisSetup setup;
    int32_t raw;
    int32_t expected;
  } cases[] = {
      {{0, 10, 5}, 26, 127},     // range below the dead zone becomes 26
      {{0, 10, 5}, -26, -128},
      {{0, 10, 5}, 10, 0},
      {{0, 10, 5}, 11, 7},
      {{0, 8, 120}, 100, 104},
      {{0, 8, 120}, -100, -105},
      {{0, 8, 120}, 5, 0},
      {{0, 8, 120}, 255, 0},     // the low byte is a signed byte: -1
      {{0, 32, 95}, 127, 127},   // clamped from 191
      {{0, 32, 95}, -128, -128},
      {{0, 32, 20}, 64, 127},
      {{0, 10, 10}, 50, 127},    // range equal to the dead zone: full deflection, no division by 0
      {{0, 10, 10}, -50, -128},
      {{0, 10, 10}, 3, 0},
  };
  // Beyond the dead zone the rest of the range stretches to 127 upward and 128 downward: with dead
  // zone 8 and full scale 120, raw 100 gives 92 x 127 / 112 = 104, and -100 gives -105.
  for (const Case& c : cases)
    EXPECT_EQ(ScaleAnalogAxis(c.raw, &c.setup), c.expected)
        << c.setup.deadZone << "/" << c.setup.fullScale << " raw " << c.raw;
}

TEST(ShellUtilitiesTest, QuadScreenTest) {
  screenWidthLimit = 320 << 16;
  screenHeightLimit = 256 << 16;
  EXPECT_EQ(IsQuadOnScreen(Point(-10, 10), Point(400, 10), Point(-10, 20), Point(400, 20)), 1)
      << "corners on both sides, none inside";
  EXPECT_EQ(IsQuadOnScreen(Point(-1, 10), Point(-5, 10), Point(-1, 20), Point(-100, 20)), 0);
  EXPECT_EQ(IsQuadOnScreen(Point(10, -1), Point(20, -5), Point(10, -9), Point(30, -2)), 0);
  // The limit itself is already outside: x = 320 on a width of 320 does not count as visible.
  EXPECT_EQ(IsQuadOnScreen(Point(320, 1), Point(330, 5), Point(400, 9), Point(321, 2)), 0);
  EXPECT_EQ(IsQuadOnScreen(Point(10, 256), Point(20, 300), Point(10, 256), Point(30, 257)), 0);
  EXPECT_EQ(IsQuadOnScreen(Point(10, 255), Point(20, 300), Point(10, 256), Point(30, 257)), 1);
  screenHeightLimit = 127 << 16;
  EXPECT_EQ(IsQuadOnScreen(Point(10, 127), Point(20, 130), Point(10, 200), Point(30, 128)), 0);
  screenHeightLimit = 256 << 16;
}

TEST(ShellUtilitiesTest, TransposeAndDivide) {
  Matrix m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  Matrix t;
  TransposeMatrix(&m, &t);
  EXPECT_EQ(t.m[0][1], 4);
  EXPECT_EQ(t.m[2][0], 3);
  // Source and destination may be the same matrix, so an element must not be overwritten before
  // its mirror has been read.
  TransposeMatrix(&m, &m);
  EXPECT_EQ(m.m[1][2], 8);
  int32_t v[4] = {-7, 9, 100, 2};
  DivideVectorByW(v);
  EXPECT_EQ(v[0], -3);
  EXPECT_EQ(v[1], 4);
  EXPECT_EQ(v[2], 50);
  // A zero divisor leaves the vector as it was.
  int32_t zero[4] = {5, 6, 7, 0};
  DivideVectorByW(zero);
  EXPECT_EQ(zero[0], 5);
  // INT32_MIN / -1 does not fit in 32 bits, and a plain signed division of it traps on x86.
  int32_t extreme[4] = {INT32_MIN, 1, 1, -1};
  DivideVectorByW(extreme);  // no overflow trap
  EXPECT_EQ(extreme[1], -1);
}

TEST(ShellUtilitiesTest, PadTypes) {
  for (int t = 0; t < 10; ++t) EXPECT_EQ(IsSupportedPadType(t), t == 2 || t == 4 || t == 7 ? 1 : 0);
  // The type is the high half of the kind byte, 0x41 giving 4 and 0x73 giving 7, but a status of
  // 255 makes it 0 whatever the kind says.
  padBuffers[0].status = 0;
  padBuffers[0].kind = 0x41;
  padBuffers[1].status = 255;
  padBuffers[1].kind = 0x41;
  EXPECT_EQ(GetPad1Type(), 4);
  EXPECT_EQ(GetPad2Type(), 0);
  padBuffers[1].status = 0;
  padBuffers[1].kind = 0x73;
  EXPECT_EQ(GetPad2Type(), 7);
}
}  // namespace
