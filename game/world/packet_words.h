// Little-endian field writers for graphics-processor packets built in the packet arena: every
// drawer of the HUD, the menus and the effects fills its packets through these, never through a
// cast of the packet bytes.
#pragma once
#include <cstdint>
#include <cstring>

inline void PutPacket16(uint8_t* packet, int offset, int32_t value) {
  auto v = static_cast<uint16_t>(value);
  packet[offset] = static_cast<uint8_t>(v);
  packet[offset + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutPacket32(uint8_t* packet, int offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) packet[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetPacket32(const uint8_t* packet, int offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(packet[offset + i]) << (8 * i);
  return v;
}

inline int16_t GetPacket16(const uint8_t* packet, int offset) {
  return static_cast<int16_t>(packet[offset] | packet[offset + 1] << 8);
}

// A screen point: x in the low, y in the high 16 bits, each kept to its low 16 bits.
inline void PutPacketPoint(uint8_t* packet, int offset, int32_t x, int32_t y) {
  PutPacket16(packet, offset, x);
  PutPacket16(packet, offset + 2, y);
}

// Red, green, blue in three bytes (each its low 8 bits); the fourth byte is left alone.
inline void PutPacketRgb(uint8_t* packet, int offset, int32_t r, int32_t g, int32_t b) {
  packet[offset] = static_cast<uint8_t>(r);
  packet[offset + 1] = static_cast<uint8_t>(g);
  packet[offset + 2] = static_cast<uint8_t>(b);
}

// Colour of corner 0 and the code byte.
inline void PutPacketHeader(uint8_t* packet, int32_t r, int32_t g, int32_t b, uint8_t code) {
  PutPacketRgb(packet, 4, r, g, b);
  packet[7] = code;
}
