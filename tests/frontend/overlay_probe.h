// The packet probe of the overlay drawers: walks entry 0 of the current frame block's overlay
// table as the depth-sort walk does (the packet linked last first) and decodes each packet's code,
// colours, points and texture words by its layout, so tests assert on packets, not pixels.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "game/world/race_views.h"
#include "port/packet_arena.h"

struct ProbedPacket {
  uint8_t code;
  std::vector<std::pair<int, int>> points;
  std::vector<uint32_t> colours;   // r | g << 8 | b << 16 per corner
  std::vector<uint32_t> texture;   // texture words
  const uint8_t* bytes;
  uint8_t Family() const { return code & 0xFC; }
  bool Translucent() const { return (code & 2) != 0; }
  // The texture-page half of a textured packet.
  uint16_t PageWord() const { return static_cast<uint16_t>(texture.size() > 1 ? texture[1] >> 16 : 0); }
};

inline int16_t ProbeRead16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
inline uint32_t ProbeRead32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

inline ProbedPacket DecodePacket(const uint8_t* p) {
  ProbedPacket out{p[7], {}, {}, {}, p};
  auto point = [&](int at) { out.points.emplace_back(ProbeRead16(p + at), ProbeRead16(p + at + 2)); };
  auto colour = [&](int at) { out.colours.push_back(ProbeRead32(p + at) & 0xFFFFFF); };
  auto texture = [&](int at) { out.texture.push_back(ProbeRead32(p + at)); };
  colour(4);
  switch (out.code & 0xFC) {
    case 0x20: for (int at : {8, 12, 16}) point(at); break;
    case 0x24: for (int at : {8, 16, 24}) point(at), texture(at + 4); break;
    case 0x28: for (int at : {8, 12, 16, 20}) point(at); break;
    case 0x2C: for (int at : {8, 16, 24, 32}) point(at), texture(at + 4); break;
    case 0x30: point(8), colour(12), point(16), colour(20), point(24); break;
    case 0x38: point(8), colour(12), point(16), colour(20), point(24), colour(28), point(32); break;
    case 0x50: point(8), colour(12), point(16); break;
    case 0x60: point(8), out.points.emplace_back(ProbeRead16(p + 12), ProbeRead16(p + 14)); break;
    case 0x14: out.texture.push_back(ProbeRead32(p + 8) << 16); break;  // page word as a texture half
    default: break;
  }
  return out;
}

// The chain of one table entry, in drawing order.
inline std::vector<ProbedPacket> ProbeEntry(const uint32_t* entry) {
  std::vector<ProbedPacket> out;
  uint32_t link = *entry;
  while (link & kPrimitiveLinkBit) {
    const uint8_t* p = LinkTarget(link);
    if (!p) break;
    out.push_back(DecodePacket(p));
    link = ProbeRead32(p);
  }
  return out;
}

inline std::vector<ProbedPacket> ProbeOverlay() { return ProbeEntry(&currentFrameBlock->overlayTable[0]); }
