// Packets through the drawing exports into the batch and onto a 640 x 480 RGB565 target.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "backends/common/move_remap.h"
#include "backends/software/batch.h"
#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {
uint16_t BlendHalfOf(uint16_t s) { return uint16_t(((s & 0xE79C) >> 1) + ((s >> 1) & (0xE79C >> 1))); }
struct BatchTest : SoftwareBackendTest {
  void SetUp() override { Start(640, 480); }
  // Page 0 filled with texel 1 and colour-table row 0 slot 1 set to `colour`.
  void SolidPage(int row, uint16_t colour) {
    Upload(0, row, 16, 1, ImageData(std::vector<uint16_t>(16, colour)));
    std::vector<uint16_t> zeros(64 * 256, 0);
    Upload(320, 0, 64, 256, ImageData(zeros));
    LoadTextures();
  }
};
}  // namespace

TEST_F(BatchTest, ScalingAndShade) {
  PacketBuilder p(LAYOUT_FLAT, 0x20, 64, 64, 64);
  p.xy(0, 319, 255).xy(1, 300, 250).xy(2, 310, 200);
  DrawFlat(p.data(), 0);
  ASSERT_EQ(gBatch.batchCount, 1u);
  const BatchRecord& r = gBatch.PolygonBatch[0];
  bool corner = false;
  for (int i = 0; i < r.count; ++i) {
    corner = corner || (r.vertices[i].x == 638 && r.vertices[i].y == 478);
    EXPECT_EQ(r.vertices[i].r, 16 << 16);
  }
  EXPECT_TRUE(corner);
  EXPECT_EQ(gBatch.PolygonBatchMode[0], BATCH_FLAT);
  EXPECT_EQ(gBatch.PolygonBatchPage[0], UNTEXTURED_PAGE);
  PacketBuilder raw(LAYOUT_FLAT_TEXTURE, 0x25, 64, 64, 64);
  raw.xy(0, 10, 10).xy(1, 20, 10).xy(2, 10, 20).tpage(PageWord(5, 0)).palette(uint16_t((300 << 6) | 5));
  DrawFlatTexture(raw.data(), 0);
  ASSERT_EQ(gBatch.batchCount, 2u);
  EXPECT_EQ(gBatch.PolygonBatch[1].vertices[0].g, 31 << 16);
  EXPECT_EQ(gBatch.PolygonBatchClut[1], 44);
}

TEST(ConvertShadeRule, DoublesAndClamps) {
  ResetSoftwareBackend();
  struct Case {
    int c;
    bool raw;
    int level;
  } cases[] = {{100, false, 25}, {200, false, 31}, {128, false, 31}, {10, true, 31}, {0, false, 0}};
  for (const Case& c : cases) {
    gBatch.rawTextureFlag = c.raw;
    int32_t r = c.c, g = c.c, b = c.c;
    ConvertShade(&r, &g, &b);
    EXPECT_EQ(r, c.level << 16) << c.c;
  }
}

TEST_F(BatchTest, UntexturedSemiTransparencyChangesNothing) {
  auto draw = [&](uint8_t code) {
    Start(640, 480, true, 0x1234);
    PacketBuilder p(LAYOUT_GOURAUD, code, 100, 20, 60);
    p.xy(0, 10, 10).xy(1, 100, 30).xy(2, 40, 120).rgb(1, 0, 128, 10).rgb(2, 50, 50, 200);
    DrawGouraud(p.data(), 0);
    RenderScene();
    return target.pixels;
  };
  EXPECT_EQ(draw(0x30), draw(0x32));
}

