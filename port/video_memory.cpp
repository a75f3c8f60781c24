/*
 * Keeps two system-memory DirectDraw surfaces, Vram and the work space, and brings pictures from
 * them to the screen through the back buffer or the bound back-end. The surfaces are created
 * first, optionally in memory named by PlaceVideoMemory, and CalcDisplayShifts must run before
 * colours are converted or keyed. The BlitFrontEndSurface functions take a rectangle of Vram, one
 * function for each back-end, and all but the software one use the Vram columns from 1024 on as an
 * intermediate area. The other blits read fixed row bands of the work space. Debugging aids and
 * the saving and restoring of the Windows autorun setting complete it.
 */
#include "port/video_memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/win/files.h"
#include "host/win/registry.h"
#include "platform/app_shell.h"
#include "platform/cd_audio.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/d3d_device.h"
#include "port/config_files.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "platform/input_devices.h"
#include "platform/sound.h"
#include "port/renderer.h"

IDirectDrawSurface* vramSurface = nullptr;
// Creating the surface does not set this pointer; the functions here that read pixels through it
// test it for null first.
uint16_t* vramPixels = nullptr;
IDirectDrawSurface* workSpaceSurface = nullptr;
uint16_t* workSpacePixels = nullptr;
uint16_t* workSpacePage2 = nullptr;
// Left shifts that put a five-bit colour part into a display pixel, set by CalcDisplayShifts.
// While all three are 0 the parts would fall on top of each other.
int32_t displayRedShift = 0, displayGreenShift = 0, displayBlueShift = 0;
// Nonzero makes ScaleFactors use displayScaleX and displayScaleY in place of the race resolution.
// BlitWorkSpaceScaled does not look at it.
int32_t useDisplayScale = 0;
int32_t debugTextX = 0, debugTextY = 0;
// Handed to pvrBlitScreen with the picture, and cleared once the PowerVR or Direct3D blit has run.
int32_t pictureChanged = 0;

namespace {
// Memory supplied by the caller for the surfaces, or null. It is read only when a surface is
// created.
void* vramPlace = nullptr;
void* workSpacePlace = nullptr;
int32_t screenShotCounter = 0;
uint32_t savedAutoRun = 0x95;

constexpr uint16_t kGreenKeyBits = 31;

// A given place becomes the pixel memory of the surface; it stays the caller's, must hold height
// times pitch bytes and must outlive the surface. With a null place DirectDraw allocates the
// memory and picks the pitch itself, and the pitch argument is ignored. No pixel format is
// requested, so the surface takes that of the display.
IDirectDrawSurface* CreatePlainSurface(int32_t width, int32_t height, int32_t pitch, void* place) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  d.dwWidth = static_cast<DWORD>(width);
  d.dwHeight = static_cast<DWORD>(height);
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (place) {
    d.dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
    d.lpSurface = place;
    d.lPitch = pitch;
  }
  IDirectDrawSurface* s = nullptr;
  if (!directDraw2 || directDraw2->CreateSurface(&d, &s, nullptr) != DD_OK)
    ExFatalError("ExCreateSurfaces: Vram Surface", "Couldn't create Vram ");
  return s;
}

int32_t LockSurface(IDirectDrawSurface* s, DDSURFACEDESC* out) {
  if (!s || !out) return 0;
  // DirectDraw checks dwSize, so the descriptor is cleared and sized before each Lock.
  std::memset(out, 0, sizeof *out);
  out->dwSize = sizeof *out;
  HRESULT hr;
  // Only a surface still busy with a blit is retried; any other error ends the loop and gives 0.
  do hr = s->Lock(nullptr, out, 0, nullptr);
  while (hr == DDERR_WASSTILLDRAWING);
  return hr == DD_OK ? 1 : 0;
}

// The source has red in bits 0 to 4, green in 5 to 9 and blue in 10 to 14; bit 15 is dropped. With
// shifts 11, 6 and 0, pure red 0x001F becomes 0xF800 and white 0x7FFF becomes 0xFFDF.
uint16_t ToDisplay(uint16_t p) {
  return static_cast<uint16_t>((p & 31) << displayRedShift | ((p >> 5) & 31) << displayGreenShift |
                               ((p >> 10) & 31) << displayBlueShift);
}

