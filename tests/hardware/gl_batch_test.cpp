// The OpenGL layer gathers a frame's primitives and draws runs of one state at once, starts a frame
// from a filled picture with a clear and sends textures only where their texels changed: one frame
// drawn that way and the plain way (one task, one draw and the whole state per primitive, every
// picture uploaded) comes out the same, pixel for pixel, in both 16-bit formats.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/gl/gl_layer.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

GlVertex V(float x, float y, float r, float g, float b, float a, float u = 0, float v = 0, float depth = 0) {
  return GlVertex{x, y, r, g, b, a, u, v, depth};
}

std::vector<uint8_t> Texels(int w, int h, int seed) {
  std::vector<uint8_t> t(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    t[4 * i] = uint8_t(i * 7 + seed);
    t[4 * i + 1] = uint8_t(i * 13 + 3 * seed);
    t[4 * i + 2] = uint8_t((i >> 3) * 5);
    t[4 * i + 3] = (i + seed) % 9 == 0 ? 0 : uint8_t(100 + i % 156);
  }
  return t;
}

struct Frame {
  std::vector<uint16_t> pixels;
  int64_t drawCalls = 0;
};

// Whether DrawFrame hands its open frame to the OpenGL thread at a few points on the way, as the
// host does while the program sleeps; or pauses there without a call, as a program does between
// the end of its drawing and a swap, until the OpenGL thread has taken what was gathered.
bool drawOnTheWay = false;
bool pauseOnTheWay = false;
int pausesDrawn = 0;  // the pauses in which the open frame was drawn
void OnTheWay() {
  if (drawOnTheWay) GlDrawOpenFrame();
  if (!pauseOnTheWay) return;
  const int64_t before = GlDrawCalls();
  for (int i = 0; i < 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (GlDrawCalls() > before) {
      ++pausesDrawn;
      return;
    }
  }
}

