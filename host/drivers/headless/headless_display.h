// What tests script and read back of the headless display: the machine profile, lost surfaces,
// and the picture on the screen, in memory or as a PNG file.
//
// Frames are captured on request (HeadlessSaveFrame) and, when the setting DUNEX_CAPTURE_EVERY
// is N > 0, at every N-th present into the folder DUNEX_CAPTURE_FOLDER (default "captures") as
// frame000001.png, frame000002.png, ... numbered by present. A present is a flip, a blit onto the
// screen, or an unlock of the screen surface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/ddraw/machine_profile.h"

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct HeadlessFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // 0xRRGGBB of a pixel; 0 outside the picture.
  uint32_t Pixel(int x, int y) const;
};

// The display takes this profile from now on (see host/ddraw/machine_profile.h).
inline void HeadlessSetMachineProfile(const HostMachineProfile& profile) { HostSetMachineProfile(profile); }

// The area of the screen that the last present reached: the whole screen after a flip, the
// window's client area after a blit in a window. False when nothing was presented or no screen
// surface exists.
bool HeadlessGetFrame(HeadlessFrame* frame);
// The whole screen surface as it is now.
bool HeadlessGetScreen(HeadlessFrame* frame);
// HeadlessGetFrame written as a PNG file.
bool HeadlessSaveFrame(const std::string& path);
bool HeadlessWritePng(const std::string& path, const HeadlessFrame& frame);
bool HeadlessReadPng(const std::string& path, HeadlessFrame* frame);
// Presents since the last reset.
uint64_t HeadlessPresentCount();

// The screen's surfaces (primary and flip chain) and those in video memory become lost, as when
// another program takes the display; Restore brings them back.
void HeadlessLoseSurfaces();
