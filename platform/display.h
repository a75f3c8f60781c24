// The display: DirectDraw drivers and modes, full-screen and windowed mode setting, the primary
// surface and the back buffer, presenting, locking, restoring and the palette.
#pragma once
#include <cstdint>

#include "host/ddraw/surface_desc.h"
#include "host/win/types.h"

struct ExMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  DDSURFACEDESC description;
  int32_t substitute;
  ExMode* next;
};

struct ExDriver;

extern ExDriver* driverList;
extern ExDriver* currentDriver;
extern ExMode* chosenMode;
extern ExMode* currentMode;
extern int32_t fullScreenMode;
extern int32_t systemMemorySurfaces;
extern int32_t surfacesCreated;
extern int32_t surfacesSuspended;
extern int32_t paletteUpdating;
extern int32_t minimiseCount;
extern int32_t primaryLocked;
extern int32_t backLocked;
extern int32_t primaryPitch;
extern int32_t backPitch;
extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t displayBitDepth;
extern RECT clientRect;
extern RECT windowRect;
extern int32_t windowMargins[4];

void ExEnumDrivers();
HRESULT ExReleaseObjects();
HRESULT ExReleaseSurfaces();
HRESULT ExSetFullScreenMode(ExMode* mode);
HRESULT ExSetWindowedMode(ExMode* mode);
HRESULT ExDropToWindowed();
int32_t ExPresent();
int32_t ExLockPrimary(DDSURFACEDESC* out);
int32_t ExUnlockPrimary();
int32_t ExUnlockBackBuffer();
HRESULT ExRestoreSurfaces();
void ExUpdatePalette(int32_t waitForBlank);
int32_t ExFindModeAtLeast(ExMode** out, int32_t width, int32_t height, int32_t depth);
// Frees every driver record with its names, modes and devices; driverList := none.
void ExFreeDrivers();
