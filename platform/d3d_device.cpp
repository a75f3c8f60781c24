/*
 * Finds the Direct3D devices of each display driver, scores and sorts them, opens and closes the
 * 3D render mode on the chosen one, and keeps the page textures. Enumeration hangs devices and
 * their texture formats on the drivers; scoring prunes the formats and rates the devices, and
 * sorting moves them into one list, best first. The render mode needs a chosen device, and page
 * textures need an open render mode and a chosen format. Page slots keep a system-memory copy of
 * their pixels, so device textures can pass from slot to slot through a ring of evictable pages.
 */
#include "platform/d3d_device.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/memory_blocks.h"

// Features in this mask reject a device that lacks them.
uint32_t d3dRequiredCaps = 0;
// Missing a feature in this mask costs 3 points instead of 1; a higher score is worse.
uint32_t d3dPreferredCaps = 0;
// Null until ExSortDevices has run; from then on this list, not the drivers, owns the devices.
ExD3DDevice* d3dDeviceList = nullptr;
ExD3DDevice* d3dChosenDevice = nullptr;
// Points into the chosen device's own format list, so it must not outlive that device; FreeDevice
// clears both.
ExTextureFormat* d3dTextureFormat = nullptr;
IDirect3DDevice2* d3dDevice = nullptr;
IDirect3DViewport2* d3dViewport = nullptr;
IDirect3DMaterial2* d3dBackgroundMaterial = nullptr;
IDirectDrawSurface* d3dZBuffer = nullptr;
int32_t d3dZBufferDepth = 0;
// The 2D display's setting, saved when the render mode opens and put back when it closes or fails
// to open.
int32_t d3dSavedSystemMemory = 0;

ExTextureSlot textureSlots[TEXTURE_SLOT_COUNT];
// The slot whose device texture was linked longest ago and is taken first; -1 when the ring is
// empty.
int32_t textureRingHead = -1;

