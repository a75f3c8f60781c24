// The software back-end's module (swraster.so) bound into the renderer's entry points as the game
// binds it after loading it: drawing into an RGB565 back buffer (640 x 480 unless said) and a
// 4096 x 768 video-memory copy, both in plain memory the caller owns. Shared by the pixel tests
// and the fuzz targets that draw.
#pragma once
#include <dlfcn.h>

#include <cstdint>

#include "port/renderer.h"

// False when an export is missing (the entry points are then partly bound: reset them).
inline bool BindSoftwareBackEnd(void* module, uint16_t* back, uint16_t* vram, int width = 640, int height = 480) {
  void** slots = reinterpret_cast<void**>(&rendererEntryPoints);
  for (int i = 0; i < 24; ++i)
    if (!(slots[i] = dlsym(module, RENDERER_COMMON_EXPORTS[i]))) return false;
  SurfaceDesc b{};
  b.dwWidth = static_cast<DWORD>(width), b.dwHeight = static_cast<DWORD>(height), b.lPitch = 2 * width;
  b.lpSurface = back;
  b.dwRGBBitCount = 16, b.dwRBitMask = 0xF800, b.dwGBitMask = 0x07E0, b.dwBBitMask = 0x001F;
  SurfaceDesc v{};
  v.dwWidth = 4096, v.dwHeight = 768, v.lPitch = 8192, v.lpSurface = vram, v.dwRGBBitCount = 16;
  rendererEntryPoints.InitVariables(vram, nullptr, nullptr, b, nullptr, nullptr, nullptr, 0);
  rendererEntryPoints.InitSurfaces(v);
  rendererEntryPoints.InitGouraud(1, 1);
  return true;
}
