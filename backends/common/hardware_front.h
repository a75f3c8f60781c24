// The packet front end and texture store of the three hardware back-ends (glideraster,
// sglraster, d3draster), written once:
// - each `Draw` export turns a packet into a clipped polygon with per-vertex attributes and hands
//   it to the back-end's own batch (`HardwareKind::append`), flat lines unclipped to
//   `appendFlatLine`;
// - the expanded video memory holds 16-bit texels (5-bit red in bits 10-14, green 5-9, blue 0-4,
//   bit 15 the colour-table entry's bit 15 for 4-bit texels) in 512 rows of 4096 texels: textures
//   and colour-table images at column 4 x console x, 16-bit images at column x below console x 320
//   and at 4 x x above it;
// - texture page p is the 256 x 256 block at column 256 x (5 + p mod 11), row 256 x (p div 11); a
//   refill copies each of the 17 pages into the staging buffer (the game's work-surface page 2)
//   and hands it to the back-end's device (`uploadPage`).
// A back-end sets its kind once (SetHardwareKind) before any export runs.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "backends/common/clipper.h"

// A clipped vertex as the back-ends receive it: console pixels with the drawing offset applied,
// texel coordinates after the inset (whole texels, or fractions where the kind clips u, v as
// floats), colours 0..255 after doubling (255 for raw-texture packets), and the spare word.
struct HardwareVertex {
  int32_t x, y;
  float u, v;
  int32_t r, g, b;
  int32_t spare;
};

struct HardwarePolygon {
  int32_t count;  // 2..CLIP_LIST_CAPACITY
  HardwareVertex vertices[CLIP_LIST_CAPACITY];
  int32_t page;   // `TexturePage` index, or UNTEXTURED_PAGE
  int32_t mode;   // semi-transparency mode; 0 for opaque polygons
  int32_t alpha;  // 255 opaque, 128 semi-transparent, 100 the flat-textured quad's palette rule
  bool semiTransparent;  // code bit 1 (or the palette rule)
  int32_t code;   // packet code & 0xFC
  int32_t order;  // the export's second argument
};

struct HardwareKind {
  bool floatTexCoords;       // u, v are clipped and inset as fractions (Direct3D)
  bool drawModeLatchesSemi;  // `DoDrMode` also sets the semi-transparency mode
  bool displayPixelsBelow320;  // 16-bit images below x 320 are built for the display (SGL)
  int32_t spare;             // the spare word of clip vertices; -1: the export's order (SGL)
  void (*append)(const HardwarePolygon& polygon);
  // A flat-line segment, end points with the drawing offset applied, not clipped.
  void (*appendFlatLine)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* packet, int32_t order);
  // The page is in the staging buffer: hand it to the device.
  void (*uploadPage)(int32_t page);
  // Before a refill of all pages (may be none).
  void (*beforeRefill)();
};

// Colour shifts and scales of a surface description (`CalcShifts`).
struct ColourShifts {
  int32_t redShift, greenShift, blueShift;
  uint32_t redScale, greenScale, blueScale;
};

struct HardwareFrontState {
  const HardwareKind* kind;
  uint16_t* ExpandedVram;   // 512 rows of 4096 texels (the game's video-memory copy)
  uint16_t* stagingBuffer;  // 256 x 256 texels
  const uint8_t* ActiveClut;
  int32_t ActiveClutSize;
  int32_t PageCacheValid;
  int32_t RawTextureFlag;
  uint32_t vramWidth, vramHeight;  // of the locked video-memory copy (`InitSurfaces`)
  void* vramSurface;
  ColourShifts shifts;
};
extern HardwareFrontState gHardware;

inline constexpr int EXPANDED_VRAM_WIDTH = 4096;
inline constexpr int EXPANDED_VRAM_ROWS = 512;
inline constexpr int STAGING_SIZE = 256;

// Back to the state at load (kind kept).
void ResetHardwareFront();
void SetHardwareKind(const HardwareKind* kind);
// Words 1 and 3 of `InitVariables`.
void SetHardwareMemory(void* expandedVram, void* stagingBuffer);

