#include "backends/software/texture_store.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "backends/software/raster.h"

TextureStoreState gTextures;

void ResetTextureStore() {
  std::memset(static_cast<void*>(&gTextures), 0, sizeof gTextures);
  SetShadeFormula(nullptr, 0, 0, 0);
}

namespace {
// Bytes of the video-memory copy as InitSurfaces described it; 0 before, so nothing is written.
size_t VramBytes() {
  if (gTextures.ExpandedVram == nullptr) return 0;
  return size_t{gTextures.vramDesc.dwWidth} * gTextures.vramDesc.dwHeight * 2;
}

uint16_t Word(const uint8_t* data, size_t index) {
  return static_cast<uint16_t>(data[2 * index] | (data[2 * index + 1] << 8));
}

void StoreDirectPixel(size_t offset, uint16_t v) { std::memcpy(gTextures.ExpandedVram + offset, &v, 2); }

ImageRecord& CurrentRecord() { return gTextures.ImageTable[gTextures.ImageCount]; }

int32_t StoreColourTable(int y, int width, const uint8_t* data) {
  const int row = y >= 256 ? y - 256 : y;
  // The low byte of the image file's flag word lies 16 bytes before the colour data; pixel mode 1
  // is an 8-bit image with 256 colours. No more entries are read than the rectangle holds: a
  // 16-entry table whose header says 8 bits is read as 16 entries.
  const int entries = std::min((data[-16] & 7) == 1 ? 256 : 16, width);
  gTextures.clutEntryCount = entries;
  ImageRecord& rec = CurrentRecord();
  rec.hasColour = true;
  rec.entries = entries;
  rec.zero.reset();
  // Slot 0 is black and entry i goes to slot i + 1, so texel = index + 1 reaches its own colour
  // with 0 left for the transparent texel; for 256 entries the last one has no slot.
  auto put = [row](int slot, uint16_t e) {
    const int r = e & 31, g = (e >> 5) & 31, b = (e >> 10) & 31;
    uint8_t* rgb = gTextures.ClutRGB[row][slot];
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
    gTextures.ClutPixels[row][slot] = DisplayPixel(r, g, b);
  };
  put(0, 0);
  for (int i = 0; i < entries; ++i) {
    const uint16_t e = Word(data, static_cast<size_t>(i));
    rec.zero[static_cast<size_t>(i)] = (e == 0);
    if (i + 1 < 256) put(i + 1, e);
  }
  return 0;
}

bool RectInsideVram(int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= VRAM_WIDTH && y + h <= VRAM_HEIGHT;
}

int32_t StoreDirectColour(int x, int y, int w, int h, const uint8_t* data) {
  const size_t rowWords = gTextures.vramDesc.dwWidth;
  const size_t bytes = VramBytes();
  // The farthest pixel of the rectangle must lie inside the surface.
  const int lastX = x + w - 1;
  const size_t lastColumn = lastX < 320 ? size_t(lastX) : 4 * size_t(lastX);
  if (bytes == 0 || 2 * (rowWords * size_t(y + h - 1) + lastColumn) + 2 > bytes) return 0;
  size_t src = 0;
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j, ++src) {
      const uint16_t e = Word(data, src);
      const int r = e & 31, g = (e >> 5) & 31, b = (e >> 10) & 31;
      const int X = x + j;
      const size_t rowStart = rowWords * size_t(y + i);
      if (X < 320) StoreDirectPixel(2 * (rowStart + size_t(X)), DisplayPixel(r, g, b));
      else StoreDirectPixel(2 * (rowStart + 4 * size_t(X)), static_cast<uint16_t>((r << 10) | (g << 5) | b));
    }
  }
  return x < 320 ? 1 : 0;
}

int32_t StoreTexels(int x, int y, int w, int h, const uint8_t* data) {
  if (size_t(TEXEL_ROW_BYTES) * size_t(y + h) > VramBytes()) return 0;
  const ImageRecord& rec = CurrentRecord();
  const uint8_t* src = data;
  for (int i = 0; i < h; ++i) {
    uint8_t* dst = gTextures.ExpandedVram + size_t(TEXEL_ROW_BYTES) * size_t(y + i) + 4 * size_t(x);
    if (rec.entries == 256) {
      for (int k = 0; k < 2 * w; ++k) {
        const uint8_t c = *src++;
        dst[k] = rec.zero[c] ? 0 : static_cast<uint8_t>(c + 1);
      }
    } else {
      for (int k = 0; k < 2 * w; ++k) {
        const uint8_t pair = *src++;
        const int lo = pair & 0xF, hi = pair >> 4;
        dst[2 * k] = rec.zero[size_t(lo)] ? 0 : static_cast<uint8_t>(lo + 1);
        dst[2 * k + 1] = rec.zero[size_t(hi)] ? 0 : static_cast<uint8_t>(hi + 1);
      }
    }
  }
  // A table holds IMAGE_TABLE_SIZE records; past that the last one is reused until the next
  // refresh, so a colour table followed by its image still works.
  if (gTextures.ImageCount < IMAGE_TABLE_SIZE - 1) ++gTextures.ImageCount;
  gTextures.ImageTable[gTextures.ImageCount] = ImageRecord{};
  gTextures.PageCacheValid = 0;
  return 0;
}
}  // namespace