// The resolution the picture blits scale to: the one the race display was set to.
ResolutionMode Resolution() { return resolutionModes[RaceResolutionIndex()]; }

// Factors from the 640 x 480 layout to the display: a mode of 800 x 600 gives 1.25 for both.
void ScaleFactors(float* sx, float* sy) {
  if (useDisplayScale) {
    *sx = displayScaleX;
    *sy = displayScaleY;
    return;
  }
  ResolutionMode r = Resolution();
  *sx = static_cast<float>(r.width) / 640.0f;
  *sy = static_cast<float>(r.height) / 480.0f;
}

// The right and bottom edges of a RECT are exclusive, so position plus size is the edge itself.
RECT SourceRect(ConsoleRect s) { return RECT{s.x, s.y, s.x + s.w, s.y + s.h}; }

// Copies the rectangle unscaled to the same place 1024 columns further right. The caller must have
// checked vramSurface and must not hold it locked, as a locked surface cannot be blitted.
void CopyInVram(ConsoleRect s) {
  RECT src = SourceRect(s);
  RECT dst{s.x + 1024, s.y, s.x + s.w + 1024, s.y + s.h};
  if (vramSurface->Blt(&dst, vramSurface, &src, 0, nullptr) != DD_OK)
    ExFatalError("BlitFrontEndSurface:", "Surface Copy Error");
}

void KeyedBlit(RECT src, RECT dst, DWORD key, const char* type, const char* code) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // Low and high key are equal, so exactly one colour is transparent. The override flag takes the
  // key from here instead of from one attached to the surface.
  fx.ddckSrcColorkey = DDCOLORKEY{key, key};
  if (!backSurface || backSurface->Blt(&dst, workSpaceSurface, &src, DDBLT_KEYSRCOVERRIDE, &fx) != DD_OK)
    ExFatalError(type, code);
}

// The colour is a raw pixel value of the back buffer; nothing is converted here. Without a back
// buffer the caller gets an error code.
HRESULT Fill(RECT r, DWORD colour) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = colour;
  return backSurface ? backSurface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx) : DDERR_INVALIDOBJECT;
}
}  // namespace

// Must come before the surfaces are created; a surface that already exists keeps its memory.
void PlaceVideoMemory(void* vram, void* workSpace) {
  vramPlace = vram;
  workSpacePlace = workSpace;
}

// Each surface is made once and keeps its memory for the program's life, since the game and the
// back-ends keep its address.
void CreateVramSurface() {
  if (!vramSurface) vramSurface = CreatePlainSurface(kVramWidth, kVramHeight, kVramPitch, vramPlace);
}

// Without a placement of its own the work surface lives in the packet arena, so the packets the
// menus keep in it can be linked into depth-sort tables.
void CreateWorkSpaceSurface() {
  if (!workSpaceSurface)
    workSpaceSurface = CreatePlainSurface(kWorkSpaceWidth, kWorkSpaceHeight, kWorkSpacePitch,
                                          workSpacePlace ? workSpacePlace : WorkSpaceArenaMemory());
}

int32_t LockVram(DDSURFACEDESC* out) { return LockSurface(vramSurface, out); }
int32_t LockWorkSpace(DDSURFACEDESC* out) { return LockSurface(workSpaceSurface, out); }
int32_t UnlockVram() { return vramSurface && vramSurface->Unlock(nullptr) == DD_OK ? 1 : 0; }
int32_t UnlockWorkSpace() { return workSpaceSurface && workSpaceSurface->Unlock(nullptr) == DD_OK ? 1 : 0; }

void ClearVram() {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0;
  RECT all{0, 0, kVramWidth, kVramHeight};
  if (!vramSurface || vramSurface->Blt(&all, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) != DD_OK)
    ExFatalError("Blt: Clear Vram", "Vram Clear Failed ");
}

void CalcDisplayShifts() {
  DDSURFACEDESC d{};
  // The lock serves only to get the pixel format. The descriptor is a local copy, so its masks can
  // still be read after the unlock.
  if (!ExLockBackBuffer(&d)) ExFatalError("CalcDisplayShifts:", "Back buffer lock failed");
  ExUnlockBackBuffer();
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  // A display without colour masks has no places for the console's colours.
  if (!f.dwRBitMask || !f.dwGBitMask || !f.dwBBitMask) ExFatalError("CalcDisplayShifts:", "Display has no RGB masks");
  displayRedShift = MaskShift(f.dwRBitMask);
  displayGreenShift = MaskShift(f.dwGBitMask);
  displayBlueShift = MaskShift(f.dwBBitMask);
  // A green field of six bits leaves red and green 6 apart, for example 11 and 5. Moving green up
  // to 6 puts the five source bits at the top of the field, so full green stays bright and the
  // lowest bit remains 0.
  if (displayRedShift - displayGreenShift == 6) displayGreenShift += 1;
}

