/*
 * Lists the display drivers and their modes, then puts the game on the screen either as a
 * full-screen flip chain or as a window fed from an off-screen surface. A mode setter releases the
 * old surfaces, prepares window and cooperative level, and calls ExCreateSurfaces, which records
 * in displayKind how a frame travels. ExPresent, ExUpdatePalette and the fades later branch on
 * that value. The state is global: minimiseCount above zero holds ExPresent back, and
 * surfacesSuspended turns surface work into a no-op. Surfaces must be released before new ones are
 * made, and before the DirectDraw objects they came from.
 */
#include "platform/display.h"

#include <cstring>

#include "host/win/process.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/audio_streams.h"
#include "platform/colour_converters.h"
#include "platform/cpu_detect.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/memory_blocks.h"
#include "platform/d3d_device.h"
#include "platform/sound.h"
#include "platform/sound.h"

ExDriver* driverList = nullptr;
ExDriver* currentDriver = nullptr;
// ExDriverCallback borrows these three interface pointers for each driver it probes and leaves
// them null, so enumeration must not run while ExCreateObjects has live objects in them.
IDirectDraw* directDraw = nullptr;
IDirectDraw2* directDraw2 = nullptr;
IDirect3D2* direct3D2 = nullptr;
// These point into the current driver's mode list and do not own their records; ExFreeDrivers
// nulls them together with the list. In full screen currentMode may be a substitute while realMode
// is the mode the hardware runs; in a window both are the same record.
ExMode* chosenMode = nullptr;
ExMode* currentMode = nullptr;
ExMode* realMode = nullptr;
// The wish, not the proof: ExSetFullScreenMode sets it before the mode has been reached. Code that
// must know what is really on screen tests displayKind instead.
int32_t fullScreenMode = 0;
int32_t systemMemorySurfaces = 1;
int32_t surfacesFor3D = 0;
// Borrowed copies of the pointers held by primaryRecord and backRecord. They are set once the
// records are complete and nulled when the records are deleted.
IDirectDrawSurface* primarySurface = nullptr;
IDirectDrawSurface* backSurface = nullptr;
ExSurface* primaryRecord = nullptr;
ExSurface* backRecord = nullptr;
IDirectDrawClipper* displayClipper = nullptr;
IDirectDrawPalette* displayPalette = nullptr;
// Keeps its last value after ExReleaseSurfaces, which lets ExSetWindowedMode still see that it is
// leaving a full screen. Zero means that no surfaces have been made yet.
int32_t displayKind = 0;
int32_t surfacesCreated = 0;
int32_t surfacesSuspended = 0;
// Raised at the start of a mode change and zeroed only when a mode setter succeeds, so after a
// failure or a drop to the minimised window ExPresent goes on returning 0.
int32_t minimiseCount = 0;
int32_t droppedToWindow = 0;
int32_t paletteUpdating = 0;
// Set only when a full-screen primary in system memory passed a trial lock; ExPresentBand refuses
// to work without it.
int32_t primaryDirect = 0;
int32_t primaryLocked = 0;
int32_t backLocked = 0;
int32_t screenWidth = 0;
int32_t screenHeight = 0;
// Where the picture lies on the primary surface, in screen coordinates. Full screen starts it at
// 0,0; a window has it at the client area.
RECT clientRect = {0, 0, 0, 0};
RECT blitSourceRect = {0, 0, 0, 0};
// Client edge minus window edge for left, top, right and bottom. With a normal frame the first two
// are positive and the last two negative, so adding them to a window rectangle gives the client
// rectangle.
int32_t windowMargins[4] = {0, 0, 0, 0};
RECT windowPlacement = {0, 0, 0, 0};
RECT windowRect = {0, 0, 0, 0};
DDPIXELFORMAT primaryPixelFormat = {};
int32_t displayBitDepth = 0;
int32_t primaryBytesPerPixel = 0;
int32_t primaryPitch = 0;
int32_t backBitsPerPixel = 0;
int32_t backBytesPerPixel = 0;
int32_t backPitch = 0;
int32_t windowPending = 1;
int32_t recentreWindow = 1;

namespace {
constexpr DWORD kExclusiveLevel = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;  // 0x53
constexpr DWORD kWindowStyle = 0xCE0000;
constexpr DWORD kPlacementStyle = 0xCF0000;

// Drops the references until the count reaches zero, not just one, so nobody else may still rely
// on the object. The pointer is nulled, which makes a second call harmless.
template <class T>
void ReleaseAll(T*& object) {
  if (!object) return;
  while (object->Release() > 0) {
  }
  object = nullptr;
}

// A null text becomes an empty string, so the driver record always has something to free. The copy
// belongs to the caller; ExFreeDrivers returns it with ExFree.
char* CopyText(const char* text) {
  size_t n = std::strlen(text ? text : "") + 1;
  auto* copy = static_cast<char*>(ExAlloc(static_cast<uint32_t>(n)));
  if (!copy) ExOutOfMemory();
  std::memcpy(copy, text ? text : "", n);
  return copy;
}

// Depth of a surface description: 8 when palette-indexed, else the RGB bit count.
int32_t DepthOf(const DDPIXELFORMAT& f) {
  // The test is for equality: a format that carries DDPF_RGB beside the palette flag takes the
  // second branch and reports its bit count, which is 8 for the palettised back buffer made here.
  return f.dwFlags == DDPF_PALETTEINDEXED8 ? 8 : static_cast<int32_t>(f.dwRGBBitCount);
}

// Looks at the memory the surface really got, since the description is refreshed from the surface
// after creation, and compares that with the present wish.
bool InMemoryWanted(const DDSURFACEDESC& back) {
  DWORD caps = back.ddsCaps.dwCaps;
  return systemMemorySurfaces ? (caps & DDSCAPS_SYSTEMMEMORY) != 0 : (caps & DDSCAPS_VIDEOMEMORY) != 0;
}

void StopSoundForModeChange() {
  if (!soundOpen) return;
  ExStopAllVoices();
  ExStopAllStreams();
}

// Spins while the blitter still uses the surface; any other result, such as a lost surface, goes
// back to the caller. DirectDraw checks dwSize, so it is set here for callers that pass a zeroed
// description.
HRESULT LockRepeated(IDirectDrawSurface* surface, DDSURFACEDESC* desc) {
  desc->dwSize = sizeof(DDSURFACEDESC);
  HRESULT hr;
  do hr = surface->Lock(nullptr, desc, 0, nullptr);
  while (hr == DDERR_WASSTILLDRAWING);
  return hr;
}

// Inserts a mode into a driver's list: in front of the first record of greater depth, or of equal
// depth and at least its width and height; else at the end.
void InsertSorted(ExMode** head, ExMode* mode) {
  // Working on the link instead of the record lets the head, the middle and the end be handled
  // alike. With 640x480x8 and 640x480x16 listed, 800x600x8 passes the first and stops at the
  // second because of its depth.
  ExMode** link = head;
  while (*link) {
    ExMode* m = *link;
    if (m->bitsPerPixel > mode->bitsPerPixel ||
        (m->bitsPerPixel == mode->bitsPerPixel && m->width >= mode->width && m->height >= mode->height))
      break;
    link = &m->next;
  }
  mode->next = *link;
  *link = mode;
}

// Relies on ExAddMode putting a substitute in front of a mode of the same depth that is at least
// as large. Walking past the substitutes therefore ends at a hardware mode that can hold the
// picture. Null in gives null out.
ExMode* RealModeOf(ExMode* mode) {
  while (mode && mode->substitute) mode = mode->next;
  return mode;
}

// A repeated request for the mode on screen, of the wanted kind and with surfaces of the wanted
// memory, only clears both surfaces. The kind is the display's real one: after a fall-back the
// wish (fullScreenMode) and the screen differ.
bool OnlyClear(ExMode* mode, bool kindOnScreen) {
  if (displayChangePending || !mode || mode != currentMode || !kindOnScreen || !surfacesCreated || !backRecord ||
      !InMemoryWanted(backRecord->description))
    return false;
  ExClearPrimary(0);
  ExClearBackBuffer(0);
  // The caller has already raised the busy flag and returns at once on true, so it must be lowered
  // here.
  modeChangeBusy = 0;
  return true;
}

// With a substitute mode on a full screen the picture is centred in the real mode.
void CentreInRealMode(DDSURFACEDESC* out) {
  // Example: a 512x384 substitute in a real 640x480x16 mode moves the pointer down (480-384)/2 =
  // 48 rows and right (640-512)/2 = 64 pixels, or 128 bytes. lPitch stays that of the real
  // surface, so rows must be stepped by lPitch and never by the width.
  if (!fullScreenMode || !currentMode || !currentMode->substitute || !realMode) return;
  auto* p = static_cast<uint8_t*>(out->lpSurface);
  p += static_cast<ptrdiff_t>((realMode->height - screenHeight) >> 1) * out->lPitch +
       static_cast<ptrdiff_t>((realMode->width - screenWidth) >> 1) * (realMode->bitsPerPixel >> 3);
  out->lpSurface = p;
  out->dwWidth = static_cast<DWORD>(screenWidth);
  out->dwHeight = static_cast<DWORD>(screenHeight);
}

void SetStyle(DWORD style) {
  if (!mainWindow) return;
  SetWindowLongA(mainWindow, GWL_STYLE, static_cast<LONG>(style));
}
}  // namespace

