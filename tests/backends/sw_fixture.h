// Small targets, video memory and packets for the software back-end's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "backends/common/backend_interface.h"
#include "backends/software/software_backend.h"

// An RGB565 (or RGB555) back buffer in plain memory.
struct TestTarget {
  int width, height;
  std::vector<uint16_t> pixels;
  TestTarget(int w, int h, uint16_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint16_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  SurfaceDesc desc(bool rgb565 = true) {
    SurfaceDesc d{};
    d.dwWidth = uint32_t(width);
    d.dwHeight = uint32_t(height);
    d.lPitch = 2 * width;
    d.lpSurface = pixels.data();
    d.dwRGBBitCount = 16;
    d.dwRBitMask = rgb565 ? 0xF800 : 0x7C00;
    d.dwGBitMask = rgb565 ? 0x07E0 : 0x03E0;
    d.dwBBitMask = 0x001F;
    return d;
  }
  int countNot(uint16_t v) const {
    int n = 0;
    for (uint16_t p : pixels) n += (p != v);
    return n;
  }
};

// An 8-bit palettised back buffer in plain memory.
struct TestTarget8 {
  int width, height;
  std::vector<uint8_t> pixels;
  TestTarget8(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  SurfaceDesc desc() {
    SurfaceDesc d{};
    d.dwWidth = uint32_t(width);
    d.dwHeight = uint32_t(height);
    d.lPitch = width;
    d.lpSurface = pixels.data();
    d.dwRGBBitCount = 8;
    return d;
  }
};

// The game's video-memory copy: 4096 x 768 16-bit pixels; the first 4 MB hold the back-end's
// expanded video memory.
struct TestVram {
  std::vector<uint16_t> words = std::vector<uint16_t>(size_t(4096) * 768, 0);
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  SurfaceDesc desc() {
    SurfaceDesc d{};
    d.dwWidth = 4096;
    d.dwHeight = 768;
    d.lPitch = 8192;
    d.lpSurface = words.data();
    d.dwRGBBitCount = 16;
    return d;
  }
};

// A packet of one of the layouts, built field by field.
struct PacketBuilder {
  const PacketLayout& layout;
  std::vector<uint8_t> bytes;
  PacketBuilder(const PacketLayout& l, uint8_t code, uint8_t r = 128, uint8_t g = 128, uint8_t b = 128)
      : layout(l), bytes(size_t(l.size), 0) {
    bytes[PACKET_R] = r;
    bytes[PACKET_G] = g;
    bytes[PACKET_B] = b;
    bytes[PACKET_CODE] = code;
  }
  PacketBuilder& xy(int k, int x, int y) {
    PacketSetU16(bytes.data(), layout.xy[k], uint16_t(int16_t(x)));
    PacketSetU16(bytes.data(), layout.xy[k] + 2, uint16_t(int16_t(y)));
    return *this;
  }
  PacketBuilder& uv(int k, int u, int v) {
    bytes[size_t(layout.uv[k])] = uint8_t(u);
    bytes[size_t(layout.uv[k] + 1)] = uint8_t(v);
    return *this;
  }
  PacketBuilder& rgb(int k, int r, int g, int b) {
    bytes[size_t(layout.rgb[k])] = uint8_t(r);
    bytes[size_t(layout.rgb[k] + 1)] = uint8_t(g);
    bytes[size_t(layout.rgb[k] + 2)] = uint8_t(b);
    return *this;
  }
  PacketBuilder& palette(uint16_t w) {
    PacketSetU16(bytes.data(), layout.palette, w);
    return *this;
  }
  PacketBuilder& tpage(uint16_t w) {
    PacketSetU16(bytes.data(), layout.tpage, w);
    return *this;
  }
  uint8_t* data() { return bytes.data(); }
};

inline std::vector<uint8_t> TilePacket(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t code = 0x60) {
  std::vector<uint8_t> p(TILE_SIZE, 0);
  p[PACKET_R] = r;
  p[PACKET_G] = g;
  p[PACKET_B] = b;
  p[PACKET_CODE] = code;
  PacketSetU16(p.data(), TILE_X, uint16_t(int16_t(x)));
  PacketSetU16(p.data(), TILE_Y, uint16_t(int16_t(y)));
  PacketSetU16(p.data(), TILE_WIDTH, uint16_t(int16_t(w)));
  PacketSetU16(p.data(), TILE_HEIGHT, uint16_t(int16_t(h)));
  return p;
}

inline std::vector<uint8_t> DrawEnvBytes(int x, int y, int w, int h) {
  std::vector<uint8_t> e(92, 0);
  PacketSetU16(e.data(), 0, uint16_t(int16_t(x)));
  PacketSetU16(e.data(), 2, uint16_t(int16_t(y)));
  PacketSetU16(e.data(), 4, uint16_t(int16_t(w)));
  PacketSetU16(e.data(), 6, uint16_t(int16_t(h)));
  return e;
}

// Texture-page word of page column c, row r.
inline uint16_t PageWord(int column, int row, int semiMode = 0) {
  return uint16_t(column | ((row & 1) << 4) | ((row >> 1) << 11) | (semiMode << 5));
}

// Image data with its file's flag word 16 bytes before the colour data.
struct ImageData {
  std::vector<uint8_t> bytes;
  explicit ImageData(const std::vector<uint16_t>& words, uint8_t flagLow = 0) : bytes(16 + 2 * words.size(), 0) {
    bytes[0] = flagLow;
    for (size_t i = 0; i < words.size(); ++i) {
      bytes[16 + 2 * i] = uint8_t(words[i]);
      bytes[16 + 2 * i + 1] = uint8_t(words[i] >> 8);
    }
  }
  const uint8_t* data() const { return bytes.data() + 16; }
};

inline int32_t Upload(int x, int y, int w, int h, const ImageData& d) {
  const int16_t rect[4] = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
  return LoadImagePC(rect, d.data());
}

// A fresh back-end set up on a target and a video memory, shade tables built.
struct SoftwareBackendTest : ::testing::Test {
  TestTarget target{64, 48};
  TestVram vram;
  void SetUp() override { Start(64, 48); }
  void Start(int w, int h, bool rgb565 = true, uint16_t fill = 0, int32_t spanVariant = 0) {
    ResetSoftwareBackend();
    target = TestTarget(w, h, fill);
    InitVariables(vram.words.data(), nullptr, nullptr, target.desc(rgb565), nullptr, nullptr, nullptr, spanVariant);
    InitSurfaces(vram.desc());
    InitGouraud(1, 1);
    const auto env = DrawEnvBytes(0, 0, 320, 256);
    PutDrawEnv(env.data());
  }
};

inline uint16_t Rgb565(int r5, int g5, int b5) { return uint16_t((r5 << 11) | (g5 << 6) | b5); }