// One frame with every kind of step: runs of fans, triangles and lines of one state (with counts
// that leave a vertex over), flat and Gouraud colour, culling both ways, blending over the filled
// colour, depth, alpha test and colour key, a texture changed in part between draws, a clear.
Frame DrawFrame(GlPixelFormat format, uint16_t fill) {
  Frame f;
  f.pixels.assign(size_t(kWidth) * kHeight, fill);
  GlNotePictureFilled(f.pixels.data(), kWidth, kHeight, kWidth * 2, fill);
  std::vector<uint8_t> texels = Texels(32, 32, 1);
  const uint32_t texture = GlCreateTexture(32, 32, texels.data());
  EXPECT_NE(texture, 0u);
  const int64_t before = GlDrawCalls();
  EXPECT_TRUE(GlBeginFrame(kWidth, kHeight, f.pixels.data(), kWidth * 2, format));

  GlDrawState blend;
  blend.blend = true;
  blend.sourceFactor = GL_FACTOR_SRC_ALPHA;
  blend.destFactor = GL_FACTOR_INV_SRC_ALPHA;
  for (int i = 0; i < 12; ++i) {  // one run of translucent fans over the filled colour
    const float x = float(5 + 12 * i), y = float(3 + i);
    const GlVertex fan[4] = {V(x, y, 0.9f, 0.2f, 0.1f, 0.3f + 0.05f * i), V(x + 11, y, 0.1f, 0.8f, 0.3f, 0.5f),
                             V(x + 11, y + 17, 0.2f, 0.3f, 0.9f, 0.7f), V(x, y + 15, 1, 1, 1, 0.2f)};
    GlDraw(&blend, GL_PRIM_FAN, fan, 4);
  }
  OnTheWay();
  GlDrawState textured;
  textured.texture = texture;
  textured.colourOp = GL_COLOUR_TEXTURE_TIMES_ITERATED;
  textured.alphaOp = GL_ALPHA_TEXTURE_TIMES_ITERATED;
  textured.blend = true;
  textured.sourceFactor = GL_FACTOR_SRC_ALPHA;
  textured.destFactor = GL_FACTOR_ONE;
  textured.textureKey = true;
  const GlVertex tris[7] = {
      V(10, 30, 1, 1, 1, 1, 0, 0), V(60, 32, 0.5f, 1, 1, 0.8f, 1, 0), V(15, 70, 1, 0.5f, 1, 1, 0, 1),
      V(70, 40, 1, 1, 1, 1, 0, 0), V(110, 45, 1, 1, 0.3f, 1, 2, 0),   V(80, 90, 0.6f, 1, 1, 0.9f, 0, 2),
      V(0, 0, 1, 1, 1, 1)};  // the seventh vertex is no whole triangle
  GlDraw(&textured, GL_PRIM_TRIANGLES, tris, 7);
  OnTheWay();
  // The texture changes in a corner: what was drawn keeps the old texels, what follows the new.
  for (int y = 4; y < 9; ++y)
    for (int x = 20; x < 27; ++x) texels[(size_t(y) * 32 + x) * 4] ^= 0xFF;
  GlUpdateTexture(texture, 32, 32, texels.data());
  GlDrawState clamped = textured;
  clamped.wrap = false;
  clamped.linearFilter = true;
  clamped.alphaTest = true;
  clamped.alphaReference = 0.5f;
  clamped.blend = false;
  const GlVertex quad[4] = {V(90, 60, 1, 1, 1, 1, -0.2f, -0.2f), V(150, 62, 1, 1, 1, 1, 1.3f, 0),
                            V(148, 110, 1, 1, 1, 1, 1.2f, 1.4f), V(92, 112, 1, 1, 1, 1, 0, 1)};
  GlDraw(&clamped, GL_PRIM_FAN, quad, 4);
  GlDrawState flat;
  flat.smooth = false;
  flat.cull = 1;
  const GlVertex shown[3] = {V(20, 80, 0.2f, 0.9f, 0.4f, 1), V(20, 110, 1, 0, 0, 1), V(50, 110, 0, 0, 1, 1)};
  const GlVertex culled[3] = {V(60, 80, 1, 1, 1, 1), V(90, 80, 1, 1, 1, 1), V(60, 110, 1, 1, 1, 1)};
  GlDraw(&flat, GL_PRIM_FAN, shown, 3);
  GlDraw(&flat, GL_PRIM_FAN, culled, 3);
  flat.cull = 2;
  GlDraw(&flat, GL_PRIM_FAN, culled, 3);
  GlDrawState lines;
  const GlVertex segments[5] = {V(0, 2, 1, 1, 0, 1), V(159, 118, 0, 1, 1, 1), V(3, 117, 1, 0, 1, 1),
                                V(157, 1, 1, 1, 1, 1), V(80, 60, 1, 1, 1, 1)};
  GlDraw(&lines, GL_PRIM_LINES, segments, 5);
  GlDraw(&lines, GL_PRIM_LINES, segments + 2, 2);
  GlDrawState depth;
  depth.depthTest = true;
  const GlVertex nearer[3] = {V(100, 5, 1, 0, 0, 1, 0, 0, 0.8f), V(150, 5, 1, 0, 0, 1, 0, 0, 0.8f),
                              V(125, 50, 1, 0, 0, 1, 0, 0, 0.8f)};
  const GlVertex farther[3] = {V(95, 10, 0, 1, 0, 1, 0, 0, 0.2f), V(155, 10, 0, 1, 0, 1, 0, 0, 0.2f),
                               V(125, 55, 0, 1, 0, 1, 0, 0, 0.2f)};
  GlDraw(&depth, GL_PRIM_TRIANGLES, nearer, 3);
  GlDraw(&depth, GL_PRIM_TRIANGLES, farther, 3);
  OnTheWay();
  // A clear in the middle, then a corner drawn again.
  GlClear(0x203040);
  GlDraw(&blend, GL_PRIM_FAN, quad, 4);
  GlDraw(&textured, GL_PRIM_TRIANGLES, tris, 6);
  OnTheWay();
  GlEndFrame(f.pixels.data(), kWidth * 2, format);
  GlFinishPictures();
  f.drawCalls = GlDrawCalls() - before;
  GlDeleteTexture(texture);
  return f;
}

