// The picture that the live probe presents and the live tests look for: five regions of known
// colours on a 320 x 240 screen (four quadrants and a square in the middle).
#pragma once
#include <cstdint>

constexpr int kProbeWidth = 320;
constexpr int kProbeHeight = 240;
constexpr int kProbeRegions = 5;
constexpr const char* kProbeTitle = "Dunex probe";
// 0xRRGGBB: top left, top right, bottom left, bottom right, middle.
constexpr uint32_t kProbeColours[kProbeRegions] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00};

inline int ProbeRegion(int x, int y) {
  if (x >= 140 && x < 180 && y >= 100 && y < 140) return 4;
  return (y >= kProbeHeight / 2 ? 2 : 0) + (x >= kProbeWidth / 2 ? 1 : 0);
}

inline uint32_t ProbeRgb565(uint32_t rgb) {
  return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}
