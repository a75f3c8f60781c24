// The game's part of the application shell: what WinMain and the window procedure ask of the
// layers above the platform (declared in platform/upcalls.h).
#include "game/shell/net_game.h"
#include "host/win/modules.h"
#include "platform/app_shell.h"
#include "platform/cd_audio.h"
#include "platform/d3d_device.h"
#include "platform/display.h"
#include "platform/upcalls.h"
#include "port/config_files.h"
#include "port/renderer.h"

void ShutdownGame() {
  SaveConfig();
  if (netGameActive) NetSendLeave(netIsHost ? netHostSlot : netLocalSlot);
  ExCDStop();
  if (cdDeviceOpen) ExCDClose();
  if (pvrStarted) {
    if (pvrShutdown) pvrShutdown();
    pvrStarted = 0;
  }
  if (glideStarted) {
    if (fxShutdown) fxShutdown();
    glideStarted = 0;
  }
  if (d3dStarted && !frontEndMode) {
    ExResetTextureCache();
    D3DRenderModeClose();
    d3dStarted = 0;
  }
  if (rendererLoaded) {
    FreeLibrary(rendererLibrary);
    rendererLibrary = nullptr;
    rendererLoaded = 0;
  }
  if (glideAvailable) {
    activeRenderer = RENDERER_3DFX;
    // The library is asked to shut the card down only when it really bound.
    if (LoadDll() == 1 && fxGlideShutdown) fxGlideShutdown();
    if (rendererLibrary) FreeLibrary(rendererLibrary);
    rendererLibrary = nullptr;
  }
}

void SetDefaultVideoMode() {
  activeRenderer = RENDERER_SOFTWARE;
  ExFindModeAtLeast(&chosenMode, 640, 480, 16);
  systemMemorySurfaces = 1;
  fullScreenMode = 1;
}

void PauseRendering() {
  if (frontEndMode) return;
  renderPaused = 1;
  if (pause_render) pause_render();
  if (activeRenderer == RENDERER_D3D) ExResetTextureCache();
}

void ResumeRendering() {
  if (frontEndMode) return;
  renderPaused = 0;
  if (activeRenderer == RENDERER_SOFTWARE) {
    systemMemorySurfaces = 1;
    ExSetVideoMode();
    effectsEnabled = 0;
    const int32_t index = RaceResolutionIndex();
    displayScaleX = static_cast<float>(resolutionModes[index].width) / 320.0f;
    displayScaleY = static_cast<float>(resolutionModes[index].height) / 256.0f;
    InitRendererVariables();
  }
  if (unpause_render) unpause_render();
}