// The same frame but without the clear in the middle, so the filled colour shows under the
// translucent fans at the end.
Frame DrawFilledFrame(GlPixelFormat format, uint16_t fill) {
  Frame f;
  f.pixels.assign(size_t(kWidth) * kHeight, fill);
  GlNotePictureFilled(f.pixels.data(), kWidth, kHeight, kWidth * 2, fill);
  const int64_t before = GlDrawCalls();
  EXPECT_TRUE(GlBeginFrame(kWidth, kHeight, f.pixels.data(), kWidth * 2, format));
  GlDrawState blend;
  blend.blend = true;
  blend.sourceFactor = GL_FACTOR_SRC_ALPHA;
  blend.destFactor = GL_FACTOR_INV_SRC_ALPHA;
  for (int i = 0; i < 40; ++i) {
    const float x = float(4 * i), a = 0.025f * i;
    const GlVertex strip[4] = {V(x, 0, 0.3f, 0.6f, 0.9f, a), V(x + 4, 0, 0.3f, 0.6f, 0.9f, a),
                               V(x + 4, 120, 0.9f, 0.1f, 0.5f, 1 - a), V(x, 120, 0.9f, 0.1f, 0.5f, 1 - a)};
    GlDraw(&blend, GL_PRIM_FAN, strip, 4);
  }
  GlEndFrame(f.pixels.data(), kWidth * 2, format);
  GlFinishPictures();
  f.drawCalls = GlDrawCalls() - before;
  return f;
}

// Fans of one state that alternate between many textures (more of one size than an array holds
// at first, and two of other sizes), one of them changed, one given back and its layer taken by a
// new texture in the middle of the frame, and one page drawn filtered between them: the pages of
// one size still share a run.
Frame DrawPagesFrame(GlPixelFormat format, uint16_t fill) {
  Frame f;
  f.pixels.assign(size_t(kWidth) * kHeight, fill);
  GlNotePictureFilled(f.pixels.data(), kWidth, kHeight, kWidth * 2, fill);
  std::vector<uint32_t> pages;
  for (int i = 0; i < 20; ++i) {
    const int size = i == 7 ? 64 : i == 13 ? 16 : 32;
    pages.push_back(GlCreateTexture(size, size, Texels(size, size, 11 * i + 5).data()));
    EXPECT_NE(pages.back(), 0u);
  }
  const int64_t before = GlDrawCalls();
  EXPECT_TRUE(GlBeginFrame(kWidth, kHeight, f.pixels.data(), kWidth * 2, format));
  GlDrawState page;
  page.colourOp = GL_COLOUR_TEXTURE_TIMES_ITERATED;
  page.alphaOp = GL_ALPHA_TEXTURE;
  page.textureKey = true;
  auto square = [&](int i, const GlDrawState& s) {
    const float x = float(8 * (i % 20)), y = float(20 * (i / 20));
    const GlVertex fan[4] = {V(x, y, 1, 1, 1, 1, 0, 0), V(x + 16, y + 1, 0.5f, 1, 1, 1, 1.5f, 0),
                             V(x + 15, y + 18, 1, 0.7f, 1, 1, 1.5f, 1.2f), V(x - 1, y + 17, 1, 1, 0.4f, 1, 0, 1.2f)};
    GlDraw(&s, GL_PRIM_FAN, fan, 4);
  };
  for (int i = 0; i < 60; ++i) {
    page.texture = pages[size_t(i * 7 % 20)];
    square(i, page);
  }
  std::vector<uint8_t> changed = Texels(32, 32, 200);
  GlUpdateTexture(pages[3], 32, 32, changed.data());
  GlDeleteTexture(pages[5]);
  pages[5] = GlCreateTexture(32, 32, Texels(32, 32, 77).data());
  GlDrawState filtered = page;
  filtered.linearFilter = true;
  filtered.wrap = false;
  for (int i = 60; i < 120; ++i) {
    page.texture = pages[size_t(i * 3 % 20)];
    filtered.texture = page.texture;
    square(i, i % 10 == 0 ? filtered : page);
  }
  GlEndFrame(f.pixels.data(), kWidth * 2, format);
  GlFinishPictures();
  f.drawCalls = GlDrawCalls() - before;
  for (uint32_t t : pages) GlDeleteTexture(t);
  return f;
}

size_t PixelsApart(const Frame& a, const Frame& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n + (a.pixels.size() != b.pixels.size() ? 1 : 0);
}