// Converts in place, so a picture must go through it only once: a second pass would take display
// pixels for console ones.
void ConvertPicture15(uint16_t* pixels) {
  if (!pixels) return;
  for (int32_t i = 0; i < 640 * 480; ++i) pixels[i] = ToDisplay(pixels[i]);
}

void ConvertPicture15ToWorkSpace(const uint16_t* pixels) {
  if (!pixels || !workSpacePixels) return;
  for (int32_t i = 0; i < 640 * 480; ++i) workSpacePixels[i] = ToDisplay(pixels[i]);
}

// While the front end is up the mode does not matter. In a race each mode serves certain back-ends
// and does nothing for the others: 0 presents and clears for Direct3D and software and flips for
// 3Dfx, 1 is Direct3D only, without clearing the back buffer, 2 is 3Dfx only, and 3 is software
// only, without clearing. PowerVR has no case in it.
void FlipPage(int32_t mode) {
  if (frontEndMode) {
    ExPresent();
    return;
  }
  switch (mode) {
    case 0:
      if (activeRenderer == RENDERER_3DFX) {
        if (Flip) Flip();
      } else if (activeRenderer == RENDERER_D3D) {
        ExPresent();
        ExClearViewport(2);
        ExClearBackBuffer(0);
      } else if (activeRenderer == RENDERER_SOFTWARE) {
        ExPresent();
        ExClearBackBuffer(0);
      }
      break;
    case 1:
      if (activeRenderer == RENDERER_D3D) {
        ExPresent();
        ExClearViewport(2);
      }
      break;
    case 2:
      if (activeRenderer == RENDERER_3DFX && Flip) Flip();
      break;
    case 3:
      if (activeRenderer == RENDERER_SOFTWARE) ExPresent();
      break;
  }
}

// Scales the picture inside Vram and hands the result to the back-end. At 800 x 600 a full 640 x
// 480 rectangle lands in columns 1024 to 1823 and rows 0 to 599. The blit has to be finished
// before the lock. The second rectangle is ignored.
void BlitFrontEndSurface3dfx(ConsoleRect s, ConsoleRect) {
  if (activeRenderer != RENDERER_3DFX || !vramSurface) return;
  float sx, sy;
  ScaleFactors(&sx, &sy);
  RECT src = SourceRect(s);
  RECT dst{static_cast<LONG>(s.x * sx + 1024.0), static_cast<LONG>(s.y * sy), static_cast<LONG>((s.x + s.w) * sx + 1024.0),
           static_cast<LONG>((s.y + s.h) * sy)};
  if (vramSurface->Blt(&dst, vramSurface, &src, 0, nullptr) != DD_OK)
    ExFatalError("BlitFrontEndSurface:", "Surface Copy Error");
  DDSURFACEDESC d;
  LockVram(&d);
  ResolutionMode r = Resolution();
  // Column 1024 as a byte offset, at two bytes a pixel.
  if (BlitScreen) BlitScreen(static_cast<uint8_t*>(d.lpSurface) + 1024 * 2, r.width, r.height);
  UnlockVram();
}

void BlitFrontEndSurfacePvr(ConsoleRect s, ConsoleRect) {
  if (activeRenderer != RENDERER_PVR || !vramSurface) return;
  CopyInVram(s);
  DDSURFACEDESC d;
  LockVram(&d);
  auto* base = static_cast<uint8_t*>(d.lpSurface);
  // Splits the 320 columns from 1024 on into blocks 256 wide: the first goes to column 1280, the
  // remaining 64 columns to 1536. These are the places DumpTexturePage counts as pages 0 and 1.
  for (int32_t row = 0; row < 256; ++row) {
    auto* line = reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(row) * d.lPitch);
    // Columns 256-319 first: the first block lands on top of them.
    std::memmove(line + 1536, line + 1024 + 256, 64 * 2);
    std::memmove(line + 1280, line + 1024, 256 * 2);
  }
  if (pvrBlitScreen) pvrBlitScreen(workSpacePage2, pictureChanged);
  pictureChanged = 0;
  UnlockVram();
}

