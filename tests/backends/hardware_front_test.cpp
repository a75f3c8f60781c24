// The hardware back-ends' packet front end and texture store, through a kind that records the
// polygons, flat lines and page uploads it is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "backends/common/hardware_front.h"
#include "backends/common/move_remap.h"

namespace {

std::vector<HardwarePolygon> polygons;
std::vector<int> uploads;
int refills = 0;

void Append(const HardwarePolygon& p) { polygons.push_back(p); }
void Line(int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) {}
void Upload(int32_t page) { uploads.push_back(page); }
void Refill() { ++refills; }

HardwareKind kIntegerKind = {false, true, false, 0, Append, Line, Upload, Refill};

class HardwareFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClipper();
    ResetPacketFront();
    SetHardwareKind(&kIntegerKind);
    ResetHardwareFront();
    polygons.clear();
    uploads.clear();
    refills = 0;
    vram_.assign(4096 * 768, 0);
    staging_.assign(256 * 256, 0);
    SetHardwareMemory(vram_.data(), staging_.data());
    KeepHardwareVram(SurfaceDesc{4096, 768, 8192, vram_.data(), 16, 0, 0, 0});
    const int16_t env[4] = {0, 0, 320, 256};
    SetDrawWindow(env);
    // A colour table with its 16 bytes of image header in front (flags byte 0: 4 bits a texel).
    clut_.assign(16 + 512, 0);
  }
  uint16_t Texel(int x, int y) const { return vram_[static_cast<size_t>(y) * 4096 + x]; }
  const uint8_t* Clut(int mode, std::vector<uint16_t> entries) {
    clut_[0] = static_cast<uint8_t>(mode);
    for (size_t i = 0; i < entries.size(); ++i) {
      clut_[16 + 2 * i] = static_cast<uint8_t>(entries[i]);
      clut_[16 + 2 * i + 1] = static_cast<uint8_t>(entries[i] >> 8);
    }
    return clut_.data() + 16;
  }
  static std::vector<uint8_t> FlatTexture4(int palette, int code, int tpage = 8) {
    std::vector<uint8_t> p(40, 0);
    p[PACKET_R] = p[PACKET_G] = p[PACKET_B] = 100;
    p[PACKET_CODE] = static_cast<uint8_t>(code);
    const int xy[4][2] = {{10, 10}, {50, 10}, {10, 50}, {50, 50}};
    for (int k = 0; k < 4; ++k) {
      PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE4.xy[k], static_cast<uint16_t>(xy[k][0]));
      PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE4.xy[k] + 2, static_cast<uint16_t>(xy[k][1]));
    }
    PacketSetU16(p.data(), 14, static_cast<uint16_t>(palette));
    PacketSetU16(p.data(), 22, static_cast<uint16_t>(tpage));
    return p;
  }
  std::vector<uint16_t> vram_, staging_;
  std::vector<uint8_t> clut_;
};

TEST_F(HardwareFrontTest, ImagesLandWhereTheirKindSays) {
  struct Case {
    int mode;      // clut header pixel mode; -1: no table announced
    int16_t rect[4];
    std::vector<uint8_t> data;
    int32_t result;
    int column, row;  // where the first texel lands
    uint16_t first, second;
  };
  const Case cases[] = {
      // 8-bit at x 400: column 1600, entries with red and blue swapped, bit 15 cleared.
      {1, {400, 3, 1, 1}, {1, 2}, 0, 1600, 3, 0x7C00, 0x03E0},
      // 4-bit: low nibble first, bit 15 of the entry kept.
      {0, {330, 0, 1, 1}, {0x21, 0x43}, 0, 1320, 0, 0x7C00, 0x03E0},
      // The display buffers are 16-bit whatever table was announced.
      {0, {0, 256, 1, 1}, {0x1F, 0x00}, 1, 0, 256, 0x7C00, 0},
      // 16-bit above x 320: column 4 x, no blit asked.
      {-1, {400, 5, 1, 1}, {0x1F, 0x80}, 0, 1600, 5, 0x7C00, 0},  // bit 15 does not survive the swap
      {-1, {100, 5, 1, 1}, {0x00, 0x7C}, 1, 100, 5, 0x001F, 0},
  };
  for (const Case& c : cases) {
    ResetHardwareFront();
    SetHardwareMemory(vram_.data(), staging_.data());
    KeepHardwareVram(SurfaceDesc{4096, 768, 8192, vram_.data(), 16, 0, 0, 0});
    std::fill(vram_.begin(), vram_.end(), 0);
    if (c.mode >= 0) {
      const int16_t table[4] = {0, 480, static_cast<int16_t>(c.mode == 1 ? 256 : 16), 1};
      // Entries 1, 2 (8-bit) and the nibbles 1, 2 (4-bit) name red and green; entry 3 has bit 15.
      EXPECT_EQ(HardwareLoadImage(table, Clut(c.mode, {0, 0x001F, 0x03E0, 0x801F})), 0);
    }
    const int32_t result = HardwareLoadImage(c.rect, c.data.data());
    EXPECT_EQ(result, c.result) << c.rect[0];
    EXPECT_EQ(Texel(c.column, c.row), c.first) << c.rect[0];
    EXPECT_EQ(Texel(c.column + 1, c.row), c.second) << c.rect[0];
  }
}

