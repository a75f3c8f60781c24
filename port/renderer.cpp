#include "port/renderer.h"

const ResolutionMode resolutionModes[7] = {{320, 200}, {512, 384}, {640, 400}, {640, 480},
                                           {800, 600}, {1024, 768}, {0, 0}};

int32_t activeRenderer = RENDERER_SOFTWARE;
HMODULE rendererLibrary = nullptr;
int32_t rendererLoaded = 0;
int32_t d3dAvailable = 0, pvrAvailable = 0, glideAvailable = 0;
int32_t d3dStarted = 0, pvrStarted = 0, glideStarted = 0;
int32_t frontEndMode = 0;
int32_t renderPaused = 0;
float displayScaleX = 1.0f, displayScaleY = 1.0f;
int32_t effectsEnabled = 0;

void (*pause_render)() = nullptr;
void (*unpause_render)() = nullptr;
int32_t (*pvrShutdown)() = nullptr;
int32_t (*fxShutdown)() = nullptr;
int32_t (*fxGlideShutdown)() = nullptr;

int32_t LoadDll() {
  // PLACEHOLDER(LoadDll)
  return 0;
}

void InitRendererVariables() {
  // PLACEHOLDER(InitRendererVariables)
}