// ---- ExSurface ----

ExSurface::ExSurface() : description{}, surface(nullptr), locked(0) { description.dwSize = sizeof(DDSURFACEDESC); }

// Needs directDraw2. The requested capabilities are overwritten with those granted, because the
// later checks for memory type and for Mode X read them from the description.
HRESULT ExSurface::Create() {
  HRESULT hr = directDraw2->CreateSurface(&description, &surface, nullptr);
  if (hr == DD_OK) surface->GetCaps(&description.ddsCaps);
  return hr;
}

// Returns 1 when there was nothing to release and 0 after a release.
int32_t ExSurface::Release() {
  if (!surface) return 1;
  ReleaseAll(surface);
  return 0;
}

// Only a lost surface is restored. Restoring gives the memory back but not the picture, so the
// contents must be drawn again.
HRESULT ExSurface::Restore() {
  if (surface && surface->IsLost() == DDERR_SURFACELOST) return surface->Restore();
  return DD_OK;
}

HRESULT ExSurface::Lock(DDSURFACEDESC* desc) {
  HRESULT hr = LockRepeated(surface, desc);
  if (hr == DD_OK) locked = 1;
  return hr;
}

// The flag is cleared whatever the result, so it tells that the caller has finished with the
// memory, not that the unlock succeeded.
HRESULT ExSurface::Unlock() {
  HRESULT hr = surface->Unlock(nullptr);
  locked = 0;
  return hr;
}

// ---- Drivers and modes ----

void ExEnumDrivers() {
  RECT remembered{0, 0, 0, 0};
  // The callback takes the window into exclusive mode and switches the resolution for each driver,
  // which can move or resize it. Its rectangle is kept and put back afterwards, and redrawing is
  // held off in between.
  GetWindowRect(mainWindow, &remembered);
  LockWindowUpdate(mainWindow);
  if (DirectDrawEnumerateA(ExDriverCallback, &driverList) != DD_OK) ExNoDirectX();
  LockWindowUpdate(nullptr);
  SetWindowPos(mainWindow, HWND_TOP, remembered.left, remembered.top, remembered.right - remembered.left,
               remembered.bottom - remembered.top, 0);
}

// Context is the address of the list head. The record joins the list before its driver is probed,
// so a driver that fails part way stays listed with whatever was found. DirectDraw passes a null
// guid for the primary display driver, which hasGuid = 0 records.
BOOL ExDriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID context) {
  auto** head = static_cast<ExDriver**>(context);
  auto* driver = static_cast<ExDriver*>(ExAlloc(sizeof(ExDriver)));
  if (!driver) ExOutOfMemory();
  std::memset(driver, 0, sizeof *driver);
  driver->description = CopyText(description);
  driver->name = CopyText(name);
  if (guid) {
    driver->hasGuid = 1;
    driver->guid = *guid;
  }
  // Appending at the tail keeps the drivers in the order in which the system reports them.
  ExDriver** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = driver;

  // A failing step ends the enumeration; what was made so far is released, never called through.
  bool ok = DirectDrawCreate(guid, &directDraw, nullptr) == DD_OK &&
            directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)) == DD_OK;
  if (ok) {
    // GetCaps rejects a structure whose size field is not filled in.
    driver->hardwareCaps.dwSize = sizeof(DDCAPS);
    driver->emulationCaps.dwSize = sizeof(DDCAPS);
    ok = directDraw2->GetCaps(&driver->hardwareCaps, &driver->emulationCaps) == DD_OK &&
         directDraw2->SetCooperativeLevel(mainWindow, kExclusiveLevel) == DD_OK &&
         directDraw2->EnumDisplayModes(0, nullptr, &driver->modes, ExModeCallback) == DD_OK;
  }
  if (ok) {
    // Direct3D devices are listed with the screen in 640x480 at 16 bits. If that mode or the
    // Direct3D interface is not to be had, the driver merely ends up without device records; ok
    // stays true and the enumeration goes on.
    if (directDraw2->SetDisplayMode(640, 480, 16, 0, 0) == DD_OK) {
      if (directDraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D2)) == DD_OK)
        direct3D2->EnumDevices(ExEnumD3DDevice, driver);
      ReleaseAll(direct3D2);
      directDraw2->RestoreDisplayMode();
    }
    ok = directDraw2->SetCooperativeLevel(mainWindow, DDSCL_NORMAL) == DD_OK;
  }
  // Both steps run on success and on failure, so the next driver starts with null pointers.
  ReleaseAll(directDraw2);
  ReleaseAll(directDraw);
  return ok ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

