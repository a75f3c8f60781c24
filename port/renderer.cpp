/*
 * Loads one of four rasteriser libraries, binds its exports into rendererEntryPoints and moves the
 * display between the front end and a race. DetectRenderers probes what the machine offers;
 * StartRenderer then loads the chosen library, sets the video mode and hands over the surfaces
 * through InitRendererVariables. During a race PresentFrame and ShowPageFrame call straight into
 * the bound library. ShutdownRenderer closes the back-end, frees the library and restores the 640
 * x 480 display. activeRenderer decides which file LoadDll opens, so it must be set before that
 * call.
 */
#include "port/renderer.h"

#include <cstring>

#include "host/win/modules.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/d3d_device.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/net_sessions.h"
#include "port/config_files.h"
#include "port/upcalls.h"
#include "port/video_memory.h"

const ResolutionMode resolutionModes[7] = {{320, 200}, {512, 384}, {640, 400}, {640, 480},
                                           {800, 600}, {1024, 768}, {0, 0}};

RendererEntryPoints rendererEntryPoints;

int32_t activeRenderer = RENDERER_SOFTWARE;
HMODULE rendererLibrary = nullptr;
int32_t rendererLoaded = 0;
int32_t rendererLoadedKind = 0;
int32_t d3dAvailable = 0, pvrAvailable = 0, glideAvailable = 0;
int32_t d3dStarted = 0, pvrStarted = 0, glideStarted = 0;
// 1 while the front end owns the display. StartRenderer clears it on success, and ShutdownRenderer
// does nothing but flush the keys while it is set.
int32_t frontEndMode = 1;
// The player's full-screen setting, taken at the top of StartRenderer because the 3Dfx road
// overwrites fullScreenMode.
int32_t savedFullScreen = 0;
int32_t renderPaused = 0;
float displayScaleX = 1.0f, displayScaleY = 1.0f;
int32_t detailLevel = 0;
int32_t effectsEnabled = 0;
int32_t gouraudEnabled = 1, blendingEnabled = 1;
int32_t alphaBlendSupported = 0, colourBlendSupported = 0;
int32_t stippledAlphaSupported = 0, modulateAlphaSupported = 0;

