// The interface between the game and its four rasteriser back-ends (swraster, glideraster,
// sglraster, d3draster).
//
// Each back-end is a shared library "<name>.so" that exports the functions below with C linkage
// under exactly these names. The game loads one by file name and binds the exports by name into a
// `RendererEntryPoints` table; nothing else of a back-end is visible to the game. This header holds
// what both sides agree on: the export signatures and their contracts, the packet layouts as byte
// offsets, the texture-page, colour-table and move-remap rules, and the surface description record.
//
// General contract for every export:
// - called on the game's main thread, one call at a time; no export is re-entrant;
// - each library keeps all its state in single global instances, fresh (all zero) when it is
//   loaded;
// - packets are byte arrays in the console's graphics-processor layout, multi-byte fields
//   little-endian; a textured packet on texture page 12 may have its texel coordinates rewritten in
//   place (move redirection), so packets are never const and must not be drawn twice.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define BACKEND_EXPORT __attribute__((visibility("default")))
#else
#define BACKEND_EXPORT
#endif

// ---------------------------------------------------------------------------------------------
// Surface description.
//
// The part of a DirectDraw-style surface description that the back-ends read. The game fills it
// from a locked surface (the back buffer for `InitVariables`, the video-memory copy for
// `InitSurfaces`) and passes it by value. `lpSurface` must stay valid, at the same address, until
// the next `InitVariables` / `InitSurfaces`: the software back-end draws into it after the unlock.
struct SurfaceDesc {
  uint32_t dwWidth;        // pixels per row
  uint32_t dwHeight;       // rows
  int32_t lPitch;          // bytes from one row to the next
  void* lpSurface;         // first pixel
  uint32_t dwRGBBitCount;  // bits per pixel (16 for every race surface)
  uint32_t dwRBitMask;     // red, green and blue masks of a 16-bit RGB surface; never 0
  uint32_t dwGBitMask;
  uint32_t dwBBitMask;
};

// ---------------------------------------------------------------------------------------------
// Video memory, texture pages, colour tables.

// The console video memory is 1024 x 512 16-bit words; the console screen is 320 x 256 pixels.
inline constexpr int VRAM_WIDTH = 1024;
inline constexpr int VRAM_HEIGHT = 512;
inline constexpr int CONSOLE_SCREEN_WIDTH = 320;
inline constexpr int CONSOLE_SCREEN_HEIGHT = 256;

// Texture pages: index = (column - 5) + 11 * row; 0..17 are accepted, 0..16 are kept.
inline constexpr int TEXTURE_PAGE_COUNT = 17;
inline constexpr int TEXTURE_PAGE_LAST_VALID = 17;
inline constexpr int UNTEXTURED_PAGE = 99;

// Texture-page word: bits 0-3 page column (x = column * 64), bit 4 page row bit 0, bits 5-6
// semi-transparency mode, bits 7-8 colour mode, bit 11 page row bit 1.
inline int TexturePageColumn(uint16_t tpage) { return tpage & 0xF; }
inline int TexturePageRow(uint16_t tpage) { return ((tpage >> 4) & 1) + 2 * ((tpage >> 11) & 1); }
inline int TexturePageSemiMode(uint16_t tpage) { return (tpage >> 5) & 3; }
// The `TexturePage` index of a page word; valid when 0..TEXTURE_PAGE_LAST_VALID.
inline int TexturePageIndex(uint16_t tpage) {
  return (TexturePageColumn(tpage) - 5) + 11 * TexturePageRow(tpage);
}
inline bool TexturePageValid(int index) { return index >= 0 && index <= TEXTURE_PAGE_LAST_VALID; }

// Palette word: bits 0-5 colour-table x / 16, bits 6-14 colour-table video-memory row (0..511).
// Bit 15 is not part of the row, so the row never leaves video memory.
inline int PaletteColumn(uint16_t palette) { return palette & 0x3F; }
inline int PaletteRow(uint16_t palette) { return (palette >> 6) & 0x1FF; }

// Colour rule of every back-end: the console's full intensity is 128, so each channel is doubled
// and clamped; a raw-texture packet draws with 255.
inline int DoubleColour(int c, bool raw) {
  if (raw) return 255;
  if (c < 0) return 0;
  return c >= 128 ? 255 : 2 * c;
}

