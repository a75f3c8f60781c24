// The packets of a frame that looks like a race frame, drawn through any back-end's entries.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "backends/common/backend_interface.h"

// A packet stream like a race frame: a sky and road of large textured quads, 2500 small textured
// triangles and quads of scenery and cars, 600 Gouraud polygons, 300 semi-transparent textured
// ones, a few HUD tiles and lines; built once, redrawn every iteration (the packets are rebuilt
// each frame as the game does, since redirection may rewrite them). `packetCount` scales the
// scenery, Gouraud and semi-transparent shares alike (3442 packets is the frame above).
struct FramePackets {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<DrawPacketFn RendererEntryPoints::*> calls;
  void add(const PacketLayout& l, uint8_t code, std::initializer_list<int> xy, std::initializer_list<int> uv,
           uint16_t tpage, uint8_t shade, DrawPacketFn RendererEntryPoints::*call) {
    std::vector<uint8_t> p(size_t(l.size), 0);
    p[PACKET_R] = p[PACKET_G] = p[PACKET_B] = shade;
    p[PACKET_CODE] = code;
    int k = 0;
    for (auto it = xy.begin(); it != xy.end(); it += 2, ++k) {
      PacketSetU16(p.data(), l.xy[k], uint16_t(int16_t(*it)));
      PacketSetU16(p.data(), l.xy[k] + 2, uint16_t(int16_t(*(it + 1))));
      if (l.rgb[k] != PACKET_R && l.rgb[k] >= 0) p[size_t(l.rgb[k])] = p[size_t(l.rgb[k] + 1)] = p[size_t(l.rgb[k] + 2)] = uint8_t(shade - 10 * k);
    }
    k = 0;
    if (l.uv[0] >= 0)
      for (auto it = uv.begin(); it != uv.end(); it += 2, ++k) {
        p[size_t(l.uv[k])] = uint8_t(*it);
        p[size_t(l.uv[k] + 1)] = uint8_t(*(it + 1));
      }
    if (l.tpage >= 0) {
      PacketSetU16(p.data(), l.tpage, tpage);
      PacketSetU16(p.data(), l.palette, uint16_t(((k * 7) & 255) << 6));
    }
    packets.push_back(std::move(p));
    calls.push_back(call);
  }
  static constexpr int DEFAULT_PACKETS = 3442;
  explicit FramePackets(int packetCount = DEFAULT_PACKETS) {
    // 42 packets of sky, road and HUD; the rest split 2500 : 600 : 300.
    const int rest = packetCount > 42 ? packetCount - 42 : 0;
    const int scenery = int(int64_t(rest) * 2500 / 3400), gouraud = int(int64_t(rest) * 600 / 3400);
    const int semi = rest - scenery - gouraud;
    uint32_t seed = 12345;
    auto rnd = [&](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 8) % uint32_t(n));
    };
    const uint16_t page = 5 | 0;  // column 5, row 0
    add(LAYOUT_GOURAUD_TEXTURE4, 0x3C, {0, 0, 320, 0, 0, 100, 320, 100}, {0, 0, 255, 0, 0, 120, 255, 120}, page, 110, &RendererEntryPoints::DrawGouraudTexture4);
    add(LAYOUT_GOURAUD_TEXTURE4, 0x3C, {0, 100, 320, 100, -200, 256, 520, 256}, {0, 0, 255, 0, 0, 255, 255, 255}, uint16_t(page + 1), 128, &RendererEntryPoints::DrawGouraudTexture4);
    for (int i = 0; i < scenery; ++i) {
      const int x = rnd(300), y = 60 + rnd(180), s = 4 + rnd(24);
      const uint16_t tp = uint16_t(5 + rnd(11));
      if (i % 2 == 0)
        add(LAYOUT_GOURAUD_TEXTURE, 0x34, {x, y, x + s, y + rnd(6), x + rnd(6), y + s}, {0, 0, 60, 0, 0, 60}, tp, uint8_t(60 + rnd(68)), &RendererEntryPoints::DrawGouraudTexture);
      else
        add(LAYOUT_GOURAUD_TEXTURE4, 0x3C, {x, y, x + s, y, x, y + s, x + s, y + s}, {0, 0, 40, 0, 0, 40, 40, 40}, tp, uint8_t(60 + rnd(68)), &RendererEntryPoints::DrawGouraudTexture4);
    }
    for (int i = 0; i < gouraud; ++i) {
      const int x = rnd(300), y = rnd(240), s = 4 + rnd(20);
      add(LAYOUT_GOURAUD, 0x30, {x, y, x + s, y + s / 2, x + s / 3, y + s}, {}, 0, uint8_t(rnd(128)), &RendererEntryPoints::DrawGouraud);
    }
    for (int i = 0; i < semi; ++i) {
      const int x = rnd(280), y = rnd(220), s = 8 + rnd(30);
      add(LAYOUT_GOURAUD_TEXTURE4, 0x3E, {x, y, x + s, y, x, y + s, x + s, y + s}, {0, 0, 64, 0, 0, 64, 64, 64}, uint16_t(5 + rnd(11)), 128, &RendererEntryPoints::DrawGouraudTexture4);
    }
    for (int i = 0; i < 20; ++i) {
      std::vector<uint8_t> t(TILE_SIZE, 0);
      t[PACKET_R] = 30;
      t[PACKET_CODE] = 0x60;
      PacketSetU16(t.data(), TILE_X, uint16_t(10 + 15 * i));
      PacketSetU16(t.data(), TILE_Y, 230);
      PacketSetU16(t.data(), TILE_WIDTH, 12);
      PacketSetU16(t.data(), TILE_HEIGHT, 12);
      packets.push_back(t);
      calls.push_back(&RendererEntryPoints::DrawTile);
      add(LAYOUT_LINE_FLAT2, 0x40, {10, 10 + i, 300, 10 + i}, {}, 0, 200, &RendererEntryPoints::DrawLineFlat2);
    }
  }
};


// Draws the frame through `e`: each packet copied afresh (redirection may rewrite it), walked with
// the count-down the game's walker gives.
inline void DrawRaceFrame(const FramePackets& frame, std::vector<std::vector<uint8_t>>& work, RendererEntryPoints& e) {
  int32_t order = 6000;
  for (size_t i = 0; i < work.size(); ++i) {
    std::memcpy(work[i].data(), frame.packets[i].data(), work[i].size());
    (e.*frame.calls[i])(work[i].data(), order--);
  }
}