TEST_F(BatchTest, GouraudTexture4SplitsIntoTwoTriangles) {
  PacketBuilder p(LAYOUT_GOURAUD_TEXTURE4, 0x3C);
  p.xy(0, 10, 10).xy(1, 50, 10).xy(2, 10, 50).xy(3, 50, 50).tpage(PageWord(5, 0));
  p.uv(0, 0, 0).uv(1, 40, 0).uv(2, 0, 40).uv(3, 40, 40);
  DrawGouraudTexture4(p.data(), 0);
  ASSERT_EQ(gBatch.batchCount, 2u);
  // Corners 0, 1, 2 and 1, 3, 2 (scaled by 2 and 1.875), each as a cycle.
  auto corners = [](const BatchRecord& r) {
    std::set<std::pair<int, int>> c;
    for (int i = 0; i < r.count; ++i) c.insert({r.vertices[i].x, r.vertices[i].y});
    return c;
  };
  using C = std::set<std::pair<int, int>>;
  EXPECT_EQ(corners(gBatch.PolygonBatch[0]), (C{{20, 18}, {100, 18}, {20, 93}}));
  EXPECT_EQ(corners(gBatch.PolygonBatch[1]), (C{{100, 18}, {100, 93}, {20, 93}}));
  // One triangle wholly outside the window: one record.
  RenderScene();
  const auto env = DrawEnvBytes(0, 0, 30, 256);
  PutDrawEnv(env.data());
  PacketBuilder q(LAYOUT_GOURAUD_TEXTURE4, 0x3C);
  q.xy(0, 10, 10).xy(1, 100, 10).xy(2, 100, 50).xy(3, 100, 60).tpage(PageWord(5, 0));
  DrawGouraudTexture4(q.data(), 0);
  EXPECT_EQ(gBatch.batchCount, 1u);
}

TEST_F(BatchTest, LineRules) {
  PacketBuilder f(LAYOUT_LINE_FLAT4, 0x4C, 255, 0, 0);
  f.xy(0, 0, 0).xy(1, 10, 0).xy(2, 10, 10).xy(3, 0, 10);
  DrawLineFlat4(f.data(), 0);
  ASSERT_EQ(gBatch.batchCount, 4u);
  const int pairs[4][2] = {{0, 1}, {2, 3}, {0, 3}, {1, 2}};
  const int xs[4] = {0, 20, 20, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gBatch.PolygonBatch[i].vertices[0].x, xs[pairs[i][0]]);
    EXPECT_EQ(gBatch.PolygonBatch[i].vertices[1].x, xs[pairs[i][1]]);
    EXPECT_EQ(gBatch.PolygonBatch[i].vertices[0].r, 31 << 16);  // 255 >> 3, no doubling
  }
  RenderScene();
  // Flat lines ignore the draw window; a Gouraud line crossing its side is dropped whole.
  Start(640, 480);
  const auto env = DrawEnvBytes(0, 0, 100, 100);
  PutDrawEnv(env.data());
  PacketBuilder f2(LAYOUT_LINE_FLAT2, 0x40, 255, 255, 255);
  f2.xy(0, 0, 5).xy(1, 400, 5);
  DrawLineFlat2(f2.data(), 0);
  PacketBuilder g(LAYOUT_LINE_GOURAUD, 0x50);
  g.xy(0, 50, 20).xy(1, 200, 20);
  DrawLineGouraud(g.data(), 0);
  EXPECT_EQ(gBatch.batchCount, 1u);
  RenderScene();
  EXPECT_EQ(target.at(639, 9), Rgb565(31, 31, 31));
  EXPECT_EQ(target.at(0, 9), Rgb565(31, 31, 31));
  // A Gouraud line inside the window, semi-transparent or not, is drawn.
  PacketBuilder g2(LAYOUT_LINE_GOURAUD, 0x52, 64, 0, 0);
  g2.xy(0, 10, 50).xy(1, 60, 50);
  DrawLineGouraud(g2.data(), 0);
  RenderScene();
  EXPECT_EQ(target.at(40, 93), Rgb565(16, 0, 0));
}