namespace {
// Render states and their values as the device takes them.
constexpr DWORD RS_ANTIALIAS = 2, RS_TEXTUREPERSPECTIVE = 4, RS_ZENABLE = 7, RS_SHADEMODE = 9,
                RS_ALPHATESTENABLE = 15, RS_TEXTUREMAG = 17, RS_TEXTUREMIN = 18, RS_SRCBLEND = 19,
                RS_DESTBLEND = 20, RS_TEXTUREMAPBLEND = 21, RS_CULLMODE = 22, RS_ZFUNC = 23, RS_ALPHAREF = 24,
                RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27, RS_FOGENABLE = 28,
                RS_SPECULARENABLE = 29, RS_STIPPLEDALPHA = 33, RS_COLORKEYENABLE = 41, RS_TEXTUREADDRESSU = 44,
                RS_TEXTUREADDRESSV = 45;
// These are capability bits tested by CheckD3DCaps, not the blend factors that SetRenderState
// takes.
constexpr DWORD BLEND_SRCCOLOR = 0x4, BLEND_SRCALPHA = 0x10, BLEND_INVSRCALPHA = 0x20;
constexpr DWORD SHADE_ALPHAFLATBLEND = 0x1000, SHADE_ALPHAFLATSTIPPLED = 0x2000,
                SHADE_ALPHAGOURAUDSTIPPLED = 0x8000;
constexpr DWORD TEXTUREBLEND_MODULATEALPHA = 0x8;

// Stores the export even when it is missing, so a failed bind leaves the slot null.
template <typename Fn>
bool Bind(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(GetProcAddress(rendererLibrary, name));
  return slot != nullptr;
}

// The chain stops at the first missing export and leaves the later slots unbound. LoadDll then
// releases the whole library, so a half-bound table is not kept.
bool BindCommon() {
  RendererEntryPoints& e = rendererEntryPoints;
  return Bind(e.InitSurfaces, "InitSurfaces") && Bind(e.InitVariables, "InitVariables") &&
         Bind(e.ShowPage, "ShowPage") && Bind(e.LoadTextures, "LoadTextures") &&
         Bind(e.InitGouraud, "InitGouraud") && Bind(e.DrawGouraudTexture, "DrawGouraudTexture") &&
         Bind(e.DrawGouraudTexture4, "DrawGouraudTexture4") && Bind(e.DrawGouraud, "DrawGouraud") &&
         Bind(e.DrawGouraud4, "DrawGouraud4") && Bind(e.DrawLineGouraud, "DrawLineGouraud") &&
         Bind(e.DrawLineFlat4, "DrawLineFlat4") && Bind(e.DrawLineFlat2, "DrawLineFlat2") &&
         Bind(e.DrawFlatTexture, "DrawFlatTexture") && Bind(e.DrawFlatTexture4, "DrawFlatTexture4") &&
         Bind(e.DrawFlat, "DrawFlat") && Bind(e.DrawFlat4, "DrawFlat4") && Bind(e.LoadImagePC, "LoadImagePC") &&
         Bind(e.RenderScene, "RenderScene") && Bind(e.DoDrMove, "DoDrMove") && Bind(e.DoDrMode, "DoDrMode") &&
         Bind(e.DrawTile, "DrawTile") && Bind(e.PutDrawEnv, "PutDrawEnv") &&
         Bind(e.unpause_render, "unpause_render") && Bind(e.pause_render, "pause_render");
}

// Binds the exports that only one kind of back-end has. The software library needs none beyond the
// common set.
bool BindExtras(int32_t kind) {
  RendererEntryPoints& e = rendererEntryPoints;
  switch (kind) {
    case RENDERER_D3D: return Bind(e.D3DBlitScreen, "D3DBlitScreen");
    case RENDERER_PVR:
      return Bind(e.pvrInit, "pvrInit") && Bind(e.pvrStartFrame, "pvrStartFrame") &&
             Bind(e.pvrEndFrame, "pvrEndFrame") && Bind(e.pvrShutdown, "pvrShutdown") && Bind(e.InitDD, "InitDD") &&
             Bind(e.pvrBlitScreen, "pvrBlitScreen");
    case RENDERER_3DFX:
      return Bind(e.fxDetect, "fxDetect") && Bind(e.fxInit, "fxInit") && Bind(e.fxStartFrame, "fxStartFrame") &&
             Bind(e.fxEndFrame, "fxEndFrame") && Bind(e.fxShutdown, "fxShutdown") &&
             Bind(e.BlitScreen, "BlitScreen") && Bind(e.ClearScreen, "ClearScreen") && Bind(e.Flip, "Flip") &&
             Bind(e.fxGlideShutdown, "fxGlideShutdown");
    default: return true;
  }
}

// Frees the loaded library and forgets every entry bound from it.
void ReleaseRendererLibrary() {
  // The entry table is cleared together with the library, since its pointers would otherwise lead
  // into unloaded code. PresentFrame relies on this through its null test. Calling this with
  // nothing loaded is harmless.
  if (rendererLibrary) FreeLibrary(rendererLibrary);
  rendererLibrary = nullptr;
  rendererEntryPoints = RendererEntryPoints{};
  rendererLoaded = 0;
  rendererLoadedKind = 0;
}

SurfaceDesc ToSurfaceDesc(const DDSURFACEDESC& d) {
  return SurfaceDesc{d.dwWidth,
                     d.dwHeight,
                     d.lPitch,
                     d.lpSurface,
                     d.ddpfPixelFormat.dwRGBBitCount,
                     d.ddpfPixelFormat.dwRBitMask,
                     d.ddpfPixelFormat.dwGBitMask,
                     d.ddpfPixelFormat.dwBBitMask};
}

void SetRaceDisplayScale(const ResolutionMode& mode) {
  // The factors are 1/320 and 1/256, so race coordinates are based on a 320 x 256 picture: 640 x
  // 480 gives 2.0 and 1.875. The front end uses a 640 x 480 base instead, where the same mode
  // gives 1.0 for both.
  displayScaleX = static_cast<float>(mode.width) * 0.003125f;
  displayScaleY = static_cast<float>(mode.height) * 0.00390625f;
}

void SetFrontEndDisplayScale() {
  displayScaleX = static_cast<float>(screenWidth) / 640.0f;
  displayScaleY = static_cast<float>(screenHeight) / 480.0f;
}

// The 640 x 480 front-end display again, after a failed start or at the end of a race.
void ReturnToFrontEnd() {
  // The globals are put back before ExSetVideoMode, and the scale is worked out after it from the
  // screen size of that moment.
  frontEndMode = 1;
  fullScreenMode = savedFullScreen;
  systemMemorySurfaces = 1;
  ExFindModeAtLeast(&chosenMode, 640, 480, 16);
  ExSetVideoMode();
  SetFrontEndDisplayScale();
}

// A back-end that loaded but could not start: the box, then the front end again.
void StartFailed(const char* text) {
  // StartRenderer has hidden the cursor by now, so it is shown again for the message box.
  ShowMouseCursor();
  ExMessageBox("Dunex", text);
}

}  // namespace

