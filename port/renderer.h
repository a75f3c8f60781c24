// Back-end binding and renderer control: which back-ends exist, loading and binding the chosen
// library, starting and stopping race rendering, and presenting race frames.
#pragma once
#include <cstdint>

#include "host/win/types.h"

// RendererKind values.
constexpr int32_t RENDERER_D3D = 101;
constexpr int32_t RENDERER_PVR = 102;
constexpr int32_t RENDERER_SOFTWARE = 103;
constexpr int32_t RENDERER_3DFX = 105;

struct ResolutionMode {
  int32_t width;
  int32_t height;
};
extern const ResolutionMode resolutionModes[7];

extern int32_t activeRenderer;
extern HMODULE rendererLibrary;
extern int32_t rendererLoaded;
extern int32_t d3dAvailable, pvrAvailable, glideAvailable;
extern int32_t d3dStarted, pvrStarted, glideStarted;
extern int32_t frontEndMode;
extern int32_t renderPaused;
extern float displayScaleX, displayScaleY;
extern int32_t effectsEnabled;

// Entry points of the bound library that the application shell calls.
extern void (*pause_render)();
extern void (*unpause_render)();
extern int32_t (*pvrShutdown)();
extern int32_t (*fxShutdown)();
extern int32_t (*fxGlideShutdown)();

int32_t LoadDll();
void InitRendererVariables();
