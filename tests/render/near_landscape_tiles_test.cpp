// The near-tile drawers: the interpolation steps, the sub-quad lists, the fold facing choice, the
// point roles, the per-sub-quad tests of mesh tiles and the screen clamp.
#include <set>

#include "tests/render/world_test_support.h"

namespace {

using Drawer = void (*)(const NearTile&);

class NearTileTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    CopLoadMatrix(CopMatrix::Rotation, &view->viewMatrix[0]);
    GeometryRegisters.translation = {-512, 100, 200};
  }
  // The corners of tile 0 of a grid block at their layout places, unless given.
  void GridCorners() {
    const int points[4] = {5, 6, 0, 1};
    for (int c = 0; c < 4; ++c)
      corners[c] = {gridPointXZ[points[c]][0], static_cast<int16_t>(c == 3 ? -40 : 0), gridPointXZ[points[c]][1], 0};
  }
  // What the block drawer leaves: corners 0, 1, 2 (fold B: 0, 1, 3) in slots 2, 3, 0 and the first
  // triangle's band area, unless `first` overrides it.
  NearTile Prepare(bool foldB, uint32_t pal = 0, int32_t first = 0, bool overrideFirst = false) {
    const ScreenPoint s0 = ProjectVertex(corners[0].x, corners[0].y, corners[0].z);
    const ScreenPoint s1 = ProjectVertex(corners[1].x, corners[1].y, corners[1].z);
    const BlockPoint& third = corners[foldB ? 3 : 2];
    const ScreenPoint s2 = ProjectVertex(third.x, third.y, third.z);
    const ScreenPoint slots[3] = {s0, s1, s2};
    const int order[3] = {2, 3, 0};
    for (int k = 0; k < 3; ++k) {
      GeometryRegisters.screenX[order[k]] = slots[k].x;
      GeometryRegisters.screenY[order[k]] = slots[k].y;
      GeometryRegisters.screenZ[order[k]] = slots[k].z;
    }
    GeometryRegisters.signedArea = overrideFirst ? first : BandArea(s0, s1, s2);
    NearTile t{};
    for (int c = 0; c < 4; ++c) t.corners[c] = &corners[c];
    t.landscapeEntry = DepthEntry(view, kLandscapeEntry);
    t.tile = 0;
    t.colours[0] = 0x3C102030, t.colours[1] = 0x3C506070, t.colours[2] = 0x3C90A0B0, t.colours[3] = 0x3CD0E0F0;
    t.texture = SquareTexture();
    t.paletteOffset = pal;
    return t;
  }
  uint32_t Projected(const BlockPoint& p) { return PackScreenPoint(ProjectVertex(p.x, p.y, p.z)); }
  BlockPoint corners[4];
};

TEST_F(NearTileTest, QuarterAndThirdStepsTruncateTowardZero) {
  struct Case {
    int32_t a, b, q[3];
  } quarters[] = {{0, 3, {0, 0, 0}}, {0, -5, {-1, -2, -3}}, {0, 8, {2, 4, 6}}, {100, 0, {75, 50, 25}}};
  for (const Case& c : quarters) {
    int32_t out[3];
    QuarterSteps(c.a, c.b, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(c.q, c.q + 3)) << c.a << " " << c.b;
  }
  struct Third {
    int32_t a, b, t[2];
  } thirds[] = {{10, 13, {11, 12}}, {10, 12, {10, 10}}, {10, 7, {9, 8}}, {0, 3000, {1000, 2000}}};
  for (const Third& c : thirds) {
    int32_t out[2];
    ThirdSteps(c.a, c.b, out);
    EXPECT_EQ(out[0], c.t[0]) << c.a << " " << c.b;
    EXPECT_EQ(out[1], c.t[1]) << c.a << " " << c.b;
  }
}

