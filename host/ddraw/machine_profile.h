// The machine profile: which display drivers the machine has, with which display modes, the
// desktop's size and depth, its work area, and whether full screen can be had.
//
// Where it comes from: a profile a test or driver set (HostSetMachineProfile); else the text file
// that the setting DUNEX_MACHINE_PROFILE names; else the built-in default (HostDefaultMachineProfile).
//
// File form, one statement a line, '#' starts a comment:
//   desktop <width> <height> <bits>      the desktop (default 1024 768 16)
//   workarea <left> <top> <right> <bottom>  (default: the desktop less 28 rows at the bottom)
//   format16 565|555                     the 16-bit pixel format of modes and desktop (default 565)
//   fullscreen yes|no                    whether a full-screen display mode can be set (default yes)
//   videomemory <kilobytes>              video memory of each driver (default 4096)
//   driver "<description>" "<name>" [guid]   starts a driver; the first without "guid" is the
//                                            primary display driver
//   mode <width> <height> <bits>         a display mode of the last driver (bits 8, 16, 24 or 32)
//   device3d "<description>" "<name>" [feature...]   a 3D device of the last driver, drawn through
//                                            OpenGL; without features it has everything a game
//                                            asks; each feature word takes something away or
//                                            changes it (host/d3d/d3d_devices.h lists them)
#pragma once
#include <string>
#include <vector>

#include "host/ddraw/surface_desc.h"

struct HostDisplayMode {
  int width;
  int height;
  int bits;
};

struct HostDevice3D {
  std::string description;
  std::string name;
  std::vector<std::string> features;
};

struct HostDisplayDriver {
  std::string description;
  std::string name;
  bool hasGuid = false;
  std::vector<HostDisplayMode> modes;
  std::vector<HostDevice3D> devices3d;
};

struct HostMachineProfile {
  int desktopWidth = 1024;
  int desktopHeight = 768;
  int desktopBits = 16;
  RECT workArea{0, 0, 1024, 740};
  bool format555 = false;
  bool fullScreen = true;
  unsigned videoMemoryKb = 4096;
  std::vector<HostDisplayDriver> drivers;
};

constexpr int kHostMaxDisplayDrivers = 8;
constexpr int kHostMaxDisplayModes = 64;
constexpr int kHostMaxDevices3D = 8;
constexpr int kHostMaxDisplaySize = 4096;

// One driver "Primary Display Driver" / "display" with 320x200, 320x240, 512x384, 640x400,
// 640x480, 800x600 and 1024x768 at 8, 16 and 32 bits and one full 3D device "OpenGL HAL"; a
// 1024 x 768 x 16 (5-6-5) desktop.
HostMachineProfile HostDefaultMachineProfile();
// Reads a profile from its text; false with a message naming the line for anything it cannot use.
bool HostParseMachineProfile(const std::string& text, HostMachineProfile* profile, std::string* error);
// Checks a profile built in code the same way.
bool HostCheckMachineProfile(const HostMachineProfile& profile, std::string* error);

// Sets the profile in use (the desktop size goes to the window system at once).
void HostSetMachineProfile(const HostMachineProfile& profile);
// Forgets a set profile: the setting or the default is read again at the next use.
void HostClearMachineProfile();
// The profile in use; none when the named file cannot be read or makes no sense (*error says why).
const HostMachineProfile* HostMachineProfileInUse(std::string* error);

// The pixel format of a mode of the profile: 8 bits palette-indexed, 16 bits 5-6-5 or 5-5-5,
// 24 and 32 bits 8-8-8 with red highest.
DDPIXELFORMAT HostModePixelFormat(const HostMachineProfile& profile, int bits);