// Maps the setting to the detail level: 1 gives 3, 2 gives 6 and anything else gives 0.
int32_t DetailOfViewDistance(int32_t distance) {
  switch (ConfigWordInRange(kViewDistanceWord, distance)) {
    case 1: return 3;
    case 2: return 6;
    default: return 0;
  }
}

// The setting runs backwards: 0 turns the effects on. The software back-end gets 0 whatever the
// setting says.
int32_t EffectsOfLighting(int32_t lighting, int32_t kind) {
  return ConfigWordInRange(kLightingEffectsWord, lighting) == 0 && kind != RENDERER_SOFTWARE ? 1 : 0;
}

const char* RendererLibraryName(int32_t kind) {
  switch (kind) {
    case RENDERER_D3D: return "d3draster.dll";
    case RENDERER_PVR: return "sglraster.dll";
    case RENDERER_SOFTWARE: return "swraster.dll";
    case RENDERER_3DFX: return "glideraster.dll";
    default: return nullptr;
  }
}

int32_t RendererKindOfChoice(int32_t choice) {
  switch (ConfigWordInRange(kRendererChoiceWord, choice)) {
    case 1: return RENDERER_D3D;
    case 2: return RENDERER_PVR;
    case 3: return RENDERER_3DFX;
    default: return RENDERER_SOFTWARE;
  }
}

int32_t RaceResolutionIndex() { return ConfigWordInRange(kResolutionIndexWord, resolutionIndex); }

// Returns 1 when the library is loaded and fully bound, 0 when no library could be loaded, and -2
// when an export is missing, in which case the library is already freed. The old handle is
// overwritten without being freed, so callers release a loaded library first.
int32_t LoadDll() {
  // Another value keeps the library already in `rendererLibrary`.
  if (const char* file = RendererLibraryName(activeRenderer)) rendererLibrary = LoadLibraryA(file);
  if (!rendererLibrary) return 0;
  if (!BindCommon() || !BindExtras(activeRenderer)) {
    ReleaseRendererLibrary();
    return -2;
  }
  return 1;
}

// Runs while no race is on, because the probes replace the bound library. It ends with nothing
// loaded and the software renderer active.
void DetectRenderers() {
  d3dAvailable = glideAvailable = pvrAvailable = 0;
  if (currentDriver && (currentDriver->devices || d3dDeviceList)) {
    d3dRequiredCaps = 12;
    d3dPreferredCaps = 0;
    ExScoreDevices();
    d3dChosenDevice = d3dDeviceList;
    d3dTextureFormat = ExChooseTextureFormat(d3dChosenDevice, 12);
    // A device that every check rejected, or one without a texture format the cache can fill,
    // cannot draw a race: Direct3D is not offered then.
    d3dAvailable = d3dChosenDevice && !d3dChosenDevice->rejected && d3dTextureFormat ? 1 : 0;
  }
  activeRenderer = RENDERER_PVR;
  // A library that is absent and one that lacks an export both count as not available.
  if (LoadDll() == 1) {
    // The only test for this card is a real start at 640 x 480, which is shut down again at once.
    // The 3Dfx library has a detection call instead and is not started.
    if (rendererEntryPoints.pvrInit(640, 480, bilinearFiltering)) {
      rendererEntryPoints.pvrShutdown();
      pvrAvailable = 1;
    }
  }
  // The handle must be released before the next LoadDll overwrites it; this also covers a probe
  // that failed to load.
  ReleaseRendererLibrary();
  activeRenderer = RENDERER_3DFX;
  if (LoadDll() == 1) glideAvailable = rendererEntryPoints.fxDetect() != 0 ? 1 : 0;
  ReleaseRendererLibrary();
  activeRenderer = RENDERER_SOFTWARE;
}

