// A scene of packets drawn through a back-end module loaded by name, as the game binds one, into
// the game's own display: the platform's devices are up (display, video memory), the back-end is
// set up as the renderer control does, the scene's texture page and colour table are uploaded
// through LoadImagePC, one frame of packets is walked and RenderScene draws it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/common/backend_interface.h"
#include "host/ddraw/machine_profile.h"
#include "host/win/modules.h"
#include "host/win/settings.h"
#include "platform/d3d_device.h"
#include "platform/display.h"
#include "port/renderer.h"
#include "port/video_memory.h"
#include "tests/support/game_devices.h"
#include "tests/support/temp_folder.h"

namespace hardware_scene {

// Per channel, in 8-bit units. A 5-bit channel step is about 8: the software back-end's shade
// levels round a doubled colour up by one level where OpenGL rounds to the nearest, and the two
// modulate texels in different orders, so opaque areas differ by one or two steps (most pixels
// differ by more than 8, none inside a shape by more than 24).
constexpr int kChannelTolerance = 24;

// A picture as 8-bit channels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int Channel(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// The share of pixels that differ by more than `tolerance` in some channel.
inline double Mismatch(const Picture& a, const Picture& b, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
  size_t bad = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.Channel(x, y, c) - b.Channel(x, y, c)) > tolerance) {
          ++bad;
          break;
        }
  return static_cast<double>(bad) / (static_cast<double>(a.width) * a.height);
}

// The share of block x block squares whose mean colour differs by more than `tolerance` in some
// channel. Texel-sized differences of a busy texture average out; whole shapes do not.
inline double BlockMismatch(const Picture& a, const Picture& b, int block, int tolerance) {
  if (a.width != b.width || a.height != b.height || a.width < block || a.height < block || block <= 0) return 1.0;
  size_t bad = 0, blocks = 0;
  for (int by = 0; by + block <= a.height; by += block)
    for (int bx = 0; bx + block <= a.width; bx += block) {
      ++blocks;
      for (int c = 0; c < 3; ++c) {
        int difference = 0;
        for (int y = by; y < by + block; ++y)
          for (int x = bx; x < bx + block; ++x) difference += a.Channel(x, y, c) - b.Channel(x, y, c);
        if (std::abs(difference) > tolerance * block * block) {
          ++bad;
          break;
        }
      }
    }
  return static_cast<double>(bad) / static_cast<double>(blocks);
}

inline Picture FromSurface(const DDSURFACEDESC& d) {
  Picture p;
  p.width = static_cast<int>(d.dwWidth);
  p.height = static_cast<int>(d.dwHeight);
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  const bool is555 = f.dwGBitMask == 0x03E0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint16_t v = static_cast<const uint16_t*>(d.lpSurface)[static_cast<size_t>(y) * (d.lPitch / 2) + x];
      const int r = is555 ? (v >> 10) & 31 : (v >> 11) & 31;
      const int g = is555 ? ((v >> 5) & 31) * 2 : (v >> 5) & 63;
      const int b = v & 31;
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      o[0] = static_cast<uint8_t>(r * 255 / 31);
      o[1] = static_cast<uint8_t>(g * 255 / 63);
      o[2] = static_cast<uint8_t>(b * 255 / 31);
    }
  return p;
}

// A packet under construction.
struct Packet {
  std::vector<uint8_t> bytes;
  explicit Packet(int size, int code, int r = 128, int g = 128, int b = 128) : bytes(static_cast<size_t>(size), 0) {
    bytes[PACKET_R] = static_cast<uint8_t>(r);
    bytes[PACKET_G] = static_cast<uint8_t>(g);
    bytes[PACKET_B] = static_cast<uint8_t>(b);
    bytes[PACKET_CODE] = static_cast<uint8_t>(code);
  }
  Packet& S16(int offset, int value) {
    PacketSetU16(bytes.data(), offset, static_cast<uint16_t>(value));
    return *this;
  }
  Packet& U8(int offset, int value) {
    bytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
    return *this;
  }
  Packet& Xy(int offset, int x, int y) { return S16(offset, x).S16(offset + 2, y); }
  Packet& Uv(int offset, int u, int v) { return U8(offset, u).U8(offset + 1, v); }
  Packet& Rgb(int offset, int r, int g, int b) { return U8(offset, r).U8(offset + 1, g).U8(offset + 2, b); }
};

// The scene's texture: page 3 (console x 512), a 4-bit image of 16 x 16 texel cells, and its
// colour table at row 480; entry 0 is never used, so every texel is opaque.
constexpr int TEXTURE_TPAGE = 8;        // column 8, row 0: page index 3
constexpr int OTHER_TPAGE = 9;          // page 4: nothing uploaded there
constexpr int CLUT_X = 0, CLUT_Y = 480;
constexpr uint16_t PALETTE_WORD = (CLUT_X / 16) | (CLUT_Y << 6);

struct Upload {
  std::vector<uint8_t> clut;   // 16 bytes of image header, then 16 entries
  std::vector<uint8_t> image;  // 64 words x 256 rows
  Upload() : clut(16 + 32, 0), image(64 * 2 * 256, 0) {
    for (int i = 0; i < 16; ++i) {
      const int r = (i * 2 + 1) & 31, g = (31 - i * 2) & 31, b = (i * 5 + 7) & 31;
      const uint16_t e = static_cast<uint16_t>(r | g << 5 | b << 10);
      clut[16 + 2 * i] = static_cast<uint8_t>(e);
      clut[16 + 2 * i + 1] = static_cast<uint8_t>(e >> 8);
    }
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const int index = 1 + ((x / 16 + y / 16 * 3) % 15);
        uint8_t& byte = image[static_cast<size_t>(y) * 128 + x / 2];
        byte = static_cast<uint8_t>(x % 2 ? (byte | index << 4) : (byte | index));
      }
  }
};