// ---------------------------------------------------------------------------------------------
// Packets. Byte offsets into the packet; xy = int16 x, int16 y; uv = uint8 u, uint8 v;
// rgb = uint8 r, g, b and one unused byte.

inline constexpr int PACKET_TAG = 0;   // link word of the depth-sort table, not read here
inline constexpr int PACKET_R = 4;     // vertex 0 colour, or the flat colour
inline constexpr int PACKET_G = 5;
inline constexpr int PACKET_B = 6;
inline constexpr int PACKET_CODE = 7;  // bit 0 raw texture, bit 1 semi-transparent
inline constexpr int CODE_RAW_TEXTURE = 0x01;
inline constexpr int CODE_SEMI_TRANSPARENT = 0x02;
inline constexpr int CODE_KIND_MASK = 0xFC;

inline constexpr int CODE_DRAW_MOVE = 0x10;
inline constexpr int CODE_DRAW_MODE = 0x14;
inline constexpr int CODE_FLAT = 0x20;
inline constexpr int CODE_FLAT_TEXTURE = 0x24;
inline constexpr int CODE_FLAT4 = 0x28;
inline constexpr int CODE_FLAT_TEXTURE4 = 0x2C;
inline constexpr int CODE_GOURAUD = 0x30;
inline constexpr int CODE_GOURAUD_TEXTURE = 0x34;
inline constexpr int CODE_GOURAUD4 = 0x38;
inline constexpr int CODE_GOURAUD_TEXTURE4 = 0x3C;
inline constexpr int CODE_LINE_FLAT2 = 0x40;
inline constexpr int CODE_LINE_FLAT4 = 0x4C;
inline constexpr int CODE_LINE_GOURAUD = 0x50;
inline constexpr int CODE_TILE = 0x60;

// Where the fields of each polygon and line packet lie. Corners are listed in packet order
// (0..3); -1 marks a field the packet does not have. A colour offset of PACKET_R is the header's
// colour. The four-corner packets run their outline 0, 1, 3, 2.
struct PacketLayout {
  int code;         // code & 0xFC
  int size;         // bytes
  int corners;      // 2, 3 or 4
  int xy[4];
  int uv[4];
  int rgb[4];
  int palette;
  int tpage;
};

inline constexpr PacketLayout LAYOUT_FLAT = {0x20, 20, 3, {8, 12, 16, -1}, {-1, -1, -1, -1}, {4, 4, 4, -1}, -1, -1};
inline constexpr PacketLayout LAYOUT_FLAT_TEXTURE = {0x24, 32, 3, {8, 16, 24, -1}, {12, 20, 28, -1}, {4, 4, 4, -1}, 14, 22};
inline constexpr PacketLayout LAYOUT_FLAT4 = {0x28, 24, 4, {8, 12, 16, 20}, {-1, -1, -1, -1}, {4, 4, 4, 4}, -1, -1};
inline constexpr PacketLayout LAYOUT_FLAT_TEXTURE4 = {0x2C, 40, 4, {8, 16, 24, 32}, {12, 20, 28, 36}, {4, 4, 4, 4}, 14, 22};
inline constexpr PacketLayout LAYOUT_GOURAUD = {0x30, 28, 3, {8, 16, 24, -1}, {-1, -1, -1, -1}, {4, 12, 20, -1}, -1, -1};
inline constexpr PacketLayout LAYOUT_GOURAUD_TEXTURE = {0x34, 40, 3, {8, 20, 32, -1}, {12, 24, 36, -1}, {4, 16, 28, -1}, 14, 26};
inline constexpr PacketLayout LAYOUT_GOURAUD4 = {0x38, 36, 4, {8, 16, 24, 32}, {-1, -1, -1, -1}, {4, 12, 20, 28}, -1, -1};
inline constexpr PacketLayout LAYOUT_GOURAUD_TEXTURE4 = {0x3C, 52, 4, {8, 20, 32, 44}, {12, 24, 36, 48}, {4, 16, 28, 40}, 14, 26};
inline constexpr PacketLayout LAYOUT_LINE_FLAT2 = {0x40, 16, 2, {8, 12, -1, -1}, {-1, -1, -1, -1}, {4, 4, -1, -1}, -1, -1};
inline constexpr PacketLayout LAYOUT_LINE_FLAT4 = {0x4C, 24, 4, {8, 12, 16, 20}, {-1, -1, -1, -1}, {4, 4, 4, 4}, -1, -1};
inline constexpr PacketLayout LAYOUT_LINE_GOURAUD = {0x50, 20, 2, {8, 16, -1, -1}, {-1, -1, -1, -1}, {4, 12, -1, -1}, -1, -1};
// DrawTile: 8 int16 x, 10 int16 y, 12 int16 width, 14 int16 height.
inline constexpr int TILE_X = 8, TILE_Y = 10, TILE_WIDTH = 12, TILE_HEIGHT = 14, TILE_SIZE = 16;
// DrawModePacket (code 0x14): the texture-page word at bytes 8-9.
inline constexpr int DRAW_MODE_TPAGE = 8;
// DrawMovePacket (code 0x10): int16 destination x, y, source x, y, width, height.
inline constexpr int MOVE_DEST_X = 8, MOVE_DEST_Y = 10, MOVE_SRC_X = 12, MOVE_SRC_Y = 14;
inline constexpr int MOVE_WIDTH = 16, MOVE_HEIGHT = 18, MOVE_SIZE = 20;

