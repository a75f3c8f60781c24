/*
 * Builds a whole AVI file in memory and writes it to disk in one go. Chunks are opened with an
 * empty size and closed once their contents are in, so nested lists must be closed from the inside
 * out. Frame offsets are noted while the frames are appended and go into the index afterwards.
 */
#include "tests/platform/avi_fixture.h"

#include <cstdio>

namespace {
class Writer {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  // Starts a chunk (or list) and returns where its size goes.
  size_t Open(const char* tag) {
    Tag(tag);
    size_t at = bytes.size();
    U32(0);
    return at;
  }
  // The size leaves out the tag and the size field itself. An odd chunk gets a pad byte that is
  // not counted: 5 bytes of data store size 5 and take up 6.
  void Close(size_t at) {
    uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size & 1) bytes.push_back(0);
  }
  std::vector<uint8_t> bytes;
};
}  // namespace

bool WriteSolidColourAvi(const std::string& path, int width, int height, int framesPerSecond,
                         const std::vector<uint32_t>& frameColours) {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
  const uint32_t row = static_cast<uint32_t>((width * 3 + 3) & ~3);
  const uint32_t frameBytes = row * static_cast<uint32_t>(height);
  const uint32_t frames = static_cast<uint32_t>(frameColours.size());
  Writer w;
  size_t riff = w.Open("RIFF");
  w.Tag("AVI ");
  size_t hdrl = w.Open("LIST");
  w.Tag("hdrl");
  size_t avih = w.Open("avih");
  // Microseconds per frame, rounded down: 15 frames a second give 66666. A rate of 0 would divide
  // by zero.
  w.U32(1000000u / static_cast<uint32_t>(framesPerSecond));
  w.U32(frameBytes * static_cast<uint32_t>(framesPerSecond));
  w.U32(0);
  w.U32(0x10);  // has an index
  w.U32(frames);
  w.U32(0);
  w.U32(1);
  w.U32(frameBytes);
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(avih);
  size_t strl = w.Open("LIST");
  w.Tag("strl");
  size_t strh = w.Open("strh");
  w.Tag("vids");
  w.Tag("DIB ");
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  // Scale 1 with the rate below gives whole frames per second.
  w.U32(1);
  w.U32(static_cast<uint32_t>(framesPerSecond));
  w.U32(0);
  w.U32(frames);
  w.U32(frameBytes);
  w.U32(0xFFFFFFFFu);
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U16(static_cast<uint16_t>(width));
  w.U16(static_cast<uint16_t>(height));
  w.Close(strh);
  size_t strf = w.Open("strf");
  w.U32(40);
  w.U32(static_cast<uint32_t>(width));
  w.U32(static_cast<uint32_t>(height));
  w.U16(1);
  w.U16(24);
  w.U32(0);
  w.U32(frameBytes);
  for (int i = 0; i < 4; ++i) w.U32(0);
  w.Close(strf);
  w.Close(strl);
  w.Close(hdrl);
  size_t movi = w.Open("LIST");
  // Index offsets count from the "movi" tag and not from the start of the file, so the first frame
  // is at 4.
  size_t moviStart = w.bytes.size();
  w.Tag("movi");
  std::vector<uint32_t> offsets;
  for (uint32_t colour : frameColours) {
    offsets.push_back(static_cast<uint32_t>(w.bytes.size() - moviStart));
    size_t chunk = w.Open("00db");
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // 24-bit pixels are stored blue first, so 0xRRGGBB goes out from its low byte up.
        w.bytes.push_back(static_cast<uint8_t>(colour));
        w.bytes.push_back(static_cast<uint8_t>(colour >> 8));
        w.bytes.push_back(static_cast<uint8_t>(colour >> 16));
      }
      for (uint32_t pad = static_cast<uint32_t>(width * 3); pad < row; ++pad) w.bytes.push_back(0);
    }
    w.Close(chunk);
  }
  w.Close(movi);
  size_t idx = w.Open("idx1");
  for (uint32_t offset : offsets) {
    w.Tag("00db");
    w.U32(0x10);
    w.U32(offset);
    w.U32(frameBytes);
  }
  w.Close(idx);
  w.Close(riff);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size();
  // The file is closed even after a short write, and a failed close also counts as failure, since
  // buffered data may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}