// The frame: a background tile, a textured quad, a Gouraud triangle and a flat quad. Options
// make it wrong on purpose.
struct SceneOptions {
  int texturedPage = TEXTURE_TPAGE;
  bool dropTriangle = false;
  // The untextured packets drawn as the 3Dfx kind shows them: its board scales the iterated
  // colour (twice the packet's, 128 being full) by itself, so a packet colour c shows as
  // (2c)^2 / 255, which the software kind draws from 2c^2 / 255. Per corner: a Gouraud ramp
  // then lies within a few levels of the squared ramp.
  bool squaredUntextured = false;
};

inline std::vector<Packet> ScenePackets(const SceneOptions& o) {
  const auto c = [&o](int v) { return o.squaredUntextured ? 2 * v * v / 255 : v; };
  std::vector<Packet> packets;
  packets.push_back(Packet(TILE_SIZE, CODE_TILE, c(40), c(60), c(80)).S16(TILE_X, 0).S16(TILE_Y, 0).S16(TILE_WIDTH, 320).S16(TILE_HEIGHT, 256));
  Packet quad(52, CODE_GOURAUD_TEXTURE4);
  quad.Xy(8, 40, 30).Uv(12, 0, 0).S16(14, PALETTE_WORD).Rgb(16, 128, 128, 128);
  quad.Xy(20, 200, 30).Uv(24, 255, 0).S16(26, o.texturedPage).Rgb(28, 128, 128, 128);
  quad.Xy(32, 40, 150).Uv(36, 0, 255).Rgb(40, 128, 128, 128);
  quad.Xy(44, 200, 150).Uv(48, 255, 255);
  packets.push_back(quad);
  if (!o.dropTriangle) {
    // Packet order counter-clockwise on the screen: the hardware order (0, 2, 1) faces the viewer.
    Packet tri(28, CODE_GOURAUD, c(120), c(20), c(20));
    tri.Xy(8, 220, 40).Rgb(12, c(20), c(120), c(20)).Xy(16, 230, 220).Rgb(20, c(20), c(20), c(120)).Xy(24, 300, 200);
    packets.push_back(tri);
  }
  Packet flat(24, CODE_FLAT4, c(100), c(90), c(10));
  flat.Xy(8, 60, 180).Xy(12, 180, 180).Xy(16, 60, 240).Xy(20, 180, 240);
  packets.push_back(flat);
  return packets;
}

// The game's side of one back-end: the devices up, the module loaded and bound.
class BackendScene {
 public:
  explicit BackendScene(const char* library) : library_(library) {}

  RendererEntryPoints& Entries() { return ep_; }
  void* Symbol(const char* name) { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }

  bool Load() {
    module_ = LoadLibraryA(library_);
    if (!module_) return false;
    void** slots = reinterpret_cast<void**>(&ep_);
    for (int i = 0; i < 24; ++i) {
      slots[i] = reinterpret_cast<void*>(GetProcAddress(module_, RENDERER_COMMON_EXPORTS[i]));
      if (!slots[i]) return false;
    }
    ep_.D3DBlitScreen = reinterpret_cast<D3DBlitScreenFn>(GetProcAddress(module_, "D3DBlitScreen"));
    return true;
  }
  ~BackendScene() {
    if (module_) FreeLibrary(module_);
  }

  // Uploads the texture and draws one frame of the scene.
  void DrawFrame(const SceneOptions& options) {
    Upload up;
    const int16_t clutRect[4] = {CLUT_X, CLUT_Y, 16, 1};
    const int16_t imageRect[4] = {512, 0, 64, 256};
    ep_.LoadImagePC(clutRect, up.clut.data() + 16);
    ep_.LoadImagePC(imageRect, up.image.data());
    const int16_t env[4] = {0, 0, 320, 256};
    ep_.PutDrawEnv(env);
    ep_.LoadTextures();
    int order = 6000;
    for (Packet& p : ScenePackets(options)) {
      switch (p.bytes[PACKET_CODE] & CODE_KIND_MASK) {
        case CODE_TILE: ep_.DrawTile(p.bytes.data(), order--); break;
        case CODE_GOURAUD_TEXTURE4: ep_.DrawGouraudTexture4(p.bytes.data(), order--); break;
        case CODE_GOURAUD: ep_.DrawGouraud(p.bytes.data(), order--); break;
        case CODE_FLAT4: ep_.DrawFlat4(p.bytes.data(), order--); break;
        default: break;
      }
    }
    ep_.RenderScene();
  }

 private:
  const char* library_;
  HMODULE module_ = nullptr;
  RendererEntryPoints ep_{};
};

inline SurfaceDesc ToDesc(const DDSURFACEDESC& d) {
  return SurfaceDesc{d.dwWidth, d.dwHeight, d.lPitch, d.lpSurface, d.ddpfPixelFormat.dwRGBBitCount,
                     d.ddpfPixelFormat.dwRBitMask, d.ddpfPixelFormat.dwGBitMask, d.ddpfPixelFormat.dwBBitMask};
}

}  // namespace hardware_scene
