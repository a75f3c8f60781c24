/*
 * Draws one near landscape tile as up to sixteen small textured quads. Each entry point runs one
 * instance of a shared template, which projects the missing fourth corner, rejects the tile or
 * picks its sub-quad lists, fills 25 points with their texture and colour words, then writes and
 * links the packets. Points are numbered row by row, five to a row, with the corners at 0, 4, 20
 * and 24. The tables are scratch memory overwritten by later tiles, except the x and z of the grid
 * tiles' points, which must be set up before the first draw.
 */
#include "game/render/near_landscape_tiles.h"

#include <algorithm>

#include "game/render/world_projection.h"
#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"

uint8_t* tileTextureCursor = nullptr;

namespace {
// Tiles run four to a row, 1024 units apart. Tile 5, point 7 gives x = 1024 + 2 * 256 = 1536 and z
// = 1024 + 256 = 1280.
BlockPoint InitialTilePoint(int t, int p) {
  return {static_cast<int16_t>(1024 * (t % 4) + 256 * (p % 5)), 0, static_cast<int16_t>(1024 * (t / 4) + 256 * (p / 5)),
          0};
}
}  // namespace

BlockPoint tilePointTable[16][25];
BlockPoint meshPointTable[25];
uint32_t nearUvTable[25];
uint32_t nearColourTable[25];

// The vertex order matters: vertex 0 is one of points 6, 8, 16 and 18 and vertex 1 is an odd
// point. The palette, page and packet code are stored per point on that basis, so a reordered
// entry would lose them.
const SubQuad kWholeList[16] = {
    {{6, 1, 5, 0}},     {{6, 5, 11, 10}},   {{16, 11, 15, 10}}, {{16, 15, 21, 20}},
    {{6, 7, 1, 2}},     {{6, 11, 7, 12}},   {{16, 17, 11, 12}}, {{16, 21, 17, 22}},
    {{8, 3, 7, 2}},     {{8, 7, 13, 12}},   {{18, 13, 17, 12}}, {{18, 17, 23, 22}},
    {{8, 9, 3, 4}},     {{8, 13, 9, 14}},   {{18, 19, 13, 14}}, {{18, 23, 19, 24}},
};
// The lists come in pairs that together cover the 16 cells. The list of ten holds the four cells
// on the 0-24 diagonal and the six on one side of it, the list of six the other side. Here vertex
// 0 is odd and vertex 1 is 6, 8, 16 or 18, the reverse of the flat list.
const SubQuad kFoldALists[4][10] = {
    {{{5, 6, 0, 1}}, {{1, 6, 2, 7}}, {{7, 8, 2, 3}}, {{3, 8, 4, 9}}, {{7, 6, 12, 11}}, {{13, 8, 12, 7}},
     {{9, 8, 14, 13}}, {{17, 18, 12, 13}}, {{13, 18, 14, 19}}, {{19, 18, 24, 23}}},
    {{{11, 6, 10, 5}}, {{15, 16, 10, 11}}, {{11, 16, 12, 17}}, {{21, 16, 20, 15}}, {{17, 16, 22, 21}},
     {{23, 18, 22, 17}}},
    {{{1, 6, 0, 5}}, {{11, 6, 10, 5}}, {{11, 6, 12, 7}}, {{15, 16, 10, 11}}, {{11, 16, 12, 17}},
     {{13, 18, 12, 17}}, {{21, 16, 20, 15}}, {{17, 16, 22, 21}}, {{23, 18, 22, 17}}, {{23, 18, 24, 19}}},
    {{{1, 6, 2, 7}}, {{7, 8, 2, 3}}, {{3, 8, 4, 9}}, {{13, 8, 12, 7}}, {{9, 8, 14, 13}}, {{13, 18, 14, 19}}},
};
// The same pairing about the 4-20 diagonal, whose cells sit in the lists of ten.
const SubQuad kFoldBLists[4][10] = {
    {{{5, 6, 0, 1}}, {{1, 6, 2, 7}}, {{7, 8, 2, 3}}, {{3, 8, 4, 9}}, {{11, 6, 10, 5}}, {{7, 6, 12, 11}},
     {{13, 8, 12, 7}}, {{15, 16, 10, 11}}, {{11, 16, 12, 17}}, {{21, 16, 20, 15}}},
    {{{9, 8, 14, 13}}, {{17, 18, 12, 13}}, {{13, 18, 14, 19}}, {{17, 16, 22, 21}}, {{23, 18, 22, 17}},
     {{19, 18, 24, 23}}},
    {{{9, 8, 4, 3}}, {{7, 8, 12, 13}}, {{9, 8, 14, 13}}, {{17, 16, 12, 11}}, {{17, 18, 12, 13}},
     {{13, 18, 14, 19}}, {{15, 16, 20, 21}}, {{17, 16, 22, 21}}, {{23, 18, 22, 17}}, {{19, 18, 24, 23}}},
    {{{5, 6, 0, 1}}, {{1, 6, 2, 7}}, {{7, 8, 2, 3}}, {{11, 6, 10, 5}}, {{7, 6, 12, 11}}, {{15, 16, 10, 11}}},
};
const int kFoldListLengths[4] = {10, 6, 10, 6};