// The packet exports' bodies.
void HardwareDrawFlat(uint8_t* packet, int32_t order);
void HardwareDrawFlat4(uint8_t* packet, int32_t order);
void HardwareDrawGouraud(uint8_t* packet, int32_t order);
void HardwareDrawGouraud4(uint8_t* packet, int32_t order);
void HardwareDrawFlatTexture(uint8_t* packet, int32_t order);
void HardwareDrawFlatTexture4(uint8_t* packet, int32_t order);
void HardwareDrawGouraudTexture(uint8_t* packet, int32_t order);
void HardwareDrawGouraudTexture4(uint8_t* packet, int32_t order);
void HardwareDrawTile(uint8_t* packet, int32_t order);
void HardwareDrawLineGouraud(uint8_t* packet, int32_t order);
void HardwareDrawLineFlat2(uint8_t* packet, int32_t order);
void HardwareDrawLineFlat4(uint8_t* packet, int32_t order);

// Texel coordinates pulled one texel toward their mean (textured polygons, after clipping).
void InsetTexCoords(HardwareVertex* vertices, int count);

// `LoadImagePC`: a colour table or an image into the expanded video memory; 1 when a 16-bit image
// went into the display area (x below 320). Rectangles outside video memory store nothing.
int32_t HardwareLoadImage(const int16_t* rect, const uint8_t* data);
// `LoadTextures`: the 17 pages again when an upload made them stale; the colour table is forgotten.
void HardwareLoadTextures();
// Every page again, stale or not (`unpause_render`).
void HardwareUploadAllPages();
// The common part of `UploadTexturePage`: the page into the staging buffer, then the device.
void UploadTexturePage(int32_t page);
// `CalcShifts`.
ColourShifts ComputeColourShifts(const SurfaceDesc& surface);
// `InitSurfaces`.
void KeepHardwareVram(const SurfaceDesc& vram);

// The exports every hardware back-end shares, defined in the back-end library that expands this.
#define HARDWARE_FRONT_EXPORTS()                                                                   \
  extern "C" {                                                                                     \
  void DrawGouraudTexture(uint8_t* p, int32_t o) { HardwareDrawGouraudTexture(p, o); }             \
  void DrawGouraudTexture4(uint8_t* p, int32_t o) { HardwareDrawGouraudTexture4(p, o); }           \
  void DrawGouraud(uint8_t* p, int32_t o) { HardwareDrawGouraud(p, o); }                           \
  void DrawGouraud4(uint8_t* p, int32_t o) { HardwareDrawGouraud4(p, o); }                         \
  void DrawLineGouraud(uint8_t* p, int32_t o) { HardwareDrawLineGouraud(p, o); }                   \
  void DrawLineFlat4(uint8_t* p, int32_t o) { HardwareDrawLineFlat4(p, o); }                       \
  void DrawLineFlat2(uint8_t* p, int32_t o) { HardwareDrawLineFlat2(p, o); }                       \
  void DrawFlatTexture(uint8_t* p, int32_t o) { HardwareDrawFlatTexture(p, o); }                   \
  void DrawFlatTexture4(uint8_t* p, int32_t o) { HardwareDrawFlatTexture4(p, o); }                 \
  void DrawFlat(uint8_t* p, int32_t o) { HardwareDrawFlat(p, o); }                                 \
  void DrawFlat4(uint8_t* p, int32_t o) { HardwareDrawFlat4(p, o); }                               \
  void DrawTile(uint8_t* p, int32_t o) { HardwareDrawTile(p, o); }                                 \
  int32_t LoadImagePC(const int16_t* rect, const uint8_t* data) { return HardwareLoadImage(rect, data); } \
  void LoadTextures(void) { HardwareLoadTextures(); }                                              \
  void DoDrMove(const uint8_t* packet) { RecordMove(packet); }                                     \
  void PutDrawEnv(const void* drawEnv) { SetDrawWindow(drawEnv); }                                 \
  void InitSurfaces(SurfaceDesc vram) { KeepHardwareVram(vram); }                                  \
  }