// Context is the address of the driver's mode list, which InsertSorted keeps ordered by depth. The
// searches and ExAddMode depend on that order.
HRESULT ExModeCallback(DDSURFACEDESC* mode, LPVOID context) {
  auto* record = static_cast<ExMode*>(ExAlloc(sizeof(ExMode)));
  if (!record) ExOutOfMemory();
  std::memset(record, 0, sizeof *record);
  record->description = *mode;
  record->width = static_cast<int32_t>(mode->dwWidth);
  record->height = static_cast<int32_t>(mode->dwHeight);
  record->bitsPerPixel = static_cast<int32_t>(mode->ddpfPixelFormat.dwRGBBitCount);
  InsertSorted(static_cast<ExMode**>(context), record);
  return DDENUMRET_OK;
}

// The match must be exact, and a substitute added by ExAddMode counts too. Without a driver or a
// match, out is set to null and the result is 0.
int32_t ExFindMode(ExMode** out, int32_t width, int32_t height, int32_t depth) {
  for (ExMode* m = currentDriver ? currentDriver->modes : nullptr; m; m = m->next)
    if (m->width == width && m->height == height && m->bitsPerPixel == depth) {
      *out = m;
      return 1;
    }
  *out = nullptr;
  return 0;
}

// The depth must match exactly; only the size may be larger. The first fit in list order wins:
// asking for 600x400x16 with 640x480x16 and 800x600x16 listed gives 640x480x16.
int32_t ExFindModeAtLeast(ExMode** out, int32_t width, int32_t height, int32_t depth) {
  for (ExMode* m = currentDriver ? currentDriver->modes : nullptr; m; m = m->next)
    if (m->width >= width && m->height >= height && m->bitsPerPixel == depth) {
      *out = m;
      return 1;
    }
  *out = nullptr;
  return 0;
}

// Makes a size available that the hardware lacks, by a substitute record in front of a larger mode
// of equal depth. Returns 1 when the mode exists afterwards, whether it was found or added, and 0
// when no listed mode of that depth can hold it.
int32_t ExAddMode(int32_t width, int32_t height, int32_t depth) {
  ExMode* found;
  if (ExFindMode(&found, width, height, depth)) return 1;
  ExMode** link = currentDriver ? &currentDriver->modes : nullptr;
  while (link && *link) {
    ExMode* m = *link;
    // The list ascends by depth, so once a deeper mode appears no fitting one can follow.
    if (m->bitsPerPixel > depth) return 0;
    if (m->bitsPerPixel == depth && m->width >= width && m->height >= height) {
      auto* record = static_cast<ExMode*>(ExAlloc(sizeof(ExMode)));
      if (!record) ExOutOfMemory();
      std::memset(record, 0, sizeof *record);
      record->description = m->description;
      record->width = width;
      record->height = height;
      record->bitsPerPixel = depth;
      // Marks the record as one the hardware cannot set. RealModeOf then skips it, and
      // CentreInRealMode places the smaller picture.
      record->substitute = 1;
      record->next = m;
      *link = record;
      return 1;
    }
    link = &m->next;
  }
  return 0;
}

// Bit 0 of flags limits the search to the current depth. Unlike the find functions, a failed
// search leaves out untouched.
int32_t ExNextMode(ExMode** out, uint32_t flags) {
  if (!currentMode) return 0;
  for (ExMode* m = currentMode->next; m; m = m->next)
    if (!(flags & 1) || m->bitsPerPixel == currentMode->bitsPerPixel) {
      *out = m;
      return 1;
    }
  return 0;
}

int32_t ExPreviousMode(ExMode** out, uint32_t flags) {
  if (!currentMode || !currentDriver) return 0;
  // The list has forward links only, so the walk starts at the head and remembers the last
  // acceptable mode before the current one.
  ExMode* last = nullptr;
  for (ExMode* m = currentDriver->modes; m && m != currentMode; m = m->next)
    if (!(flags & 1) || m->bitsPerPixel == currentMode->bitsPerPixel) last = m;
  if (!last) return 0;
  *out = last;
  return 1;
}

void ExFreeDrivers() {
  while (driverList) {
    ExDriver* d = driverList;
    driverList = d->next;
    // The device records hold a pointer to their driver, so they go while the driver record still
    // exists.
    ExFreeDriverDevices(d);
    while (d->modes) {
      ExMode* m = d->modes;
      d->modes = m->next;
      ExFree(m);
    }
    ExFree(d->description);
    ExFree(d->name);
    ExFree(d);
  }
  currentDriver = nullptr;
  chosenMode = currentMode = realMode = nullptr;
}

// ---- Objects ----

void ExCreateObjects() {
  // A null guid asks DirectDraw for the primary display driver, used when no driver is chosen or
  // the chosen one came without a guid.
  GUID* guid = currentDriver && currentDriver->hasGuid ? &currentDriver->guid : nullptr;
  if (!directDraw && DirectDrawCreate(guid, &directDraw, nullptr) != DD_OK) ExNoDirectX();
  if (!directDraw2 && directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&directDraw2)) != DD_OK)
    ExNoDirectX();
  // Existing DirectDraw interfaces are reused, but a Direct3D interface left from before would be
  // overwritten and leaked, so it counts as an internal error.
  if (direct3D2) ExFatalError("ExCreateObjects: Vandril internal error", "D3D object already exists");
  // Without the 3D interface nothing of the program can run; say so as for any missing DirectX.
  if (directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D2)) != DD_OK) ExNoDirectX();
}

HRESULT ExReleaseObjects() {
  // The interfaces obtained from directDraw are released before directDraw itself. Surfaces must
  // already be gone.
  ReleaseAll(direct3D2);
  ReleaseAll(directDraw2);
  ReleaseAll(directDraw);
  return DD_OK;
}

HRESULT ExSetCooperation(int32_t exclusive) {
  if (!directDraw2) return E_FAIL;
  return directDraw2->SetCooperativeLevel(mainWindow, exclusive ? kExclusiveLevel : DDSCL_NORMAL);
}

// ---- Surfaces ----