namespace {

std::vector<std::string> logLines;

// Releases until the reference count reaches 0, so the object is gone whoever else holds a
// reference. Use it for objects this code owns, and ReleaseOnce for a reference obtained through
// QueryInterface.
template <class T>
void ReleaseAll(T*& object) {
  if (!object) return;
  while (object->Release() > 0) {
  }
  object = nullptr;
}
template <class T>
void ReleaseOnce(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// A null text becomes an empty string, so the copy is never null and FreeDevice can free it
// without a special case.
char* CopyText(const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(ExAlloc(static_cast<uint32_t>(n)));
  if (!copy) ExOutOfMemory();
  std::memcpy(copy, text, n);
  return copy;
}

void FreeFormats(ExTextureFormat* f) {
  while (f) {
    ExTextureFormat* next = f->next;
    ExFree(f);
    f = next;
  }
}

// The caller must have unlinked the device already, as no list is touched here. If it was the
// chosen one, the choice and the texture format go too, because the format lies in the list just
// freed.
void FreeDevice(ExD3DDevice* d) {
  FreeFormats(d->formats);
  ExFree(d->description);
  ExFree(d->name);
  if (d3dChosenDevice == d) {
    d3dChosenDevice = nullptr;
    d3dTextureFormat = nullptr;
  }
  ExFree(d);
}

// Looks at the flags alone; a format can be flagged and still have an empty alpha mask, which
// ExChooseTextureFormat checks separately.
bool HasAlpha(const DDPIXELFORMAT& f) { return (f.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0; }
bool Palettised(const DDPIXELFORMAT& f) { return (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0; }

// The run of one bits from a mask's lowest set bit (0 for an empty mask).
int MaskWidth(DWORD mask) {
  if (!mask) return 0;
  // For example 0x07E0 moves down by 5 to 0x3F, which counts as 6 bits.
  mask >>= MaskShift(mask);
  int w = 0;
  while (mask & 1) {
    ++w;
    mask >>= 1;
  }
  return w;
}

// Scoring state of one device: the score and whether a check stopped it.
struct Scoring {
  ExD3DDevice* device;
  bool stopped = false;
  void Log(const char* line) { ExD3DLog(line); }
  // Ends the scoring. The caller has to test `stopped` after each check that may come here, or
  // later points would be added on top of the rejected score.
  void Reject(const char* line) {
    Log(line);
    device->score = D3D_SCORE_REJECTED;
    device->rejected = 1;
    stopped = true;
  }
  void Add(int n, const char* line) {
    Log(line);
    device->score += n;
  }
  // The mask rule of a missing feature.
  void Missing(uint32_t bit, const char* line) {
    // A required feature rejects the device; a preferred one adds 3 points and one nobody asked
    // for adds 1.
    if (d3dRequiredCaps & bit) return Reject(line);
    Add((d3dPreferredCaps & bit) ? 3 : 1, line);
  }
};

}  // namespace

void ExD3DLog(const char* text) {
  // The log keeps the newest 512 lines and drops the oldest.
  if (logLines.size() >= 512) logLines.erase(logLines.begin());
  logLines.emplace_back(text ? text : "");
}
const std::vector<std::string>& ExD3DLogLines() { return logLines; }

// ---- Enumeration ----

HRESULT ExEnumD3DDevice(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                        LPVOID context) {
  // The enumeration callback: the context is the driver being listed, and returning 1 asks DirectX
  // to go on with the next device.
  auto* driver = static_cast<ExDriver*>(context);
  if (!driver) return 1;
  auto* device = static_cast<ExD3DDevice*>(ExAlloc(sizeof(ExD3DDevice)));
  if (!device) ExOutOfMemory();
  std::memset(device, 0, sizeof *device);
  if (!guid) {
    ExFree(device);
    // Counts on ExNoDirectX not coming back, since the GUID is read below.
    ExNoDirectX();
  }
  device->description = CopyText(description);
  device->name = CopyText(name);
  device->driver = driver;
  device->guid = *guid;
  if (hardware) device->hardware = *hardware;
  if (emulation) device->emulation = *emulation;
  // Appending keeps the order of enumeration, which later decides between devices of equal score.
  ExD3DDevice** tail = &driver->devices;
  while (*tail) tail = &(*tail)->next;
  *tail = device;

  // The device stays listed even if it cannot be probed. It then has no texture formats, and
  // ExScoreDevice rejects it for that.
  if (!directDraw2 || !direct3D2) return 1;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  // A 1 x 1 surface is enough: it exists just to create a device that can be asked for its texture
  // formats.
  d.dwWidth = d.dwHeight = 1;
  // A nonzero hardware colour model marks a hardware device, which needs its target in video
  // memory; a software device gets system memory.
  d.ddsCaps.dwCaps = device->hardware.dcmColorModel ? (DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY)
                                                    : (DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface* surface = nullptr;
  if (directDraw2->CreateSurface(&d, &surface, nullptr) != DD_OK) return 1;
  IDirect3DDevice2* probe = nullptr;
  if (direct3D2->CreateDevice(device->guid, surface, &probe) == D3D_OK && probe) {
    probe->EnumTextureFormats(ExEnumTextureFormat, &device->formats);
    ReleaseAll(probe);
  }
  // The surface goes after the probe device that was created on it.
  ReleaseAll(surface);
  return 1;
}

HRESULT ExEnumTextureFormat(DDSURFACEDESC* format, LPVOID context) {
  auto** head = static_cast<ExTextureFormat**>(context);
  if (!format || !head) return 1;
  const DWORD bits = format->ddpfPixelFormat.dwRGBBitCount;
  // Keeps formats of 8 to 16 bits per texel; ExFillStagingSurface writes one or two bytes per
  // texel and could not fill wider ones.
  if (bits < 8 || bits >= 17) return 1;
  auto* f = static_cast<ExTextureFormat*>(ExAlloc(sizeof(ExTextureFormat)));
  if (!f) ExOutOfMemory();
  f->format = format->ddpfPixelFormat;
  f->next = nullptr;
  ExTextureFormat** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = f;
  return 1;
}

// ---- Scoring ----

void ExScoreDevice(ExD3DDevice* device) {
  if (!device) return;
  // Scoring again restarts the points, but formats pruned by an earlier call do not come back.
  device->score = 0;
  device->rejected = 0;
  Scoring s{device};
  const D3DDEVICEDESC& h = device->hardware;
  const D3DPRIMCAPS& t = h.dpcTriCaps;
  if (!(h.dwFlags & D3DDD_COLORMODEL)) {
    s.Log("HEL Found : Scoring it as 99");
    // A software device starts at 99 and collects further points on top, so hardware devices with
    // fewer points sort ahead of it.
    device->score = 99;
    if (h.dcmColorModel & D3DCOLOR_MONO) return s.Reject("HEL Found : Scoring it as 99");
  }
  if (!(h.dwFlags & D3DDD_DEVCAPS)) {
    // Unknown device capabilities cost the same 3 points as failing all three checks in the other
    // branch.
    s.Add(3, "Cant get DEVCAPS");
  } else {
    if (!(h.dwDevCaps & D3DDEVCAPS_DRAWPRIMTLVERTEX))
      s.Add(1, "CAUTION - Not optimised for draw primitive - may run slow");
    if (!(h.dwDevCaps & D3DDEVCAPS_FLOATTLVERTEX))
      s.Add(1, "CAUTION - Has to convert to decimal coordinates - may run slow");
    if (!(h.dwDevCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY))
      s.Add(1, "CAUTION - Doesn't retreive textures from video memory");
  }
  // Pages are 256 x 256, so a device must take that size. A maximum of 0 is treated as not
  // reported and passes.
  if (h.dwMinTextureWidth > 256) return s.Reject("FATAL   - Our texture width too narrow");
  if (h.dwMaxTextureWidth != 0 && h.dwMaxTextureWidth < 256) return s.Reject("FATAL   - Our texture width too wide");
  if (h.dwMinTextureHeight > 256) return s.Reject("FATAL   - Our texture height too short");
  if (h.dwMaxTextureHeight != 0 && h.dwMaxTextureHeight < 256) return s.Reject("FATAL   - Our texture height too tall");
  // Without triangle capabilities this whole block is skipped and costs nothing.
  if (h.dwFlags & D3DDD_TRICAPS) {
    if (!(t.dwMiscCaps & D3DPMISCCAPS_CULLCCW))
      s.Missing(D3DFEATURE_CULL_CCW, "CAUTION - Can't perform counter clock-wise culling");
    // The check above may have rejected the device; going on would add points to the rejected
    // score. The same test follows the other mask checks.
    if (s.stopped) return;
    if (!(t.dwMiscCaps & D3DPMISCCAPS_CULLCW)) s.Missing(D3DFEATURE_CULL_CW, "CAUTION - Can't perform clock-wise culling");
    if (s.stopped) return;
    if (((d3dRequiredCaps | d3dPreferredCaps) & D3DFEATURE_FOG) && !(t.dwShadeCaps & D3DPSHADECAPS_FOGGOURAUD))
      s.Add(3, "CAUTION - Can't support gouraud fog values");
    if (!(t.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX)) s.Missing(D3DFEATURE_FOG, "CAUTION - Doesn't support fog via depth table");
    if (s.stopped) return;
    if (!(t.dwRasterCaps & D3DPRASTERCAPS_SUBPIXEL))
      s.Missing(D3DFEATURE_SUBPIXEL, "CAUTION - Doesn't support sub-pixel accuracy");
    if (s.stopped) return;
    if (t.dwZCmpCaps == 0) s.Missing(D3DFEATURE_ZBUFFER, "CAUTION - Supports no Z buffer comparison operations");
    if (s.stopped) return;
    if (!(t.dwZCmpCaps & D3DPCMPCAPS_LESSEQUAL)) s.Add(1, "CAUTION - Can't do LESSEQUAL Z comparison");
    if (!(t.dwSrcBlendCaps & D3DPBLENDCAPS_BOTHSRCALPHA))
      s.Missing(D3DFEATURE_ALPHA_BLEND, "CAUTION - Doesn't support alpha transparency");
    if (s.stopped) return;
    if ((t.dwShadeCaps & 0xF00F) == 0) return s.Reject("FATAL   - Doesn't support any of the render modes we need");
    if (!(t.dwShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB))
      s.Missing(D3DFEATURE_GOURAUD_RGB, "CAUTION - Can't support usual RGB interpolation");
    if (s.stopped) return;
    if (!(t.dwShadeCaps & (D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD))) s.Add(1, "CAUTION - Doesn't do fogged rendering");
    if (!(t.dwTextureCaps & D3DPTEXTURECAPS_TRANSPARENCY))
      s.Missing(D3DFEATURE_COLOUR_KEY, "CAUTION - Can't support colour-keying");
    if (s.stopped) return;
    if (!(t.dwTextureCaps & (D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_TRANSPARENCY)))
      s.Add(1, "CAUTION - Doesn't support alpha based, or chroma keyed texture mapping");
    if (!(t.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE))
      s.Missing(D3DFEATURE_PERSPECTIVE, "CAUTION - Can't support perspective correction");
    if (s.stopped) return;
    if (!(t.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR))
      s.Missing(D3DFEATURE_BILINEAR, "CAUTION - Doesn't support bilinear filtering");
    if (s.stopped) return;
  }

  // The texture formats: unwanted kinds and, with alpha required, formats without alpha go.
  const uint32_t either = d3dRequiredCaps | d3dPreferredCaps;
  int palettised = 0, rgb8 = 0, rgb16 = 0, alpha = 0;
  // `link` points at the pointer that leads to the current format, so removing the first entry
  // works like removing any other.
  ExTextureFormat** link = &device->formats;
  while (*link) {
    ExTextureFormat* f = *link;
    const DDPIXELFORMAT& p = f->format;
    bool remove = false;
    // A format of a kind that is neither required nor preferred is removed; otherwise it is
    // counted, so that a wanted kind with count 0 can be charged below. An RGB format of another
    // depth, such as 15 bits, is in none of the three kinds and stays unless alpha decides.
    if (Palettised(p)) {
      if (!(either & D3DFEATURE_PALETTISED)) remove = true;
      else ++palettised;
    }
    if ((p.dwFlags & DDPF_RGB) && !Palettised(p) && p.dwRGBBitCount == 8) {
      if (!(either & D3DFEATURE_RGB8)) remove = true;
      else ++rgb8;
    }
    if ((p.dwFlags & DDPF_RGB) && p.dwRGBBitCount == 16) {
      if (!(either & D3DFEATURE_RGB16)) remove = true;
      else ++rgb16;
    }
    if ((d3dRequiredCaps & D3DFEATURE_ALPHA_TEXTURES) && !HasAlpha(p)) remove = true;
    if (!remove && HasAlpha(p)) ++alpha;
    if (remove) {
      *link = f->next;
      ExFree(f);
    } else {
      link = &f->next;
    }
  }
  // This also catches a device that could not be probed and never had a format.
  if (!device->formats) return s.Reject("FATAL   - All texture formats have been removed in pruning");
  if ((either & D3DFEATURE_PALETTISED) && palettised == 0)
    s.Missing(D3DFEATURE_PALETTISED, "CAUTION - Doesn't support 8 Bit palettised textures");
  if (s.stopped) return;
  if ((either & D3DFEATURE_RGB8) && rgb8 == 0) s.Missing(D3DFEATURE_RGB8, "CAUTION - Doesn't support 8 Bit RGB textures");
  if (s.stopped) return;
  if ((either & D3DFEATURE_RGB16) && rgb16 == 0) s.Missing(D3DFEATURE_RGB16, "CAUTION - Doesn't support 16 Bit textures");
  if (s.stopped) return;
  // Unlike the three kinds above, missing alpha is charged even if neither mask asks for it.
  if (alpha == 0) s.Missing(D3DFEATURE_ALPHA_TEXTURES, "CAUTION - Doesn't support any textures with an ALPHA component");
  if (s.stopped) return;
  char line[64];
  std::snprintf(line, sizeof line, "DRIVER ACCEPTED  Score : %d", device->score);
  s.Log(line);
}

void ExScoreDevices() {
  // Only devices still hanging on their drivers are scored. The first sort empties those lists, so
  // a second call just orders the existing list again by the scores it has.
  for (ExDriver* d = driverList; d; d = d->next)
    for (ExD3DDevice* e = d->devices; e; e = e->next) ExScoreDevice(e);
  ExSortDevices();
}

// One list in driver order, then n - 1 bubble passes over adjacent pairs that drop rejected
// devices and order the rest by ascending score (equal scores keep their order). The rejected
// flag, not the score, says which are dropped. A rejected device is dropped only when it has a
// successor, so one can stay as the last entry. It is never swapped forward: scored 100, it would
// otherwise pass a software device scoring above 100 and, left at the head on the last pass, be
// the device chosen.
void ExSortDevices() {
  ExD3DDevice* head = nullptr;
  ExD3DDevice** tail = &head;
  if (d3dDeviceList) {
    // Scored before: the list stands; order it again.
    head = d3dDeviceList;
  } else {
    for (ExDriver* d = driverList; d; d = d->next) {
      *tail = d->devices;
      while (*tail) tail = &(*tail)->next;
      // Left in place, the driver's pointer would make ExFreeDriverDevices free the same devices
      // through both lists.
      d->devices = nullptr;  // the ordered list owns every device from now on
    }
  }
  int n = 0;
  for (ExD3DDevice* e = head; e; e = e->next) ++n;
  // Scores 99, 1, 3 become 1, 3, 99 in the first pass: 99 is carried past 1 and then past 3,
  // because after a swap `link` moves on to the device just moved back.
  for (int pass = 0; pass < n - 1; ++pass) {
    ExD3DDevice** link = &head;
    while (*link && (*link)->next) {
      ExD3DDevice* current = *link;
      ExD3DDevice* following = current->next;
      if (current->rejected) {
        *link = following;
        FreeDevice(current);
        // `link` stays where it is, so the device that moved up is examined next.
        continue;
      }
      // A strict comparison: devices of equal score are not swapped.
      if (!following->rejected && following->score < current->score) {
        current->next = following->next;
        following->next = current;
        *link = following;
      }
      link = &(*link)->next;
    }
  }
  d3dDeviceList = head;
}

// Picks the RGB, non-palettised format that best fits the mask, or null if none does. Asking for
// both 8 and 16 bits matches nothing, as a format has one depth. On a tie the first in the list
// wins.
ExTextureFormat* ExChooseTextureFormat(ExD3DDevice* device, uint32_t mask) {
  if (!device) return nullptr;
  ExTextureFormat* best = nullptr;
  int bestBits = 0;
  for (ExTextureFormat* f = device->formats; f; f = f->next) {
    const DDPIXELFORMAT& p = f->format;
    if (!(p.dwFlags & DDPF_RGB) || Palettised(p)) continue;
    if ((mask & D3DFEATURE_RGB8) && p.dwRGBBitCount != 8) continue;
    if ((mask & D3DFEATURE_RGB16) && p.dwRGBBitCount != 16) continue;
    if (mask & D3DFEATURE_ALPHA_TEXTURES) {
      // A format flagged with alpha but without alpha bits cannot hold a transparent texel.
      const int bits = MaskWidth(p.dwRGBAlphaBitMask);
      if (!HasAlpha(p) || bits == 0) continue;
      // The fewest alpha bits win: ExFillStagingSurface sets either all alpha bits or none, so one
      // bit is enough and 1-5-5-5 is taken before 4-4-4-4.
      if (!best || bits < bestBits) {
        best = f;
        bestBits = bits;
      }
    } else {
      if (HasAlpha(p)) continue;
      const int bits = MaskWidth(p.dwRBitMask);
      // Without alpha the widest red channel wins, so 5-6-5 beats 3-3-2, while 5-5-5 and 5-6-5
      // tie.
      if (!best || bits > bestBits) {
        best = f;
        bestBits = bits;
      }
    }
  }
  return best;
}

void ExFreeDriverDevices(ExDriver* driver) {
  if (!driver) return;
  // Before sorting, the devices hang on the driver; afterwards they are in the common list and are
  // recognised by their `driver` field. Both places are searched, so the call works at either
  // stage.
  while (driver->devices) {
    ExD3DDevice* d = driver->devices;
    driver->devices = d->next;
    FreeDevice(d);
  }
  ExD3DDevice** link = &d3dDeviceList;
  while (*link) {
    if ((*link)->driver == driver) {
      ExD3DDevice* d = *link;
      *link = d->next;
      FreeDevice(d);
    } else {
      link = &(*link)->next;
    }
  }
}

// ---- Render mode ----

HRESULT ExCreateViewport() {
  if (!direct3D2 || !d3dDevice) return DDERR_GENERIC;
  D3DVIEWPORT2 v{};
  // Eleven members of 4 bytes each.
  v.dwSize = 44;
  v.dwX = v.dwY = 0;
  v.dwWidth = static_cast<DWORD>(screenWidth);
  v.dwHeight = static_cast<DWORD>(screenHeight);
  v.dvClipX = 0.0f;
  v.dvClipY = 0.0f;
  v.dvClipWidth = static_cast<float>(screenWidth);
  v.dvClipHeight = static_cast<float>(screenHeight);
  v.dvMinZ = 0.0f;
  v.dvMaxZ = 1.0f;
  HRESULT hr = direct3D2->CreateViewport(&d3dViewport, nullptr);
  // The viewport must belong to the device before its area can be set and before it can become
  // current. After a failure it stays in d3dViewport for ReleaseRenderObjects to clear away.
  if (hr == D3D_OK) hr = d3dDevice->AddViewport(d3dViewport);
  if (hr == D3D_OK) hr = d3dViewport->SetViewport2(&v);
  if (hr == D3D_OK) hr = d3dDevice->SetCurrentViewport(d3dViewport);
  return hr;
}

HRESULT ExAttachZBuffer(int32_t depth) {
  if (!directDraw2 || !backSurface) return DDERR_GENERIC;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
  d.dwWidth = static_cast<DWORD>(screenWidth);
  d.dwHeight = static_cast<DWORD>(screenHeight);
  d.dwZBufferBitDepth = static_cast<DWORD>(depth);
  // The depth buffer has the size of the screen and lies in video memory, to match the back
  // surface it is attached to.
  d.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  HRESULT hr = directDraw2->CreateSurface(&d, &d3dZBuffer, nullptr);
  if (hr != DD_OK) return hr;
  hr = backSurface->AddAttachedSurface(d3dZBuffer);
  // Releasing it here leaves the pointer empty for the next depth that ExCreateZBuffer tries.
  if (hr != DD_OK) ReleaseAll(d3dZBuffer);
  return hr;
}

int32_t ExCreateZBuffer() {
  // Takes the first depth that can be both created and attached. A result of 0 does not stop the
  // render mode, which then opens without a Z-buffer.
  for (int32_t depth : {16, 24, 32})
    if (ExAttachZBuffer(depth) == DD_OK) return depth;
  return 0;
}

namespace {
// The flags of the 2D display again after a render mode that did not open.
void RestoreSurfaceFlags() {
  systemMemorySurfaces = d3dSavedSystemMemory;
  surfacesFor3D = 0;
}
// What a failed open made is released, so nothing of a half-open render mode is used later.
void ReleaseRenderObjects() {
  // Works on a half-built set, since null pointers are skipped. The viewport is detached while the
  // device still exists, and the Z-buffer goes after the device that draws with it.
  ReleaseAll(d3dBackgroundMaterial);
  if (d3dViewport && d3dDevice) d3dDevice->DeleteViewport(d3dViewport);
  ReleaseAll(d3dViewport);
  ReleaseAll(d3dDevice);
  ReleaseAll(d3dZBuffer);
  d3dZBufferDepth = 0;
}
}  // namespace

// Moves the display from the 2D driver to the chosen device's driver and builds the 3D objects
// there. Returns 0 when open, -7 when the display mode could not be set, or the failing DirectX
// result.
int32_t D3DRenderModeOpen(ExMode* mode, int32_t flags) {
  // Has to be read before the flag is overwritten two lines below; the close and the failure paths
  // restore from it.
  d3dSavedSystemMemory = systemMemorySurfaces;
  surfacesFor3D = 1;
  systemMemorySurfaces = 0;
  HRESULT hr = ExSetCooperation(0);
  // The old driver's surfaces and objects must be gone before currentDriver changes, because
  // ExCreateObjects then makes new ones for the chosen driver.
  if (hr == DD_OK) hr = ExReleaseSurfaces();
  if (hr == DD_OK) hr = ExReleaseObjects();
  if (hr == DD_OK && (!d3dChosenDevice || !d3dChosenDevice->driver)) hr = DDERR_GENERIC;
  if (hr == DD_OK) {
    currentDriver = d3dChosenDevice->driver;
    ExCreateObjects();
    if (!mode || ExSetFullScreenMode(mode) != DD_OK) {
      RestoreSurfaceFlags();
      // Back to the first driver's display objects, so the front end sets its modes on them.
      if (currentDriver != driverList) {
        ExReleaseSurfaces();
        ExReleaseObjects();
        currentDriver = driverList;
        ExCreateObjects();
      }
      currentDriver = driverList;
      ExD3DLog("D3DRenderModeOpen FAILED");
      return -7;
    }
    d3dZBufferDepth = 0;
    // The Z-buffer is attached to the back surface before the device is created on that surface,
    // so the device finds it there.
    if (flags & 0x10) d3dZBufferDepth = ExCreateZBuffer();
    hr = direct3D2 && backSurface ? direct3D2->CreateDevice(d3dChosenDevice->guid, backSurface, &d3dDevice)
                                  : DDERR_GENERIC;
    if (hr == D3D_OK) hr = ExCreateViewport();
    if (hr == D3D_OK) hr = direct3D2->CreateMaterial(&d3dBackgroundMaterial, nullptr);
  }
  if (hr != DD_OK) {
    ReleaseRenderObjects();
    RestoreSurfaceFlags();
    ExD3DLog("D3DRenderModeOpen FAILED");
    return hr;
  }
  // Needs the material, the device and the viewport, and does nothing if one is missing, so it
  // comes last.
  ExSetBackgroundColour(0, 0, 0);
  ExD3DLog("D3DRenderModeOpen complete");
  return 0;
}

// Undoes D3DRenderModeOpen: frees the 3D objects, then recreates the display objects on the first
// driver.
int32_t D3DRenderModeClose() {
  surfacesFor3D = 0;
  systemMemorySurfaces = d3dSavedSystemMemory;
  ReleaseAll(d3dBackgroundMaterial);
  // A viewport that does not go away is remembered as the result, but the close goes on: the
  // device, the Z-buffer and the 3D driver's objects must not stay alive behind the front end.
  HRESULT first = DD_OK;
  if (d3dViewport && d3dDevice) first = d3dDevice->DeleteViewport(d3dViewport);
  ReleaseAll(d3dViewport);
  ReleaseAll(d3dDevice);
  ReleaseAll(d3dZBuffer);
  d3dZBufferDepth = 0;
  HRESULT hr = ExSetCooperation(0);
  if (hr == DD_OK) hr = ExReleaseSurfaces();
  if (hr == DD_OK) hr = ExReleaseObjects();
  // If the old surfaces or objects cannot be released, the driver is not switched and that result
  // is returned instead of the viewport's.
  if (hr != DD_OK) return hr;
  currentDriver = driverList;
  ExCreateObjects();
  return first;
}

// Components run from 0 to 255 and are scaled to 0..1, so 51 becomes 0.2. The background is a
// material, which the viewport refers to by a handle obtained for this device.
int32_t ExSetBackgroundColour(int32_t red, int32_t green, int32_t blue) {
  if (!d3dBackgroundMaterial || !d3dDevice || !d3dViewport) return 0;
  D3DMATERIAL m{};
  m.dwSize = 80;
  const D3DCOLORVALUE c{red / 255.0f, green / 255.0f, blue / 255.0f, 0.0f};
  m.diffuse = m.ambient = m.specular = c;
  m.power = 0.0f;
  m.dwRampSize = 1;
  d3dBackgroundMaterial->SetMaterial(&m);
  D3DMATERIALHANDLE handle = 0;
  d3dBackgroundMaterial->GetHandle(d3dDevice, &handle);
  d3dViewport->SetBackground(handle);
  return 0;
}

void ExClearViewport(uint32_t flags) {
  if (!d3dViewport) return;
  const D3DRECT r{0, 0, screenWidth, screenHeight};
  d3dViewport->Clear(1, &r, flags);
}

// ---- Page-texture cache ----

void ExClearTextureSlot(int32_t index) {
  // Overwrites the slot without releasing surfaces or mending its neighbours' links, so it suits a
  // slot that holds nothing and is not in the ring.
  if (index < 0 || index >= TEXTURE_SLOT_COUNT) return;
  textureSlots[index] = ExTextureSlot{0, nullptr, nullptr, -1, -1};
}

void ExInitTextureSlots() {
  for (int32_t i = 0; i < TEXTURE_SLOT_COUNT; ++i) ExClearTextureSlot(i);
  textureRingHead = -1;
}

void ExReleaseTextureSlot(int32_t index) {
  if (index < 0 || index >= TEXTURE_SLOT_COUNT) return;
  // Frees the surfaces but keeps the ring links, so a page being reloaded holds its place;
  // ExFreeTextureSlot also unlinks it.
  ExTextureSlot& s = textureSlots[index];
  ReleaseAll(s.staging);
  ReleaseAll(s.texture);
  s.handle = 0;
}

void ExHalveTexture(void* source, void* destination, int32_t sizeCode) {
  if (sizeCode < 1 || sizeCode > 5) ExFatalExit();
  // `n` is the side of the result and the source is twice as wide: code 1 makes 8 x 8 from 16 x
  // 16, code 5 makes 128 x 128 from 256 x 256.
  const int n = 4 << sizeCode;
  const auto* in = static_cast<const uint16_t*>(source);
  auto* out = static_cast<uint16_t*>(destination);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint16_t t[4] = {in[(2 * y) * 2 * n + 2 * x], in[(2 * y) * 2 * n + 2 * x + 1],
                             in[(2 * y + 1) * 2 * n + 2 * x], in[(2 * y + 1) * 2 * n + 2 * x + 1]};
      int r = 0, g = 0, b = 0;
      for (uint16_t v : t) {
        r += (v >> 10) & 31;
        g += (v >> 5) & 31;
        b += v & 31;
      }
      // Division by 4 rounds down: reds 31, 31, 0 and 1 add up to 63 and give 15. A block whose
      // sums are at most 3 in all channels therefore counts as black.
      r >>= 2;
      g >>= 2;
      b >>= 2;
      // Bit 15 of the sources is not looked at: a block that averages to black is transparent
      // (0), whatever its texels' bit 15; any other gets bit 15.
      out[y * n + x] = (r | g | b) == 0 ? 0 : static_cast<uint16_t>(0x8000 | r << 10 | g << 5 | b);
    }
}

int32_t ExFillStagingSurface(int32_t index, const void* pixels) {
  if (index < 0 || index >= TEXTURE_SLOT_COUNT || !pixels) return 0;
  IDirectDrawSurface* staging = textureSlots[index].staging;
  if (!staging) return 0;
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  // Size and channel masks are read from the surface itself, so the same code fills full and
  // halved pages; `pixels` must hold as many texels as the surface.
  if (staging->GetSurfaceDesc(&d) != DD_OK) return 0;
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
  if (bytes < 1 || bytes > 2) return 0;
  struct Channel {
    int width, shift;
  };
  auto channel = [](DWORD mask) { return Channel{MaskWidth(mask), MaskShift(mask)}; };
  const Channel cr = channel(f.dwRBitMask), cg = channel(f.dwGBitMask), cb = channel(f.dwBBitMask);
  // A 5-bit value at the top of a 32-bit word, brought down to the destination's width.
  auto place = [](uint32_t five, Channel c) -> uint32_t {
    // A missing channel must leave here, because a shift by 32 is undefined.
    if (c.width == 0) return 0;
    // Five bits of 31 become 62 in a 6-bit channel and 7 in a 3-bit one.
    return ((five << 27) >> (32 - c.width)) << c.shift;
  };
  HRESULT hr;
  do {
    hr = staging->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  } while (hr == DDERR_WASSTILLDRAWING);
  if (hr != DD_OK) return 0;
  const auto* src = static_cast<const uint16_t*>(pixels);
  for (DWORD y = 0; y < d.dwHeight; ++y) {
    // Rows are lPitch bytes apart, which may be more than the texels take up.
    uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
    for (DWORD x = 0; x < d.dwWidth; ++x) {
      const uint16_t p = src[y * d.dwWidth + x];
      uint32_t v = place((p >> 10) & 31, cr) | place((p >> 5) & 31, cg) | place(p & 31, cb);
      // Source texel 0 stays 0 and so matches the colour key of ExLoadDeviceTexture; any other
      // texel gets all alpha bits. In a format with alpha bits this keeps opaque black, 0x8000,
      // apart from transparent.
      if ((p & 0x8000) || v != 0) v |= f.dwRGBAlphaBitMask;
      row[x * bytes] = static_cast<uint8_t>(v);
      if (bytes == 2) row[x * bytes + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  staging->Unlock(nullptr);
  return 1;
}

// Copies the slot's staging pixels into its device texture. It serves both a fresh page and one
// that has just taken over another slot's texture.
int32_t ExLoadDeviceTexture(int32_t index) {
  if (index < 0 || index >= TEXTURE_SLOT_COUNT) return 0;
  ExTextureSlot& s = textureSlots[index];
  if (!s.texture || !s.staging) return 0;
  if (s.texture == s.staging) return 1;
  // Gets lost surface memory back before loading into it.
  if (s.texture->Restore() != DD_OK) return 0;
  IDirect3DTexture2* to = nullptr;
  IDirect3DTexture2* from = nullptr;
  s.texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&to));
  s.staging->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&from));
  const DDCOLORKEY key{0, 0};
  s.texture->SetColorKey(DDCKEY_SRCBLT, &key);
  const bool ok = to && from && to->Load(from) == D3D_OK;
  // These references came from QueryInterface; ReleaseAll would destroy the surfaces the slot
  // still owns.
  ReleaseOnce(to);
  ReleaseOnce(from);
  return ok ? 1 : 0;
}

// Builds the staging surface and, if possible, the device texture from 256 x 256 texels of 16
// bits. The two unnamed size arguments are not used. A failure releases whatever the slot had.
int32_t ExCreatePageTexture(int32_t index, int32_t flags, int32_t, int32_t, const void* pixels) {
  if (index < 0 || index >= TEXTURE_SLOT_COUNT || !pixels) return 0;
  ExTextureSlot& s = textureSlots[index];
  DWORD size = 256;
  ExReleaseTextureSlot(index);
  // Declared out here because `source` may point into it until the staging surface is filled.
  std::vector<uint16_t> halved;
  const void* source = pixels;
  if (flags & PAGE_TEXTURE_HALVE) {
    halved.assign(128 * 128, 0);
    ExHalveTexture(const_cast<void*>(pixels), halved.data(), 5);
    size = 128;
    source = halved.data();
  }
  auto fail = [&]() {
    ExReleaseTextureSlot(index);
    return 0;
  };
  if (!directDraw2 || !d3dTextureFormat || !d3dDevice) return fail();
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  d.dwWidth = d.dwHeight = size;
  d.ddpfPixelFormat = d3dTextureFormat->format;
  d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  if (directDraw2->CreateSurface(&d, &s.staging, nullptr) != DD_OK) return fail();
  D3DDEVICEDESC hardware{}, emulation{};
  d3dDevice->GetCaps(&hardware, &emulation);
  // Same size and pixel format as the staging surface; just the memory it lives in differs.
  DDSURFACEDESC t = d;
  t.ddsCaps.dwCaps = hardware.dcmColorModel ? (DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD)
                                            : (DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
  if (directDraw2->CreateSurface(&t, &s.texture, nullptr) != DD_OK) {
    s.texture = nullptr;
    // With no room for a device texture, an evictable page still succeeds if the ring has a
    // member: ExBindTextureSlot will take that member's texture when the page is first drawn.
    if (!((flags & PAGE_TEXTURE_EVICTABLE) && textureRingHead != -1)) return fail();
  }
  if (!ExFillStagingSurface(index, source)) return fail();
  if (s.texture) {
    IDirect3DTexture2* texture = nullptr;
    if (s.texture->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture)) == DD_OK && texture) {
      texture->GetHandle(d3dDevice, &s.handle);
      ExLoadDeviceTexture(index);
      ReleaseOnce(texture);
    }
  }
  return 1;
}

namespace {
// Adds a slot that is not yet linked as the newest member, just before the head. With 3 and 7 in
// the ring and 3 the head, linking 9 gives 3, 7, 9 and back to 3.
void LinkIntoRing(int32_t index) {
  ExTextureSlot& s = textureSlots[index];
  if (textureRingHead == -1) {
    textureRingHead = index;
    s.next = s.previous = index;
    return;
  }
  ExTextureSlot& head = textureSlots[textureRingHead];
  if (head.next == textureRingHead) {
    s.next = s.previous = textureRingHead;
    head.next = head.previous = index;
    return;
  }
  const int32_t last = head.previous;
  s.previous = last;
  s.next = textureRingHead;
  head.previous = index;
  textureSlots[last].next = index;
}

void UnlinkFromRing(int32_t index) {
  ExTextureSlot& s = textureSlots[index];
  // A `next` of -1 means the slot is not in the ring, so unlinking twice does nothing.
  if (s.next == -1) return;
  if (s.next == index) {
    textureRingHead = -1;
  } else {
    textureSlots[s.previous].next = s.next;
    textureSlots[s.next].previous = s.previous;
    // The next oldest member becomes the head.
    if (textureRingHead == index) textureRingHead = s.next;
  }
  s.next = s.previous = -1;
}
}  // namespace

uint32_t ExLoadPageTexture(int32_t page, int32_t flags, int32_t width, int32_t height, void* pixels) {
  if (page < 0 || page >= TEXTURE_SLOT_COUNT) return 0;
  ExCreatePageTexture(page, flags, width, height, pixels);
  ExTextureSlot& s = textureSlots[page];
  // Only a page with a device texture may join, since the ring lists textures that can be taken. A
  // page already linked keeps its old place.
  if ((flags & PAGE_TEXTURE_EVICTABLE) && s.texture && s.next == -1) LinkIntoRing(page);
  // The handle is 0 for a page still waiting for a texture; ExBindTextureSlot supplies it later.
  return s.handle;
}

int32_t ExResetTextureCache() {
  for (int32_t i = 0; i < TEXTURE_SLOT_COUNT; ++i) {
    ExReleaseTextureSlot(i);
    // Every slot loses its links here, so the ring need not be mended slot by slot.
    textureSlots[i].next = textureSlots[i].previous = -1;
  }
  textureRingHead = -1;
  return 1;
}

// Makes the page the current texture, and -1 selects none. A page without a device texture takes
// the oldest one from the ring: with 3, 7, 9 linked, binding 12 takes the texture of 3 and leaves
// 7, 9, 12. If that cannot be done, drawing goes on untextured and the result is 0.
int32_t ExBindTextureSlot(int32_t index) {
  if (!d3dDevice) return 0;
  if (index == -1) {
    d3dDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    return 1;
  }
  if (index < 0 || index >= TEXTURE_SLOT_COUNT) return 0;
  ExTextureSlot& s = textureSlots[index];
  // Binding does not move the slot in the ring, so eviction follows the order of linking, not of
  // last use.
  if (s.texture) {
    d3dDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, s.handle);
    return 1;
  }
  const int32_t victim = textureRingHead;
  if (victim == -1 || !textureSlots[victim].texture || victim == index) {
    d3dDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    return 0;
  }
  // The slot takes over the device texture linked longest ago and becomes the newest member.
  ExTextureSlot& v = textureSlots[victim];
  s.texture = v.texture;
  s.handle = v.handle;
  // The victim keeps its staging surface, so a later bind can bring its page back in the same way.
  v.texture = nullptr;
  v.handle = 0;
  UnlinkFromRing(victim);
  if (s.next != -1) UnlinkFromRing(index);
  LinkIntoRing(index);
  // The texture still shows the victim's page until this slot's own pixels are loaded.
  if (!ExLoadDeviceTexture(index)) {
    d3dDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
    return 0;
  }
  d3dDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, s.handle);
  return 1;
}

void ExFreeTextureSlot(int32_t index) {
  if (index < 0 || index >= TEXTURE_SLOT_COUNT) return;
  ExReleaseTextureSlot(index);
  UnlinkFromRing(index);
}

namespace {
struct SlotInit {
  // Runs before main, and after textureSlots since that is defined earlier in this file, so the
  // links start at -1, meaning not in the ring.
  SlotInit() { ExInitTextureSlots(); }
} slotInit;
}  // namespace

void ResetD3DDeviceState() {
  // The textures go while the device they were made for still exists.
  ExResetTextureCache();
  ReleaseRenderObjects();
  while (d3dDeviceList) {
    ExD3DDevice* d = d3dDeviceList;
    // The head moves on before the device is freed, as FreeDevice does not unlink.
    d3dDeviceList = d->next;
    FreeDevice(d);
  }
  d3dChosenDevice = nullptr;
  d3dTextureFormat = nullptr;
  d3dRequiredCaps = d3dPreferredCaps = 0;
  d3dSavedSystemMemory = 0;
  logLines.clear();
}
