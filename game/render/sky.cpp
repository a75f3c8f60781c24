/*
 * Draws the sky as a band of textured cells laid out flat in screen space. The third column of the
 * camera matrix becomes two scroll offsets, and the world's vertical axis in camera space becomes
 * a roll turn about the view centre. Each cell is placed, wrapped, turned and tested against the
 * screen, then cut into eight quads that share the points of one small grid. The cell tables are
 * read in step with the loops through a cursor that each drawn sky rewinds.
 */
#include "game/render/sky.h"

#include <algorithm>
#include <cstring>

#include "game/render/race_drawing_setup.h"
#include "game/render/world_projection.h"
#include "game/world/race_views.h"
#include "port/console_maths.h"

uint8_t* skyCellCursor = nullptr;

namespace {
constexpr uint8_t kSkyCode = 0x2D;  // flat textured quad, raw texture
constexpr int kCellPacketBytes = 8 * 40;

struct Point {
  int32_t x, y;
};
// Works on the low 16 bits, as the packets store them, and adds in 32 bits so the sum cannot
// overflow. Halves are cut toward zero: -3 and 0 give -1.
Point Mid(Point a, Point b) {
  return {(static_cast<int16_t>(a.x) + static_cast<int16_t>(b.x)) / 2,
          (static_cast<int16_t>(a.y) + static_cast<int16_t>(b.y)) / 2};
}
uint32_t Pack(Point p) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16) | static_cast<uint16_t>(p.x);
}

// The eight sub-quads of a cell: corner points (of the 5 x 3 grid, row * 5 + column) and cell
// words, in packet order top left, top right, bottom left, bottom right.
struct SubQuad {
  uint8_t points[4];
  uint8_t words[4];
};
// The highest cell word used is 20, so a cell needs at least 21 words. Neighbouring quads name the
// same grid points, which keeps them joined after rounding.
constexpr SubQuad kCellQuads[8] = {
    {{0, 1, 5, 6}, {1, 9, 6, 15}},      {{1, 2, 6, 7}, {10, 4, 15, 17}},   {{2, 3, 7, 8}, {5, 11, 17, 19}},
    {{3, 4, 8, 9}, {12, 3, 19, 7}},     {{5, 6, 10, 11}, {6, 15, 0, 13}},  {{6, 7, 11, 12}, {16, 17, 13, 8}},
    {{7, 8, 12, 13}, {18, 19, 8, 14}},  {{8, 9, 13, 14}, {20, 7, 14, 2}},
};
}  // namespace

void DirectionToAngles(int32_t x, int32_t y, int32_t z, int16_t out[2]) {
  static constexpr int32_t kQuarter[4] = {0, 2048, 4096, 2048};
  int32_t h = 0, q = 0;
  if (z != 0) {
    h = FixedAtan(static_cast<int32_t>(std::clamp<int64_t>(-(int64_t{x} * 4096) / z, INT32_MIN, INT32_MAX)));
    q = (z < 0 ? 1 : 0) + (x < 0 ? 2 : 0);
  } else {
    h = x > 0 ? -1024 : x < 0 ? -3072 : 0;
  }
  const int32_t a = h - kQuarter[q];
  const int64_t rr = int64_t{z} * z + int64_t{x} * x;
  // The sum is capped before the root, so the pitch is exact only while the horizontal length
  // stays within about 46340.
  const int32_t r = FixedSqrt(static_cast<int32_t>(rr > INT32_MAX ? INT32_MAX : rr));
  int32_t p = 0;
  q = 0;
  if (r != 0) {
    p = FixedAtan(static_cast<int32_t>(int64_t{y} * 4096 / r));
    q = y < 0 ? 2 : 0;
  } else {
    p = y > 0 ? 1024 : y < 0 ? 3072 : 0;
  }
  int32_t b = p + kQuarter[q];
  if (b > 2047) b -= 4096;
  // For the direction (-4096, 0, 4096), h is 512, a is 512 - 4096 = -3584, and the heading 3584
  // folds to -512.
  int32_t heading = -a;
  if (heading > 2047) heading -= 4096;
  out[1] = static_cast<int16_t>(heading);
  out[0] = static_cast<int16_t>(-b);
}