HRESULT ExCreateSurfaces(ExMode* mode) {
  // Suspension reports success without making anything, so DD_OK alone does not prove that
  // surfaces exist; surfacesCreated does.
  if (surfacesSuspended) return DD_OK;
  if (primaryRecord || backRecord) ExFatalError("ExCreateSurfaces: Vandril internal error", "Surfaces already created");
  if (!mode || !directDraw2) return E_FAIL;
  primaryRecord = new ExSurface;
  backRecord = new ExSurface;
  HRESULT hr = DD_OK;
  DDSURFACEDESC& p = primaryRecord->description;
  DDSURFACEDESC& b = backRecord->description;
  if (fullScreenMode) {
    p.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    p.dwBackBufferCount = 1;
    p.ddsCaps.dwCaps = systemMemorySurfaces ? 0xA18 : (0x4218 | (surfacesFor3D ? DDSCAPS_3DDEVICE : 0));
    hr = primaryRecord->Create();
    if (hr == DD_OK) {
      DDSCAPS caps{DDSCAPS_BACKBUFFER};
      // The back buffer is not created on its own: it is the second surface of the flip chain and
      // is fetched from the primary. Its description is then read back, since nothing else fills
      // it in.
      hr = primaryRecord->surface->GetAttachedSurface(&caps, &backRecord->surface);
      if (hr == DD_OK) backRecord->surface->GetSurfaceDesc(&b);
    }
    if (hr == DD_OK) {
      displayKind = DISPLAY_FLIP;
      primaryDirect = 0;
      // A trial lock finds out whether the primary's memory can be written directly. A failure
      // here only leaves primaryDirect at 0 and does not fail the mode.
      DDSURFACEDESC test{};
      if (systemMemorySurfaces && LockRepeated(primaryRecord->surface, &test) == DD_OK) {
        primaryRecord->surface->Unlock(nullptr);
        primaryDirect = 1;
      }
    }
  } else {
    primaryDirect = 0;
    p.dwFlags = DDSD_CAPS;
    p.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (primaryRecord->Create() != DD_OK) hr = E_FAIL;
    int32_t kind = 0;
    if (hr == DD_OK) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      primaryRecord->surface->GetSurfaceDesc(&d);
      primaryPitch = d.lPitch;
      primaryPixelFormat = d.ddpfPixelFormat;
      displayBitDepth = (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) ? 8 : static_cast<int32_t>(d.ddpfPixelFormat.dwRGBBitCount);
      // A window cannot change the desktop's depth. Equal depths can be blitted, and an 8-bit
      // picture can be converted to a 16, 24 or 32-bit desktop; anything else fails, for instance
      // a 16-bit mode on a 32-bit desktop.
      if (mode->bitsPerPixel == displayBitDepth)
        kind = DISPLAY_BLIT;
      else if (mode->bitsPerPixel == 8 && displayBitDepth == 16)
        kind = DISPLAY_CONVERT16;
      else if (mode->bitsPerPixel == 8 && displayBitDepth == 24)
        kind = DISPLAY_CONVERT24;
      else if (mode->bitsPerPixel == 8 && displayBitDepth == 32)
        kind = DISPLAY_CONVERT32;
      else
        hr = E_FAIL;
    }
    if (hr == DD_OK) {
      displayKind = kind;
      b.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
      b.dwWidth = static_cast<DWORD>(mode->width);
      b.dwHeight = static_cast<DWORD>(mode->height);
      if (kind != DISPLAY_BLIT) {
        // An off-screen surface takes the primary's pixel format unless told otherwise. The
        // converters read one palette index per byte, so 8 bits are asked for explicitly.
        b.dwFlags |= DDSD_PIXELFORMAT;
        b.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        b.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        b.ddpfPixelFormat.dwRGBBitCount = 8;
      }
      b.ddsCaps.dwCaps = systemMemorySurfaces ? (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY)
                                              : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY |
                                                 (surfacesFor3D ? DDSCAPS_3DDEVICE : 0));
      hr = backRecord->Create();
    }
    // One clipper serves the display; a new windowed mode replaces the old one.
    if (hr == DD_OK) {
      ReleaseAll(displayClipper);
      hr = directDraw2->CreateClipper(0, &displayClipper, nullptr);
    }
    // Tied to the window, the clipper follows its visible region. Blits then spare the windows on
    // top, and ExPresent can ask it for the rectangles to convert.
    if (hr == DD_OK) hr = displayClipper->SetHWnd(0, mainWindow);
    if (hr == DD_OK) hr = primaryRecord->surface->SetClipper(displayClipper);
  }
  if (hr == DD_OK) {
    // The shared pointers must be set before the clear, because ExClearBackBuffer works on
    // backSurface and not on the record.
    primarySurface = primaryRecord->surface;
    backSurface = backRecord->surface;
    surfacesCreated = 1;
    if (!ExClearBackBuffer(0)) hr = E_FAIL;
  }
  if (hr == DD_OK) {
    ExPresent();
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // Pitch and depth are read back from the surfaces because the driver decides the pitch, which
    // may exceed width times bytes per pixel.
    primarySurface->GetSurfaceDesc(&d);
    primaryPitch = d.lPitch;
    displayBitDepth = DepthOf(d.ddpfPixelFormat);
    primaryBytesPerPixel = displayBitDepth / 8;
    backSurface->GetSurfaceDesc(&d);
    backPitch = d.lPitch;
    backBitsPerPixel = DepthOf(d.ddpfPixelFormat);
    backBytesPerPixel = backBitsPerPixel / 8;
    // Only an 8-bit display has a hardware palette. If creating it fails the surfaces are still
    // kept, and the palette functions test displayPalette before using it.
    if (displayBitDepth == 8 &&
        directDraw2->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, paletteEntries, &displayPalette, nullptr) == DD_OK) {
      primarySurface->SetPalette(displayPalette);
      backSurface->SetPalette(displayPalette);
    }
  }
  // One release serves a failure at any step, since ExReleaseSurfaces accepts records that have no
  // surface yet.
  if (hr != DD_OK) ExReleaseSurfaces();
  return hr;
}

// Can be called repeatedly, with or without surfaces. While suspended it does nothing at all,
// which is why ExSuspendSurfaces releases first and raises the flag afterwards.
HRESULT ExReleaseSurfaces() {
  if (surfacesSuspended) return DD_OK;
  ReleaseAll(displayPalette);
  if (backRecord) {
    backRecord->Release();
    delete backRecord;
  }
  if (primaryRecord) {
    if (primaryRecord->surface) {
      // After a creation that failed half way primarySurface is still null although the record has
      // a surface. It is set here so that ExClearPrimary can blank the screen before the surface
      // goes.
      primarySurface = primaryRecord->surface;
      ExClearPrimary(0);
    }
    primaryRecord->Release();
    delete primaryRecord;
  }
  // The clipper belongs to the surfaces of one windowed mode and goes with them.
  ReleaseAll(displayClipper);
  primaryRecord = backRecord = nullptr;
  primarySurface = backSurface = nullptr;
  surfacesCreated = 0;
  primaryLocked = backLocked = 0;
  return DD_OK;
}

int32_t ExSuspendSurfaces() {
  ExReleaseSurfaces();
  surfacesSuspended = 1;
  return 1;
}

// Only lifts the block. The next mode setter makes the surfaces, and since surfacesCreated is 0 it
// cannot take the clear-only shortcut.
int32_t ExResumeSurfaces() {
  surfacesSuspended = 0;
  return 1;
}

// ---- Mode setters ----