TEST(GlBatchTest, AFrameBatchedIsTheFrameDrawnOnePrimitiveAtATime) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  struct Case {
    GlPixelFormat format;
    uint16_t fill;
  };
  // Fills whose channels are neither 0 nor full, in each format.
  for (const Case& c : {Case{GL_PIXELS_565, 0x39E7}, Case{GL_PIXELS_565, 0x8A51}, Case{GL_PIXELS_555, 0x1CE7},
                        Case{GL_PIXELS_555, 0x4631}}) {
    SCOPED_TRACE(c.fill);
    for (auto draw : {DrawFrame, DrawFilledFrame, DrawPagesFrame}) {
      GlDrawEachAlone(true);
      const Frame plain = draw(c.format, c.fill);
      GlDrawEachAlone(false);
      const Frame batched = draw(c.format, c.fill);
      EXPECT_EQ(PixelsApart(plain, batched), 0u);
      EXPECT_LT(batched.drawCalls, plain.drawCalls);
      // Something was drawn over the fill.
      size_t changed = 0;
      for (uint16_t p : batched.pixels) changed += p != c.fill;
      EXPECT_GT(changed, batched.pixels.size() / 10);
    }
  }
}

// A frame handed to the OpenGL thread in parts while it is open (and drawn by the driver at each
// part) comes out as the frame drawn at its end; the texture changed between two parts keeps its
// old texels for the part before.
TEST(GlBatchTest, AFrameDrawnWhileItIsOpenIsTheFrameDrawnAtItsEnd) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  for (GlPixelFormat format : {GL_PIXELS_565, GL_PIXELS_555}) {
    SCOPED_TRACE(format);
    GlDrawEachAlone(true);
    const Frame plain = DrawFrame(format, 0x39E7);
    GlDrawEachAlone(false);
    drawOnTheWay = true;
    const Frame parts = DrawFrame(format, 0x39E7);
    drawOnTheWay = false;
    EXPECT_EQ(PixelsApart(plain, parts), 0u);
  }
}

// A frame left open while the caller draws nothing more is drawn by the OpenGL thread meanwhile
// (and read while the caller goes on, when nothing follows), and comes out as the frame drawn at
// its end: the frame of a device that ends it only at its swap is not drawn whole in the swap.
TEST(GlBatchTest, AFrameLeftOpenIsDrawnWhileTheCallerPausesAndComesOutTheSame) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  for (GlPixelFormat format : {GL_PIXELS_565, GL_PIXELS_555}) {
    SCOPED_TRACE(format);
    GlDrawEachAlone(true);
    const Frame plain = DrawFrame(format, 0x39E7);
    GlDrawEachAlone(false);
    pauseOnTheWay = true;
    pausesDrawn = 0;
    const Frame paused = DrawFrame(format, 0x39E7);
    pauseOnTheWay = false;
    // Drawn in a pause: in each one on a quiet machine; a caller the system holds up for a moment
    // on the way (a loaded machine, the sanitisers) has its open frame drawn then already, and a
    // later pause may find nothing left to draw. Without drawing in pauses none is.
    EXPECT_GE(pausesDrawn, 1);
    EXPECT_EQ(PixelsApart(plain, paused), 0u);
  }
}

// Memory a thread frees, as the driver frees a frame's binned work at its end, stays with the
// process once the layer has started: taking it again for the next frame faults no pages in.
// (The C library's own allocator only: the optimised build runs it.)
TEST(GlBatchTest, TheOpenGLThreadsFreedMemoryStaysForItsNextFrame) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  long faults = -1;
  std::thread([&] {
    constexpr int kBlocks = 64;
    constexpr size_t kBlock = 64 * 1024;  // the driver's blocks: 4 MB a frame
    auto frame = [&] {
      std::vector<void*> blocks;
      for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        std::memset(blocks.back(), i, kBlock);
      }
      for (void* b : blocks) std::free(b);
    };
    frame();
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    frame();
    getrusage(RUSAGE_THREAD, &after);
    faults = after.ru_minflt - before.ru_minflt;
  }).join();
  // Given back, the 4 MB would come in again as some 1000 pages.
  EXPECT_GE(faults, 0);
  EXPECT_LT(faults, 100);
}

TEST(GlBatchTest, PrimitivesOnDifferentTexturesOfOneSizeAndStateShareADraw) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  GlDrawEachAlone(false);
  const Frame f = DrawPagesFrame(GL_PIXELS_565, 0x39E7);
  // 120 fans, each on a page other than the last one's: a draw each if a change of page broke
  // the run. Only the 12 fans of the other sizes and the 6 filtered ones break it (about three
  // runs each), the change of a page and the new texture once each.
  EXPECT_LE(f.drawCalls, 40);
}

