/*
 * Exercises the picture decompressor and the flags that decide when a picture is shown.
 * Hand-written streams pass through Decode and are compared by bytes and count, broken streams
 * must give -1 without touching memory behind the buffer, and pictures packed by the test encoder
 * must come back unchanged. The present test works on global renderer state, so its steps build on
 * one another.
 */
#include "game/frontend/picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/renderer.h"
#include "tests/fixtures/mgl_encoder.h"

namespace {
using B = std::vector<uint8_t>;

// Returns the bytes written, cut to the returned count. A failure gives an empty vector, just like
// a stream that decodes to nothing, so a caller that must tell them apart passes result to get the
// raw count.
B Decode(const B& stream, size_t capacity = 64, int32_t* result = nullptr) {
  B out(capacity, 0xEE);
  int32_t n = DecompressPicture(stream.data(), stream.size(), out.data(), out.size());
  if (result) *result = n;
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(DecompressPictureTest, CodesDecodeAsTheFormatDefinesThem) {
  // A ramp goes on by the difference of the last two units: after 200, 250 the step is 50, so 300
  // is stored as 44. A copy may overlap its own output: 0xE0 0x00 4 means distance 3 and length 4
  // + 5 = 9, so it reads bytes it has just written.
  struct Case {
    const char* what;
    B stream;
    B expected;
  } cases[] = {
      {"literals", {0x03, 'a', 'b', 'c', 0x00}, {'a', 'b', 'c'}},
      {"byte ramp", {0x02, 10, 20, 0x40, 0x00}, {10, 20, 30, 40, 50}},
      {"byte ramp wraps in 8 bits", {0x02, 200, 250, 0x40, 0x00}, {200, 250, 44, 94, 144}},
      {"word ramp", {0x04, 100, 0, 90, 0, 0x50, 0x00}, {100, 0, 90, 0, 80, 0, 70, 0}},
      {"byte repeat", {0x01, 7, 0x60, 0x00}, {7, 7, 7, 7}},
      {"word repeat", {0x02, 0x34, 0x12, 0x70, 0x00}, {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
      {"short copy", {0x03, 1, 2, 3, 0x80, 0x00}, {1, 2, 3, 1, 2, 3}},
      {"overlapping copy repeats", {0x03, 1, 2, 3, 0xE0, 0x00, 4, 0x00}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
      // 0xC4: length ((0xC4 >> 2) & 7) + 4 = 5, distance (0xC4 & 3) * 256 + 1 + 3 = 4.
      {"medium copy", {0x04, 9, 8, 7, 6, 0xC4, 0x01, 0x00}, {9, 8, 7, 6, 9, 8, 7, 6, 9}},
      // 0xE0 0x02 0x01: distance 2 + 3 = 5, length 1 + 5 = 6.
      {"long copy", {0x05, 1, 2, 3, 4, 5, 0xE0, 0x02, 0x01, 0x00}, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(Decode(c.stream, 64, &n), c.expected) << c.what;
    EXPECT_EQ(n, static_cast<int32_t>(c.expected.size())) << c.what;
  }
}

TEST(DecompressPictureTest, DamagedStreamsAreRefusedWithinBounds) {
  struct Case {
    const char* what;
    B stream;
    size_t capacity;
  } cases[] = {
      {"no end code", {0x02, 1, 2}, 64},
      {"empty stream", {}, 64},
      {"literal run past the input", {0x05, 1, 2}, 64},
      {"copy from before the output", {0x02, 1, 2, 0x80, 0x00}, 64},
      {"long copy far back", {0x01, 1, 0xFF, 0xFF, 0x00, 0x00}, 64},
      {"ramp without two bytes", {0x01, 1, 0x40, 0x00}, 64},
      {"word ramp without two words", {0x03, 1, 2, 3, 0x50, 0x00}, 64},
      {"repeat with no output", {0x60, 0x00}, 64},
      {"word repeat with one byte", {0x01, 5, 0x70, 0x00}, 64},
      {"literals past the output", {0x04, 1, 2, 3, 4, 0x00}, 3},
      {"copy past the output", {0x03, 1, 2, 3, 0xE0, 0x00, 10, 0x00}, 8},
      {"medium copy without its operand", {0x04, 1, 2, 3, 4, 0xC0}, 64},
      {"long copy without its operands", {0x04, 1, 2, 3, 4, 0xE0, 0x00}, 64},
  };
  for (const Case& c : cases) {
    // Four guard bytes follow the capacity passed to the decoder and must still hold 0xEE
    // afterwards. Three literals plus a copy of 10 + 5 = 15 bytes, for instance, would need 18
    // bytes where 8 are allowed.
    B out(c.capacity + 4, 0xEE);
    EXPECT_EQ(DecompressPicture(c.stream.data(), c.stream.size(), out.data(), c.capacity), -1) << c.what;
    for (size_t i = c.capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.what;
  }
}

TEST(DecompressPictureTest, EncodedPicturesDecodeBackExactly) {
  std::vector<B> inputs;
  Bytes picture = MakeTestPicture(640, 480, 3);
  inputs.push_back(B(picture.begin(), picture.end()));
  Bytes small = MakeTestPicture(320, 256, 1);
  inputs.push_back(B(small.begin(), small.end()));
  B noisy(5000);
  uint32_t x = 12345;
  for (uint8_t& b : noisy) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24) & 0x0F;
  inputs.push_back(noisy);
  inputs.push_back({});
  for (const B& input : inputs) {
    Bytes stream = EncodePicture(input.data(), input.size());
    // With 16 spare bytes the decoder has to stop because the stream ends, not because the buffer
    // is full, so the returned count is a real check.
    B out(input.size() + 16);
    ASSERT_EQ(DecompressPicture(stream.data(), stream.size(), out.data(), out.size()), static_cast<int32_t>(input.size()));
    out.resize(input.size());
    EXPECT_EQ(out, input);
  }
  // Flat bands compress to a small fraction of the picture.
  EXPECT_LT(EncodePicture(picture.data(), picture.size()).size(), picture.size() / 20);
}

TEST(PresentTest, UploadedImagesBlitByTheRunningBackEnd) {
  struct Case {
    int32_t renderer;
    int32_t drawPendingAfter;
  } cases[] = {{RENDERER_3DFX, 0}, {RENDERER_PVR, 1}, {RENDERER_D3D, 1}, {RENDERER_SOFTWARE, 0}};
  for (const Case& c : cases) {
    activeRenderer = c.renderer;
    drawPending = 0;
    imageBlitPending = 1;
    BlitUploadedImage();
    EXPECT_EQ(drawPending, c.drawPendingAfter) << c.renderer;
    EXPECT_EQ(imageBlitPending, 0);
  }
  imageBlitPending = 0;
  drawPending = 0;
  // This renderer leaves drawPending at 1 after a blit, so a 0 here shows that a clear
  // imageBlitPending held the blit back.
  activeRenderer = RENDERER_PVR;
  BlitUploadedImage();
  EXPECT_EQ(drawPending, 0) << "nothing pending, nothing blitted";

  frontEndMode = 1;
  drawPending = 1;
  PresentIfPending();
  EXPECT_EQ(drawPending, 1) << "no present in the front end";
  frontEndMode = 0;
  PresentIfPending();
  EXPECT_EQ(drawPending, 0);
  drawPending = 1;
  PresentPictureIfPending();
  EXPECT_EQ(drawPending, 0);
  // These are globals that outlive the test, so they are set again for whatever runs next in the
  // process.
  frontEndMode = 1;
  activeRenderer = RENDERER_SOFTWARE;
}
}  // namespace
