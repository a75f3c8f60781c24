// The display: DirectDraw drivers and modes, full-screen and windowed mode setting, the primary
// surface and the back buffer, presenting, locking, restoring and the palette.
#pragma once
#include <cstdint>

#include "host/ddraw/ddraw.h"
#include "host/ddraw/surface_desc.h"
#include "host/win/types.h"

// How the back buffer reaches the screen.
constexpr int32_t DISPLAY_FLIP = 1;
constexpr int32_t DISPLAY_BLIT = 2;
constexpr int32_t DISPLAY_CONVERT16 = 4;
constexpr int32_t DISPLAY_CONVERT24 = 5;
constexpr int32_t DISPLAY_CONVERT32 = 6;

struct ExMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  DDSURFACEDESC description;
  int32_t substitute;
  ExMode* next;
};

struct ExD3DDevice;

struct ExDriver {
  char* description;
  char* name;
  int32_t hasGuid;
  GUID guid;
  DDCAPS hardwareCaps;
  DDCAPS emulationCaps;
  ExD3DDevice* devices;
  ExMode* modes;
  ExDriver* next;
};

// One surface and its description.
class ExSurface {
 public:
  ExSurface();
  HRESULT Create();
  int32_t Release();
  HRESULT Restore();
  HRESULT Lock(DDSURFACEDESC* desc);
  HRESULT Unlock();

  DDSURFACEDESC description;
  IDirectDrawSurface* surface;
  int32_t locked;
};

extern ExDriver* driverList;
extern ExDriver* currentDriver;
extern IDirectDraw* directDraw;
extern IDirectDraw2* directDraw2;
extern IDirect3D2* direct3D2;
extern ExMode* chosenMode;
extern ExMode* currentMode;
extern ExMode* realMode;
extern int32_t fullScreenMode;
extern int32_t systemMemorySurfaces;
extern int32_t surfacesFor3D;
extern IDirectDrawSurface* primarySurface;
extern IDirectDrawSurface* backSurface;
extern ExSurface* primaryRecord;
extern ExSurface* backRecord;
extern IDirectDrawClipper* displayClipper;
extern IDirectDrawPalette* displayPalette;
extern int32_t displayKind;
extern int32_t surfacesCreated;
extern int32_t surfacesSuspended;
extern int32_t minimiseCount;
extern int32_t droppedToWindow;
extern int32_t paletteUpdating;
extern int32_t primaryDirect;
extern int32_t primaryLocked;
extern int32_t backLocked;
extern int32_t screenWidth;
extern int32_t screenHeight;
extern RECT clientRect;
extern RECT blitSourceRect;
extern int32_t windowMargins[4];
extern RECT windowPlacement;
extern RECT windowRect;
extern DDPIXELFORMAT primaryPixelFormat;
extern int32_t displayBitDepth;
extern int32_t primaryBytesPerPixel;
extern int32_t primaryPitch;
extern int32_t backBitsPerPixel;
extern int32_t backBytesPerPixel;
extern int32_t backPitch;
extern int32_t windowPending;
extern int32_t recentreWindow;
constexpr int32_t keepWindowCentre = 1;
constexpr int32_t windowGlideSteps = 8;

void ExEnumDrivers();
BOOL ExDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
HRESULT ExModeCallback(DDSURFACEDESC* mode, LPVOID context);
void ExCreateObjects();
HRESULT ExReleaseObjects();
HRESULT ExCreateSurfaces(ExMode* mode);
HRESULT ExReleaseSurfaces();
HRESULT ExSetFullScreenMode(ExMode* mode);
HRESULT ExSetWindowedMode(ExMode* mode);
HRESULT ExDropToWindowed();
int32_t ExSuspendSurfaces();
int32_t ExResumeSurfaces();
int32_t ExPresent();
int32_t ExClearBackBuffer(uint32_t colour);
int32_t ExClearPrimary(uint32_t colour);
int32_t ExColourFill(IDirectDrawSurface* surface, uint32_t colour);
int32_t ExLockBackBuffer(DDSURFACEDESC* out);
int32_t ExUnlockBackBuffer();
int32_t ExLockPrimary(DDSURFACEDESC* out);
int32_t ExUnlockPrimary();
HRESULT ExRestoreSurfaces();
void ExUpdatePalette(int32_t waitForBlank);
void ExConvertBackBuffer(DDSURFACEDESC* back, DDSURFACEDESC* primary, RGNDATA* clip);
int32_t ExFindMode(ExMode** out, int32_t width, int32_t height, int32_t depth);
int32_t ExFindModeAtLeast(ExMode** out, int32_t width, int32_t height, int32_t depth);
int32_t ExAddMode(int32_t width, int32_t height, int32_t depth);
int32_t ExNextMode(ExMode** out, uint32_t flags);
int32_t ExPreviousMode(ExMode** out, uint32_t flags);
HRESULT ExSetCooperation(int32_t exclusive);
HRESULT ExPlaceWindow(ExMode* mode);
void ExCreateMainWindow(RECT* rect, int32_t fullScreen);
int32_t ExFitRect(RECT* r, const RECT* bounds);
void ExFadeOut(int32_t steps);
void ExFadeIn(int32_t steps);
HRESULT ExPresentRect(int32_t x, int32_t y, int32_t w, int32_t h);
// Copies the back buffer to a full-screen system-memory primary through the row copier, with the
// rows first..last of the band filled with one colour each from `fills` in the columns
// [left, right) (units of 16 bytes).
int32_t ExPresentBand(int32_t left, int32_t right, int32_t bandFirst, int32_t bandLast, const uint32_t* fills);
// Frees every driver record with its names, modes and devices; driverList := none.
void ExFreeDrivers();

// Releases what exists and returns every display global to its value at load (tests start clean).
void ResetDisplayState();