// Returns 1 with the race display up, or 0 after a message box with the front-end display set
// again. A library that cannot be loaded or bound goes to ExFatalError instead.
int32_t StartRenderer() {
  savedFullScreen = fullScreenMode;
  ExFlushKeys();
  HideMouseCursor();
  activeRenderer = RendererKindOfChoice(rendererChoice);
  // A library left loaded by a failed start of another kind is not this kind's: load our own.
  if (rendererLoaded && rendererLoadedKind != activeRenderer) ReleaseRendererLibrary();
  // A failed start leaves its library loaded, so another try with the same kind skips the loading.
  if (!rendererLoaded) {
    if (LoadDll() != 1) ExFatalError("Dunex : LoadDll ", "Dll initialization Failed");
    rendererLoaded = 1;
    rendererLoadedKind = activeRenderer;
  }
  const int32_t index = RaceResolutionIndex();
  const ResolutionMode& mode = resolutionModes[index];
  // The 3Dfx back-end gets the resolution as an index in fxInit and looks up a small window mode
  // of its own below.
  if (activeRenderer != RENDERER_3DFX) {
    ExAddMode(mode.width, mode.height, 16);
    ExFindModeAtLeast(&chosenMode, mode.width, mode.height, 16);
  }
  detailLevel = DetailOfViewDistance(viewDistance);

  RendererEntryPoints& e = rendererEntryPoints;
  switch (activeRenderer) {
    case RENDERER_D3D:
      systemMemorySurfaces = 0;
      ExSetVideoMode();
      // The device must exist before InitRendererVariables, which passes d3dDevice on to the
      // library.
      if (!Init3DState()) {
        StartFailed("D3D Failed Please Try Another Resolution");
        ReturnToFrontEnd();
        d3dStarted = 0;
        return 0;
      }
      d3dStarted = 1;
      SetRaceDisplayScale(mode);
      InitRendererVariables();
      break;

    case RENDERER_PVR:
      systemMemorySurfaces = 0;
      ExSetVideoMode();
      // A card that does not start is treated like the other hardware roads that fail.
      if (!e.pvrInit(mode.width, mode.height, bilinearFiltering)) {
        StartFailed("PowerVR Failed Please Try Another Resolution");
        pvrStarted = 0;
        ReturnToFrontEnd();
        return 0;
      }
      pvrStarted = 1;
      SetRaceDisplayScale(mode);
      InitRendererVariables();
      break;

    case RENDERER_3DFX:
      // This road runs from a windowed desktop. savedFullScreen still holds the player's setting
      // for the way back.
      fullScreenMode = 0;
      ExFindModeAtLeast(&chosenMode, 320, 200, 16);
      ExSetWindowedMode(chosenMode);
      // Checked before the surfaces are suspended and the objects released, so this failure only
      // has to restore the mode and the scale.
      if (displayBitDepth != 16) {
        ShowMouseCursor();
        MessageBoxA(mainWindow, "Please Select a 16Bit Windows Depth for your desktop", "Dunex", MB_OK);
        fullScreenMode = savedFullScreen;
        ExFindModeAtLeast(&chosenMode, 640, 480, 16);
        ExSetVideoMode();
        SetFrontEndDisplayScale();
        return 0;
      }
      SetRaceDisplayScale(mode);
      // This locks the back-end's Vram source, so it comes before the surfaces are suspended and
      // the objects released.
      InitRendererVariables();
      ExSuspendSurfaces();
      ExReleaseObjects();
      // On failure the objects are created first and the surfaces resumed second, the reverse of
      // the two calls above, before the front-end mode is set.
      if (!e.fxInit(0, index, bilinearFiltering)) {
        e.fxShutdown();
        StartFailed("3dfx Failed Please Try Another Resolution");
        glideStarted = 0;
        ExCreateObjects();
        ExResumeSurfaces();
        ReturnToFrontEnd();
        return 0;
      }
      // Set by hand because CheckD3DCaps, which otherwise works these out, runs only for Direct3D.
      alphaBlendSupported = 1;
      colourBlendSupported = 1;
      glideStarted = 1;
      break;

    default:  // software
      bilinearFiltering = 1;  // the software back-end does not filter
      systemMemorySurfaces = 1;
      ExSetVideoMode();
      SetRaceDisplayScale(mode);
      InitRendererVariables();
      break;
  }
  effectsEnabled = EffectsOfLighting(lightingEffects, activeRenderer);
  // Reached only after a successful start, so a failed one does not make ShutdownRenderer tear
  // down a race that never began.
  frontEndMode = 0;
  return 1;
}

