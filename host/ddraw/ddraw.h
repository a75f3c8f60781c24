// The host's display interface: drivers and their display modes from the machine profile, the
// display object with cooperative levels and display modes, surfaces in memory (a primary with a
// flip chain, off-screen surfaces), clippers and palettes.
//
// Surfaces keep the memory they were made with for their whole life: Lock always gives the same
// pointer and pitch, and a flip copies the back buffer to the screen instead of exchanging memory.
// A surface made with DDSD_LPSURFACE | DDSD_PITCH uses the caller's memory.
//
// Failure injection (host/win/faults.h) by call name: "DirectDrawEnumerateA", "DirectDrawCreate",
// "QueryInterface" (any interface of the display object), "SetCooperativeLevel", "SetDisplayMode",
// "CreateSurface", "CreateClipper", "CreatePalette", "GetClipList", "Lock", "Blt", "Flip", "Restore";
// "WasStillDrawing" makes the next Lock, Blt or Flip answer DDERR_WASSTILLDRAWING instead.
#pragma once
#include "host/ddraw/com.h"
#include "host/ddraw/surface_desc.h"

// ---- Results ----
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
constexpr HRESULT DDERR_NOCLIPLIST = static_cast<HRESULT>(0x887600CDu);
constexpr HRESULT DDERR_NOCOLORKEY = static_cast<HRESULT>(0x887600D7u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x887600E6u);
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = static_cast<HRESULT>(0x88760234u);
constexpr HRESULT DDERR_REGIONTOOSMALL = static_cast<HRESULT>(0x8876019Au);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = static_cast<HRESULT>(0x88760245u);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = static_cast<HRESULT>(0x8876024Eu);

// ---- Flags ----
constexpr DWORD DDSCL_FULLSCREEN = 0x01;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x02;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x04;
constexpr DWORD DDSCL_NORMAL = 0x08;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_ALLOWMODEX = 0x40;

constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x00010000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
constexpr BOOL DDENUMRET_CANCEL = 0;
constexpr BOOL DDENUMRET_OK = 1;
constexpr UINT SPI_GETWORKAREA = 0x0030;

// ---- Records ----
// The capabilities of a driver: 91 words, as the display code sizes them (dwSize 364).
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwReserved1[7];
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwRest[74];
};
static_assert(sizeof(DDCAPS) == 364);

// Effects of a blit: 25 words (dwSize 100). Only the fill colour and the colour keys are read.
struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  DWORD dwZDestConst;
  DWORD dwZSrcConstBitDepth;
  DWORD dwZSrcConst;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  DWORD dwAlphaDestConst;
  DWORD dwAlphaSrcConstBitDepth;
  DWORD dwAlphaSrcConst;
  DWORD dwFillColor;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
static_assert(sizeof(DDBLTFX) == 100);

// A clip list: a 32-byte header and nCount rectangles behind it.
struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[4];
};
constexpr DWORD RDH_RECTANGLES = 1;

// ---- Interfaces ----
struct IDirectDrawClipper : IUnknown {
  // The clip list follows the client area of `window` on the screen.
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;
  // A fixed clip list (screen coordinates); none returns to following the window.
  virtual HRESULT SetClipList(const RGNDATA* list, DWORD flags) = 0;
  // With `list` none: *size := the bytes needed. Otherwise *size must hold the whole list.
  virtual HRESULT GetClipList(const RECT* clip, RGNDATA* list, DWORD* size) = 0;
};

struct IDirectDrawPalette : IUnknown {
  virtual HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, PALETTEENTRY* entries) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, const PALETTEENTRY* entries) = 0;
};

struct IDirectDrawSurface : IUnknown {
  // Copy (stretched when the rectangles differ in size), colour fill (DDBLT_COLORFILL with
  // fx->dwFillColor) or keyed copy (DDBLT_KEYSRC, DDBLT_KEYSRCOVERRIDE with fx->ddckSrcColorkey).
  // Rectangles must be non-empty and lie inside their surfaces; with a clipper attached the
  // destination is cut to its clip list instead. A blit onto the screen is a present.
  virtual HRESULT Blt(const RECT* destRect, IDirectDrawSurface* source, const RECT* sourceRect, DWORD flags,
                      const DDBLTFX* fx) = 0;
  // The attached back buffer is copied to the screen (a present).
  virtual HRESULT Flip(IDirectDrawSurface* target, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(const DDSCAPS* caps, IDirectDrawSurface** surface) = 0;
  virtual HRESULT GetCaps(DDSCAPS* caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
  virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
  virtual HRESULT IsLost() = 0;
  virtual HRESULT Lock(const RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(LPVOID pointer) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  // Attaches a Z-buffer surface (DDSCAPS_ZBUFFER) to this one; its maker keeps it alive.
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface* surface) = 0;
};

using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* mode, LPVOID context);

// The display object of one driver; the same object answers as IDirectDraw and IDirectDraw2.
struct IDirectDraw : IUnknown {
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  virtual HRESULT GetAvailableVidMem(const DDSCAPS* caps, DWORD* total, DWORD* free) = 0;
  virtual HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) = 0;
  virtual HRESULT GetDisplayMode(DDSURFACEDESC* description) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) = 0;
  virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
};
using IDirectDraw2 = IDirectDraw;
using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAW2 = IDirectDraw*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;
using LPDIRECTDRAWCLIPPER = IDirectDrawClipper*;
using LPDIRECTDRAWPALETTE = IDirectDrawPalette*;

// The 3D interface of a display object (QueryInterface IID_IDirect3D2) is the host's Direct3D
// layer, host/d3d/d3d.h; its devices come from the machine profile.
struct D3DDEVICEDESC;
using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware,
                                            D3DDEVICEDESC* emulation, LPVOID context);
struct IDirect3D2;

inline constexpr GUID IID_IDirectDraw{0x6C14DB80u, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDraw2{0xB3A6F3E0u, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID IID_IDirect3D2{0x6AAE1EC1u, 0x662A, 0x11D0, {0x88, 0x9D, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x6A}};

using LPDDENUMCALLBACKA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
// Lists the drivers of the machine profile, the primary display driver (no GUID) first. Fails
// with DDERR_GENERIC when the profile cannot be read (the reason goes to standard error).
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
// The display object of the driver with that GUID (none: the primary display driver).
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, IUnknown* outer);

// The window system's desktop queries that belong to the display: the work area (the desktop
// without the task bar) and the frozen drawing of a window (nothing is drawn here anyway).
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID value, UINT winIni);
BOOL LockWindowUpdate(HWND window);

// ---- Host controls ----
// A 3D device with a display of its own (the Glide window) shows a frame on the screen: it
// becomes what the screen holds (captured and shown as any present) until the next present of a
// primary surface. Installed as the OpenGL layer's screen hook.
void HostShowDeviceFrame(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t format555);
// Display objects, surfaces, clippers and palettes still alive.
int HostDisplayLiveObjects();
// Back to the desktop mode with no exclusive owner, present count 0 (objects alive stay valid).
void HostDisplayReset();