HRESULT ExSetFullScreenMode(ExMode* mode) {
  if (surfacesSuspended) return DD_OK;
  modeChangeBusy = 1;
  HRESULT hr = DD_OK;
  // The shortcut asks what the display really is, not what was wished for: after a fall-back to
  // a window the wish says full screen while the surfaces are the window's.
  if (OnlyClear(mode, displayKind == DISPLAY_FLIP)) return DD_OK;
  // Cleared only after OnlyClear has looked at it, because a pending change must force a full
  // rebuild even for the mode already on screen.
  displayChangePending = 0;
  ++minimiseCount;
  ExFlushKeys();
  StopSoundForModeChange();
  ExReleaseSurfaces();
  if (mainWindow) {
    SetStyle(WS_POPUP);
    ShowWindow(mainWindow, SW_SHOWNORMAL);
  }
  // A null mode gives no real mode and ends here with E_FAIL; by then the old surfaces have been
  // released.
  ExMode* real = RealModeOf(mode);
  if (!real) {
    modeChangeBusy = 0;
    return E_FAIL;
  }
  // ExCreateSurfaces chooses between flip chain and window by this flag, so it must be set before
  // that call.
  fullScreenMode = 1;
  if (!directDraw2) ExCreateObjects();
  if (windowPending) ExCreateMainWindow(&windowPlacement, 1);
  // DirectDraw needs the exclusive level before the display mode may be changed, and the flip
  // chain needs both.
  hr = ExSetCooperation(1);
  if (hr == DD_OK)
    hr = directDraw2->SetDisplayMode(static_cast<DWORD>(real->width), static_cast<DWORD>(real->height),
                                     static_cast<DWORD>(real->bitsPerPixel), 0, 0);
  // The surfaces have the size of the real mode, while screenWidth and screenHeight below take the
  // requested size. The difference between the two is what CentreInRealMode splits into borders.
  if (hr == DD_OK) hr = ExCreateSurfaces(real);
  if (hr != DD_OK) {
    modeChangeBusy = 0;
    return hr;
  }
  screenWidth = mode->width;
  screenHeight = mode->height;
  ExUpdatePalette(0);
  currentMode = mode;
  realMode = real;
  clientRect = blitSourceRect = RECT{0, 0, real->width, real->height};
  RECT r{0, 0, 0, 0};
  GetWindowRect(mainWindow, &r);
  AdjustWindowRectEx(&r, WS_POPUP, FALSE, WS_EX_TOPMOST);
  windowRect = r;
  SetWindowPos(mainWindow, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  ExPumpMessages();
  minimiseCount = 0;
  droppedToWindow = 0;
  modeChangeBusy = 0;
  return DD_OK;
}

HRESULT ExSetWindowedMode(ExMode* mode) {
  if (surfacesSuspended) return DD_OK;
  modeChangeBusy = 1;
  // A display kind that is neither flip nor zero means that a window is already showing.
  if (OnlyClear(mode, displayKind != DISPLAY_FLIP && displayKind != 0)) return DD_OK;
  displayChangePending = 0;
  ++minimiseCount;
  StopSoundForModeChange();
  ExReleaseSurfaces();
  ExFlushKeys();
  if (mainWindow) {
    SetStyle(kWindowStyle);
    ShowWindow(mainWindow, SW_SHOWNORMAL);
    // Keeps the present position, so that ExPlaceWindow can centre the new size on the old window
    // instead of on the screen.
    GetWindowRect(mainWindow, &windowPlacement);
  }
  HRESULT hr = DD_OK;
  // Full screen is left when it is wished away or when the display really is full screen.
  if (fullScreenMode == 1 || displayKind == DISPLAY_FLIP) {
    // The rectangle of a full-screen window says nothing useful about where a window should stand,
    // so the next placement is centred in the work area.
    recentreWindow = 1;
    fullScreenMode = 0;
    if (directDraw2) hr = ExSetCooperation(0);
    if (hr != DD_OK) {
      modeChangeBusy = 0;
      return hr;
    }
  }
  if (!mode) {
    modeChangeBusy = 0;
    return E_FAIL;
  }
  if (!directDraw2) ExCreateObjects();
  // Placement comes before the surfaces: it creates the window if that is still pending, which the
  // clipper needs, and it sets clientRect, the target of the blits.
  if (ExPlaceWindow(mode) != DD_OK) hr = E_FAIL;
  if (hr == DD_OK) hr = ExSetCooperation(0);
  if (hr == DD_OK) hr = ExCreateSurfaces(mode);
  if (hr != DD_OK) {
    modeChangeBusy = 0;
    return hr;
  }
  // In a window any size can be shown directly, so even a substitute mode is its own real mode and
  // nothing is centred.
  currentMode = realMode = mode;
  screenWidth = mode->width;
  screenHeight = mode->height;
  ExUpdatePalette(0);
  ExPumpMessages();
  blitSourceRect = RECT{0, 0, mode->width, mode->height};
  minimiseCount = 0;
  droppedToWindow = 0;
  modeChangeBusy = 0;
  return DD_OK;
}

// Gives the screen back to the desktop and leaves a minimised window without surfaces. No windowed
// mode is built: minimiseCount stays raised and a later mode setter makes the display anew.
// droppedToWindow turns repeated calls into no-ops until then.
HRESULT ExDropToWindowed() {
  if (droppedToWindow) return DD_OK;
  modeChangeBusy = 1;
  if (surfacesSuspended) {
    modeChangeBusy = 0;
    return DD_OK;
  }
  displayChangePending = 0;
  if (!fullScreenMode) return E_FAIL;
  ++minimiseCount;
  StopSoundForModeChange();
  ExReleaseSurfaces();
  ExFlushKeys();
  if (mainWindow) {
    SetStyle(kWindowStyle);
    // Read before minimising, since a minimised window no longer reports its normal rectangle.
    GetWindowRect(mainWindow, &windowPlacement);
    ShowWindow(mainWindow, 2);  // SW_SHOWMINIMIZED
  }
  recentreWindow = 1;
  fullScreenMode = 0;
  HRESULT hr = ExSetCooperation(0);
  if (hr != DD_OK) {
    modeChangeBusy = 0;
    return hr;
  }
  GetWindowRect(mainWindow, &windowRect);
  ExUpdatePalette(0);
  ExPumpMessages();
  droppedToWindow = 1;
  return DD_OK;
}

// ---- Window placement ----

int32_t ExFitRect(RECT* r, const RECT* bounds) {
  if (r->right > bounds->right) {
    LONG d = r->right - bounds->right;
    r->left -= d;
    r->right -= d;
  }
  if (r->left < bounds->left) {
    LONG d = bounds->left - r->left;
    r->left += d;
    r->right += d;
  }
  if (r->bottom > bounds->bottom) {
    LONG d = r->bottom - bounds->bottom;
    r->top -= d;
    r->bottom -= d;
  }
  if (r->top < bounds->top) {
    LONG d = bounds->top - r->top;
    r->top += d;
    r->bottom += d;
  }
  return r->left >= bounds->left && r->top >= bounds->top && r->right <= bounds->right && r->bottom <= bounds->bottom;
}

HRESULT ExPlaceWindow(ExMode* mode) {
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return E_FAIL;
  // The screen must be strictly larger than the mode both ways, so a 640x480 window is refused on
  // a 640x480 desktop.
  if (GetSystemMetrics(SM_CXSCREEN) <= mode->width || GetSystemMetrics(SM_CYSCREEN) <= mode->height) return E_FAIL;
  const LONG w = mode->width, h = mode->height;
  RECT client;
  if (recentreWindow) {
    LONG cx = work.right >> 1, cy = work.bottom >> 1;
    // The right edge is left plus w, not centre plus half of w, so that an odd width keeps its
    // full size. With a work area of 1024x740 and a 640x480 mode the client becomes 192,130 to
    // 832,610.
    client = RECT{cx - (w >> 1), cy - (h >> 1), cx - (w >> 1) + w, cy - (h >> 1) + h};
    recentreWindow = 0;
  } else {
    // Window edges plus margins give the old client area, and half the sum of opposite edges is
    // its centre. The new client area is laid around that point.
    LONG cx = (windowPlacement.left + windowMargins[0] + windowPlacement.right + windowMargins[2]) / 2;
    LONG cy = (windowPlacement.top + windowMargins[1] + windowPlacement.bottom + windowMargins[3]) / 2;
    client = RECT{cx - (w >> 1), cy - (h >> 1), cx - (w >> 1) + w, cy - (h >> 1) + h};
  }
  windowPlacement = client;
  if (!AdjustWindowRectEx(&windowPlacement, kPlacementStyle, FALSE, WS_EX_TOPMOST)) return E_FAIL;
  ExFitRect(&windowPlacement, &work);
  client = RECT{windowPlacement.left + windowMargins[0], windowPlacement.top + windowMargins[1],
                windowPlacement.left + windowMargins[0] + w, windowPlacement.top + windowMargins[1] + h};
  ExFitRect(&client, &work);
  windowPlacement = client;
  if (!AdjustWindowRectEx(&windowPlacement, kPlacementStyle, FALSE, WS_EX_TOPMOST)) return E_FAIL;
  // Saved for later calls and for ExLockPrimary, which finds the client area from the window's
  // position with them.
  windowMargins[0] = client.left - windowPlacement.left;
  windowMargins[1] = client.top - windowPlacement.top;
  windowMargins[2] = client.right - windowPlacement.right;
  windowMargins[3] = client.bottom - windowPlacement.bottom;
  clientRect = client;
  if (windowPending) {
    ExCreateMainWindow(&windowPlacement, 0);
  } else if (!fullScreenMode) {
    RECT from{0, 0, 0, 0};
    GetWindowRect(mainWindow, &from);
    const RECT& to = windowPlacement;
    // The division drops the remainder, so the glide stops short of the target: over 100 pixels in
    // 8 steps each step is 12 and the last position is 84. The exact placement after the loop
    // closes the gap. With zero steps the loop, and so the division, is skipped.
    for (int32_t i = 0; i < windowGlideSteps; ++i) {
      LONG l = from.left + i * ((to.left - from.left) / windowGlideSteps);
      LONG t = from.top + i * ((to.top - from.top) / windowGlideSteps);
      LONG r = from.right + i * ((to.right - from.right) / windowGlideSteps);
      LONG b = from.bottom + i * ((to.bottom - from.bottom) / windowGlideSteps);
      SetWindowPos(mainWindow, HWND_NOTOPMOST, l, t, r - l, b - t, SWP_SHOWWINDOW);
      ExPumpMessages();
    }
    SetWindowPos(mainWindow, HWND_NOTOPMOST, to.left, to.top, to.right - to.left, to.bottom - to.top, SWP_SHOWWINDOW);
    ExPumpMessages();
  }
  GetWindowRect(mainWindow, &windowRect);
  return DD_OK;
}

void ExCreateMainWindow(RECT* rect, int32_t fullScreen) {
  mainWindow = CreateWindowExA(0, kBlankName, kBlankName, fullScreen ? WS_POPUP : kWindowStyle, rect->left, rect->top,
                               rect->right - rect->left, rect->bottom - rect->top, nullptr, nullptr, instanceHandle,
                               nullptr);
  ShowWindow(mainWindow, SW_SHOWDEFAULT);
  UpdateWindow(mainWindow);
  // From now on the mode setters move and restyle this window instead of creating another.
  windowPending = 0;
}

// ---- Presenting ----

void ExConvertBackBuffer(DDSURFACEDESC* back, DDSURFACEDESC* primary, RGNDATA* clip) {
  // Expects both surfaces locked and displayKind to be one of the three conversion kinds; anything
  // but 16 or 24 bits is treated as 32.
  const int32_t bytes = displayKind == DISPLAY_CONVERT16 ? 2 : displayKind == DISPLAY_CONVERT24 ? 3 : 4;
  // The clip list of a window's clipper is in screen coordinates. They index the primary directly,
  // whereas clientRect must be subtracted to find the same pixel in the back buffer.
  auto* rects = reinterpret_cast<RECT*>(clip->Buffer);
  const RECT backArea{clientRect.left, clientRect.top, clientRect.left + static_cast<LONG>(back->dwWidth),
                      clientRect.top + static_cast<LONG>(back->dwHeight)};
  for (DWORD i = 0; i < clip->rdh.nCount; ++i) {
    RECT r = rects[i];
    // A clip rectangle reaches no further than the back buffer behind the client area.
    r.left = std::max(r.left, backArea.left);
    r.top = std::max(r.top, backArea.top);
    r.right = std::min(r.right, backArea.right);
    r.bottom = std::min(r.bottom, backArea.bottom);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    ExConvertParams params;
    params.source = static_cast<const uint8_t*>(back->lpSurface) + static_cast<ptrdiff_t>(r.top - clientRect.top) * back->lPitch +
                    (r.left - clientRect.left);
    params.destination = static_cast<uint8_t*>(primary->lpSurface) + static_cast<ptrdiff_t>(r.top) * primary->lPitch +
                         static_cast<ptrdiff_t>(r.left) * bytes;
    params.rows = h;
    params.width = w;
    // The skips are the bytes from the end of one row's span to the start of the next. For 100
    // pixels, a source pitch of 640 leaves 540, and a 16-bit destination pitch of 2048 leaves 2048
    // - 200 = 1848.
    params.sourceSkip = back->lPitch - w;
    params.destinationSkip = primary->lPitch - w * bytes;
    if (displayKind == DISPLAY_CONVERT16)
      ExConvert16(&params);
    else if (displayKind == DISPLAY_CONVERT24)
      ExConvert24(&params);
    else
      ExConvert32(&params);
  }
}

// Returns 0 when the frame could not be shown, but 1 while suspended, so callers need not treat
// suspension as an error.
int32_t ExPresent() {
  if (minimiseCount > 0) return 0;
  if (surfacesSuspended) return 1;
  if (displayKind == DISPLAY_FLIP) {
    if (!primarySurface) return 0;
    // Only a flip still in progress is repeated. Any other result ends the loop and is reported as
    // 1.
    while (primarySurface->Flip(nullptr, 0) == DDERR_WASSTILLDRAWING) {
    }
    return 1;
  }
  if (displayKind == DISPLAY_BLIT) {
    if (!primarySurface || !backSurface) return 0;
    // The blit itself is not repeated after a loss; the restored surfaces wait for the next frame
    // to be drawn and presented.
    if (primarySurface->Blt(&clientRect, backSurface, &blitSourceRect, 0, nullptr) == DDERR_SURFACELOST)
      ExRestoreSurfaces();
    return 1;
  }
  if (displayKind == DISPLAY_CONVERT16 || displayKind == DISPLAY_CONVERT24 || displayKind == DISPLAY_CONVERT32) {
    if (!primarySurface || !backSurface || !displayClipper) return 0;
    DWORD size = 0;
    // The first call, without a buffer, only asks how large the clip list is; the second fills it
    // in.
    if (displayClipper->GetClipList(nullptr, nullptr, &size) != DD_OK) return 0;
    auto* clip = static_cast<RGNDATA*>(ExAlloc(size + 32));
    if (!clip) ExOutOfMemory();
    std::memset(clip, 0, 36);
    clip->rdh.dwSize = 32;
    if (displayClipper->GetClipList(nullptr, clip, &size) != DD_OK) {
      ExFree(clip);
      return 0;
    }
    DDSURFACEDESC primary{}, back{};
    if (LockRepeated(primarySurface, &primary) != DD_OK) {
      ExFree(clip);
      return 0;
    }
    // Each failing step undoes the ones before it. A primary left locked would block later drawing
    // to the screen.
    if (LockRepeated(backSurface, &back) != DD_OK) {
      primarySurface->Unlock(nullptr);
      ExFree(clip);
      return 0;
    }
    ExConvertBackBuffer(&back, &primary, clip);
    backSurface->Unlock(nullptr);
    primarySurface->Unlock(nullptr);
    ExFree(clip);
    return 1;
  }
  // No return follows, so ExNoDirectX must not come back. A displayKind of zero gets here as well:
  // presenting needs created surfaces.
  ExNoDirectX();
}

HRESULT ExPresentRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!primarySurface || !backSurface) return E_FAIL;
  // The rectangle is given in back-buffer pixels; adding the corner of clientRect turns it into
  // the matching place on the screen. A plain blit is used whatever the display kind.
  RECT source{x, y, x + w, y + h};
  RECT dest{x + clientRect.left, y + clientRect.top, x + w + clientRect.left, y + h + clientRect.top};
  return primarySurface->Blt(&dest, backSurface, &source, 0, nullptr);
}