TEST_F(HardwareFrontTest, OnlyColourTableImagesMakeThePagesStale) {
  HardwareLoadTextures();
  EXPECT_EQ(uploads.size(), 17u);
  EXPECT_EQ(refills, 1);
  const int16_t table[4] = {0, 480, 16, 1};
  const int16_t image16[4] = {400, 0, 2, 2};
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  HardwareLoadTextures();
  EXPECT_EQ(uploads.size(), 17u);
  HardwareLoadImage(image16, data);  // no table: 16-bit, pages stay valid
  HardwareLoadTextures();
  EXPECT_EQ(uploads.size(), 17u);
  HardwareLoadImage(table, Clut(0, {0, 1}));
  HardwareLoadTextures();  // forgets the table: the next image is 16-bit
  EXPECT_EQ(uploads.size(), 17u);
  HardwareLoadImage(image16, data);
  EXPECT_EQ(Texel(1600, 0), static_cast<uint16_t>(((0x0201 & 31) << 10) | (0x0201 & 0x3E0)));
  HardwareLoadImage(table, Clut(0, {0, 1}));
  HardwareLoadImage(image16, data);
  HardwareLoadTextures();
  EXPECT_EQ(uploads.size(), 34u);
}

TEST_F(HardwareFrontTest, RectanglesOutsideVideoMemoryStoreNothing) {
  const int16_t table[4] = {0, 480, 256, 1};
  HardwareLoadImage(table, Clut(1, {0, 0x7FFF}));
  std::vector<uint8_t> data(4096, 1);
  const int16_t bad[][4] = {{1000, 0, 64, 1}, {400, 500, 8, 20}, {-4, 0, 2, 2}, {400, 0, 2, 0}};
  for (const auto& r : bad) EXPECT_EQ(HardwareLoadImage(r, data.data()), 0);
  EXPECT_EQ(std::count(vram_.begin(), vram_.end(), 0), static_cast<long>(vram_.size()));
  const int16_t empty[4] = {10, 0, 2, 0};
  EXPECT_EQ(HardwareLoadImage(empty, data.data()), 1);  // h 0 below x 320: still a blit
  // A 16-entry table whose header says 8 bits is read as 16 entries.
  const int16_t small[4] = {0, 480, 16, 1};
  HardwareLoadImage(small, Clut(1, {0, 1}));
  EXPECT_EQ(gHardware.ActiveClutSize, 16);
}

TEST_F(HardwareFrontTest, TexturedPacketsLatchCheckAndChooseTheirBlend) {
  struct Case {
    int palette, code, tpage;
    size_t appended;
    int mode, alpha, page;
  };
  const Case cases[] = {
      {0, 0x2C, 8, 1, 0, 255, 3},           // opaque
      {2, 0x2C, 8, 1, 3, 100, 3},           // palette columns 2..13: mode 3, alpha 100
      {13, 0x2C, 8, 1, 3, 100, 3},
      {14, 0x2C, 8, 1, 0, 255, 3},
      {1, 0x2C, 8, 1, 0, 255, 3},
      {5, 0x2E, 8 | 1 << 5, 1, 1, 128, 3},  // semi-transparent keeps its mode and 128
      {0, 0x2C, 4, 0, 0, 0, 0},             // column 4: index -1
      {0, 0x2C, 12 | 1 << 4, 0, 0, 0, 0},   // index 18
      {0, 0x2C, 11 | 1 << 4, 1, 0, 255, 17},
  };
  for (const Case& c : cases) {
    polygons.clear();
    auto p = FlatTexture4(c.palette, c.code, c.tpage);
    HardwareDrawFlatTexture4(p.data(), 0);
    ASSERT_EQ(polygons.size(), c.appended) << c.palette << " " << c.tpage;
    if (!c.appended) continue;
    EXPECT_EQ(polygons[0].mode, c.mode);
    EXPECT_EQ(polygons[0].alpha, c.alpha);
    EXPECT_EQ(polygons[0].page, c.page);
    EXPECT_EQ(polygons[0].vertices[0].r, 200);
  }
  // The all -1 sentinel draws nothing but still latches the page's mode.
  auto sentinel = FlatTexture4(0, 0x2C, 8 | 3 << 5);
  for (int k = 0; k < 4; ++k) PacketSetU16(sentinel.data(), LAYOUT_FLAT_TEXTURE4.xy[k], 0xFFFF);
  polygons.clear();
  HardwareDrawFlatTexture4(sentinel.data(), 0);
  EXPECT_TRUE(polygons.empty());
  EXPECT_EQ(gPacketFront.semiMode, 3);
}

