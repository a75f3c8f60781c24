// The host's Direct3D 5 interfaces: device descriptions and their capability bits, the 3D object
// of a display object (IDirect3D2: devices, viewports, materials), the device (IDirect3DDevice2:
// scenes, render states, transformed-and-lit primitives, texture formats), viewports, materials and
// textures. Devices come from the machine profile (host/d3d/d3d_devices.h) and draw through the
// OpenGL layer (host/gl): a scene starts from the render target's pixels and is read back into
// them at EndScene, so the picture reaches the screen through the display's own presents.
//
// Failure injection (host/win/faults.h) by call name: "CreateDevice", "CreateViewport",
// "CreateMaterial", "AddViewport", "SetViewport2", "SetCurrentViewport", "DeleteViewport",
// "BeginScene", "EndScene", "TextureLoad", "EnumTextureFormats".
#pragma once
#include <cstdint>

#include "host/ddraw/com.h"
#include "host/ddraw/ddraw.h"
#include "host/ddraw/surface_desc.h"

// ---- Results ----
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_SCENE_IN_SCENE = static_cast<HRESULT>(0x88760356u);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = static_cast<HRESULT>(0x88760357u);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = static_cast<HRESULT>(0x88760358u);
constexpr HRESULT D3DERR_SCENE_END_FAILED = static_cast<HRESULT>(0x88760359u);
constexpr HRESULT D3DERR_INVALID_DEVICE = static_cast<HRESULT>(0x887602C1u);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = static_cast<HRESULT>(0x887602BCu);
constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = static_cast<HRESULT>(0x887602ABu);

// ---- Description flags and capability bits (this host's own values) ----
constexpr DWORD D3DDD_COLORMODEL = 0x00000001;
constexpr DWORD D3DDD_DEVCAPS = 0x00000002;
constexpr DWORD D3DDD_TRICAPS = 0x00000080;

constexpr DWORD D3DCOLOR_MONO = 1;
constexpr DWORD D3DCOLOR_RGB = 2;

constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x00000001;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;

constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;

constexpr DWORD D3DPRASTERCAPS_SUBPIXEL = 0x00000020;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;

constexpr DWORD D3DPCMPCAPS_NEVER = 0x01;
constexpr DWORD D3DPCMPCAPS_LESS = 0x02;
constexpr DWORD D3DPCMPCAPS_EQUAL = 0x04;
constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x08;
constexpr DWORD D3DPCMPCAPS_GREATER = 0x10;
constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x20;
constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x40;
constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x80;

constexpr DWORD D3DPBLENDCAPS_ZERO = 0x001;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x002;
constexpr DWORD D3DPBLENDCAPS_SRCCOLOR = 0x004;
constexpr DWORD D3DPBLENDCAPS_INVSRCCOLOR = 0x008;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x010;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x020;
constexpr DWORD D3DPBLENDCAPS_BOTHSRCALPHA = 0x800;

constexpr DWORD D3DPSHADECAPS_COLORFLATMONO = 0x00000001;
constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x00000002;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDMONO = 0x00000004;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATBLEND = 0x00001000;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATSTIPPLED = 0x00002000;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED = 0x00008000;
constexpr DWORD D3DPSHADECAPS_FOGFLAT = 0x00040000;
constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x00080000;

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x01;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x02;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x04;
constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x08;

constexpr DWORD D3DPTFILTERCAPS_NEAREST = 0x01;
constexpr DWORD D3DPTFILTERCAPS_LINEAR = 0x02;

constexpr DWORD D3DPTBLENDCAPS_DECAL = 0x01;
constexpr DWORD D3DPTBLENDCAPS_MODULATE = 0x02;
constexpr DWORD D3DPTBLENDCAPS_DECALALPHA = 0x04;
constexpr DWORD D3DPTBLENDCAPS_MODULATEALPHA = 0x08;

constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;

// ---- Render states and their values ----
enum : DWORD {
  D3DRENDERSTATE_TEXTUREHANDLE = 1,
  D3DRENDERSTATE_ANTIALIAS = 2,
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_TEXTUREMAG = 17,
  D3DRENDERSTATE_TEXTUREMIN = 18,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_STIPPLEDALPHA = 33,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_TEXTUREADDRESSU = 44,
  D3DRENDERSTATE_TEXTUREADDRESSV = 45,
  D3DRENDERSTATE_COUNT = 64,
};
constexpr DWORD D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
constexpr DWORD D3DFILTER_NEAREST = 1, D3DFILTER_LINEAR = 2;
constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DTBLEND_DECAL = 1, D3DTBLEND_MODULATE = 2, D3DTBLEND_DECALALPHA = 3, D3DTBLEND_MODULATEALPHA = 4;
constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4, D3DCMP_GREATER = 5,
                D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;

// Primitives, vertex types, flags.
constexpr DWORD D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3, D3DPT_TRIANGLELIST = 4,
                D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6;
constexpr DWORD D3DVT_TLVERTEX = 3;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 8;
constexpr DWORD D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2;