void BlitFrontEndSurfaceD3D(ConsoleRect s, ConsoleRect) {
  if (!vramSurface || !workSpacePage2) return;
  CopyInVram(s);
  DDSURFACEDESC d;
  LockVram(&d);
  auto* base = static_cast<uint8_t*>(d.lpSurface);
  for (int32_t row = 0; row < 256; ++row) {
    auto* line = reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(row) * d.lPitch) + 1024;
    // The work space page receives two blocks of 256 x 256 pixels, one after the other. The first
    // holds picture columns 0 to 255; the second starts 65536 pixels on and gets columns 256 to
    // 319 in its left 64 columns.
    std::memcpy(workSpacePage2 + row * 256, line, 256 * 2);
    std::memcpy(workSpacePage2 + 65536 + row * 256, line + 256, 64 * 2);
  }
  if (D3DBlitScreen) D3DBlitScreen(workSpacePage2, bilinearFiltering);
  pictureChanged = 0;
  UnlockVram();
}

// Needs no intermediate copy: the blit stretches straight from Vram to the back buffer. Its result
// is not checked, so a failure is not fatal here as it is in the other front-end blits.
void BlitFrontEndSurfaceSoft(ConsoleRect s, ConsoleRect) {
  if (!backSurface || !vramSurface) return;
  float sx, sy;
  ScaleFactors(&sx, &sy);
  RECT src = SourceRect(s);
  RECT dst{static_cast<LONG>(s.x * sx), static_cast<LONG>(s.y * sy), static_cast<LONG>((s.x + s.w) * sx),
           static_cast<LONG>((s.y + s.h) * sy)};
  backSurface->Blt(&dst, vramSurface, &src, 0, nullptr);
}

void BlitWorkSpaceImageBackbuffer() {
  RECT r{0, 0, 640, 480};
  if (!backSurface || backSurface->Blt(&r, workSpaceSurface, &r, 0, nullptr) != DD_OK)
    ExFatalError("BlitWorkSpaceImageBackbuffer:", "Surface Copy Error");
}

// Stretches the whole 640 x 480 picture into a rectangle given in 640 x 480 coordinates. At 800 x
// 600, x 320 with width 320 covers columns 400 to 799.
void BlitWorkSpaceScaled(ConsoleRect rect) {
  ResolutionMode res = Resolution();
  float rw = static_cast<float>(res.width) / 640.0f, rh = static_cast<float>(res.height) / 480.0f;
  RECT src{0, 0, 640, 480};
  RECT dst{static_cast<LONG>(rect.x * rw), static_cast<LONG>(rect.y * rh), static_cast<LONG>((rect.x + rect.w) * rw),
           static_cast<LONG>((rect.y + rect.h) * rh)};
  if (!backSurface || backSurface->Blt(&dst, workSpaceSurface, &src, 0, nullptr) != DD_OK)
    ExFatalError("Blt:", "Surface Copy Error");
}

// The overlay band starts at work space row 480, directly below the picture, and s.y counts from
// there. Pixels of full green, 31 moved by displayGreenShift, stay transparent, so the sheet must
// have been converted with the same shifts.
void BlitOverlayKeyed(ConsoleRect s, ConsoleRect d) {
  KeyedBlit(RECT{s.x, s.y + 480, s.x + s.w, s.y + s.h + 480}, RECT{d.x, d.y, d.x + d.w, d.y + d.h},
            static_cast<DWORD>(kGreenKeyBits) << displayGreenShift, "Blt:", "Surface Copy Error");
}

void BlitSheetKeyed(const ConsoleRect* s, const ConsoleRect* d) {
  if (!s || !d) return;
  // Same key as the overlay, but the source rows count from 1920.
  KeyedBlit(RECT{s->x, s->y + 1920, s->x + s->w, s->y + s->h + 1920}, RECT{d->x, d->y, d->x + d->w, d->y + d->h},
            static_cast<DWORD>(kGreenKeyBits) << displayGreenShift, "Blt:", "Surface Copy Error");
}