// The step is truncated toward zero, so the last gap takes the remainder: from 0 to 10 the step is
// 2 and the points are 2, 4 and 6.
void QuarterSteps(int32_t a, int32_t b, int32_t out[3]) {
  const int32_t d = (b - a) / 4;
  for (int i = 0; i < 3; ++i) out[i] = a + (i + 1) * d;
}

// 1366 / 4096 stands for one third. Truncation makes the result depend on the starting end: 0 to
// 10 gives 3 and 6, while 10 to 0 gives 7 and 4.
void ThirdSteps(int32_t a, int32_t b, int32_t out[2]) {
  const int32_t s = (b - a) * 1366 / 4096;
  out[0] = a + s;
  out[1] = a + 2 * s;
}

namespace {
// FoldA creases along the diagonal from point 0 to 24, FoldB along the one from 4 to 20.
enum class Shape { Flat, FoldA, FoldB };

constexpr uint8_t kCode = 0x3C;
// A tag word and twelve data words, three for each of four vertices: 13 * 4 = 52.
constexpr int kPacketBytes = 52;

// One coordinate of the 25 points: v[20], v[24], v[0], v[4] are the corners on entry.
void InterpolateCoordinate(int32_t v[25], Shape shape, bool meshFoldB) {
  auto quarter = [&](int a, int b, int p0, int p1, int p2) {
    int32_t s[3];
    QuarterSteps(v[a], v[b], s);
    v[p0] = s[0], v[p1] = s[1], v[p2] = s[2];
  };
  auto third = [&](int a, int b, int p0, int p1) {
    int32_t s[2];
    ThirdSteps(v[a], v[b], s);
    v[p0] = s[0], v[p1] = s[1];
  };
  // The four edges come first because the inner rows start and end on edge points.
  quarter(20, 24, 21, 22, 23);
  quarter(20, 0, 15, 10, 5);
  quarter(24, 4, 19, 14, 9);
  quarter(0, 4, 1, 2, 3);
  switch (shape) {
    case Shape::Flat:
      quarter(5, 9, 6, 7, 8);
      quarter(10, 14, 11, 12, 13);
      quarter(15, 19, 16, 17, 18);
      return;
    case Shape::FoldA:
      // The crease is stepped straight from corner to corner. Rows 1 and 3 then have two points
      // left between the crease and the far edge, hence thirds.
      quarter(0, 24, 6, 12, 18);
      third(6, 9, 7, 8);
      third(15, 18, 16, 17);
      break;
    case Shape::FoldB:
      quarter(4, 20, 8, 12, 16);
      if (meshFoldB) {
        third(5, 8, 6, 7);
        third(16, 19, 17, 18);
      } else {
        third(8, 5, 7, 6);
        third(19, 16, 18, 17);
      }
      break;
  }
  // Reached by the folded shapes alone: point 12 lies on the crease, so its two neighbours are
  // halfway to the edges.
  v[11] = (v[10] + v[12]) / 2;
  v[13] = (v[12] + v[14]) / 2;
}

// Halving and row steps of the texture words (two bytes) or colour words (three bytes), byte by
// byte; the corners are in place on entry, everything else gets 0 in the bytes not stepped.
void InterpolateBytes(uint32_t w[25], int bytes) {
  // Each byte is averaged separately, so no carry spills into the next one: 255 and 1 give 128.
  auto half = [&](int a, int b) {
    uint32_t out = 0;
    for (int k = 0; k < bytes; ++k) {
      const uint32_t x = (w[a] >> (8 * k)) & 0xFF, y = (w[b] >> (8 * k)) & 0xFF;
      out |= ((x + y) >> 1) << (8 * k);
    }
    return out;
  };
  // The middle of an edge must be computed before its quarter points, which are averaged from it.
  w[2] = half(0, 4), w[1] = half(0, 2), w[3] = half(2, 4);
  w[10] = half(0, 20), w[5] = half(0, 10), w[15] = half(10, 20);
  w[14] = half(4, 24), w[9] = half(4, 14), w[19] = half(14, 24);
  w[22] = half(20, 24), w[21] = half(20, 22), w[23] = half(22, 24);
  for (int row = 1; row <= 3; ++row) {
    const int first = 5 * row;
    int32_t step[3];
    // Inner rows add a truncated quarter step to the previous point. A byte going from 10 to 21
    // has step 11 / 4 = 2, giving 12, 14 and 16.
    for (int k = 0; k < bytes; ++k)
      step[k] = (static_cast<int32_t>((w[first + 4] >> (8 * k)) & 0xFF) - static_cast<int32_t>((w[first] >> (8 * k)) & 0xFF)) / 4;
    for (int c = 1; c <= 3; ++c) {
      uint32_t out = 0;
      for (int k = 0; k < bytes; ++k) {
        const int32_t previous = static_cast<int32_t>((w[first + c - 1] >> (8 * k)) & 0xFF);
        out |= static_cast<uint32_t>((previous + step[k]) & 0xFF) << (8 * k);
      }
      w[first + c] = out;
    }
  }
}

bool IsCorner(int p) { return p == 0 || p == 4 || p == 20 || p == 24; }
bool IsCentre(int p) { return p == 6 || p == 8 || p == 16 || p == 18; }

ScreenPoint Slot(int s) {
  return {GeometryRegisters.screenX[s], GeometryRegisters.screenY[s], GeometryRegisters.screenZ[s]};
}

// Bounds a written quad to 640 by 576 pixels, however far out its points project.
ScreenPoint ClampSubQuadPoint(ScreenPoint p) {
  p.x = std::clamp(p.x, -160, 480);
  p.y = std::clamp(p.y, -160, 416);
  return p;
}

// The shape and tile kind are template parameters, so their tests are settled at compile time. The
// corners arrive in the order of points 20, 24, 0 and 4.
template <bool kMesh, Shape kShape>
void DrawNearTile(const NearTile& t) {
  // 1. The fourth corner; the block drawer projected the other three into slots 2, 3, 0.
  ScreenPoint corner[4];
  // For fold B the block drawer's third projected corner is number 3, so number 2 is the one still
  // to be projected.
  const int fourth = kShape == Shape::FoldB ? 2 : 3;
  corner[0] = Slot(2);
  corner[1] = Slot(3);
  corner[kShape == Shape::FoldB ? 3 : 2] = Slot(0);
  corner[fourth] = ProjectVertex(t.corners[fourth]->x, t.corners[fourth]->y, t.corners[fourth]->z);

  // 2. Nothing beyond the projection plane, or nothing on the screen: nothing at all.
  if (corner[0].z == 0 && corner[1].z == 0 && corner[2].z == 0 && corner[3].z == 0) return;
  if (!IsQuadOnScreen(PackScreenPoint(corner[0]), PackScreenPoint(corner[1]), PackScreenPoint(corner[2]),
                      PackScreenPoint(corner[3])))
    return;

  // 3. Which half of a folded tile is drawn over the other.
  const SubQuad* lists[2] = {kWholeList, nullptr};
  int lengths[2] = {16, 0};
  if constexpr (kShape != Shape::Flat) {
    // A negative area marks a half that is not to be seen. With both negative the tile is dropped;
    // otherwise the sign of the second half alone picks the pair, lists 0 and 1 when it is
    // visible, 2 and 3 when not.
    const int32_t first = GeometryRegisters.signedArea;
    const int32_t second = kShape == Shape::FoldA ? BandArea(corner[3], corner[2], corner[1])
                                                  : BandArea(corner[2], corner[0], corner[3]);
    if (first < 0 && second < 0) return;
    const int pair = second >= 0 ? 0 : 2;
    const SubQuad (*fold)[10] = kShape == Shape::FoldA ? kFoldALists : kFoldBLists;
    lists[0] = fold[pair], lists[1] = fold[pair + 1];
    lengths[0] = kFoldListLengths[pair], lengths[1] = kFoldListLengths[pair + 1];
  }

  // 4. Points.
  BlockPoint* points = kMesh ? meshPointTable : tilePointTable[std::clamp(t.tile, 0, 15)];
  {
    static constexpr int kCornerPoint[4] = {20, 24, 0, 4};
    // Mesh fold-B tiles take x and y of points 6, 7, 17 and 18 from the other end of their rows.
    const bool otherEnd = kMesh && kShape == Shape::FoldB;
    int32_t x[25], y[25], z[25];
    for (int c = 0; c < 4; ++c) {
      x[kCornerPoint[c]] = t.corners[c]->x;
      y[kCornerPoint[c]] = t.corners[c]->y;
      z[kCornerPoint[c]] = t.corners[c]->z;
    }
    InterpolateCoordinate(y, kShape, otherEnd);
    if constexpr (kMesh) {
      InterpolateCoordinate(x, kShape, otherEnd);
      InterpolateCoordinate(z, kShape, false);
      for (int p = 0; p < 25; ++p)
        points[p] = {static_cast<int16_t>(x[p]), static_cast<int16_t>(y[p]), static_cast<int16_t>(z[p]), 0};
    } else {
      // The x and z of a grid tile stay as the reset left them.
      for (int p = 0; p < 25; ++p) points[p].y = static_cast<int16_t>(y[p]);
    }
  }

  // 5. Texture words and 6. colour words, with each point's role already in place.
  uint32_t* uv = nearUvTable;
  uint32_t* colour = nearColourTable;
  // The palette offset goes into this word alone because the palette half handed to the other
  // points is read back from it.
  uv[20] = t.texture.corners[0] + t.paletteOffset;
  uv[24] = t.texture.corners[1];
  uv[0] = t.texture.corners[2];
  uv[4] = t.texture.corners[3];
  colour[20] = t.colours[0];
  colour[24] = t.colours[1];
  colour[0] = t.colours[2];
  colour[4] = t.colours[3];
  InterpolateBytes(uv, 2);
  InterpolateBytes(colour, 3);
  const uint32_t palette = uv[20] & 0xFFFF0000u, page = t.texture.corners[1] & 0xFFFF0000u;
  for (int p = 0; p < 25; ++p) {
    // Corners serve as vertex 2 or 3 in the lists, where the upper half of the texture word is not
    // needed.
    if (IsCorner(p)) continue;
    const bool odd = p % 2 == 1;
    const bool vertex0 = kShape == Shape::Flat ? IsCentre(p) : odd;
    const bool vertex1 = kShape == Shape::Flat ? odd : IsCentre(p);
    if (vertex0) {
      uv[p] |= palette;
      colour[p] |= uint32_t{kCode} << 24;
    } else if (vertex1) {
      uv[p] |= page;
    }
  }

  // 7. Every packet of the tile goes into the entry of the block drawer's depth key.
  uint32_t* entry = t.landscapeEntry + DepthKey(Slot(2).z, Slot(3).z, Slot(0).z) / 4;

  // 8. The sub-quads.
  for (int l = 0; l < 2; ++l) {
    const bool clamp = !(kShape == Shape::FoldB && !kMesh && l == 0);
    for (int e = 0; e < lengths[l]; ++e) {
      const SubQuad& q = lists[l][e];
      ScreenPoint s[4];
      for (int v = 0; v < 3; ++v) s[v] = ProjectVertex(points[q.p[v]].x, points[q.p[v]].y, points[q.p[v]].z);
      // A mesh sub-quad facing away is skipped before it takes any packet space.
      if (kMesh && BandArea(s[0], s[1], s[2]) < 0) continue;
      s[3] = ProjectVertex(points[q.p[3]].x, points[q.p[3]].y, points[q.p[3]].z);
      uint8_t* packet = TakePacketSpace(kPacketBytes);
      // When packet space runs out the rest of the tile is dropped; the packets already linked
      // stay valid.
      if (!packet) return;
      for (int v = 0; v < 4; ++v) {
        const ScreenPoint at = clamp ? ClampSubQuadPoint(s[v]) : s[v];
        // Word 0 is left for the link tag. Vertex 3 fills words 10, 11 and 12, the last of the
        // packet.
        PutWord(packet, 1 + 3 * v, colour[q.p[v]]);
        PutWord(packet, 2 + 3 * v, PackScreenPoint(at));
        PutWord(packet, 3 + 3 * v, uv[q.p[v]]);
      }
      LinkPrimitiveWithLength(entry, packet, 12u << 24);
    }
  }
}
}  // namespace