// Copies a span of columns straight into the primary and leaves the fills and band limits to the
// row copier. Left and right count units of 16 bytes, not pixels. Returns 0 when the direct way is
// not open, so the caller can present otherwise.
int32_t ExPresentBand(int32_t left, int32_t right, int32_t bandFirst, int32_t bandLast, const uint32_t* fills) {
  if (!primaryDirect) return 0;
  if (minimiseCount > 0) return 0;
  if (surfacesSuspended) return 1;
  if (!fills || !primarySurface || !backSurface) return 0;
  DDSURFACEDESC primary{}, back{};
  if (LockRepeated(primarySurface, &primary) != DD_OK) return 0;
  if (LockRepeated(backSurface, &back) != DD_OK) {
    primarySurface->Unlock(nullptr);
    return 0;
  }
  // Columns in units of 16 bytes, kept inside the back buffer's row and the primary's.
  const int32_t rowUnits = static_cast<int32_t>(std::min<LONG>(back.lPitch, primary.lPitch) / 16);
  left = std::max(left, 0);
  right = std::min(right, rowUnits);
  // An empty span copies nothing but still unlocks both surfaces and returns 1.
  if (right > left) {
    const auto rows = static_cast<int32_t>(std::min(back.dwHeight, primary.dwHeight));
    auto* src = static_cast<uint8_t*>(back.lpSurface) + left * 16;
    auto* dst = static_cast<uint8_t*>(primary.lpSurface) + left * 16;
    if (cpuFeatures & CPU_MMX)
      ExCopyRowsFillEachMmx(src, dst, right - left, 0, back.lPitch, primary.lPitch, rows, fills, bandFirst, bandLast, 0, 0);
    else
      ExCopyRowsFillEach(src, dst, right - left, 0, back.lPitch, primary.lPitch, rows, fills, bandFirst, bandLast, 0, 0);
  }
  backSurface->Unlock(nullptr);
  primarySurface->Unlock(nullptr);
  return 1;
}