void BlitOverlay(const ConsoleRect* s, const ConsoleRect* d) {
  if (!s || !d) return;
  RECT src{s->x, s->y + 480, s->x + s->w, s->y + s->h + 480};
  RECT dst{d->x, d->y, d->x + d->w, d->y + d->h};
  if (!backSurface || backSurface->Blt(&dst, workSpaceSurface, &src, 0, nullptr) != DD_OK)
    ExFatalError("Blt:", "Surface Copy Error");
}

// Source rows count from 3560 and black is the transparent colour. The glyph is stretched to width
// x height, the third argument is ignored, and errors are returned instead of being fatal.
HRESULT BlitFontKeyed(ConsoleRect s, ConsolePoint d, int32_t, int32_t width, int32_t height) {
  if (!backSurface) return DDERR_INVALIDOBJECT;
  RECT src{s.x, s.y + 3560, s.x + s.w, s.y + s.h + 3560};
  RECT dst{d.x, d.y, d.x + width, d.y + height};
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.ddckSrcColorkey = DDCOLORKEY{0, 0};
  return backSurface->Blt(&dst, workSpaceSurface, &src, DDBLT_KEYSRCOVERRIDE, &fx);
}

void DrawBoxOutline(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  DWORD colour = r | static_cast<DWORD>(g) << 8 | static_cast<DWORD>(b) << 16;
  Fill(RECT{x, y, x + w, y + 1}, colour);
  Fill(RECT{x, y + h - 1, x + w, y + h}, colour);
  // A box of height 1 or 2 has no rows between its top and bottom, so no sides to fill.
  if (h <= 2) return;
  // The sides leave out the corner rows already drawn. For y 20 and h 50 the top is row 20, the
  // bottom row 69, and the sides fill rows 21 to 68.
  Fill(RECT{x, y + 1, x + 1, y + h - 1}, colour);
  if (Fill(RECT{x + w - 1, y + 1, x + w, y + h - 1}, colour) != DD_OK) ExFatalError("Blt:", "Box Blit Error");
}

void StopCDMusic() {
  ExCDStop();
  // Without this UpdateCDMusic would find the device silent and start the track again.
  cdMusicPlaying = 0;
}

// ---- Debugging aids ----

void DrawDebugText(int32_t x, int32_t y, const char* text) {
  DDSURFACEDESC d{};
  if (!ExLockBackBuffer(&d)) return;
  ExDebugText(x, y, text, d);
  ExUnlockBackBuffer();
}

void DrawDebugNumber(int32_t x, int32_t y, int32_t value) {
  if (activeRenderer == RENDERER_3DFX) return;
  DDSURFACEDESC d{};
  if (!ExLockBackBuffer(&d)) return;
  ExDebugNumber(x, y, value, d);
  ExUnlockBackBuffer();
}

void* GetBackBufferAddress() {
  DDSURFACEDESC d{};
  if (!ExLockBackBuffer(&d)) return nullptr;
  ExUnlockBackBuffer();
  return d.lpSurface;
}

// Bit 0x80 marks a key held down. Messages are pumped while waiting, so the call returns only once
// the key is up.
void WaitKeyRelease(uint8_t scanCode) {
  while (keyState[scanCode] & 0x80) ExPumpMessages();
}

void ShowFreeVideoMemory() {
  DWORD total = 0, free = 0;
  DDSCAPS caps{DDSCAPS_TEXTURE};
  if (directDraw2) directDraw2->GetAvailableVidMem(&caps, &total, &free);
  char text[64];
  std::snprintf(text, sizeof text, "Video Ram : %d", static_cast<int>(free));
  ExMessageBox("Free Video Ram", text);
}

