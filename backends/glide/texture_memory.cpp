// The Glide back-end's texture memory: a bump allocator per texture unit that never lets a texture
// cross the 2 MB line, and the pages downloaded as 1-5-5-5 textures (pages 0..2 at half height).
#include <algorithm>

#include "backends/glide/glide_backend.h"

// Places textures in the memory of each Glide texture unit and sends them to the card.
// DownloadTexture is the main path: it optionally halves the image in place, describes it with the
// LOD and aspect codes, reserves space through AllocTextureMemory and records the result in
// gGlide.TexPages. Reservations only move TmuNextFree upward, so space comes back for the whole
// card at once, through ResetTextureMemory, which must also run first to set the starting
// addresses. MakeMipLevel stands apart and works on plain texel buffers.
int32_t TexSizeToLod(int32_t width, int32_t height) {
  switch (std::max(width, height)) {
    case 256: return 0;
    case 128: return 1;
    case 64: return 2;
    case 32: return 3;
    case 16: return 4;
    case 8: return 5;
    case 4: return 6;
    case 2: return 7;
    case 1: return 8;
    default: return 0;
  }
}

// Ratios of 1, 2, 4 and 8 have codes; any other ratio is taken as square.
int32_t TexAspectCode(int32_t width, int32_t height) {
  // Codes run from 0 (8:1 wide) through 3 (square) to 6 (1:8 tall). For example 256x128 gives
  // ratio 2 and code 2, while 128x256 gives 4.
  if (width <= 0 || height <= 0 || width == height) return 3;
  const bool tall = height > width;
  const int32_t large = tall ? height : width, small = tall ? width : height;
  if (large % small != 0) return 3;
  switch (large / small) {
    case 2: return tall ? 4 : 2;
    case 4: return tall ? 5 : 1;
    case 8: return tall ? 6 : 0;
    default: return 3;
  }
}

int32_t AllocTextureMemory(int32_t tmu, uint32_t size, uint32_t* start) {
  if (tmu < 0 || tmu >= gGlide.tmuCount || tmu >= GLIDE_MAX_TMUS || !gGlide.gr.grTexMaxAddress) return 0;
  // Start addresses are rounded up to 8 bytes, and the sums are 64-bit so that they can't wrap.
  uint64_t s = (uint64_t{gGlide.TmuNextFree[tmu]} + 7) & ~uint64_t{7};
  // With the next free address at 2097000 and a size of 8192, the block would straddle the line,
  // so it starts at 2097152 and the 152 bytes below stay unused.
  if (s < TWO_MEGABYTES && s + size > TWO_MEGABYTES) s = TWO_MEGABYTES;
  const uint64_t end = s + size;
  if (uint64_t{gGlide.gr.grTexMaxAddress(tmu)} > end) {
    gGlide.TmuNextFree[tmu] = static_cast<uint32_t>(end);
    if (start) *start = static_cast<uint32_t>(s);
    return 1;
  }
  return 0;
}

int32_t DownloadTexture(uint16_t* texels, int32_t width, int32_t height, int32_t tmu, int32_t mipmap, bool halve,
                        int32_t page) {
  if (!texels || page < 0 || page >= 128 || width <= 0 || height <= 0) return -1;
  // Halving overwrites the caller's buffer. Row k is written at or before the rows it is read
  // from, so no unread texel is lost.
  if (halve) {
    // Rows 2k and 2k + 1 into row k: each channel the mean rounded down, bit 15 from either.
    for (int k = 0; k < height / 2; ++k)
      for (int x = 0; x < width; ++x) {
        const uint16_t a = texels[2 * k * width + x], b = texels[(2 * k + 1) * width + x];
        const int r = (((a >> 10) & 31) + ((b >> 10) & 31)) >> 1;
        const int g = (((a >> 5) & 31) + ((b >> 5) & 31)) >> 1;
        const int bl = ((a & 31) + (b & 31)) >> 1;
        texels[k * width + x] = static_cast<uint16_t>(((a | b) & 0x8000) | r << 10 | g << 5 | bl);
      }
    height /= 2;
  }
  GrTexInfo info{};
  info.largeLod = TexSizeToLod(width, height);
  info.smallLod = mipmap ? TexSizeToLod(std::max(width, height) / std::max(1, std::min(width, height)), 1) : info.largeLod;
  info.aspectRatio = TexAspectCode(width, height);
  info.format = GR_TEXFMT_ARGB_1555;
  info.data = texels;
  if (!gGlide.gr.grTexTextureMemRequired || !gGlide.gr.grTexDownloadMipMapLevel) return -1;
  const uint32_t size = gGlide.gr.grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info);
  uint32_t start = 0;
  int32_t unit = -1;
  // A tmu of -1 takes the first unit with room; any other value tries that unit alone.
  if (tmu == -1) {
    for (int32_t u = 0; u < gGlide.tmuCount && unit < 0; ++u)
      if (AllocTextureMemory(u, size, &start)) unit = u;
  } else if (AllocTextureMemory(tmu, size, &start)) {
    unit = tmu;
  }
  if (unit < 0) return -1;
  gGlide.gr.grTexDownloadMipMapLevel(unit, start, TexSizeToLod(width, height), info.largeLod, info.aspectRatio,
                                     info.format, GR_MIPMAPLEVELMASK_BOTH, texels);
  // Recorded only once space was found, so a failed call leaves the page's earlier record intact.
  // The stored info still points at the caller's texels.
  gGlide.TexPages[page] = TexPageRecord{1, start, unit, info};
  return 0;
}

void ResetTextureMemory() {
  gGlide.totalTextureMemory = 0;
  for (int32_t u = 0; u < gGlide.tmuCount && u < GLIDE_MAX_TMUS; ++u) {
    if (!gGlide.gr.grTexMinAddress || !gGlide.gr.grTexMaxAddress) break;
    // The allocator restarts at the unit's lowest address, so every earlier start address becomes
    // stale; the loaded flags are cleared below for that reason.
    gGlide.TmuNextFree[u] = gGlide.gr.grTexMinAddress(u);
    gGlide.totalTextureMemory += gGlide.gr.grTexMaxAddress(u) - gGlide.TmuNextFree[u];
  }
  for (TexPageRecord& r : gGlide.TexPages) r.loaded = 0;
}

void MakeMipLevel(const uint16_t* source, uint16_t* destination, int32_t level) {
  if (level < 1 || level > 5 || !source || !destination) return;
  // The destination is n texels square and the source 2n: level 5 turns 256x256 into 128x128,
  // level 1 turns 16x16 into 8x8.
  const int n = 4 << level;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint16_t t = source[(2 * y + dy) * 2 * n + 2 * x + dx];
          r += (t >> 10) & 31;
          g += (t >> 5) & 31;
          b += t & 31;
        }
      // Each sum covers four texels, so the shift by 2 gives the mean rounded down: reds 31, 31,
      // 30, 30 add to 122 and give 30. Bit 15 is set on every result.
      destination[y * n + x] = static_cast<uint16_t>(0x8000 | (r >> 2) << 10 | (g >> 2) << 5 | (b >> 2));
    }
}
