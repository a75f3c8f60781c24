// A small program on the live host for the live tests: it opens a window, presents a known
// picture through the display interface (windowed: a blit into the window; fullscreen: an 8-bit
// display mode and a flip), then reports on standard output every key that reaches the game's
// keyboard state through its input layer, until Escape, a close of the window or two minutes.
//
//   live_probe windowed|fullscreen
//
// Output lines: "presented <width> <height>", "acquired" (the keyboard is the program's: its window
// has the focus), "key <hex scan code> down|up", "closed", "done".
#include <cstdio>
#include <cstring>
#include <string>

#include "host/ddraw/ddraw.h"
#include "host/drivers/driver_choice.h"
#include "host/win/clock.h"
#include "host/win/modules.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "tests/sdl/probe/probe_picture.h"

namespace {
bool closed = false;

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    closed = true;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Draw(uint8_t* pixels, LONG pitch, int bytes, bool indexed) {
  for (int y = 0; y < kProbeHeight; ++y)
    for (int x = 0; x < kProbeWidth; ++x) {
      int region = ProbeRegion(x, y);
      uint32_t v = indexed ? static_cast<uint32_t>(region + 1) : ProbeRgb565(kProbeColours[region]);
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * bytes, &v,
                  static_cast<size_t>(bytes));
    }
}

bool PresentWindowed(IDirectDraw* dd, HWND window) {
  if (dd->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) return false;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  if (dd->CreateSurface(&d, &primary, nullptr) != DD_OK) return false;
  if (dd->CreateClipper(0, &clipper, nullptr) != DD_OK) return false;
  clipper->SetHWnd(0, window);
  primary->SetClipper(clipper);
  DDSURFACEDESC o{};
  o.dwSize = sizeof o;
  o.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  o.dwWidth = kProbeWidth;
  o.dwHeight = kProbeHeight;
  o.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface* picture = nullptr;
  if (dd->CreateSurface(&o, &picture, nullptr) != DD_OK) return false;
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  if (picture->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  Draw(static_cast<uint8_t*>(lock.lpSurface), lock.lPitch, 2, false);
  picture->Unlock(nullptr);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT dest{origin.x, origin.y, origin.x + kProbeWidth, origin.y + kProbeHeight};
  return primary->Blt(&dest, picture, nullptr, DDBLT_WAIT, nullptr) == DD_OK;
}

bool PresentFullScreen(IDirectDraw* dd, HWND window) {
  if (dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK) return false;
  if (dd->SetDisplayMode(kProbeWidth, kProbeHeight, 8, 0, 0) != DD_OK) return false;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  IDirectDrawSurface* primary = nullptr;
  if (dd->CreateSurface(&d, &primary, nullptr) != DD_OK) return false;
  PALETTEENTRY entries[256] = {};
  for (int i = 0; i < kProbeRegions; ++i)
    entries[i + 1] = PALETTEENTRY{static_cast<BYTE>(kProbeColours[i] >> 16), static_cast<BYTE>(kProbeColours[i] >> 8),
                                  static_cast<BYTE>(kProbeColours[i]), 0};
  IDirectDrawPalette* palette = nullptr;
  if (dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr) != DD_OK) return false;
  primary->SetPalette(palette);
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  if (primary->GetAttachedSurface(&caps, &back) != DD_OK) return false;
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  if (back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  Draw(static_cast<uint8_t*>(lock.lpSurface), lock.lPitch, 1, true);
  back->Unlock(nullptr);
  return primary->Flip(nullptr, DDFLIP_WAIT) == DD_OK;
}
}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "windowed";
  if (HostStartDriver() != HostDriverKind::Live) {
    std::puts("headless");
    return 2;
  }
  bool full = mode == "fullscreen";
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "DunexProbe";
  RegisterClassA(&wc);
  DWORD style = full ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  RECT r{0, 0, kProbeWidth, kProbeHeight};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  HWND window = CreateWindowExA(0, "DunexProbe", kProbeTitle, style, 100, 80, r.right - r.left, r.bottom - r.top,
                                nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  IDirectDraw* dd = nullptr;
  if (!window || DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) return 3;
  if (!(full ? PresentFullScreen(dd, window) : PresentWindowed(dd, window))) return 4;
  std::printf("presented %d %d\n", kProbeWidth, kProbeHeight);
  std::fflush(stdout);

  // The keyboard as the game reads it: its input layer over the host's keyboard device.
  instanceHandle = GetModuleHandleA(nullptr);
  mainWindow = window;
  if (ExInputOpen() != S_OK) return 5;
  uint8_t before[256] = {};
  // Long enough for a loaded machine; the typed Escape ends it sooner.
  const DWORD end = GetTickCount() + 120000;
  bool escape = false;
  bool acquired = false;
  while (!closed && !escape && static_cast<int32_t>(GetTickCount() - end) < 0) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    HRESULT taken = keyboardDevice->Acquire();
    if (!acquired && (taken == DI_OK || taken == DI_NOEFFECT)) {
      acquired = true;
      std::puts("acquired");
    }
    ExPollKeyboard();
    for (int k = 1; k < 256; ++k)
      if ((keyState[k] & 0x80) != (before[k] & 0x80)) {
        std::printf("key %02x %s\n", k, keyState[k] & 0x80 ? "down" : "up");
        if (k == 0x01 && (keyState[k] & 0x80)) escape = true;
      }
    std::memcpy(before, keyState, sizeof before);
    std::fflush(stdout);
    Sleep(5);
  }
  if (closed) std::puts("closed");
  std::puts("done");
  ExInputClose();
  dd->Release();
  return 0;
}