uint16_t DisplayPixel(int r, int g, int b) {
  return static_cast<uint16_t>((r << gTextures.rShift) | (g << gTextures.gShift) | (b << gTextures.bShift));
}

int ClutRowOfPalette(uint16_t palette) {
  const int y = PaletteRow(palette);
  return y >= 256 ? y - 256 : y;
}

bool StoresColourTable(const int16_t* rect) { return rect[3] == 1 && (rect[2] == 16 || rect[2] == 256); }

int32_t StoreImage(const int16_t* rect, const uint8_t* data) {
  const int x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  if (StoresColourTable(rect)) {
    if (x < 0 || x + w > VRAM_WIDTH || y < 0 || y >= VRAM_HEIGHT) return 0;
    return StoreColourTable(y, w, data);
  }
  if (!RectInsideVram(x, y, w, h)) return 0;
  if (!CurrentRecord().hasColour) return StoreDirectColour(x, y, w, h, data);
  return StoreTexels(x, y, w, h, data);
}

void CopyTexturePage(int page) {
  if (page < 0 || page >= TEXTURE_PAGE_COUNT) return;
  const size_t source = page < 11 ? size_t(256) * size_t(page + 5)
                                  : size_t(TEXEL_ROW_BYTES) * 256 + size_t(256) * size_t(page - 6);
  if (source + size_t(TEXEL_ROW_BYTES) * 255 + 256 > VramBytes()) return;
  for (int row = 0; row < 256; ++row)
    std::memcpy(gTextures.TexturePageCache[page] + 256 * row,
                gTextures.ExpandedVram + source + size_t(TEXEL_ROW_BYTES) * size_t(row), 256);
}

void ForgetImageTables() {
  gTextures.ImageCount = 0;
  for (ImageRecord& r : gTextures.ImageTable) r = ImageRecord{};
}

void RefreshTexturePages() {
  if (gTextures.PageCacheValid != 0) return;
  for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) CopyTexturePage(i);
  gTextures.PageCacheValid = 1;
  ForgetImageTables();
}

void ReloadTexturePages() {
  for (int i = 0; i < TEXTURE_PAGE_COUNT; ++i) CopyTexturePage(i);
  gTextures.PageCacheValid = 1;
  ForgetImageTables();
}

void BuildShadeTables(int32_t blend, int32_t gouraud) {
  gTextures.blendFlag = blend;
  gTextures.gouraudFlag = gouraud;
  for (int s = 0; s < 32; ++s) {
    for (int n = 0; n < 32; ++n) {
      const int v = s * n / 31;
      gTextures.ShadeTables[s * 32 + n] = static_cast<uint16_t>(v << gTextures.rShift);
      gTextures.ShadeTables[1024 + s * 32 + n] = static_cast<uint16_t>(v << gTextures.gShift);
      gTextures.ShadeTables[2048 + s * 32 + n] = static_cast<uint16_t>(v << gTextures.bShift);
    }
  }
  // The wide span routines may compute these entries rather than read them.
  SetShadeFormula(gTextures.ShadeTables, gTextures.rShift, gTextures.gShift, gTextures.bShift);
}

void ComputeShifts(const SurfaceDesc& surface) {
  // A zero mask (never given for a race surface) counts as shift 0 and scale 0.
  auto shiftOf = [](uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); };
  auto scaleOf = [](uint32_t mask, int shift) { return (mask >> shift) == 0 ? 0 : int32_t(255 / (mask >> shift)); };
  gTextures.rShift = shiftOf(surface.dwRBitMask);
  gTextures.gShift = shiftOf(surface.dwGBitMask);
  gTextures.bShift = shiftOf(surface.dwBBitMask);
  gTextures.rScale = scaleOf(surface.dwRBitMask, gTextures.rShift);
  gTextures.gScale = scaleOf(surface.dwGBitMask, gTextures.gShift);
  gTextures.bScale = scaleOf(surface.dwBBitMask, gTextures.bShift);
  if (gTextures.rShift == 11 && gTextures.gShift == 5) {
    gTextures.gShift = 6;
    gTextures.BlendMask = 0xE79C;
  } else {
    gTextures.BlendMask = 0x739C;
  }
}

void KeepVramSurface(const SurfaceDesc& vram) { gTextures.vramDesc = vram; }

void SetTextureMemory(void* vram, void* workSpace, void* workSpacePage2) {
  gTextures.ExpandedVram = static_cast<uint8_t*>(vram);
  gTextures.workSpace = workSpace;
  gTextures.workSpacePage2 = workSpacePage2;
}
