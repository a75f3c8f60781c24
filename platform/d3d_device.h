// Direct3D device choice, render mode and the page-texture cache.
#pragma once
#include <cstdint>

#include "host/ddraw/surface_desc.h"
#include "host/win/guid.h"
#include "host/win/types.h"

// Capabilities of one primitive type of a device (the triangle caps are the ones read).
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

// The part of a device description read so far.
struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dcmColorModel;
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
};

// The open device: the render states are all the game side sets on it.
struct IDirect3DDevice2 {
  virtual HRESULT SetRenderState(DWORD state, DWORD value) = 0;

 protected:
  ~IDirect3DDevice2() = default;
};

struct ExDriver;

struct ExTextureFormat {
  DDPIXELFORMAT format;
  ExTextureFormat* next;
};

struct ExD3DDevice {
  char* description;
  char* name;
  ExDriver* driver;
  uint8_t guid[16];
  D3DDEVICEDESC hardware;
  D3DDEVICEDESC emulation;
  ExTextureFormat* formats;
  ExD3DDevice* next;
  int32_t score;
};

extern uint32_t d3dRequiredCaps;
extern uint32_t d3dPreferredCaps;
extern ExD3DDevice* d3dDeviceList;
extern ExD3DDevice* d3dChosenDevice;
extern ExTextureFormat* d3dTextureFormat;
extern IDirect3DDevice2* d3dDevice;

struct ExMode;

void ExScoreDevices();
ExTextureFormat* ExChooseTextureFormat(ExD3DDevice* device, uint32_t mask);
// 0 on success (d3dDevice then open), else the failing step's result.
int32_t D3DRenderModeOpen(ExMode* mode, int32_t flags);
int32_t D3DRenderModeClose();
int32_t ExSetBackgroundColour(int32_t red, int32_t green, int32_t blue);

// The page-texture cache: the callbacks handed to the back-ends.
void ExResetTextureCache();
uint32_t ExLoadPageTexture(int32_t page, int32_t flags, int32_t width, int32_t height, void* pixels);
void ExHalveTexture(void* source, void* destination, int32_t sizeCode);

// The device callback of the driver enumeration; context is the ExDriver.
HRESULT ExEnumD3DDevice(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                        LPVOID context);
struct ExDriver;
// Frees the Direct3D device records of one driver.
void ExFreeDriverDevices(ExDriver* driver);
// Clears the viewport (flags D3DCLEAR_TARGET 1, D3DCLEAR_ZBUFFER 2).
void ExClearViewport(uint32_t flags);