// ---- Clears, locks, restore ----

int32_t ExColourFill(IDirectDrawSurface* surface, uint32_t colour) {
  if (!surface) return 0;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = colour;
  return surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK ? 1 : 0;
}

int32_t ExClearBackBuffer(uint32_t colour) {
  if (surfacesSuspended) return 1;
  return ExColourFill(backSurface, colour);
}

int32_t ExClearPrimary(uint32_t colour) {
  if (surfacesSuspended) return 1;
  // A Mode X primary is left as it is and reported as cleared, so callers do not take it for a
  // failure.
  if (primaryRecord && (primaryRecord->description.ddsCaps.dwCaps & DDSCAPS_MODEX)) return 1;
  return ExColourFill(primarySurface, colour);
}

// On success the caller owns the lock and must call ExUnlockBackBuffer. The description then
// points at the picture's first pixel, which with a substitute mode is not the start of the
// surface.
int32_t ExLockBackBuffer(DDSURFACEDESC* out) {
  if (!backSurface || !backRecord || !out) return 0;
  out->dwSize = sizeof(DDSURFACEDESC);
  if (LockRepeated(backSurface, out) != DD_OK) return 0;
  backRecord->locked = 1;
  backLocked = 1;
  CentreInRealMode(out);
  return 1;
}

// Passing null to Unlock releases the whole surface, so the pointer moved by centring does no
// harm. The lock flags are cleared even if the call fails.
int32_t ExUnlockBackBuffer() {
  if (!backSurface) return 0;
  HRESULT hr = backSurface->Unlock(nullptr);
  if (backRecord) backRecord->locked = 0;
  backLocked = 0;
  return hr == DD_OK ? 1 : 0;
}