TEST_F(BatchTest, RenderSceneDispatch) {
  SolidPage(3, uint16_t(31));  // red
  // Textured opaque: mode 7 through ClutRGB at full shade.
  PacketBuilder t(LAYOUT_GOURAUD_TEXTURE, 0x34);
  t.xy(0, 0, 0).xy(1, 40, 0).xy(2, 0, 40).tpage(PageWord(5, 0)).palette(uint16_t(3 << 6));
  t.rgb(1, 128, 128, 128).rgb(2, 128, 128, 128);
  DrawGouraudTexture(t.data(), 0);
  // Textured semi-transparent over it: 50/50 with BlendMask, vertex colours ignored.
  PacketBuilder s(LAYOUT_GOURAUD_TEXTURE, 0x36, 0, 0, 0);
  s.xy(0, 0, 0).xy(1, 20, 0).xy(2, 0, 20).tpage(PageWord(5, 0)).palette(uint16_t(3 << 6));
  DrawGouraudTexture(s.data(), 0);
  // Page 17: stored, draws nothing.
  PacketBuilder p17(LAYOUT_GOURAUD_TEXTURE, 0x34);
  p17.xy(0, 100, 100).xy(1, 140, 100).xy(2, 100, 140).tpage(PageWord(11, 1));
  DrawGouraudTexture(p17.data(), 0);
  // Pages -1 and 18: nothing stored.
  PacketBuilder bad(LAYOUT_GOURAUD_TEXTURE, 0x34);
  bad.xy(0, 100, 100).xy(1, 140, 100).xy(2, 100, 140).tpage(PageWord(4, 0));
  DrawGouraudTexture(bad.data(), 0);
  bad.tpage(PageWord(12, 1));
  DrawGouraudTexture(bad.data(), 0);
  EXPECT_EQ(gBatch.batchCount, 3u);
  EXPECT_EQ(RenderScene(), 0);
  EXPECT_EQ(gBatch.batchCount, 0u);
  EXPECT_EQ(target.at(20, 20), Rgb565(31, 0, 0));
  EXPECT_EQ(target.at(5, 5), BlendHalfOf(Rgb565(31, 0, 0)));
  EXPECT_EQ(target.at(210, 200), 0);
}

TEST_F(BatchTest, FlatTextureRules) {
  SolidPage(0, uint16_t(31 << 5));
  // All x = -1: nothing stored, but the page's mode becomes the draw mode.
  PacketBuilder f(LAYOUT_FLAT_TEXTURE, 0x24);
  f.xy(0, -1, 10).xy(1, -1, 20).xy(2, -1, 30).tpage(PageWord(5, 0, 2));
  DrawFlatTexture(f.data(), 0);
  EXPECT_EQ(gBatch.batchCount, 0u);
  EXPECT_EQ(gPacketFront.semiMode, 2);
  // DrawFlatTexture4 is semi-transparent for palette columns 2..13.
  struct Case {
    int column;
    uint8_t code;
    int32_t mode;
  } cases[] = {{2, 0x2C, BATCH_FLAT_SEMI}, {13, 0x2C, BATCH_FLAT_SEMI}, {1, 0x2C, BATCH_FLAT},
               {14, 0x2C, BATCH_FLAT}, {1, 0x2E, BATCH_FLAT_SEMI}};
  for (const Case& c : cases) {
    RenderScene();
    PacketBuilder q(LAYOUT_FLAT_TEXTURE4, c.code);
    q.xy(0, 0, 0).xy(1, 10, 0).xy(2, 0, 10).xy(3, 10, 10).tpage(PageWord(5, 0)).palette(uint16_t(c.column));
    DrawFlatTexture4(q.data(), 0);
    ASSERT_EQ(gBatch.batchCount, 1u);
    EXPECT_EQ(gBatch.PolygonBatchMode[0], c.mode) << c.column;
  }
}