TEST(GlBatchTest, APictureWrittenAfterItsFillIsUploadedAsItIs) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight, 0x1234);
  GlNotePictureFilled(pixels.data(), kWidth, kHeight, kWidth * 2, 0x1234);
  pixels[size_t(50) * kWidth + 70] = 0xFFFF;
  GlNotePictureWritten(pixels.data() + 100);  // any address inside the picture forgets its fill
  ASSERT_TRUE(GlBeginFrame(kWidth, kHeight, pixels.data(), kWidth * 2, GL_PIXELS_565));
  GlEndFrame(pixels.data(), kWidth * 2, GL_PIXELS_565);
  GlFinishPictures();
  EXPECT_EQ(pixels[size_t(50) * kWidth + 70], 0xFFFF);
  EXPECT_EQ(pixels[0], 0x1234);
  // A frame inside a filled picture (a smaller mode centred in it) starts from the fill too.
  std::vector<uint16_t> big(size_t(kWidth) * kHeight, 0x0F0F);
  GlNotePictureFilled(big.data(), kWidth, kHeight, kWidth * 2, 0x0F0F);
  uint16_t* inner = big.data() + 10 * kWidth + 20;
  big[size_t(kHeight - 1) * kWidth + kWidth - 1] = 0xAAAA;  // written without a note: past the inner frame
  ASSERT_TRUE(GlBeginFrame(100, 80, inner, kWidth * 2, GL_PIXELS_565));
  GlEndFrame(inner, kWidth * 2, GL_PIXELS_565);
  GlFinishPictures();
  EXPECT_EQ(inner[0], 0x0F0F);
  EXPECT_EQ(big[size_t(kHeight - 1) * kWidth + kWidth - 1], 0xAAAA);
}

// The layer narrows the target's own bytes to 16-bit pixels: every 8-bit value of each channel (a
// texture row of all of them, drawn texel for pixel; the frame is wider than the row is long, so
// its last pixels take the narrowing's per-pixel tail) reads back as the driver's own read gives it.
TEST(GlBatchTest, EveryChannelValueReadsBackAsTheDriversOwnRead) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  constexpr int kRow = 256, kFrame = 259;
  std::vector<uint8_t> texels(kRow * 4);
  for (int i = 0; i < kRow; ++i) {
    texels[4 * i] = uint8_t(i);
    texels[4 * i + 1] = uint8_t(255 - i);
    texels[4 * i + 2] = uint8_t(i ^ 0x5A);
    texels[4 * i + 3] = 255;
  }
  const uint32_t texture = GlCreateTexture(kRow, 1, texels.data());
  ASSERT_NE(texture, 0u);
  GlDrawState copy;
  copy.texture = texture;
  copy.colourOp = GL_COLOUR_TEXTURE;
  copy.alphaOp = GL_ALPHA_ONE;
  copy.wrap = false;
  const GlVertex quad[4] = {V(0, 0, 1, 1, 1, 1, 0, 0), V(kRow, 0, 1, 1, 1, 1, 1, 0), V(kRow, 2, 1, 1, 1, 1, 1, 1),
                            V(0, 2, 1, 1, 1, 1, 0, 1)};
  for (GlPixelFormat format : {GL_PIXELS_565, GL_PIXELS_555}) {
    SCOPED_TRACE(format);
    std::vector<uint16_t> read[2];
    for (int layered = 0; layered < 2; ++layered) {
      GlDrawEachAlone(layered == 0);
      std::vector<uint16_t>& pixels = read[layered];
      pixels.assign(size_t(kFrame) * 2, 0x7BEF);
      ASSERT_TRUE(GlBeginFrame(kFrame, 2, pixels.data(), kFrame * 2, format));
      GlDraw(&copy, GL_PRIM_FAN, quad, 4);
      GlEndFrame(pixels.data(), kFrame * 2, format);
      GlFinishPictures();
    }
    GlDrawEachAlone(false);
    EXPECT_EQ(read[0], read[1]);
    // The row came through: its two ends differ, and the pixels past it keep the picture.
    EXPECT_NE(read[1][0], read[1][kRow - 1]);
    EXPECT_EQ(read[1][kFrame - 1], 0x7BEF);
  }
  GlDeleteTexture(texture);
}

}  // namespace