int32_t ExLockPrimary(DDSURFACEDESC* out) {
  if (!primarySurface || !primaryRecord || !out) return 0;
  out->dwSize = sizeof(DDSURFACEDESC);
  if (LockRepeated(primarySurface, out) != DD_OK) return 0;
  primaryRecord->locked = 1;
  primaryLocked = 1;
  // In full screen the primary holds just the game's picture. In a window it is the whole desktop,
  // so the client area has to be located first.
  if (fullScreenMode) {
    CentreInRealMode(out);
    return 1;
  }
  RECT w;
  if (!GetWindowRect(mainWindow, &w)) {
    ExUnlockPrimary();
    return 0;
  }
  // The client area must lie wholly on the screen, or the pointer would leave the locked memory.
  LONG left = w.left + windowMargins[0], top = w.top + windowMargins[1];
  if (left < 0 || top < 0 || left + screenWidth > static_cast<LONG>(out->dwWidth) ||
      top + screenHeight > static_cast<LONG>(out->dwHeight)) {
    // The surface is already locked at this point, so it must be unlocked before reporting
    // failure.
    ExUnlockPrimary();
    return 0;
  }
  // Example: a window at left 100 with a left margin of 4 on a 16-bit desktop starts (100 + 4) * 2
  // = 208 bytes into each row.
  out->lpSurface = static_cast<uint8_t*>(out->lpSurface) + static_cast<ptrdiff_t>(top) * out->lPitch +
                   static_cast<ptrdiff_t>(left) * primaryBytesPerPixel;
  return 1;
}

int32_t ExUnlockPrimary() {
  if (!primarySurface) return 0;
  HRESULT hr = primarySurface->Unlock(nullptr);
  if (primaryRecord) primaryRecord->locked = 0;
  primaryLocked = 0;
  return hr == DD_OK ? 1 : 0;
}

HRESULT ExRestoreSurfaces() {
  if (surfacesSuspended || !primaryRecord || !backRecord) return DD_OK;
  // The primary comes first; if it cannot be restored, for instance while another program holds
  // the screen, the back surface is not tried. Without records there is nothing to do and the
  // result is DD_OK.
  HRESULT hr = primaryRecord->Restore();
  if (hr != DD_OK) return hr;
  return backRecord->Restore();
}

// ---- Palette ----

void ExUpdatePalette(int32_t waitForBlank) {
  if (surfacesSuspended) return;
  paletteUpdating = 1;
  if (displayKind == DISPLAY_FLIP || displayKind == DISPLAY_BLIT) {
    if (displayBitDepth == 8 && displayPalette) {
      // Changing the palette in the vertical blank keeps one frame from being shown half in old
      // and half in new colours.
      if (waitForBlank && directDraw2) directDraw2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
      if (displayKind == DISPLAY_FLIP)
        displayPalette->SetEntries(0, 0, 256, paletteEntries);
      else
        // The system keeps the first and last ten slots of a desktop palette; ours go between.
        displayPalette->SetEntries(0, 10, 236, paletteEntries + 10);
    }
  } else if (displayKind == DISPLAY_CONVERT16) {
    // The converters look colours up in tables, so a palette change means rebuilding them for the
    // desktop's channel layout. A layout matching neither test leaves the tables as they were.
    const DDPIXELFORMAT& f = primaryPixelFormat;
    if (f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F) ExMakeTable565(paletteEntries, 255);
    if (f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F) ExMakeTable555(paletteEntries, 255);
  } else if (displayKind == DISPLAY_CONVERT24 || displayKind == DISPLAY_CONVERT32) {
    const DDPIXELFORMAT& f = primaryPixelFormat;
    if (f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0x00FF00 && f.dwBBitMask == 0x0000FF) ExMakeTableRGB(paletteEntries, 255);
    if (f.dwRBitMask == 0x0000FF && f.dwGBitMask == 0x00FF00 && f.dwBBitMask == 0xFF0000) ExMakeTableBGR(paletteEntries, 255);
  } else if (displayKind != 0) {
    ExFatalError("ExUpdatePalette: Generating look-up", "Mode not supported");
  }
  // Before any surface exists (displayKind 0) there is nothing to update.
  paletteUpdating = 0;
}

namespace {
// Scales the palette by i/n into a local copy; paletteEntries stays intact so that the full
// colours can be restored. With i = 2 and n = 8 a red of 200 becomes 50. n must not be zero, which
// both callers ensure.
void FadeStep(int32_t i, int32_t n) {
  PALETTEENTRY faded[256];
  float factor = static_cast<float>(i) / static_cast<float>(n);
  for (int e = 0; e < 256; ++e)
    faded[e] = PALETTEENTRY{static_cast<BYTE>(paletteEntries[e].peRed * factor),
                            static_cast<BYTE>(paletteEntries[e].peGreen * factor),
                            static_cast<BYTE>(paletteEntries[e].peBlue * factor), PC_NOCOLLAPSE};
  // The wait comes before the palette check, so a fade lasts as long on displays where the colours
  // cannot be changed.
  if (directDraw2) directDraw2->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  if (!displayPalette || displayBitDepth != 8) return;
  if (displayKind == DISPLAY_FLIP)
    displayPalette->SetEntries(0, 0, 256, faded);
  else if (displayKind == DISPLAY_BLIT)
    displayPalette->SetEntries(0, 10, 236, faded + 10);
}
}  // namespace

// Runs steps + 1 times, both ends included: 4 steps give the factors 1, 0.75, 0.5, 0.25 and 0. The
// display palette is left black until ExFadeIn or ExUpdatePalette writes it again.
void ExFadeOut(int32_t steps) {
  if (steps <= 0) return;
  for (int32_t i = steps; i >= 0; --i) FadeStep(i, steps);
}

void ExFadeIn(int32_t steps) {
  if (steps < 0) return;
  // Zero steps skip the fade and its division and restore the palette at once; a negative count
  // does nothing.
  if (steps > 0)
    for (int32_t i = 0; i <= steps; ++i) FadeStep(i, steps);
  ExUpdatePalette(0);
}

void ResetDisplayState() {
  // Must come first, because ExReleaseSurfaces returns without releasing anything while suspended.
  // Surfaces then go before the DirectDraw objects that made them, and the driver list last.
  surfacesSuspended = 0;
  ExReleaseSurfaces();
  ExReleaseObjects();
  ExFreeDrivers();
  fullScreenMode = 0;
  systemMemorySurfaces = 1;
  surfacesFor3D = 0;
  displayKind = 0;
  minimiseCount = 0;
  droppedToWindow = 0;
  paletteUpdating = 0;
  primaryDirect = 0;
  screenWidth = screenHeight = 0;
  clientRect = blitSourceRect = windowPlacement = windowRect = RECT{0, 0, 0, 0};
  for (int32_t& m : windowMargins) m = 0;
  primaryPixelFormat = DDPIXELFORMAT{};
  displayBitDepth = primaryBytesPerPixel = primaryPitch = 0;
  backBitsPerPixel = backBytesPerPixel = backPitch = 0;
  windowPending = 1;
  recentreWindow = 1;
}