// Each started flag guards its own shutdown, so only the back-end that was running is closed. A
// network game is ended here too, but only when a race display was up.
void ShutdownRenderer() {
  ExFlushKeys();
  if (frontEndMode) return;
  if (pvrStarted) {
    rendererEntryPoints.pvrShutdown();
    pvrStarted = 0;
  }
  if (glideStarted) {
    rendererEntryPoints.fxShutdown();
    glideStarted = 0;
    // Undoes the release and suspension that StartRenderer made for this back-end, before the
    // front-end mode is set below.
    ExCreateObjects();
    ExResumeSurfaces();
  }
  if (d3dStarted) {
    // The texture cache is emptied while the Direct3D device is still open.
    ExResetTextureCache();
    D3DRenderModeClose();
    d3dStarted = 0;
  }
  // The shutdown calls above go through this library's exports, so it can only be freed after
  // them.
  if (rendererLoaded) ReleaseRendererLibrary();
  ReturnToFrontEnd();
  if (netGameActive) {
    ExNetClose();
    netGameActive = netIsHost = netNextSlot = netLocalSlot = 0;
  }
}

// Hands the library its memory, callbacks and blending settings. It needs a bound library and, for
// Direct3D, an open device.
void InitRendererVariables() {
  RendererEntryPoints& e = rendererEntryPoints;
  auto halve = ExHalveTexture;
  if (activeRenderer == RENDERER_3DFX) {
    // The 3Dfx back-end reads only the addresses and the last word; the description goes zeroed.
    SurfaceDesc unfilled{};
    e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, unfilled, d3dDevice,
                    reinterpret_cast<BackendCallback>(GetBackBufferPointer), halve, RaceResolutionIndex());
  } else {
    ExPresent();
    DDSURFACEDESC back{};
    ExLockBackBuffer(&back);
    // The same callback slot serves two purposes: the PowerVR library gets a function returning
    // the back buffer's address, the Direct3D and software ones get the page-texture loader.
    BackendCallback callbackA = activeRenderer == RENDERER_PVR
                                    ? reinterpret_cast<BackendCallback>(GetBackBufferPointer)
                                    : reinterpret_cast<BackendCallback>(ExLoadPageTexture);
    // The back buffer stays locked during this call, so the address in the description is usable
    // while the library reads it.
    e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToSurfaceDesc(back), d3dDevice, callbackA, halve, 0);
    ExUnlockBackBuffer();
  }
  DDSURFACEDESC vram{};
  LockVram(&vram);
  e.InitSurfaces(ToSurfaceDesc(vram));
  UnlockVram();
  e.InitGouraud(blendingEnabled, gouraudEnabled);
}

// Success is judged by whether d3dDevice was set. The capability check has to wait for that, since
// it sets render states on the device.
int32_t Init3DState() {
  D3DRenderModeOpen(chosenMode, 0);
  if (!d3dDevice) return 0;
  CheckD3DCaps();
  ExSetBackgroundColour(0, 0, 0);
  return 1;
}

