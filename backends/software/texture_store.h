// The software back-end's texture store: uploads into the video-memory copy (one byte per texel,
// transparency resolved at upload), the seventeen texture pages copied into compact 256 x 256
// slots, the colour tables in two forms, the shade tables and the surface's colour shifts.
#pragma once
#include <bitset>
#include <cstdint>

#include "backends/common/backend_interface.h"

inline constexpr int IMAGE_TABLE_SIZE = 3000;
inline constexpr int PAGE_SLOT_BYTES = 128 * 1024;
// Slots 0..16 hold the pages; slot 17 (page index 17 is accepted) stays zero, that is transparent.
inline constexpr int PAGE_SLOT_COUNT = 18;
inline constexpr int TEXEL_ROW_BYTES = 4096;
inline constexpr int CLUT_ROWS = 256;

// The colour table recorded for the next image: which entries are the transparent word 0. The
// table itself is not kept, so nothing points into the caller's memory after the upload.
struct ImageRecord {
  bool hasColour;
  int32_t entries;  // 16 or 256
  std::bitset<256> zero;
};

struct TextureStoreState {
  uint8_t* ExpandedVram;  // the game's video-memory copy (InitVariables word 1)
  void* workSpace;        // kept, not used
  void* workSpacePage2;   // kept, not used
  SurfaceDesc vramDesc;   // from InitSurfaces: dwWidth is the direct-colour row length
  ImageRecord ImageTable[IMAGE_TABLE_SIZE];
  int16_t ImageCount;
  int32_t clutEntryCount;
  uint8_t ClutRGB[CLUT_ROWS][256][3];
  uint16_t ClutPixels[CLUT_ROWS][256];
  alignas(64) uint8_t TexturePageCache[PAGE_SLOT_COUNT][PAGE_SLOT_BYTES];
  int32_t PageCacheValid;
  uint16_t ShadeTables[3 * 1024];  // red, green, blue; entry s * 32 + n
  int32_t rShift, gShift, bShift;
  int32_t rScale, gScale, bScale;
  uint32_t BlendMask;
  int32_t blendFlag, gouraudFlag;
};
extern TextureStoreState gTextures;

// Back to the state at load: everything zero.
void ResetTextureStore();

// The bodies of the exports of the same names.
int32_t StoreImage(const int16_t* rect, const uint8_t* data);  // LoadImagePC
// Whether StoreImage takes the rectangle as a colour table (the only image the drawing reads at
// once; texels and direct colour wait for the next LoadTextures).
bool StoresColourTable(const int16_t* rect);
void RefreshTexturePages();                                    // LoadTextures
void CopyTexturePage(int page);
void ReloadTexturePages();  // unpause_render's part
void BuildShadeTables(int32_t blend, int32_t gouraud);  // InitGouraud
void ComputeShifts(const SurfaceDesc& surface);          // CalcShifts
void KeepVramSurface(const SurfaceDesc& vram);           // InitSurfaces
// The texture store's part of InitVariables.
void SetTextureMemory(void* vram, void* workSpace, void* workSpacePage2);
void ForgetImageTables();

// The colour-table row of a palette word: the row 0..511 of the word, less 256 from 256 on.
int ClutRowOfPalette(uint16_t palette);
// A 16-bit display pixel from 5-bit levels, by the surface's shifts.
uint16_t DisplayPixel(int r, int g, int b);