// Little-endian field access, never by a cast of the packet bytes.
inline int16_t PacketS16(const uint8_t* p, int offset) {
  return static_cast<int16_t>(p[offset] | (p[offset + 1] << 8));
}
inline uint16_t PacketU16(const uint8_t* p, int offset) {
  return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}
inline void PacketSetU16(uint8_t* p, int offset, uint16_t v) {
  p[offset] = static_cast<uint8_t>(v);
  p[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// ---------------------------------------------------------------------------------------------
// Move redirection. 16 cells tile video memory x 384..447, y 448..511 (the bottom quarter of
// texture page 12) in 8 columns of 8 words and 2 rows of 32 rows. A move into a cell makes textured
// packets on page 12 that read that cell read the move's source instead.
inline constexpr int MOVE_AREA_X = 384, MOVE_AREA_Y = 448;
inline constexpr int MOVE_AREA_WIDTH = 64, MOVE_AREA_HEIGHT = 64;
inline constexpr int MOVE_REMAP_CELLS = 16;
inline constexpr int MOVE_REDIRECT_PAGE = 12;

struct MoveRemapEntry {
  int32_t page;     // `TexturePage` index of the source
  int32_t uOrigin;  // texel origin of the source within that page
  int32_t vOrigin;
};
struct MoveRemapTable {
  MoveRemapEntry cells[MOVE_REMAP_CELLS];
};

// Cell of a move destination in video-memory words and rows, or -1 when it lies outside the area.
inline int MoveDestinationCell(int x, int y) {
  if (x < MOVE_AREA_X || x >= MOVE_AREA_X + MOVE_AREA_WIDTH) return -1;
  if (y < MOVE_AREA_Y || y >= MOVE_AREA_Y + MOVE_AREA_HEIGHT) return -1;
  return 8 * ((y - MOVE_AREA_Y) / 32) + (x - MOVE_AREA_X) / 8;
}
// Cell of a page-12 texel (u, v), or -1 above the remapped quarter (v below 192).
inline int MoveTexelCell(int u, int v) {
  int cell = 8 * (v / 32) + u / 32 - 48;
  return (cell >= 0 && cell < MOVE_REMAP_CELLS) ? cell : -1;
}

// ---------------------------------------------------------------------------------------------
// Callbacks the game hands to `InitVariables` (words 32 and 33). Callback A is the back-buffer
// address callback for the PowerVR and Glide back-ends and the page-texture callback for Direct3D
// and software; it is passed as a plain function pointer and each back-end casts it to its form.
typedef void (*BackendCallback)(void);
typedef void* (*BackBufferPointerCallback)(void);
typedef uint32_t (*LoadPageTextureCallback)(int32_t page, int32_t flags, int32_t width, int32_t height,
                                            void* pixels);
typedef void (*HalveTextureCallback)(void* source, void* destination, int32_t sizeCode);

// ---------------------------------------------------------------------------------------------
// The exports. `RendererEntryPoints` below binds them in this order.
extern "C" {

// After loading and after every focus return, before `InitSurfaces`. Hands the back-end the
// video-memory copy (`vram`, 1024 x 512 words as a 4096 x 768 16-bit surface in the game), the work
// surface and its second picture page, the back buffer's description, the Direct3D device, the
// callbacks and a last word (Glide: resolution index; software: span variant, 0 plain). Sets up
// target, scales and colour shifts, and empties the batch.
typedef void (*InitVariablesFn)(void* vram, void* workSpace, void* workSpacePage2, SurfaceDesc backBuffer,
                                void* d3dDevice, BackendCallback callbackA, HalveTextureCallback callbackB,
                                int32_t lastWord);
// After `InitVariables`: the description of the locked video-memory copy. Its width is the row
// length of direct-colour uploads; its size bounds every upload.
typedef void (*InitSurfacesFn)(SurfaceDesc vram);
// Draws texture page `page` (0..16) at once as a quad (x0, y0)-(x1, y1) in display pixels with
// texel coordinates 0..256 across it. Bound by the game, never called.
typedef void (*ShowPageFn)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page);
// Before each depth-sort-table walk: brings the back-end's texture pages up to date when an upload
// made them stale (and then forgets the colour tables recorded for the next images).
typedef void (*LoadTexturesFn)(void);
// After `InitSurfaces` and whenever the player toggles blending (first) or Gouraud shading.
typedef void (*InitGouraudFn)(int32_t blend, int32_t gouraud);
// The twelve drawing exports: one per linked packet during a walk, after `PutDrawEnv` and
// `LoadTextures`. Decode, offset, clip to the draw window, scale to the display and append to the
// batch. `order` is the walker's count-down (depth for SGL, flat-line depth for Glide).
typedef void (*DrawPacketFn)(uint8_t* packet, int32_t order);
// Any time: a colour table (height 1, width 16 or 256; the byte 16 bytes before `data` must be the
// low byte of the image file's flag word) or an image (width x height words) into the video-memory
// copy. Returns non-zero when the game must blit the rectangle to the screen itself. Rectangles
// outside video memory are refused (nothing stored, 0).
typedef int32_t (*LoadImagePCFn)(const int16_t* rect, const uint8_t* data);
// Once per finished frame: draws the batch in submission order and empties it. Software returns 0.
typedef int32_t (*RenderSceneFn)(void);
// `DoDrMove` records a video-memory move in the move-remap table (no pixel moves); `DoDrMode` keeps
// the texture-page word of a draw-mode packet as the current draw mode.
typedef void (*DrawControlFn)(const uint8_t* packet);
// Per view, first: reads the four int16 at the start of a draw environment (clip x, y, width,
// height) and sets the drawing offset and clip window.
typedef void (*PutDrawEnvFn)(const void* drawEnv);
// `pause_render` before a focus loss, `unpause_render` after it (pages uploaded again).
typedef void (*RenderControlFn)(void);
// Exported by every back-end, called by its own `InitVariables`, not bound by the game.
typedef void (*CalcShiftsFn)(SurfaceDesc surface);

// The back-end libraries define these (DUNEX_BACKEND_LIBRARY is set for their sources); the game
// reaches them only through `RendererEntryPoints`.
#ifdef DUNEX_BACKEND_LIBRARY
BACKEND_EXPORT void InitSurfaces(SurfaceDesc vram);
BACKEND_EXPORT void InitVariables(void* vram, void* workSpace, void* workSpacePage2, SurfaceDesc backBuffer,
                                  void* d3dDevice, BackendCallback callbackA, HalveTextureCallback callbackB,
                                  int32_t lastWord);
BACKEND_EXPORT void ShowPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page);
BACKEND_EXPORT void LoadTextures(void);
BACKEND_EXPORT void InitGouraud(int32_t blend, int32_t gouraud);
BACKEND_EXPORT void DrawGouraudTexture(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawGouraudTexture4(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawGouraud(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawGouraud4(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawLineGouraud(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawLineFlat4(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawLineFlat2(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawFlatTexture(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawFlatTexture4(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawFlat(uint8_t* packet, int32_t order);
BACKEND_EXPORT void DrawFlat4(uint8_t* packet, int32_t order);
BACKEND_EXPORT int32_t LoadImagePC(const int16_t* rect, const uint8_t* data);
BACKEND_EXPORT int32_t RenderScene(void);
BACKEND_EXPORT void DoDrMove(const uint8_t* packet);
BACKEND_EXPORT void DoDrMode(const uint8_t* packet);
BACKEND_EXPORT void DrawTile(uint8_t* packet, int32_t order);
BACKEND_EXPORT void PutDrawEnv(const void* drawEnv);
BACKEND_EXPORT void unpause_render(void);
BACKEND_EXPORT void pause_render(void);
BACKEND_EXPORT void CalcShifts(SurfaceDesc surface);
#endif

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// Extra exports of the hardware back-ends, bound by kind (their own libraries define them).
typedef void (*D3DBlitScreenFn)(void* picture, int32_t filter);
typedef int32_t (*PvrInitFn)(int32_t width, int32_t height, int32_t filter);
typedef void (*PvrFrameFn)(void);
typedef int32_t (*PvrShutdownFn)(void);
typedef void (*InitDDFn)(void* surfaceA, void* surfaceB);
typedef void (*PvrBlitScreenFn)(void* picture, int32_t changed);
typedef int32_t (*FxDetectFn)(void);
typedef int32_t (*FxInitFn)(int32_t unused, int32_t resolutionIndex, int32_t filter);
typedef void (*FxFrameFn)(void);
typedef int32_t (*FxShutdownFn)(void);
typedef void (*BlitScreenFn)(void* picture, int32_t width, int32_t height);
typedef void (*FxVoidFn)(void);

// The game's table of bound exports, filled by name in this order: the 24 common exports, then the
// extras of the loaded kind (Direct3D, PowerVR, 3Dfx). Entries of other kinds stay null.
struct RendererEntryPoints {
  InitSurfacesFn InitSurfaces;
  InitVariablesFn InitVariables;
  ShowPageFn ShowPage;
  LoadTexturesFn LoadTextures;
  InitGouraudFn InitGouraud;
  DrawPacketFn DrawGouraudTexture;
  DrawPacketFn DrawGouraudTexture4;
  DrawPacketFn DrawGouraud;
  DrawPacketFn DrawGouraud4;
  DrawPacketFn DrawLineGouraud;
  DrawPacketFn DrawLineFlat4;
  DrawPacketFn DrawLineFlat2;
  DrawPacketFn DrawFlatTexture;
  DrawPacketFn DrawFlatTexture4;
  DrawPacketFn DrawFlat;
  DrawPacketFn DrawFlat4;
  LoadImagePCFn LoadImagePC;
  RenderSceneFn RenderScene;
  DrawControlFn DoDrMove;
  DrawControlFn DoDrMode;
  DrawPacketFn DrawTile;
  PutDrawEnvFn PutDrawEnv;
  RenderControlFn unpause_render;
  RenderControlFn pause_render;
  // Direct3D
  D3DBlitScreenFn D3DBlitScreen;
  // PowerVR
  PvrInitFn pvrInit;
  PvrFrameFn pvrStartFrame;
  PvrFrameFn pvrEndFrame;
  PvrShutdownFn pvrShutdown;
  InitDDFn InitDD;
  PvrBlitScreenFn pvrBlitScreen;
  // 3Dfx
  FxDetectFn fxDetect;
  FxInitFn fxInit;
  FxFrameFn fxStartFrame;
  FxFrameFn fxEndFrame;
  FxShutdownFn fxShutdown;
  BlitScreenFn BlitScreen;
  FxVoidFn ClearScreen;
  FxVoidFn Flip;
  FxVoidFn fxGlideShutdown;
};
static_assert(sizeof(RendererEntryPoints) == 40 * sizeof(void*), "40 bound entries");

// The export names in binding order, for a loader that binds by name.
inline constexpr const char* RENDERER_COMMON_EXPORTS[24] = {
    "InitSurfaces",   "InitVariables",   "ShowPage",         "LoadTextures",      "InitGouraud",
    "DrawGouraudTexture", "DrawGouraudTexture4", "DrawGouraud", "DrawGouraud4",  "DrawLineGouraud",
    "DrawLineFlat4",  "DrawLineFlat2",   "DrawFlatTexture",  "DrawFlatTexture4",  "DrawFlat",
    "DrawFlat4",      "LoadImagePC",     "RenderScene",      "DoDrMove",          "DoDrMode",
    "DrawTile",       "PutDrawEnv",      "unpause_render",   "pause_render"};
