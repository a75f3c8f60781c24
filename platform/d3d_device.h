// Direct3D device choice, render mode and the page-texture cache.
//
// At start-up every Direct3D device of every display driver is recorded (`ExEnumD3DDevice`),
// scored against the features the game asks (`ExScoreDevices`: lower is better, 100 rejects) and
// ordered best first; the first one is the device the render mode opens, and
// `ExChooseTextureFormat` picks the pixel format of every texture. The render mode (device,
// optional Z-buffer, viewport, background material) is opened on the back buffer at race start
// and closed at race end. The page-texture cache keeps the console's texture pages as device
// textures for the Direct3D back-end, which reaches it through the page-texture callback.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d/d3d.h"
#include "host/ddraw/surface_desc.h"
#include "host/win/guid.h"
#include "host/win/types.h"

struct ExDriver;
struct ExMode;

struct ExTextureFormat {
  DDPIXELFORMAT format;
  ExTextureFormat* next;
};

struct ExD3DDevice {
  char* description;
  char* name;
  ExDriver* driver;
  GUID guid;
  D3DDEVICEDESC hardware;
  D3DDEVICEDESC emulation;
  ExTextureFormat* formats;
  ExD3DDevice* next;
  int32_t score;
  // Set when a check rejects the device. The score alone cannot say it: a software device (99)
  // with one penalty also reaches 100.
  int32_t rejected;
};

// Feature bits of the required and preferred masks.
constexpr uint32_t D3DFEATURE_PALETTISED = 0x1;
constexpr uint32_t D3DFEATURE_RGB8 = 0x2;
constexpr uint32_t D3DFEATURE_RGB16 = 0x4;
constexpr uint32_t D3DFEATURE_ALPHA_TEXTURES = 0x8;
constexpr uint32_t D3DFEATURE_ZBUFFER = 0x10;
constexpr uint32_t D3DFEATURE_BILINEAR = 0x100;
constexpr uint32_t D3DFEATURE_PERSPECTIVE = 0x200;
constexpr uint32_t D3DFEATURE_SUBPIXEL = 0x400;
constexpr uint32_t D3DFEATURE_GOURAUD_RGB = 0x1000;
constexpr uint32_t D3DFEATURE_ALPHA_BLEND = 0x4000;
constexpr uint32_t D3DFEATURE_COLOUR_KEY = 0x8000;
constexpr uint32_t D3DFEATURE_CULL_CW = 0x10000;
constexpr uint32_t D3DFEATURE_CULL_CCW = 0x20000;
constexpr uint32_t D3DFEATURE_FOG = 0x100000;
constexpr int32_t D3D_SCORE_REJECTED = 100;

extern uint32_t d3dRequiredCaps;
extern uint32_t d3dPreferredCaps;
extern ExD3DDevice* d3dDeviceList;
extern ExD3DDevice* d3dChosenDevice;
extern ExTextureFormat* d3dTextureFormat;
extern IDirect3DDevice2* d3dDevice;
extern IDirect3DViewport2* d3dViewport;
extern IDirect3DMaterial2* d3dBackgroundMaterial;
extern IDirectDrawSurface* d3dZBuffer;
extern int32_t d3dZBufferDepth;
extern int32_t d3dSavedSystemMemory;

// The device callback of the driver enumeration; context is the ExDriver. Always 1.
HRESULT ExEnumD3DDevice(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                        LPVOID context);
// The texture-format callback; context is the address of a format-list head. Always 1.
HRESULT ExEnumTextureFormat(DDSURFACEDESC* format, LPVOID context);
// Scores one device with the current masks (its score and rejected flag; pruned formats freed).
void ExScoreDevice(ExD3DDevice* device);
// Scores every device of every driver, then orders them into `d3dDeviceList`.
void ExScoreDevices();
void ExSortDevices();
ExTextureFormat* ExChooseTextureFormat(ExD3DDevice* device, uint32_t mask);
// 0 on success (d3dDevice then open); -7 when the full-screen mode cannot be set; else the failing
// step's result, with nothing of the render mode left open.
int32_t D3DRenderModeOpen(ExMode* mode, int32_t flags);
int32_t D3DRenderModeClose();
int32_t ExSetBackgroundColour(int32_t red, int32_t green, int32_t blue);
// Clears the viewport (flags D3DCLEAR_TARGET 1, D3DCLEAR_ZBUFFER 2).
void ExClearViewport(uint32_t flags);
HRESULT ExCreateViewport();
int32_t ExCreateZBuffer();
HRESULT ExAttachZBuffer(int32_t depth);
// Frees the Direct3D device records that belong to one driver (before or after the ordering).
void ExFreeDriverDevices(ExDriver* driver);
// The diagnostic sink; the last lines stay readable for tests.
void ExD3DLog(const char* text);
const std::vector<std::string>& ExD3DLogLines();

// ---- The page-texture cache ----
struct ExTextureSlot {
  D3DTEXTUREHANDLE handle;
  IDirectDrawSurface* staging;
  IDirectDrawSurface* texture;
  int32_t next;
  int32_t previous;
};
constexpr int32_t TEXTURE_SLOT_COUNT = 30;
constexpr int32_t PAGE_TEXTURE_EVICTABLE = 0x1;
constexpr int32_t PAGE_TEXTURE_HALVE = 0x4;
extern ExTextureSlot textureSlots[TEXTURE_SLOT_COUNT];
extern int32_t textureRingHead;

void ExInitTextureSlots();
void ExClearTextureSlot(int32_t index);
// Callback A: a 256 x 256 page of 16-bit texels (red bits 10-14, bit 15 opaque) as a device
// texture; its handle, 0 when there is none. Page indexes outside 0..29 give 0.
uint32_t ExLoadPageTexture(int32_t page, int32_t flags, int32_t width, int32_t height, void* pixels);
// Callback B: halves a square image with a 2 x 2 box filter; size code 1..5 (destination 4 << code).
void ExHalveTexture(void* source, void* destination, int32_t sizeCode);
int32_t ExResetTextureCache();
int32_t ExCreatePageTexture(int32_t index, int32_t flags, int32_t width, int32_t height, const void* pixels);
int32_t ExFillStagingSurface(int32_t index, const void* pixels);
int32_t ExLoadDeviceTexture(int32_t index);
void ExReleaseTextureSlot(int32_t index);
int32_t ExBindTextureSlot(int32_t index);
void ExFreeTextureSlot(int32_t index);

// Releases everything of this file and returns its state to the values at load (tests).
void ResetD3DDeviceState();
