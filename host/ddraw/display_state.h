// The display's state shared by the parts of the host display: the current display mode, the
// surface on the screen, and what was presented. Not for the game; tests use the headless calls.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/ddraw/ddraw.h"

// Read access to a surface's pixels for frame capture.
struct HostSurfaceView {
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual LONG Pitch() const = 0;
  virtual const uint8_t* Pixels() const = 0;
  virtual const DDPIXELFORMAT& Format() const = 0;
  virtual const PALETTEENTRY* PaletteEntries() const = 0;  // none unless palette-indexed

 protected:
  ~HostSurfaceView() = default;
};

struct HostDisplayState {
  int width = 0, height = 0;  // the display mode; 0 until the first display object
  DDPIXELFORMAT format{};
  IDirectDraw* exclusiveOwner = nullptr;
  IDirectDrawSurface* primary = nullptr;
  std::vector<IDirectDrawSurface*> surfaces;
  uint64_t videoMemoryUsed = 0;
  uint64_t presentCount = 0;
  RECT lastPresent{0, 0, 0, 0};
};

HostDisplayState& HostDisplay();
void HostDisplaySetMode(int width, int height, const DDPIXELFORMAT& format);
void HostDisplaySetDesktopMode();
// A present reached the screen in `area` (screen coordinates): counts it, tells the driver
// (host/win/driver.h) and captures a frame when the capture setting asks for one.
void HostNotePresent(const RECT& area);
// The primary and flip-chain surfaces and those in video memory become lost.
void HostLoseSurfaces();
// The surface on the screen, or none.
const HostSurfaceView* HostScreenSurface();
// True while the screen holds a frame of a 3D device with a display of its own (see
// HostShowDeviceFrame): the screen then has that frame's size, whatever the display mode.
bool HostDeviceFrameOnScreen();