// Every list pair covers the 16 sub-cells once, and a fold's sub-cells on the diagonal are split
// (the edge from vertex 1 to vertex 2) along the fold.
TEST_F(NearTileTest, ListPairsCoverTheTileAndSplitAlongTheFold) {
  auto cellOf = [](const SubQuad& q) {
    int row = 4, column = 4;
    for (uint8_t p : q.p) row = std::min(row, p / 5), column = std::min(column, p % 5);
    return row * 4 + column;
  };
  std::set<int> whole;
  for (const SubQuad& q : kWholeList) whole.insert(cellOf(q));
  EXPECT_EQ(whole.size(), 16u);
  struct Fold {
    const SubQuad (*lists)[10];
    std::set<int> diagonal;
    bool (*onFold)(int row, int column);
  } folds[] = {{kFoldALists, {0, 6, 12, 18, 24}, [](int r, int c) { return r == c; }},
               {kFoldBLists, {4, 8, 12, 16, 20}, [](int r, int c) { return r + c == 3; }}};
  for (const Fold& f : folds) {
    for (int pair : {0, 2}) {
      std::set<int> cells;
      for (int l = pair; l < pair + 2; ++l) {
        for (int e = 0; e < kFoldListLengths[l]; ++e) {
          const SubQuad& q = f.lists[l][e];
          const int cell = cellOf(q);
          EXPECT_TRUE(cells.insert(cell).second) << "cell " << cell << " twice";
          if (f.onFold(cell / 4, cell % 4)) {
            EXPECT_TRUE(f.diagonal.count(q.p[1]) && f.diagonal.count(q.p[2])) << "cell " << cell;
          }
        }
      }
      EXPECT_EQ(cells.size(), 16u);
    }
  }
}

TEST_F(NearTileTest, PointsCarryTheirRolesAndThePaletteOffsetMovesOnlyThePalette) {
  struct Case {
    Drawer draw;
    bool foldB;
  } cases[] = {{DrawGridTileNear, false}, {DrawGridTileNearFoldA, false}, {DrawGridTileNearFoldB, true}};
  for (const Case& c : cases) {
    ClearFrameTables(0);
    GridCorners();
    c.draw(Prepare(c.foldB, 0xE0000));
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_EQ(packets.size(), 16u);
    for (const WalkedPacket& p : packets) {
      EXPECT_EQ(p.code(), 0x3C);
      EXPECT_EQ(p.word(3) >> 16, 0x7800u + 14) << "vertex 0 carries the palette word";
      EXPECT_EQ(p.word(6) >> 16, 0x0005u) << "vertex 1 carries the page word";
    }
  }
  // Halving rounds down: u 0 at P0 and 63 at P4 gives P2 = 31, P1 = 15, P3 = 47.
  EXPECT_EQ(nearUvTable[2] & 0xFF, 31u);
  EXPECT_EQ(nearUvTable[1] & 0xFF, 15u);
  EXPECT_EQ(nearUvTable[3] & 0xFF, 47u);
  EXPECT_EQ(nearUvTable[20], SquareTexture().corners[0] + 0xE0000);
}

TEST_F(NearTileTest, FoldedTileFacingChoosesItsListsAndAGridTileWritesAllSixteen) {
  struct Case {
    Drawer draw;
    bool foldB;
    int32_t first;          // the first-triangle value the block drawer left
    bool secondFacing;      // corner 3 (fold A) or corner 2 (fold B) folded to face away
    int packets;
    const SubQuad* firstLinked;  // the first sub-quad linked: the first list's first entry
  } cases[] = {
      {DrawGridTileNearFoldA, false, -1, true, 0, nullptr},
      {DrawGridTileNearFoldA, false, -1, false, 16, &kFoldALists[0][0]},
      {DrawGridTileNearFoldA, false, 500, true, 16, &kFoldALists[2][0]},
      {DrawGridTileNearFoldA, false, 500, false, 16, &kFoldALists[0][0]},
      {DrawGridTileNearFoldB, true, -1, true, 0, nullptr},
      {DrawGridTileNearFoldB, true, -1, false, 16, &kFoldBLists[0][0]},
      {DrawGridTileNearFoldB, true, 500, true, 16, &kFoldBLists[2][0]},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    GridCorners();
    // The second triangle faces away when its free corner is pulled across the fold.
    if (c.secondFacing) {
      BlockPoint& free = corners[c.foldB ? 2 : 3];
      free.x = static_cast<int16_t>(c.foldB ? 3000 : -2000);
      free.z = static_cast<int16_t>(c.foldB ? 3000 : 3000);
    }
    c.draw(Prepare(c.foldB, 0, c.first, true));
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_EQ(static_cast<int>(packets.size()), c.packets) << c.first << " " << c.secondFacing;
    if (!c.firstLinked) continue;
    // The walk draws the last linked first; the first linked is drawn last.
    const WalkedPacket& last = packets.back();
    auto at = [&](int p) {
      const BlockPoint& q = tilePointTable[0][p];
      ScreenPoint s = ProjectVertex(q.x, q.y, q.z);
      // A grid fold-B tile's first list keeps the projection's range.
      if (!c.foldB) {
        s.x = std::clamp(s.x, -160, 480);
        s.y = std::clamp(s.y, -160, 416);
      }
      return PackScreenPoint(s);
    };
    for (int v = 0; v < 4; ++v) EXPECT_EQ(last.word(2 + 3 * v), at(c.firstLinked->p[v])) << v;
  }
}