// Derives the support flags from the chosen device's triangle capabilities, then sets the fixed
// render states. d3dDevice must not be null. Without a chosen device the capabilities stay zero
// and so do all four flags.
int32_t CheckD3DCaps() {
  stippledAlphaSupported = modulateAlphaSupported = alphaBlendSupported = colourBlendSupported = 0;
  D3DPRIMCAPS caps{};
  if (d3dChosenDevice) caps = d3dChosenDevice->hardware.dpcTriCaps;
  // Blending by source alpha needs both factors, so one alone is not enough. Colour blending is
  // only considered once this holds.
  if ((caps.dwSrcBlendCaps & BLEND_SRCALPHA) && (caps.dwDestBlendCaps & BLEND_INVSRCALPHA)) {
    alphaBlendSupported = 1;
    if (caps.dwDestBlendCaps & BLEND_SRCCOLOR) colourBlendSupported = 1;
  }
  // Stippling is a substitute: it is chosen only when the device lacks flat alpha blending but
  // offers one of the stippled modes.
  if (!(caps.dwShadeCaps & SHADE_ALPHAFLATBLEND) &&
      (caps.dwShadeCaps & (SHADE_ALPHAFLATSTIPPLED | SHADE_ALPHAGOURAUDSTIPPLED)))
    stippledAlphaSupported = 1;
  if (caps.dwTextureBlendCaps & TEXTUREBLEND_MODULATEALPHA) modulateAlphaSupported = 1;

  IDirect3DDevice2* device = d3dDevice;
  // The setting is reversed: 0 asks for filtering and any other value for none, which is why the
  // software road stores 1.
  const DWORD filter = bilinearFiltering == 0 ? 2 : 1;
  // With the depth buffer off, the order in which primitives are drawn decides what covers what.
  device->SetRenderState(RS_ZENABLE, 0);
  device->SetRenderState(RS_ZFUNC, 8);
  device->SetRenderState(RS_COLORKEYENABLE, 1);
  device->SetRenderState(RS_TEXTUREADDRESSU, 1);
  device->SetRenderState(RS_TEXTUREADDRESSV, 1);
  device->SetRenderState(RS_DITHERENABLE, 0);
  device->SetRenderState(RS_SPECULARENABLE, 0);
  device->SetRenderState(RS_ANTIALIAS, 0);
  device->SetRenderState(RS_FOGENABLE, 0);
  device->SetRenderState(RS_CULLMODE, 3);
  device->SetRenderState(RS_TEXTUREPERSPECTIVE, 1);
  device->SetRenderState(RS_TEXTUREMAG, filter);
  device->SetRenderState(RS_TEXTUREMIN, filter);
  if (stippledAlphaSupported) device->SetRenderState(RS_STIPPLEDALPHA, 1);
  device->SetRenderState(RS_SHADEMODE, 2);
  device->SetRenderState(RS_ALPHATESTENABLE, 1);
  device->SetRenderState(RS_ALPHAFUNC, 5);
  device->SetRenderState(RS_ALPHAREF, 0x3000);
  // Uses the texture blend that matches the capability found above, and the other value when the
  // device lacks it.
  device->SetRenderState(RS_TEXTUREMAPBLEND, modulateAlphaSupported ? 4 : 2);
  device->SetRenderState(RS_SRCBLEND, 5);
  device->SetRenderState(RS_DESTBLEND, 6);
  device->SetRenderState(RS_ALPHABLENDENABLE, 1);
  return 1;
}

// The pointer is null until a library is bound and again after its release, so a frame asked for
// in the front end draws nothing. The result is 1 either way.
int32_t PresentFrame() {
  if (!renderPaused && rendererEntryPoints.RenderScene) rendererEntryPoints.RenderScene();
  return 1;
}

// Unlike PresentFrame this has no null test, so a library must be bound.
void ShowPageFrame(int32_t brightness) { rendererEntryPoints.ShowPage(0, 0, 256, 256, brightness); }

// Presents the current frame, then locks the back buffer just long enough to learn its address,
// and clears it for the next frame. The description starts zeroed, so the result is null if the
// lock fills in nothing.
void* GetBackBufferPointer() {
  ExPresent();
  DDSURFACEDESC back{};
  ExLockBackBuffer(&back);
  ExUnlockBackBuffer();
  ExClearBackBuffer(0);
  return back.lpSurface;
}

// Frees the library without calling the back-end's own shutdown export and leaves the video mode
// alone.
void ResetRendererState() {
  ReleaseRendererLibrary();
  activeRenderer = RENDERER_SOFTWARE;
  d3dAvailable = pvrAvailable = glideAvailable = 0;
  d3dStarted = pvrStarted = glideStarted = 0;
  frontEndMode = 1;
  savedFullScreen = 0;
  renderPaused = 0;
  displayScaleX = displayScaleY = 1.0f;
  detailLevel = 0;
  effectsEnabled = 0;
  gouraudEnabled = blendingEnabled = 1;
  alphaBlendSupported = colourBlendSupported = 0;
  stippledAlphaSupported = modulateAlphaSupported = 0;
}
