// Functions and records of the display, the input devices and the sound voices that the graphics
// library, the renderer control and the input mapping call, declared here until their own files
// have them.
#pragma once
#include <cstdint>

#include "host/ddraw/surface_desc.h"
#include "host/win/types.h"

struct ExDriver;

// ---- Display ----
// 1 when a mode of exactly that size exists or a substitute record was added, 0 when no mode of
// that depth is large enough.
int32_t ExAddMode(int32_t width, int32_t height, int32_t depth);
HRESULT ExCreateObjects();
int32_t ExSuspendSurfaces();
int32_t ExResumeSurfaces();
// 1 with the back buffer locked and described, 0 when the lock failed.
int32_t ExLockBackBuffer(DDSURFACEDESC* out);
int32_t ExClearBackBuffer(uint32_t colour);
// True when the driver lists at least one Direct3D device.
bool ExDriverListsD3DDevices(const ExDriver* driver);

// ---- Keyboard, mouse and joysticks ----
int32_t ExKeyAvailable();
// The next scan code of the key ring; pumps messages until one comes.
uint8_t ExWaitKey();

struct ExMouseState {
  int32_t x;
  int32_t y;
  int32_t z;
  uint8_t buttons[4];  // left, right, middle, spare; bit 7 while held
};
// 1 with the position and buttons, 0 (record untouched) when a windowed cursor is outside.
int32_t ExGetMouse(ExMouseState* out);

// The joystick state record: six axes, two sliders, four point-of-view words, 32 button bytes.
struct DIJOYSTATE {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "the joystick state is 80 bytes");

int32_t ExJoystickPresent(int32_t index);
int32_t ExAcquireJoystick(int32_t index);
// 1 with the state, 0 (state all zero) when the joystick cannot be read.
int32_t ExReadJoystick(int32_t index, DIJOYSTATE* state);


// Back to the values at load (tests start clean).
void ResetPendingIssue4Platform();