TEST_F(BatchTest, FullBatchIsDrawnEarlyWithTheSamePixels) {
  auto frame = [&](int tiles) {
    Start(640, 480);
    for (int i = 0; i < tiles; ++i) {
      auto tile = TilePacket(i % 300, (i / 300) % 250, 7, 5, uint8_t(i & 127), uint8_t((i * 3) & 127), uint8_t((i * 7) & 127));
      DrawTile(tile.data(), 0);
      EXPECT_LE(gBatch.batchCount, uint32_t(BATCH_CAPACITY));
    }
    RenderScene();
    return target.pixels;
  };
  const auto many = frame(7000);
  // The same frame in two halves drawn at two RenderScene calls.
  Start(640, 480);
  for (int i = 0; i < 7000; ++i) {
    if (i == 6000) RenderScene();
    auto tile = TilePacket(i % 300, (i / 300) % 250, 7, 5, uint8_t(i & 127), uint8_t((i * 3) & 127), uint8_t((i * 7) & 127));
    DrawTile(tile.data(), 0);
  }
  RenderScene();
  EXPECT_EQ(many, target.pixels);
}

TEST_F(BatchTest, MovedTexelsAreReadFromTheSource) {
  // A move of page 11's texels (console x 336, y 288) into cell 1, then a page-12 packet reading
  // that cell is drawn from page 11 with its coordinates rewritten in the packet.
  std::vector<uint8_t> move(MOVE_SIZE, 0);
  move[PACKET_CODE] = CODE_DRAW_MOVE;
  PacketSetU16(move.data(), MOVE_DEST_X, 392);
  PacketSetU16(move.data(), MOVE_DEST_Y, 448);
  PacketSetU16(move.data(), MOVE_SRC_X, 336);
  PacketSetU16(move.data(), MOVE_SRC_Y, 288);
  DoDrMove(move.data());
  PacketBuilder p(LAYOUT_GOURAUD_TEXTURE, 0x34);
  p.xy(0, 0, 0).xy(1, 10, 0).xy(2, 0, 10).tpage(PageWord(6, 1)).uv(0, 40, 200).uv(1, 50, 210).uv(2, 40, 210);
  DrawGouraudTexture(p.data(), 0);
  ASSERT_EQ(gBatch.batchCount, 1u);
  EXPECT_EQ(gBatch.PolygonBatchPage[0], 11);
  EXPECT_EQ(p.bytes[12], 72);
  EXPECT_EQ(p.bytes[13], 40);
}

// The screen's fade: a flat grey quad subtracted from the picture under draw mode 2 (the race
// loop's fade layer, 4096 = black). At its darkest the picture goes black, never white; a light
// fade darkens it part way, and a quad that is semi-transparent under another mode still draws
// as every untextured polygon here does, opaque.
TEST_F(BatchTest, TheFadeLayerDarkensThePicture) {
  const uint16_t picture = Rgb565(20, 40, 20);
  auto fade = [&](int grey, uint16_t pageWord) {
    Start(640, 480, true, picture);
    std::vector<uint8_t> mode(12, 0);
    mode[PACKET_CODE] = CODE_DRAW_MODE;
    mode[DRAW_MODE_TPAGE] = uint8_t(pageWord & 0xFF);
    mode[DRAW_MODE_TPAGE + 1] = uint8_t(pageWord >> 8);
    DoDrMode(mode.data());
    PacketBuilder q(LAYOUT_FLAT4, 0x2A, uint8_t(grey), uint8_t(grey), uint8_t(grey));
    q.xy(0, 0, 0).xy(1, 320, 0).xy(2, 0, 256).xy(3, 320, 256);
    DrawFlat4(q.data(), 0);
    RenderScene();
    return target.at(320, 240);
  };
  const auto level = [](uint16_t p) { return (p >> 11) + ((p >> 5) & 63) / 2 + (p & 31); };
  const uint16_t darkest = fade(255, 0x40), half = fade(128, 0x40), light = fade(64, 0x40);
  EXPECT_LE(level(darkest), 3) << std::hex << darkest;
  EXPECT_LT(level(half), level(picture));
  EXPECT_LT(level(darkest), level(half));
  EXPECT_LT(level(half), level(light));
  EXPECT_LT(level(light), level(picture));
  EXPECT_EQ(fade(16, 0x40), picture);
  EXPECT_EQ(fade(255, 0x20), Rgb565(31, 63, 31)) << "mode 1: opaque, as before";
}
