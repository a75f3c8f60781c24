// Back-end binding and renderer control: which back-ends exist, loading and binding the chosen
// library, starting and stopping race rendering, and presenting race frames.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "host/win/types.h"
#include "platform/upcalls.h"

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

// The exports of the loaded back-end library, bound by LoadDll; all null while none is bound.
// While `frontEndMode` is 0 the 24 common entries are bound.
extern RendererEntryPoints rendererEntryPoints;
// The entries the application shell calls, under their export names.
inline RenderControlFn& pause_render = rendererEntryPoints.pause_render;
inline RenderControlFn& unpause_render = rendererEntryPoints.unpause_render;
inline PvrShutdownFn& pvrShutdown = rendererEntryPoints.pvrShutdown;
inline FxShutdownFn& fxShutdown = rendererEntryPoints.fxShutdown;
inline FxVoidFn& fxGlideShutdown = rendererEntryPoints.fxGlideShutdown;
// Picture exports of the hardware back-ends that the front-end blits use.
inline FxVoidFn& Flip = rendererEntryPoints.Flip;
inline BlitScreenFn& BlitScreen = rendererEntryPoints.BlitScreen;
inline PvrBlitScreenFn& pvrBlitScreen = rendererEntryPoints.pvrBlitScreen;
inline D3DBlitScreenFn& D3DBlitScreen = rendererEntryPoints.D3DBlitScreen;

extern int32_t activeRenderer;
extern HMODULE rendererLibrary;
extern int32_t rendererLoaded;
// The kind whose library is loaded while `rendererLoaded` is 1.
extern int32_t rendererLoadedKind;
extern int32_t d3dAvailable, pvrAvailable, glideAvailable;
extern int32_t d3dStarted, pvrStarted, glideStarted;
// frontEndMode (1 while the front end is up) is declared in platform/upcalls.h: the quit request
// of the application shell reads it too.
extern int32_t savedFullScreen;
extern int32_t renderPaused;
extern float displayScaleX, displayScaleY;
extern int32_t detailLevel;  // scenery detail 0..6
extern int32_t effectsEnabled;
extern int32_t gouraudEnabled, blendingEnabled;
extern int32_t alphaBlendSupported, colourBlendSupported;
extern int32_t stippledAlphaSupported, modulateAlphaSupported;

// The library file of a kind ("swraster.dll", ...), or nullptr for a value that is no kind.
const char* RendererLibraryName(int32_t kind);
// The option words by the one rule of config_files.h (a word outside its range is its default).
// The kind of a `rendererChoice`: 0 software, 1 Direct3D, 2 PowerVR, 3 3Dfx.
int32_t RendererKindOfChoice(int32_t choice);
// `resolutionIndex`: one of the six modes.
int32_t RaceResolutionIndex();
// The scenery detail of a `viewDistance`: 0 near, 1 medium, 2 far give 0, 3, 6.
int32_t DetailOfViewDistance(int32_t distance);
// Lighting and particle effects: on when `lightingEffects` is 0 (yes) and the back-end is not the
// software one.
int32_t EffectsOfLighting(int32_t lighting, int32_t kind);

// 1 bound; 0 no library; -2 an export is missing (the library is then freed again and nothing
// stays bound).
int32_t LoadDll();
void DetectRenderers();
int32_t StartRenderer();
void ShutdownRenderer();
void InitRendererVariables();
int32_t Init3DState();
int32_t CheckD3DCaps();
int32_t PresentFrame();
void ShowPageFrame(int32_t brightness);
void* GetBackBufferPointer();

// Back to the values at load, freeing a loaded library (tests start clean).
void ResetRendererState();
