/*
 * Uploads colour tables, indexed images and direct-colour pictures to the software backend, then
 * checks what video memory and gTextures hold. A colour table goes first: its entry count decides
 * whether the image after it, from x 320 on, is split into nibbles or bytes. Entry n becomes texel
 * n + 1, because texel 0 is kept for transparent words. Decoded images raise ImageCount until
 * LoadTextures copies their pages into TexturePageCache, resets the count and sets PageCacheValid.
 * The last two tests check the colour shifts, blend mask and shade tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "backends/software/texture_store.h"
#include "tests/backends/sw_fixture.h"

namespace {
struct TextureStoreTest : SoftwareBackendTest {
  // Indexed texels take one byte each in rows of 4096 bytes. A word of four nibbles fills four of
  // them, so x 320 starts at byte 4 * 320 = 1280.
  uint8_t Texel(int byteX, int y) { return vram.bytes()[size_t(4096) * size_t(y) + size_t(byteX)]; }
  // Takes a byte offset that the caller works out with rows of 4096 words, twice the pitch Texel
  // uses.
  uint16_t Direct(size_t byteOffset) {
    uint16_t v;
    std::memcpy(&v, vram.bytes() + byteOffset, 2);
    return v;
  }
};
// A console colour word from 5-bit levels.
uint16_t Colour(int r, int g, int b) { return uint16_t(r | (g << 5) | (b << 10)); }
}  // namespace

TEST_F(TextureStoreTest, ColourTableAndFourBitImage) {
  std::vector<uint16_t> table(16);
  // Red differs in every entry, so a slot that is off by one shows up as a wrong colour.
  for (int i = 0; i < 16; ++i) table[size_t(i)] = Colour(i + 1, 2, 3);
  table[0] = 0;  // transparent
  EXPECT_EQ(Upload(0, 480, 16, 1, ImageData(table)), 0);
  EXPECT_EQ(gTextures.clutEntryCount, 16);
  // The table's row is kept modulo 256: y 480 is found under 224, while y 100 and y 20 in the
  // later tests stay as they are.
  EXPECT_EQ(gTextures.ClutPixels[224][0], 0);
  EXPECT_EQ(gTextures.ClutPixels[224][6], Rgb565(6, 2, 3));  // entry 5 in slot 6
  EXPECT_EQ(gTextures.ClutRGB[224][6][0], 6);
  EXPECT_EQ(gTextures.ClutRGB[224][6][2], 3);
  // A 1 x 1 word image at x 320: nibbles 0, 5, 3, 15.
  const ImageData image({uint16_t(0x50 | (0xF3 << 8))});
  // The word is 0xF350 and is read from its low nibble up, so entries 0, 5, 3, 15 give texels 0,
  // 6, 4, 16.
  EXPECT_EQ(Upload(320, 10, 1, 1, image), 0);
  EXPECT_EQ(Texel(1280, 10), 0);
  EXPECT_EQ(Texel(1281, 10), 6);
  EXPECT_EQ(Texel(1282, 10), 4);
  EXPECT_EQ(Texel(1283, 10), 16);
  EXPECT_EQ(gTextures.ImageCount, 1);
  EXPECT_EQ(gTextures.PageCacheValid, 0);
}

TEST_F(TextureStoreTest, TransparencyIsFixedAtUpload) {
  std::vector<uint16_t> a(16, Colour(9, 9, 9)), b(16, Colour(9, 9, 9));
  a[3] = 0;
  Upload(0, 100, 16, 1, ImageData(a));
  Upload(320, 0, 1, 1, ImageData({uint16_t(0x3333)}));
  // The second table has a visible colour at entry 3. Its slot 4 changes, but the texel decoded
  // under the first table keeps its 0.
  Upload(0, 100, 16, 1, ImageData(b));
  EXPECT_EQ(Texel(1280, 0), 0);  // nibble 3 stays transparent
  EXPECT_EQ(gTextures.ClutPixels[100][4], Rgb565(9, 9, 9));
}

TEST_F(TextureStoreTest, EightBitImagesReachTheirOwnColour) {
  std::vector<uint16_t> table(256);
  for (int i = 0; i < 256; ++i) table[size_t(i)] = Colour(i & 31, (i >> 5) & 7, 1);
  table[7] = 0;
  Upload(0, 20, 256, 1, ImageData(table, 0x09));  // pixel mode 1: 256 entries
  EXPECT_EQ(gTextures.clutEntryCount, 256);
  // Built just like the 4-bit images; only the 256 entries loaded before it make it two byte
  // texels, 40 + 1 = 41 and 0 for the zero word.
  Upload(320, 0, 1, 1, ImageData({uint16_t(40 | (7 << 8))}));
  const uint8_t t = Texel(1280, 0);
  EXPECT_EQ(t, 41);
  EXPECT_EQ(gTextures.ClutPixels[20][t], DisplayPixel(40 & 31, 1, 1));  // entry 40's own colour
  EXPECT_EQ(Texel(1281, 0), 0);  // entry 7 is the transparent word
  // A 16-entry table whose header says 8 bits is read as 16 entries, not past its words.
  const ImageData small(std::vector<uint16_t>(16, Colour(3, 3, 3)), 0x09);
  Upload(0, 21, 16, 1, small);
  EXPECT_EQ(gTextures.clutEntryCount, 16);
}

TEST_F(TextureStoreTest, DirectColourPictures) {
  EXPECT_EQ(Upload(100, 5, 2, 1, ImageData({Colour(31, 0, 0), Colour(0, 0, 31)})), 1);
  EXPECT_EQ(Direct(2 * (4096 * 5 + 100)), Rgb565(31, 0, 0));
  EXPECT_EQ(Direct(2 * (4096 * 5 + 101)), Rgb565(0, 0, 31));
  EXPECT_EQ(gTextures.ImageCount, 0);
  // From x 320 on, rgb555 with red and blue as the console word has them swapped, 4 words apart.
  EXPECT_EQ(Upload(320, 5, 2, 1, ImageData({Colour(31, 0, 0), Colour(1, 2, 3)})), 0);
  EXPECT_EQ(Direct(2 * (4096 * 5 + 4 * 320)), uint16_t(31 << 10));
  EXPECT_EQ(Direct(2 * (4096 * 5 + 4 * 321)), uint16_t((1 << 10) | (2 << 5) | 3));
}

TEST_F(TextureStoreTest, OutsideVideoMemoryIsRefused) {
  const std::vector<uint16_t> table(256, Colour(1, 1, 1));
  // Video memory is 1024 words by 512 rows: 1020 + 16 and 1000 + 30 run past the right edge, 500 +
  // 20 past the bottom. Empty and negative sizes are refused too.
  struct Case {
    int x, y, w, h;
  } cases[] = {{0, 512, 16, 1}, {0, -1, 16, 1},    {1020, 0, 16, 1}, {-1, 0, 4, 4},
               {1000, 0, 30, 1}, {0, 500, 4, 20}, {0, 0, 0, 5},     {0, 0, -3, 5}};
  const auto before = vram.words;
  for (const Case& c : cases) EXPECT_EQ(Upload(c.x, c.y, c.w, c.h, ImageData(table)), 0);
  EXPECT_EQ(vram.words, before);
  // Slot 1 would hold entry 0, which is not zero here, so a refused table that still reached the
  // colour tables would be caught.
  for (int row = 0; row < 256; ++row) EXPECT_EQ(gTextures.ClutPixels[row][1], 0);
  // A direct-colour picture into a video memory described smaller than the rectangle.
  SurfaceDesc small = vram.desc();
  small.dwHeight = 4;
  InitSurfaces(small);
  EXPECT_EQ(Upload(0, 10, 2, 1, ImageData({1, 2})), 0);
  EXPECT_EQ(vram.words, before);
}

TEST_F(TextureStoreTest, LoadTexturesRefreshesStalePages) {
  std::vector<uint16_t> table(16, Colour(5, 5, 5));
  Upload(0, 0, 16, 1, ImageData(table));
  Upload(320, 0, 1, 1, ImageData({0x2121}));  // page 0, texels 2, 3, 2, 3
  Upload(0, 0, 16, 1, ImageData(table));
  // Eleven pages of 64 words fit between x 320 and 1024, so the lower half starts at page 11.
  // Nibble 4 becomes texel 5.
  Upload(320, 256, 1, 1, ImageData({0x4444}));  // page 11
  EXPECT_EQ(gTextures.ImageCount, 2);
  LoadTextures();
  EXPECT_EQ(gTextures.ImageCount, 0);
  EXPECT_EQ(gTextures.PageCacheValid, 1);
  EXPECT_EQ(gTextures.TexturePageCache[0][0], 2);
  EXPECT_EQ(gTextures.TexturePageCache[0][1], 3);
  EXPECT_EQ(gTextures.TexturePageCache[11][0], 5);
  EXPECT_EQ(gTextures.TexturePageCache[17][0], 0);
  // Without a new upload a second call copies nothing.
  vram.bytes()[1280] = 99;
  LoadTextures();
  EXPECT_EQ(gTextures.TexturePageCache[0][0], 2);
  // An image with no colour table since the refresh is a direct-colour picture.
  EXPECT_EQ(Upload(100, 0, 1, 1, ImageData({1})), 1);
  EXPECT_EQ(gTextures.PageCacheValid, 1);
  // Marks the pages stale and refreshes them at once, so the 99 written straight into video memory
  // now reaches the cache.
  unpause_render();
  EXPECT_EQ(gTextures.TexturePageCache[0][0], 99);
}

TEST_F(TextureStoreTest, ImageTableNeverOverflows) {
  const std::vector<uint16_t> table(16, Colour(5, 5, 5));
  for (int i = 0; i < IMAGE_TABLE_SIZE + 50; ++i) {
    Upload(0, 0, 16, 1, ImageData(table));
    Upload(320, 0, 1, 1, ImageData({0x1111}));
  }
  // No LoadTextures empties the table during the loop, so the count must stop at the last index
  // instead of running past the array.
  EXPECT_EQ(gTextures.ImageCount, IMAGE_TABLE_SIZE - 1);
  EXPECT_EQ(Texel(1280, 0), 2);
}

TEST(CalcShiftsTable, MasksGiveShiftsAndBlendMask) {
  ResetSoftwareBackend();
  struct Case {
    uint32_t r, g, b;
    int rs, gs, bs;
    uint32_t mask;
  } cases[] = {{0xF800, 0x07E0, 0x001F, 11, 6, 0, 0xE79C}, {0x7C00, 0x03E0, 0x001F, 10, 5, 0, 0x739C},
               {0, 0, 0, 0, 0, 0, 0x739C}};
  // The all-zero masks come last, after shifts that were not zero, so they must set the shifts
  // back to 0. Green 0x07E0 gives 6, not 5, as a 5-bit level goes into the top of a 6-bit field.
  // The blend mask clears the two lowest bits of each channel.
  for (const Case& c : cases) {
    SurfaceDesc d{};
    d.dwRBitMask = c.r;
    d.dwGBitMask = c.g;
    d.dwBBitMask = c.b;
    CalcShifts(d);
    EXPECT_EQ(gTextures.rShift, c.rs);
    EXPECT_EQ(gTextures.gShift, c.gs);
    EXPECT_EQ(gTextures.bShift, c.bs);
    EXPECT_EQ(gTextures.BlendMask, c.mask);
  }
}

TEST_F(TextureStoreTest, ShadeTables) {
  struct Case {
    int s, n, v;
  } cases[] = {{31, 31, 31}, {16, 31, 16}, {31, 16, 16}, {10, 10, 3}, {0, 31, 0}};
  for (const Case& c : cases) {
    // Three tables of 32 x 32 follow each other for red, green and blue, indexed by s * 32 + n.
    // The values fit s * n / 31: 10 * 10 / 31 is 3.2, so entry 330 holds 3 << 11.
    EXPECT_EQ(gTextures.ShadeTables[c.s * 32 + c.n], c.v << 11);
    EXPECT_EQ(gTextures.ShadeTables[1024 + c.s * 32 + c.n], c.v << 6);
    EXPECT_EQ(gTextures.ShadeTables[2048 + c.s * 32 + c.n], c.v);
  }
}