void DrawGridTileNear(const NearTile& t) { DrawNearTile<false, Shape::Flat>(t); }
void DrawGridTileNearFoldA(const NearTile& t) { DrawNearTile<false, Shape::FoldA>(t); }
void DrawGridTileNearFoldB(const NearTile& t) { DrawNearTile<false, Shape::FoldB>(t); }
void DrawMeshTileNear(const NearTile& t) { DrawNearTile<true, Shape::Flat>(t); }
void DrawMeshTileNearFoldA(const NearTile& t) { DrawNearTile<true, Shape::FoldA>(t); }
void DrawMeshTileNearFoldB(const NearTile& t) { DrawNearTile<true, Shape::FoldB>(t); }

void ResetNearLandscapeTilesState() {
  for (int t = 0; t < 16; ++t)
    for (int p = 0; p < 25; ++p) tilePointTable[t][p] = InitialTilePoint(t, p);
  std::fill(std::begin(meshPointTable), std::end(meshPointTable), BlockPoint{});
  std::fill(std::begin(nearUvTable), std::end(nearUvTable), 0u);
  std::fill(std::begin(nearColourTable), std::end(nearColourTable), 0u);
}

namespace {
// The table holds its x and z from program start.
const bool kTilePointsReady = (ResetNearLandscapeTilesState(), true);
}  // namespace
