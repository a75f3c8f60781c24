#include "platform/display.h"

ExDriver* driverList = nullptr;
ExDriver* currentDriver = nullptr;
ExMode* chosenMode = nullptr;
ExMode* currentMode = nullptr;
int32_t fullScreenMode = 0;
int32_t systemMemorySurfaces = 1;
int32_t surfacesCreated = 0;
int32_t surfacesSuspended = 0;
int32_t paletteUpdating = 0;
int32_t minimiseCount = 0;
int32_t primaryLocked = 0;
int32_t backLocked = 0;
int32_t primaryPitch = 0;
int32_t backPitch = 0;
int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t displayBitDepth = 0;
RECT clientRect = {0, 0, 0, 0};
RECT windowRect = {0, 0, 0, 0};
int32_t windowMargins[4] = {0, 0, 0, 0};

namespace {
// A 640 x 480 x 16 mode stands in until the display is built.
ExMode placeholderMode = {640, 480, 16, {}, 0, nullptr};
}

void ExEnumDrivers() {
  // PLACEHOLDER(ExEnumDrivers)
}

HRESULT ExReleaseObjects() {
  // PLACEHOLDER(ExReleaseObjects)
  return S_OK;
}

HRESULT ExReleaseSurfaces() {
  // PLACEHOLDER(ExReleaseSurfaces)
  surfacesCreated = 0;
  return S_OK;
}

HRESULT ExSetFullScreenMode(ExMode* mode) {
  // PLACEHOLDER(ExSetFullScreenMode)
  if (!mode) return E_FAIL;
  currentMode = mode;
  screenWidth = mode->width;
  screenHeight = mode->height;
  return S_OK;
}

HRESULT ExSetWindowedMode(ExMode* mode) {
  // PLACEHOLDER(ExSetWindowedMode)
  if (!mode) return E_FAIL;
  currentMode = mode;
  screenWidth = mode->width;
  screenHeight = mode->height;
  return S_OK;
}

HRESULT ExDropToWindowed() {
  // PLACEHOLDER(ExDropToWindowed)
  return S_OK;
}

int32_t ExPresent() {
  // PLACEHOLDER(ExPresent)
  return 1;
}

int32_t ExLockPrimary(DDSURFACEDESC* out) {
  // PLACEHOLDER(ExLockPrimary)
  (void)out;
  return 0;
}

int32_t ExUnlockPrimary() {
  // PLACEHOLDER(ExUnlockPrimary)
  primaryLocked = 0;
  return 1;
}

int32_t ExUnlockBackBuffer() {
  // PLACEHOLDER(ExUnlockBackBuffer)
  backLocked = 0;
  return 1;
}

HRESULT ExRestoreSurfaces() {
  // PLACEHOLDER(ExRestoreSurfaces)
  return S_OK;
}

void ExUpdatePalette(int32_t waitForBlank) {
  // PLACEHOLDER(ExUpdatePalette)
  (void)waitForBlank;
}

int32_t ExFindModeAtLeast(ExMode** out, int32_t width, int32_t height, int32_t depth) {
  // PLACEHOLDER(ExFindModeAtLeast)
  bool fits = width <= placeholderMode.width && height <= placeholderMode.height && depth == 16;
  if (out) *out = fits ? &placeholderMode : nullptr;
  return fits ? 1 : 0;
}

void ExFreeDrivers() {
  // PLACEHOLDER(ExFreeDrivers)
  driverList = nullptr;
}