TEST_F(HardwareFrontTest, CornersGoInTheOrderOfTheirExport) {
  struct Case {
    void (*draw)(uint8_t*, int32_t);
    const PacketLayout* layout;
    std::vector<int> corners;  // packet corners in the order they come out
  };
  const Case cases[] = {
      {HardwareDrawFlat, &LAYOUT_FLAT, {0, 1, 2}},
      {HardwareDrawGouraud, &LAYOUT_GOURAUD, {0, 2, 1}},
      {HardwareDrawGouraud4, &LAYOUT_GOURAUD4, {2, 0, 1, 3}},
      {HardwareDrawFlat4, &LAYOUT_FLAT4, {2, 0, 1, 3}},
  };
  const int xy[4][2] = {{10, 10}, {60, 12}, {14, 70}, {66, 72}};
  for (const Case& c : cases) {
    polygons.clear();
    std::vector<uint8_t> p(static_cast<size_t>(c.layout->size), 50);
    p[PACKET_CODE] = static_cast<uint8_t>(c.layout->code);
    for (int k = 0; k < c.layout->corners; ++k) {
      PacketSetU16(p.data(), c.layout->xy[k], static_cast<uint16_t>(xy[k][0]));
      PacketSetU16(p.data(), c.layout->xy[k] + 2, static_cast<uint16_t>(xy[k][1]));
    }
    c.draw(p.data(), 0);
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0].count, static_cast<int>(c.corners.size()));
    // The clipper starts with the last vertex inside; compare as a cycle from corner order[0].
    int start = 0;
    while (start < polygons[0].count && polygons[0].vertices[start].x != xy[c.corners[0]][0]) ++start;
    for (size_t k = 0; k < c.corners.size(); ++k) {
      const HardwareVertex& v = polygons[0].vertices[(start + k) % c.corners.size()];
      EXPECT_EQ(v.x, xy[c.corners[k]][0]);
      EXPECT_EQ(v.y, xy[c.corners[k]][1]);
    }
    EXPECT_EQ(polygons[0].page, UNTEXTURED_PAGE);
  }
}

TEST_F(HardwareFrontTest, GouraudLinesCrossingTheWindowVanish) {
  std::vector<uint8_t> p(20, 100);
  p[PACKET_CODE] = CODE_LINE_GOURAUD;
  auto line = [&](int x0, int x1) {
    PacketSetU16(p.data(), 8, static_cast<uint16_t>(x0));
    PacketSetU16(p.data(), 10, 20);
    PacketSetU16(p.data(), 16, static_cast<uint16_t>(x1));
    PacketSetU16(p.data(), 18, 40);
    polygons.clear();
    HardwareDrawLineGouraud(p.data(), 0);
    return polygons.size();
  };
  EXPECT_EQ(line(10, 100), 1u);
  EXPECT_EQ(line(10, 400), 0u);
}

TEST_F(HardwareFrontTest, InsetPullsTexelsTowardTheirMean) {
  HardwareVertex v[3] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 10, 10, 0, 0, 0, 0}, {0, 0, 5, 20, 0, 0, 0, 0}};
  InsetTexCoords(v, 3);
  EXPECT_FLOAT_EQ(v[0].u, 1);
  EXPECT_FLOAT_EQ(v[1].u, 9);
  EXPECT_FLOAT_EQ(v[2].u, 6);  // 5 is the mean: not above it, so it moves up
  EXPECT_FLOAT_EQ(v[0].v, 1);
  EXPECT_FLOAT_EQ(v[2].v, 19);
}

