/*
 * Checks the polygon clipper, the numbering of texture pages and the redirection of moved texels
 * against fixed results. The clipper tests share the global gClipper: Window sets its bounds, Run
 * fills its input list, clips and copies out the result, and SetUp resets it before each test. The
 * last two tests call the page and move functions directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "backends/common/backend_interface.h"
#include "backends/common/clipper.h"
#include "backends/common/move_remap.h"
#include "tests/backends/sw_fixture.h"

namespace {
struct ClipperTest : ::testing::Test {
  void SetUp() override { ResetClipper(); }
  void Window(int x, int y, int w, int h) {
    const auto env = DrawEnvBytes(x, y, w, h);
    SetDrawWindow(env.data());
  }
  // The window set last stays in force from run to run. The result is a copy because the next run
  // overwrites the output list. The input must fit the clipper's fixed list, as nothing here
  // checks its length.
  std::vector<ClipVertex> Run(const std::vector<ClipVertex>& in, bool xOnly = false) {
    for (size_t i = 0; i < in.size(); ++i) gClipper.input.vertices[i] = in[i];
    gClipper.input.count = int16_t(in.size());
    if (xOnly) ClipPolygonX(gClipper.input, gClipper.output);
    else ClipInputPolygon();
    return {gClipper.output.vertices, gClipper.output.vertices + gClipper.output.count};
  }
};
ClipVertex V(int x, int y, int u = 0) { return ClipVertex{x, y, 0, u, 0, 0, 0, 0}; }
}  // namespace

TEST_F(ClipperTest, DrawWindowFromTheEnvironment) {
  // A y of 256 comes back as offset 0 with bottom 240, while 255 further down is kept and gives
  // bottom 255 + 20 = 275.
  Window(0, 256, 320, 240);
  EXPECT_EQ(gClipper.DrawOffsetX, 0);
  EXPECT_EQ(gClipper.DrawOffsetY, 0);
  EXPECT_EQ(gClipper.ClipWindow.right, 320);
  EXPECT_EQ(gClipper.ClipWindow.bottom, 240);
  Window(10, 255, 100, 20);
  EXPECT_EQ(gClipper.DrawOffsetY, 255);
  EXPECT_EQ(gClipper.ClipWindow.left, 10);
  EXPECT_EQ(gClipper.ClipWindow.bottom, 275);
  Window(0, 128, 320, 128);
  EXPECT_EQ(gClipper.ClipWindow.bottom, 256);
}

TEST_F(ClipperTest, XPassOrderAndCrossing) {
  Window(0, 0, 320, 256);
  // The output starts with the last input vertex. The edge from (400, 10) to (0, 100) meets x 320
  // after a fifth of its length, at y 10 + 90 / 5 = 28.
  const auto out = Run({V(0, 10), V(400, 10), V(0, 100)}, true);
  ASSERT_EQ(out.size(), 4u);
  const int expected[4][2] = {{0, 100}, {0, 10}, {320, 10}, {320, 28}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[size_t(i)].x, expected[i][0]) << i;
    EXPECT_EQ(out[size_t(i)].y, expected[i][1]) << i;
  }
}

TEST_F(ClipperTest, InclusiveBoundsAndTruncation) {
  Window(0, 0, 320, 256);
  // A vertex on the right bound stays; an edge from outside to it emits no crossing.
  EXPECT_EQ(Run({V(320, 10), V(325, 50), V(100, 50)}, true).size(), 4u);
  EXPECT_EQ(Run({V(320, 10), V(300, 50), V(100, 50)}, true).size(), 3u);
  // Every vertex above the top: nothing left.
  Window(0, 100, 320, 100);
  EXPECT_TRUE(Run({V(0, -5), V(10, -1), V(5, -20)}).empty());
  // u = 10 + trunc(0.5 * -7) = 7, truncation toward zero.
  Window(0, 0, 10, 256);
  // Two edges cross x 10 at their midpoint, and both must give u 7. Taken from its outside end,
  // the second would give 3 + trunc(3.5) = 6.
  const auto out = Run({V(0, 0, 10), V(20, 0, 3), V(0, 5, 10)}, true);
  // Without this flag the test would pass even if no vertex lay on the bound.
  bool found = false;
  for (const auto& v : out)
    if (v.x == 10) {
      EXPECT_EQ(v.u, 7);
      found = true;
    }
  EXPECT_TRUE(found);
}

TEST_F(ClipperTest, Lines) {
  Window(0, 0, 100, 100);
  auto in = Run({V(10, 10), V(50, 60)});
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].x, 10);
  EXPECT_EQ(in[1].x, 50);
  // A line is clipped as a closed polygon of two corners, there and back. One end outside gives
  // the inside end plus two crossings, 3 in all; both ends outside give two crossings each way, 4.
  EXPECT_EQ(Run({V(10, 10), V(150, 10)}).size(), 3u);
  EXPECT_EQ(Run({V(-10, 10), V(150, 10)}).size(), 4u);
}

TEST_F(ClipperTest, Shapes) {
  Window(0, 0, 100, 100);
  auto enclosing = Run({V(-50, -50), V(150, -50), V(150, 150), V(-50, 150)});
  ASSERT_EQ(enclosing.size(), 4u);
  for (const auto& v : enclosing) {
    EXPECT_TRUE(v.x == 0 || v.x == 100);
    EXPECT_TRUE(v.y == 0 || v.y == 100);
  }
  // Each edge of the diamond cuts off one window corner and so adds two crossings: the first meets
  // y 0 at x 70 and x 100 at y 30.
  EXPECT_EQ(Run({V(50, -20), V(120, 50), V(50, 120), V(-20, 50)}).size(), 8u);
}

TEST_F(ClipperTest, CrossedQuadStaysInsideTheLists) {
  // A bow-tie crossing the top and bottom alternately: every edge crosses both bounds.
  Window(0, 0, 100, 100);
  const auto out = Run({V(10, -50), V(90, 150), V(20, -50), V(80, 150)});
  EXPECT_LE(out.size(), size_t(CLIP_LIST_CAPACITY));
  // No input vertex is inside, and each of the four edges gives one crossing at the top and one at
  // the bottom.
  EXPECT_EQ(out.size(), 8u);
  for (const auto& v : out) {
    EXPECT_GE(v.y, 0);
    EXPECT_LE(v.y, 100);
  }
  // Crossing all four sides twice each.
  const auto wide = Run({V(-50, -50), V(150, 150), V(150, -50), V(-50, 150)});
  EXPECT_LE(wide.size(), size_t(CLIP_LIST_CAPACITY));
}

TEST(TexturePages, IndexRule) {
  // The cases fit index = column - 5 + 11 * row: column 10 in row 1 gives 5 + 11 = 16.
  struct Case {
    int column, row, index;
    bool valid;
  } cases[] = {{4, 0, -1, false}, {12, 1, 18, false}, {11, 1, 17, true}, {5, 0, 0, true}, {10, 1, 16, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(TexturePageIndex(PageWord(c.column, c.row)), c.index);
    EXPECT_EQ(TexturePageValid(c.index), c.valid);
  }
  // The row sits above six low bits, which hold the 5 here.
  EXPECT_EQ(PaletteRow(uint16_t((300 << 6) | 5)), 300);
  EXPECT_EQ(PaletteRow(0xFFFF), 511);  // bit 15 is not part of the row
}

TEST(MoveRemap, CellsAndRedirection) {
  ResetPacketFront();
  auto move = [](int dx, int dy, int sx, int sy) {
    std::vector<uint8_t> p(MOVE_SIZE, 0);
    p[PACKET_CODE] = CODE_DRAW_MOVE;
    PacketSetU16(p.data(), MOVE_DEST_X, uint16_t(dx));
    PacketSetU16(p.data(), MOVE_DEST_Y, uint16_t(dy));
    PacketSetU16(p.data(), MOVE_SRC_X, uint16_t(sx));
    PacketSetU16(p.data(), MOVE_SRC_Y, uint16_t(sy));
    RecordMove(p.data());
  };
  move(392, 448, 336, 288);
  // The source, x 336 and y 288, lies 16 right of 320 and 32 below 256. The page is 11, u is 16 *
  // 4 = 64 and v is 32.
  const MoveRemapEntry e = gPacketFront.MoveRemap.cells[1];
  EXPECT_EQ(e.page, 11);
  EXPECT_EQ(e.uOrigin, 64);
  EXPECT_EQ(e.vOrigin, 32);
  // Destinations outside the area change nothing, also those that truncation would fold into a
  // real cell.
  const MoveRemapTable before = gPacketFront.MoveRemap;
  move(448, 480, 320, 0);
  move(376, 448, 320, 0);
  // Measured from 384 in cells 8 wide, 380 gives -4 / 8, which truncates to 0 and would hit cell 0
  // if the sign were not checked.
  move(380, 448, 320, 0);
  move(400, 440, 320, 0);
  move(392, 448, 200, 0);  // source left of the texture area
  EXPECT_EQ(std::memcmp(&before, &gPacketFront.MoveRemap, sizeof before), 0);

  PacketBuilder p(LAYOUT_GOURAUD_TEXTURE, 0x34);
  p.tpage(PageWord(11, 1)).uv(0, 40, 200).uv(1, 50, 210).uv(2, 60, 220);
  // The first corner (40, 200) lies 8, 8 inside cell 1, whose texels start at (64, 32), so it
  // becomes (72, 40). The second, 18, 18 inside, becomes (82, 50).
  EXPECT_EQ(RedirectMovedTexels(p.data(), LAYOUT_GOURAUD_TEXTURE, 12), 11);
  EXPECT_EQ(p.bytes[12], 72);
  EXPECT_EQ(p.bytes[13], 40);
  EXPECT_EQ(p.bytes[24], 82);
  EXPECT_EQ(p.bytes[25], 50);
  // Cells are 32 texels square, eight to a row, starting at v 192: 40 / 32 + 8 * (38 / 32) = 9.
  EXPECT_EQ(MoveTexelCell(40, 230), 9);
  PacketBuilder low(LAYOUT_GOURAUD_TEXTURE, 0x34);
  low.uv(0, 40, 100);
  // v 100 lies above the cells, so the page and the coordinates stay as they were.
  EXPECT_EQ(RedirectMovedTexels(low.data(), LAYOUT_GOURAUD_TEXTURE, 12), 12);
  EXPECT_EQ(low.bytes[12], 40);
}