void BuildSky(RaceView* view) {
  if (view->skyId != 0 && view->skyId != 1) {
    view->drawBlocks[0].drawEnv.clear = view->drawBlocks[1].drawEnv.clear = 1;
    return;
  }
  view->skyCells = skyCellTables[view->skyId];
  view->drawBlocks[0].drawEnv.clear = view->drawBlocks[1].drawEnv.clear = 0;

  // Scroll by heading and pitch of the viewing direction (the camera matrix's third column).
  const int16_t* cm = view->cameraMatrix;
  int16_t angles[2];
  DirectionToAngles(cm[2], cm[5], cm[8], angles);
  // A turn of 4096 becomes 1024 pixels, the width of four cells, so the band closes on itself.
  const int32_t sv = (angles[0] >> 2) - 128, sh = (angles[1] >> 2) - 128;

  // Roll: the world's vertical axis seen from the camera; the second row stretched by 16/15.
  const int16_t* ct = view->cameraTranspose;
  const int32_t ux = ct[1], uy = ct[4];
  int32_t n = FixedSqrt(ux * ux + uy * uy);
  // Looking straight up or down leaves no roll to measure; 1 avoids a division by zero.
  if (n == 0) n = 1;
  const int32_t cr = uy * 4096 / n, sr = ux * 4096 / n;
  const int32_t M[2][2] = {{cr, sr}, {-(4369 * sr) / 4096, (4369 * cr) / 4096}};
  auto turn = [&](Point p) {
    return Point{(M[0][0] * p.x + M[0][1] * p.y) >> 12, (M[1][0] * p.x + M[1][1] * p.y) >> 12};
  };

  const uint32_t pal = static_cast<uint32_t>(view->paletteOffset);
  uint32_t* entry = &view->currentDrawBlock->depthSortTable[kSkyEntry];
  const Point centre = {view->screenCentre[0], view->screenCentre[1]};
  skyCellCursor = reinterpret_cast<uint8_t*>(skyCellTables[view->skyId]);
  for (int row = 0; row < 8; ++row) {
    const int32_t y = -368 + 128 * row + sv;
    for (int32_t x0 : {-512, -256, 0, 256}) {
      Point c[4] = {{x0 - sh, y}, {x0 + 256 - sh, y}, {x0 - sh, y + 128}, {x0 + 256 - sh, y + 128}};
      bool below = false, above = false;
      for (const Point& p : c) below = below || p.x < -512, above = above || p.x > 512;
      // A cell reaching past 512 pixels moves a whole band width to the other side. At heading 0,
      // sh is -128 and the last cell spans 384 to 640, so it goes to -640 to -384.
      const int32_t shift = below ? 1024 : above ? -1024 : 0;
      for (Point& p : c) {
        p.x += shift;
        p = turn(p);
        p.x += centre.x, p.y += centre.y;
      }
      uint32_t cell[kSkyCellWords];
      std::memcpy(cell, skyCellCursor, sizeof cell);
      // Advance before the screen test, or a skipped cell would shift the texture words of the
      // cells after it.
      skyCellCursor += sizeof cell;
      if (!IsQuadOnScreen(Pack(c[0]), Pack(c[1]), Pack(c[2]), Pack(c[3]))) continue;
      // The 5 x 3 grid of the cell: edges halved twice, the middle row between them.
      Point g[15];
      g[0] = c[0], g[4] = c[1], g[10] = c[2], g[14] = c[3];
      g[2] = Mid(g[0], g[4]), g[1] = Mid(g[0], g[2]), g[3] = Mid(g[2], g[4]);
      g[12] = Mid(g[10], g[14]), g[11] = Mid(g[10], g[12]), g[13] = Mid(g[12], g[14]);
      g[5] = Mid(g[0], g[10]), g[9] = Mid(g[4], g[14]);
      g[6] = Mid(g[11], g[1]), g[7] = Mid(g[2], g[12]), g[8] = Mid(g[13], g[3]);
      uint8_t* packets = TakePacketSpace(kCellPacketBytes);
      if (!packets) return;
      for (int k = 0; k < 8; ++k) {
        uint8_t* packet = packets + 40 * k;
        const SubQuad& q = kCellQuads[k];
        PutWord(packet, 1, uint32_t{kSkyCode} << 24);
        for (int v = 0; v < 4; ++v) {
          PutWord(packet, 2 + 2 * v, Pack(g[q.points[v]]));
          // The first texture word of a quad also carries its palette, so the offset is added
          // there alone.
          PutWord(packet, 3 + 2 * v, cell[q.words[v]] + (v == 0 ? pal : 0));
        }
        if (IsQuadOnScreen(Pack(g[q.points[0]]), Pack(g[q.points[1]]), Pack(g[q.points[2]]), Pack(g[q.points[3]])))
          LinkPrimitiveWithLength(entry, packet, 9u << 24);
      }
    }
  }
}