TEST_F(NearTileTest, MeshSubQuadsFacingAwayWriteNothingWhileGridSubQuadsAreAllWritten) {
  GridCorners();
  // Seen from below: every sub-quad faces away.
  GeometryRegisters.translation = {-512, -100, 200};
  DrawGridTileNear(Prepare(false));
  EXPECT_EQ(Walk().size(), 16u);
  ClearFrameTables(0);
  const size_t before = PacketBytesUsed();
  DrawMeshTileNear(Prepare(false));
  EXPECT_EQ(Walk().size(), 0u);
  EXPECT_EQ(PacketBytesUsed(), before);
  // Seen from above the mesh tile writes all of them.
  GeometryRegisters.translation = {-512, 100, 200};
  DrawMeshTileNear(Prepare(false));
  EXPECT_EQ(Walk().size(), 16u);
}

TEST_F(NearTileTest, SubQuadPointsAreClampedExceptInTheFirstFoldBList) {
  GridCorners();
  // Close under the camera: the tile's points spread far beyond the screen.
  GeometryRegisters.translation = {-1500, 40, 170};
  DrawGridTileNear(Prepare(false));
  bool reached = false;
  for (const WalkedPacket& p : Walk()) {
    for (int v = 0; v < 4; ++v) {
      const int16_t x = p.x(8 + 12 * v), y = p.y(8 + 12 * v);
      EXPECT_TRUE(x >= -160 && x <= 480 && y >= -160 && y <= 416) << x << "," << y;
      reached = reached || x == -160 || x == 480 || y == 416;
    }
  }
  EXPECT_TRUE(reached);
  ClearFrameTables(0);
  DrawGridTileNearFoldB(Prepare(true, 0, 100, true));
  bool beyond = false;
  for (const WalkedPacket& p : Walk())
    for (int v = 0; v < 4; ++v) beyond = beyond || p.x(8 + 12 * v) < -160 || p.y(8 + 12 * v) > 416;
  EXPECT_TRUE(beyond) << "the first fold-B list keeps the projection's range";
}

TEST_F(NearTileTest, TileBehindTheProjectionPlaneOrOffScreenDrawsNothing) {
  GridCorners();
  const BlockPoint before = tilePointTable[0][12];
  GeometryRegisters.translation = {-512, 100, -5000};  // all four corners behind the camera
  DrawGridTileNear(Prepare(false));
  EXPECT_TRUE(Walk().empty());
  GeometryRegisters.translation = {-30000, 100, 2000};  // all left of the screen
  DrawGridTileNear(Prepare(false));
  EXPECT_TRUE(Walk().empty());
  EXPECT_EQ(std::memcmp(&tilePointTable[0][12], &before, sizeof before), 0);
}

TEST_F(NearTileTest, ThreeCornersAtTheProjectionPlaneDrawIntoTheBaseEntry) {
  GridCorners();
  // Corners 0, 1, 2 at depth 0 (in front of the plane), corner 3 beyond it.
  corners[0].z = corners[1].z = corners[2].z = 0;
  corners[3].z = 1500;
  GeometryRegisters.translation = {-512, 100, 50};
  DrawGridTileNear(Prepare(false));
  const std::vector<WalkedPacket> packets = Walk();
  ASSERT_EQ(packets.size(), 16u);
  for (const WalkedPacket& p : packets) EXPECT_EQ(p.entry, kLandscapeEntry);
}

}  // namespace