TEST_F(HardwareFrontTest, ColourShiftsOfTheSurfaceMasks) {
  const ColourShifts s565 = ComputeColourShifts(SurfaceDesc{0, 0, 0, nullptr, 16, 0xF800, 0x07E0, 0x001F});
  EXPECT_EQ(s565.redShift, 11);
  EXPECT_EQ(s565.greenShift, 6);
  EXPECT_EQ(s565.blueShift, 0);
  EXPECT_EQ(s565.redScale, 8u);
  EXPECT_EQ(s565.greenScale, 4u);
  const ColourShifts s555 = ComputeColourShifts(SurfaceDesc{0, 0, 0, nullptr, 16, 0x7C00, 0x03E0, 0x001F});
  EXPECT_EQ(s555.redShift, 10);
  EXPECT_EQ(s555.greenShift, 5);
  const ColourShifts none = ComputeColourShifts(SurfaceDesc{});
  EXPECT_EQ(none.redScale, 0u);
}

}  // namespace

// A glyph of the small font is a flat-textured quad drawn texel for pixel; the inset would take a
// whole texel off each side of its 5 x 7 rectangle. Such quads keep their rectangle; stretched or
// turned textures are still pulled in.
TEST_F(HardwareFrontTest, QuadsDrawnTexelForPixelKeepTheirTextureRectangle) {
  struct Case {
    const char* what;
    int xy[4][2];
    int uv[4][2];
    bool kept;
  };
  const Case cases[] = {
      {"a glyph", {{100, 40}, {105, 40}, {100, 47}, {105, 47}}, {{30, 8}, {35, 8}, {30, 15}, {35, 15}}, true},
      {"a slanted glyph", {{101, 40}, {106, 40}, {99, 47}, {104, 47}}, {{30, 8}, {35, 8}, {30, 15}, {35, 15}}, true},
      {"a glyph drawn twice as tall", {{100, 40}, {105, 40}, {100, 54}, {105, 54}}, {{30, 8}, {35, 8}, {30, 15}, {35, 15}}, false},
      {"a sprite one texel short", {{100, 40}, {116, 40}, {100, 56}, {116, 56}}, {{0, 0}, {15, 0}, {0, 15}, {15, 15}}, false},
      {"a texture turned a quarter", {{100, 40}, {107, 40}, {100, 47}, {107, 47}}, {{0, 7}, {0, 0}, {7, 7}, {7, 0}}, false},
      {"a texture mirrored", {{100, 40}, {105, 40}, {100, 47}, {105, 47}}, {{35, 8}, {30, 8}, {35, 15}, {30, 15}}, false},
  };
  for (const Case& c : cases) {
    auto p = FlatTexture4(0, 0x2C);
    for (int k = 0; k < 4; ++k) {
      PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE4.xy[k], static_cast<uint16_t>(c.xy[k][0]));
      PacketSetU16(p.data(), LAYOUT_FLAT_TEXTURE4.xy[k] + 2, static_cast<uint16_t>(c.xy[k][1]));
      p[static_cast<size_t>(LAYOUT_FLAT_TEXTURE4.uv[k])] = static_cast<uint8_t>(c.uv[k][0]);
      p[static_cast<size_t>(LAYOUT_FLAT_TEXTURE4.uv[k]) + 1] = static_cast<uint8_t>(c.uv[k][1]);
    }
    polygons.clear();
    HardwareDrawFlatTexture4(p.data(), 0);
    ASSERT_EQ(polygons.size(), 1u) << c.what;
    float lowU = 1e9f, highU = -1e9f, lowV = 1e9f, highV = -1e9f;
    for (int k = 0; k < polygons[0].count; ++k) {
      const HardwareVertex& v = polygons[0].vertices[k];
      lowU = std::min(lowU, v.u), highU = std::max(highU, v.u);
      lowV = std::min(lowV, v.v), highV = std::max(highV, v.v);
    }
    int u0 = 255, u1 = 0, v0 = 255, v1 = 0;
    for (const auto& uv : c.uv) u0 = std::min(u0, uv[0]), u1 = std::max(u1, uv[0]), v0 = std::min(v0, uv[1]), v1 = std::max(v1, uv[1]);
    const float in = c.kept ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(lowU, static_cast<float>(u0) + in) << c.what;
    EXPECT_FLOAT_EQ(highU, static_cast<float>(u1) - in) << c.what;
    EXPECT_FLOAT_EQ(lowV, static_cast<float>(v0) + in) << c.what;
    EXPECT_FLOAT_EQ(highV, static_cast<float>(v1) - in) << c.what;
  }
}