void DumpTexturePage(int32_t page, int32_t n) {
  if (!vramPixels || page < 0 || page > 17) return;
  // Pages 0 to 10 lie in the upper 256 rows from column 1280, pages 11 to 17 in the next 256 rows,
  // again from 1280: page 11 gives 256 * 5 = 1280 and page 17 gives 2816.
  int32_t row0 = page <= 10 ? 0 : 256;
  int32_t col0 = page <= 10 ? 1280 + 256 * page : 256 * (page - 6);
  if (col0 + 256 > kVramWidth) return;
  char name[64];
  std::snprintf(name, sizeof name, "texture\\page%0d%0d.raw", page, n);
  FILE* f = HostFopen(name, "wb");
  if (!f) return;
  uint8_t line[256 * 3];
  for (int32_t y = 0; y < 256; ++y) {
    const uint16_t* p = vramPixels + static_cast<ptrdiff_t>(row0 + y) * kVramWidth + col0;
    for (int32_t x = 0; x < 256; ++x) {
      // Writes three bytes a pixel, the part in bits 10 to 14 first. Shifting by 3 widens five
      // bits to eight, so 31 becomes 248.
      line[x * 3 + 0] = static_cast<uint8_t>(((p[x] >> 10) & 31) << 3);
      line[x * 3 + 1] = static_cast<uint8_t>(((p[x] >> 5) & 31) << 3);
      line[x * 3 + 2] = static_cast<uint8_t>((p[x] & 31) << 3);
    }
    std::fwrite(line, 1, sizeof line, f);
  }
  std::fclose(f);
}

void SaveScreenShot() {
  if (!vramSurface || !primarySurface || !vramPixels) return;
  // The client area, at most 640 x 480, goes to the top-left corner of Vram first.
  RECT src = clientRect;
  src.right = std::min<LONG>(src.right, src.left + 640);
  src.bottom = std::min<LONG>(src.bottom, src.top + 480);
  RECT dst{0, 0, src.right - src.left, src.bottom - src.top};
  vramSurface->Blt(&dst, primarySurface, &src, 0, nullptr);
  char name[64];
  // The counter moves on even if the file cannot be opened, so a number may be skipped.
  std::snprintf(name, sizeof name, "shots\\shot0%d.raw", screenShotCounter++);
  FILE* f = HostFopen(name, "wb");
  if (!f) return;
  uint8_t line[640 * 3];
  // Writes 400 rows of 640 pixels, 768000 bytes, whatever the size of the client area. The shifts
  // 11 and 6 read display pixels with a six-bit green field, unlike the 15-bit layout in
  // DumpTexturePage.
  for (int32_t y = 0; y < 400; ++y) {
    const uint16_t* p = vramPixels + static_cast<ptrdiff_t>(y) * kVramWidth;
    for (int32_t x = 0; x < 640; ++x) {
      line[x * 3 + 0] = static_cast<uint8_t>(((p[x] >> 11) & 31) << 3);
      line[x * 3 + 1] = static_cast<uint8_t>(((p[x] >> 6) & 31) << 3);
      line[x * 3 + 2] = static_cast<uint8_t>((p[x] & 31) << 3);
    }
    std::fwrite(line, 1, sizeof line, f);
  }
  std::fclose(f);
}

// Changes the setting only if a four-byte value exists, and keeps that value for RestoreAutoRun.
// Call it once before restoring: a second call would save the value written by the first.
void DisableAutoRun() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", 0,
                    KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  BYTE value[4] = {};
  DWORD size = sizeof value, type = 0;
  if (RegQueryValueExA(key, "NoDriveTypeAutoRun", nullptr, &type, value, &size) == ERROR_SUCCESS && size == 4) {
    std::memcpy(&savedAutoRun, value, 4);
    uint32_t off = 0xFF;
    RegSetValueExA(key, "NoDriveTypeAutoRun", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&off), 4);
  } else {
    savedAutoRun = 0x95;
  }
  RegCloseKey(key);
}

void RestoreAutoRun() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", 0,
                    KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  // Writes savedAutoRun even if DisableAutoRun found nothing to save; the value is then 0x95.
  RegSetValueExA(key, "NoDriveTypeAutoRun", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&savedAutoRun), 4);
  RegCloseKey(key);
}

void ResetVideoMemoryState() {
  for (IDirectDrawSurface** s : {&vramSurface, &workSpaceSurface}) {
    if (!*s) continue;
    // Releases until the count reaches 0, so references held elsewhere go as well. Memory given by
    // PlaceVideoMemory is not freed; only the pointers to it are forgotten.
    while ((*s)->Release() > 0) {
    }
    *s = nullptr;
  }
  vramPixels = workSpacePixels = workSpacePage2 = nullptr;
  vramPlace = workSpacePlace = nullptr;
  displayRedShift = displayGreenShift = displayBlueShift = 0;
  useDisplayScale = 0;
  pictureChanged = 0;
  screenShotCounter = 0;
  savedAutoRun = 0x95;
}