using D3DTEXTUREHANDLE = DWORD;
using D3DMATERIALHANDLE = DWORD;
using D3DCOLOR = DWORD;

// ---- Records ----
// Capabilities of one primitive type (the triangle caps are the ones read).
struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
  DWORD dwStippleWidth;
  DWORD dwStippleHeight;
};

// A device description, as enumerated and as GetCaps gives it. Held in memory only.
struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dcmColorModel;
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMinTextureWidth;
  DWORD dwMinTextureHeight;
  DWORD dwMaxTextureWidth;
  DWORD dwMaxTextureHeight;
};

// A transformed and lit vertex: screen position, depth, reciprocal w, colour, specular colour and
// texture coordinates.
struct D3DTLVERTEX {
  float sx, sy, sz, rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  float tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

struct D3DVIEWPORT2 {
  DWORD dwSize;
  DWORD dwX, dwY, dwWidth, dwHeight;
  float dvClipX, dvClipY, dvClipWidth, dvClipHeight;
  float dvMinZ, dvMaxZ;
};

struct D3DCOLORVALUE {
  float r, g, b, a;
};
struct D3DMATERIAL {
  DWORD dwSize;
  D3DCOLORVALUE diffuse, ambient, specular, emissive;
  float power;
  D3DTEXTUREHANDLE hTexture;
  DWORD dwRampSize;
};

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

// ---- Interfaces ----
struct IDirect3DDevice2;

struct IDirect3DMaterial2 : IUnknown {
  virtual HRESULT SetMaterial(const D3DMATERIAL* material) = 0;
  virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) = 0;
};

struct IDirect3DViewport2 : IUnknown {
  virtual HRESULT SetViewport2(const D3DVIEWPORT2* viewport) = 0;
  virtual HRESULT SetBackground(D3DMATERIALHANDLE material) = 0;
  // D3DCLEAR_TARGET fills the rectangles with the background material's colour.
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags) = 0;
};

// The texture interface of a texture surface (QueryInterface IID_IDirect3DTexture2 on it).
struct IDirect3DTexture2 : IUnknown {
  // A handle of this texture for the device (the same one on every call), never 0.
  virtual HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) = 0;
  // Copies the source texture's texels into this one (same size and pixel format).
  virtual HRESULT Load(IDirect3DTexture2* source) = 0;
};

using LPD3DENUMTEXTUREFORMATSCALLBACK = HRESULT (*)(DDSURFACEDESC* format, LPVOID context);

// The device: a render target surface, its viewports and render states.
struct IDirect3DDevice2 : IUnknown {
  virtual HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) = 0;
  virtual HRESULT AddViewport(IDirect3DViewport2* viewport) = 0;
  virtual HRESULT DeleteViewport(IDirect3DViewport2* viewport) = 0;
  virtual HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetRenderState(DWORD state, DWORD value) = 0;
  virtual HRESULT GetRenderState(DWORD state, DWORD* value) = 0;
  // D3DPT_TRIANGLEFAN, D3DPT_TRIANGLELIST or D3DPT_LINELIST of D3DVT_TLVERTEX vertices, inside a scene.
  virtual HRESULT DrawPrimitive(DWORD primitive, DWORD vertexType, void* vertices, DWORD count, DWORD flags) = 0;
};

struct IDirect3D2 : IUnknown {
  // The devices of this display object's driver, as the machine profile lists them.
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
  // A device of that GUID drawing into `target` (a surface with DDSCAPS_3DDEVICE).
  virtual HRESULT CreateDevice(REFGUID guid, IDirectDrawSurface* target, IDirect3DDevice2** device) = 0;
  virtual HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) = 0;
  virtual HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) = 0;
};

inline constexpr GUID IID_IDirect3DTexture2{0x93281502u, 0x8CF8, 0x11D0, {0x89, 0xAB, 0x00, 0xA0, 0xC9, 0x05, 0x41, 0x29}};

// A device with no work of its own: every call succeeds and does nothing, and it is owned by
// whoever made it (Release reports no reference left). Test doubles and recorders derive from it
// and override what they watch.
struct D3DDeviceStub : IDirect3DDevice2 {
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
  HRESULT GetCaps(D3DDEVICEDESC*, D3DDEVICEDESC*) override { return D3D_OK; }
  HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK, LPVOID) override { return D3D_OK; }
  HRESULT AddViewport(IDirect3DViewport2*) override { return D3D_OK; }
  HRESULT DeleteViewport(IDirect3DViewport2*) override { return D3D_OK; }
  HRESULT SetCurrentViewport(IDirect3DViewport2*) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT SetRenderState(DWORD, DWORD) override { return D3D_OK; }
  HRESULT GetRenderState(DWORD, DWORD* value) override {
    if (value) *value = 0;
    return D3D_OK;
  }
  HRESULT DrawPrimitive(DWORD, DWORD, void*, DWORD, DWORD) override { return D3D_OK; }
};
