/*
 * Provides DirectDraw on plain memory: drivers and display modes come from the machine profile,
 * surfaces are byte arrays and blits are done by the processor. DirectDrawCreate gives the object
 * that makes surfaces, clippers and palettes. They all share the state behind HostDisplay(), which
 * holds the mode, the exclusive owner, the primary surface, the list of surfaces and the video
 * memory in use. The OpenGL layer may still be writing a frame into a surface, so code that
 * touches pixels calls GlFinishPictures first and reports its own writes afterwards. What becomes
 * visible is announced through HostNotePresent, and HostScreenSurface tells which picture is on
 * the screen.
 */
#include "host/ddraw/ddraw.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/d3d/d3d_devices.h"
#include "host/ddraw/display_state.h"
#include "host/ddraw/machine_profile.h"
#include "host/gl/gl_layer.h"
#include "host/win/clock.h"
#include "host/win/faults.h"
#include "host/win/reset_hooks.h"
#include "host/win/window.h"

namespace {

// Objects of this host are counted so tests can see that the display code releases them.
int liveObjects = 0;

// The last frame a device with its own display showed (see HostShowDeviceFrame).
class DeviceScreen final : public HostSurfaceView {
 public:
  // Rows of 16-bit pixels without padding, which is why the pitch is just twice the width.
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  DDPIXELFORMAT format{};
  int Width() const override { return width; }
  int Height() const override { return height; }
  LONG Pitch() const override { return width * 2; }
  const uint8_t* Pixels() const override { return pixels.data(); }
  const DDPIXELFORMAT& Format() const override { return format; }
  const PALETTEENTRY* PaletteEntries() const override { return nullptr; }
};
DeviceScreen deviceScreen;
// Tells which picture is the screen: HostShowDeviceFrame turns it on, while a flip, an unlock of
// the primary, a copying blit to it or a reset turns it off.
bool deviceScreenShown = false;

// The index goes into the first field, so driver 2 gets 0x44440002. DirectDrawCreate rebuilds the
// values to find the driver, so both uses must agree.
GUID DriverGuid(size_t index) {
  return GUID{0x44440000u + static_cast<DWORD>(index), 0x1D1D, 0x11D1, {0x9A, 0x5E, 0, 0, 0, 0, 0, 1}};
}

// The busy answer comes only from HostCallFails under this name; Flip, Lock and Blt pass it on as
// DDERR_WASSTILLDRAWING.
bool StillDrawing() { return HostCallFails("WasStillDrawing"); }

// Rectangles that do not meet give an inverted result: spans 0..5 and 10..20 yield left 10 and
// right 5. Callers therefore test the result with Empty.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
// Right and bottom are exclusive, so equal edges already mean no pixels.
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
// A non-empty rectangle wholly inside the bounds.
bool Inside(const RECT& r, const RECT& b) {
  return !Empty(r) && r.left >= b.left && r.top >= b.top && r.right <= b.right && r.bottom <= b.bottom;
}

class Palette;
class Clipper;

template <class Interface>
using Counted = HostComObject<Interface, liveObjects>;

class Palette final : public Counted<IDirectDrawPalette> {
 public:
  PALETTEENTRY entries[256]{};
  HRESULT GetEntries(DWORD, DWORD first, DWORD count, PALETTEENTRY* out) override {
    // Comparing with 256 - first avoids a sum that could wrap: first 250 with count 10 fails as 10
    // > 6. The test of first must come before it, or the subtraction itself would wrap. Nothing is
    // copied on failure.
    if (!out || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
    std::copy(entries + first, entries + first + count, out);
    return DD_OK;
  }
  HRESULT SetEntries(DWORD, DWORD first, DWORD count, const PALETTEENTRY* in) override {
    if (!in || first > 256 || count > 256 - first) return DDERR_INVALIDPARAMS;
    std::copy(in, in + count, entries + first);
    return DD_OK;
  }
};

// Limits drawing either to a fixed list of rectangles or to the visible client area of a window.
class Clipper final : public Counted<IDirectDrawClipper> {
 public:
  HWND window = nullptr;
  // When true the list is used and the window ignored. An empty fixed list is a valid setting and
  // lets nothing be drawn.
  bool fixed = false;
  std::vector<RECT> list;

  HRESULT SetHWnd(DWORD, HWND w) override {
    window = w;
    return DD_OK;
  }
  HRESULT GetHWnd(HWND* w) override {
    if (!w) return DDERR_INVALIDPARAMS;
    *w = window;
    return DD_OK;
  }
  HRESULT SetClipList(const RGNDATA* data, DWORD) override {
    // A null region goes back to following the window.
    if (!data) {
      fixed = false;
      list.clear();
      return DD_OK;
    }
    // The limit on the count bounds the copy below; the caller must still supply that many
    // rectangles in the buffer.
    if (data->rdh.dwSize != sizeof(RGNDATAHEADER) || data->rdh.nCount > 4096) return DDERR_INVALIDPARAMS;
    list.resize(data->rdh.nCount);
    if (!list.empty()) std::memcpy(list.data(), data->Buffer, list.size() * sizeof(RECT));
    fixed = true;
    return DD_OK;
  }
  // The rectangles on the screen that drawing may reach.
  std::vector<RECT> Rectangles() const {
    // For a window the answer is worked out anew at each call, so it follows the window as it
    // moves. A missing, destroyed or minimised window gives an empty list.
    if (fixed) return list;
    std::vector<RECT> out;
    if (!window || !IsWindow(window) || IsIconic(window)) return out;
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    // The client rectangle starts at 0,0, so its corner has to be moved to the screen. With a
    // corner at 700,100, a size of 200 by 100 and a screen 800 wide, the result is 700..800 by
    // 100..200 after the cut.
    ClientToScreen(window, &origin);
    RECT r{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    r = Intersect(r, screen);
    if (!Empty(r)) out.push_back(r);
    return out;
  }
  // Meant to be called twice: without a buffer it only reports the size needed, and with one that
  // is too small it reports the size and DDERR_REGIONTOOSMALL.
  HRESULT GetClipList(const RECT* clip, RGNDATA* data, DWORD* size) override {
    if (!size) return DDERR_INVALIDPARAMS;
    if (HostCallFails("GetClipList")) return DDERR_NOCLIPLIST;
    // With neither a list nor a window there is nothing to report, which differs from a list that
    // happens to be empty.
    if (!fixed && !window) return DDERR_NOCLIPLIST;
    std::vector<RECT> rects;
    for (RECT r : Rectangles()) {
      if (clip) r = Intersect(r, *clip);
      if (!Empty(r)) rects.push_back(r);
    }
    DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!data) {
      *size = needed;
      return DD_OK;
    }
    if (*size < needed) {
      *size = needed;
      return DDERR_REGIONTOOSMALL;
    }
    RECT bound{0, 0, 0, 0};
    // The first rectangle starts the bound. Growing it from the zero rectangle would always pull
    // it to the screen's corner.
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT& r = rects[i];
      bound = i == 0 ? r : RECT{std::min(bound.left, r.left), std::min(bound.top, r.top), std::max(bound.right, r.right),
                                std::max(bound.bottom, r.bottom)};
    }
    data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects.size()),
                              static_cast<DWORD>(rects.size() * sizeof(RECT)), bound};
    if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return DD_OK;
  }
};

// One block of pixels with its description. It owns references to its clipper, palette and back
// buffer, while the pointers to its parent and Z-buffer are not counted.
class Surface final : public Counted<IDirectDrawSurface>, public HostSurfaceView {
 public:
  DDSURFACEDESC desc{};
  // Empty when the caller supplied the memory. The description points into it, so it must not be
  // resized after creation.
  std::vector<uint8_t> own;
  // Set by a mode change or HostLoseSurfaces and cleared by Restore; until then Lock, Blt and Flip
  // refuse the surface.
  bool lost = false;
  // Counts nested locks. While it is above zero Blt and Flip answer DDERR_SURFACEBUSY.
  int locks = 0;
  Surface* attached = nullptr;  // the back buffer of a flip chain
  Surface* parent = nullptr;    // the primary a back buffer belongs to
  IDirectDrawSurface* zBuffer = nullptr;  // an attached Z-buffer (not owned: it lives as its owner keeps it)
  Clipper* clipper = nullptr;
  Palette* palette = nullptr;
  bool hasSourceKey = false;
  DDCOLORKEY sourceKey{};
  // Stays zero for system memory, for the primary and for its back buffer, which are not charged.
  uint64_t videoBytes = 0;  // taken from the driver's video memory

  // Every surface is in the shared list from birth to death, so mode changes and HostLoseSurfaces
  // can reach it.
  Surface() { HostDisplay().surfaces.push_back(this); }
  ~Surface() override {
    // The layer may still be writing into this memory, which is freed right after the destructor,
    // so it has to finish first.
    GlFinishPictures();
    // A later surface can receive the same address, so whatever the layer remembers of these
    // pixels must be forgotten, and likewise the texture record kept by address.
    NoteWritten();
    HostD3DSurfaceGone(this);
    // Z-buffers are attached without a reference, so any surface still pointing here would be left
    // with a dead pointer.
    for (IDirectDrawSurface* other : HostDisplay().surfaces)
      if (static_cast<Surface*>(other)->zBuffer == this) static_cast<Surface*>(other)->zBuffer = nullptr;
    // Takes at most what is counted: HostDisplayReset sets the count to zero while surfaces may
    // still live, and the unsigned value would otherwise wrap.
    HostDisplay().videoMemoryUsed -= std::min(HostDisplay().videoMemoryUsed, videoBytes);
    auto& list = HostDisplay().surfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (HostDisplay().primary == this) HostDisplay().primary = nullptr;
    if (clipper) clipper->Release();
    if (palette) palette->Release();
    if (parent) parent->attached = nullptr;
    if (attached) {
      // The back buffer's own destructor writes to its parent, so that link is cut before the
      // Release.
      attached->parent = nullptr;
      attached->Release();
    }
  }

  // HostSurfaceView
  int Width() const override { return static_cast<int>(desc.dwWidth); }
  int Height() const override { return static_cast<int>(desc.dwHeight); }
  LONG Pitch() const override { return desc.lPitch; }
  const uint8_t* Pixels() const override {
    // A reader of the screen must see the finished frame, not one that is still on its way.
    GlFinishPictures();
    return static_cast<const uint8_t*>(desc.lpSurface);
  }
  const DDPIXELFORMAT& Format() const override { return desc.ddpfPixelFormat; }
  const PALETTEENTRY* PaletteEntries() const override { return palette ? palette->entries : nullptr; }

  int BytesPerPixel() const { return static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8); }

  // Fills a rectangle with the low bytes of `colour`, a whole row at a time: by memset where the
  // pixel's bytes are all one value (the clears), else by a 64-byte block of the pattern copied
  // along the row (2- and 4-byte pixels), else pixel by pixel.
  void FillRows(const RECT& c, uint32_t colour) {
    const int bpp = BytesPerPixel();
    const size_t n = static_cast<size_t>(c.right - c.left), bytes = n * static_cast<size_t>(bpp);
    uint8_t pixel[4];
    std::memcpy(pixel, &colour, sizeof pixel);  // the pixel's bytes as written: the low bytes first
    // Decides on the cheapest way to fill: the 16-bit colours 0x0000 and 0x7B7B can go through
    // memset, while 0xF81F has two different bytes and needs the block.
    const bool oneByte = std::all_of(pixel, pixel + bpp, [&](uint8_t b) { return b == pixel[0]; });
    alignas(64) uint8_t block[64];
    if (bpp == 2 || bpp == 4)
      for (int i = 0; i < 64; i += bpp) std::memcpy(block + i, &colour, static_cast<size_t>(bpp));
    for (LONG y = c.top; y < c.bottom; ++y) {
      uint8_t* p = Row(y) + static_cast<ptrdiff_t>(c.left) * bpp;
      if (oneByte) {
        std::memset(p, pixel[0], bytes);
      } else if (bpp == 2 || bpp == 4) {
        size_t i = 0;
        for (; i + sizeof block <= bytes; i += sizeof block) std::memcpy(p + i, block, sizeof block);
        // The rest of the row, shorter than one block: 100 pixels of 16 bits are 200 bytes, three
        // blocks and then 8 bytes. It starts on a whole pixel because 64 is a multiple of both
        // pixel sizes.
        std::memcpy(p + i, block, bytes - i);
      } else {
        // Three-byte pixels come here, as 64 bytes do not hold a whole number of them.
        for (size_t x = 0; x < n; ++x, p += bpp) std::memcpy(p, &colour, static_cast<size_t>(bpp));
      }
    }
  }
  // What the OpenGL layer is told of this surface's pixels: a 16-bit surface filled whole holds one
  // colour until anything else writes into it (a frame begun from it then starts with a clear
  // instead of an upload); every other write makes it forget.
  void NoteFill(const std::vector<RECT>& clips, uint32_t colour) {
    const RECT b = Bounds();
    // Only a single clip equal to the bounds counts as whole. Several clips that together cover
    // the surface are treated as an ordinary write, which costs an upload but is still correct.
    const bool whole = clips.size() == 1 && clips[0].left == b.left && clips[0].top == b.top &&
                       clips[0].right == b.right && clips[0].bottom == b.bottom;
    if (whole && BytesPerPixel() == 2)
      GlNotePictureFilled(desc.lpSurface, Width(), Height(), Pitch(), static_cast<uint16_t>(colour));
    else
      NoteWritten();
  }
  void NoteWritten() const { GlNotePictureWritten(desc.lpSurface); }
  // Does not check y; callers pass rows already cut to the bounds.
  uint8_t* Row(LONG y) { return static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch; }
  RECT Bounds() const { return RECT{0, 0, static_cast<LONG>(desc.dwWidth), static_cast<LONG>(desc.dwHeight)}; }
  bool IsPrimary() const { return (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }

  HRESULT Blt(const RECT* destRect, IDirectDrawSurface* sourceI, const RECT* sourceRect, DWORD flags,
              const DDBLTFX* fx) override;
  // Copies the back buffer to the front and does not swap the two, so each surface keeps its
  // memory and the back buffer keeps its picture.
  HRESULT Flip(IDirectDrawSurface*, DWORD) override {
    if (HostCallFails("Flip")) return DDERR_GENERIC;
    if (StillDrawing()) return DDERR_WASSTILLDRAWING;
    if (!IsPrimary() || !attached) return DDERR_NOTFLIPPABLE;
    if (lost || attached->lost) return DDERR_SURFACELOST;
    if (locks || attached->locks) return DDERR_SURFACEBUSY;
    GlFinishPictures();
    for (LONG y = 0; y < Height(); ++y)
      std::memcpy(Row(y), attached->Row(y), static_cast<size_t>(Width()) * BytesPerPixel());
    NoteWritten();
    deviceScreenShown = false;
    HostNotePresent(Bounds());
    return DD_OK;
  }
  // A texture surface also answers as the Direct3D texture of its texels.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Each successful query makes a new Texture object, which in turn holds a reference to this
    // surface.
    if (iid == IID_IDirect3DTexture2 && (desc.ddsCaps.dwCaps & DDSCAPS_TEXTURE)) {
      *object = HostD3DTextureOf(this);
      return *object ? DD_OK : E_NOINTERFACE;
    }
    return E_NOINTERFACE;
  }
  HRESULT AddAttachedSurface(IDirectDrawSurface* surface) override {
    // A surface takes one Z-buffer and cannot be its own.
    if (!surface || surface == this || zBuffer) return DDERR_INVALIDPARAMS;
    if (HostCallFails("AddAttachedSurface")) return DDERR_GENERIC;
    DDSCAPS caps{};
    surface->GetCaps(&caps);
    if (!(caps.dwCaps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDPARAMS;
    // No reference is taken; the Z-buffer's destructor clears this pointer when it goes first.
    zBuffer = surface;
    return DD_OK;
  }
  HRESULT GetAttachedSurface(const DDSCAPS* caps, IDirectDrawSurface** out) override {
    if (!caps || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The back buffer is the only attachment that can be asked for here.
    if (!attached || !(caps->dwCaps & DDSCAPS_BACKBUFFER)) return DDERR_NOTFOUND;
    // The caller receives a reference of its own and must release it.
    attached->AddRef();
    *out = attached;
    return DD_OK;
  }
  HRESULT GetCaps(DDSCAPS* caps) override {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = desc.ddsCaps;
    return DD_OK;
  }
  HRESULT GetClipper(IDirectDrawClipper** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = clipper;
    if (!clipper) return DDERR_NOTFOUND;
    clipper->AddRef();
    return DD_OK;
  }
  HRESULT GetPalette(IDirectDrawPalette** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = palette;
    if (!palette) return DDERR_NOTFOUND;
    palette->AddRef();
    return DD_OK;
  }
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override {
    if (!format) return DDERR_INVALIDPARAMS;
    *format = desc.ddpfPixelFormat;
    return DD_OK;
  }
  HRESULT GetSurfaceDesc(DDSURFACEDESC* out) override {
    if (!out || out->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    *out = desc;
    // The pixel address is left out on purpose of the description, as it is given only for the
    // time of a lock.
    out->lpSurface = nullptr;
    out->dwFlags &= ~DDSD_LPSURFACE;
    return DD_OK;
  }
  HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Lock(const RECT* rect, DDSURFACEDESC* out, DWORD, HANDLE) override {
    if (!out || out->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    if (HostCallFails("Lock")) return DDERR_GENERIC;
    if (StillDrawing()) return DDERR_WASSTILLDRAWING;
    if (lost) return DDERR_SURFACELOST;
    RECT r = rect ? *rect : Bounds();
    // The rectangle must have an area and lie inside the surface; it is refused and not trimmed.
    if (!Inside(r, Bounds())) return DDERR_INVALIDRECT;
    GlFinishPictures();  // a 3D frame may still be coming into the memory (as DDLOCK_WAIT)
    *out = desc;
    out->dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
    // Points at the rectangle's first pixel. For a corner at 10,2 in a 16-bit surface with a pitch
    // of 1280 that is 2 * 1280 + 10 * 2 = 2580 bytes in.
    out->lpSurface = Row(r.top) + static_cast<ptrdiff_t>(r.left) * BytesPerPixel();
    // What a lock writes is forgotten at its unlock; a second lock may meet the first one's writes.
    if (locks) NoteWritten();
    // Raised only when every check has passed, so a failed Lock must not be followed by an Unlock.
    ++locks;
    return DD_OK;
  }
  HRESULT Unlock(LPVOID) override {
    // The address passed in is ignored; only the count of locks matters.
    if (!locks) return DDERR_NOTLOCKED;
    --locks;
    NoteWritten();
    // What is written straight into the screen is shown as it is written.
    if (IsPrimary()) deviceScreenShown = false;
    // A lock does not record what was written, so the whole area that may show is announced: the
    // bound of the clipper's rectangles if it has any, else the full surface.
    if (IsPrimary()) HostNotePresent(clipper && !clipper->Rectangles().empty() ? ClipBound() : Bounds());
    return DD_OK;
  }
  HRESULT Restore() override {
    if (HostCallFails("Restore")) return DDERR_GENERIC;
    // Only the marks are cleared, here and on the back buffer; the pixels are not touched.
    lost = false;
    if (attached) attached->lost = false;
    return DD_OK;
  }
  HRESULT SetClipper(IDirectDrawClipper* c) override {
    // The new clipper gains its reference before the old one loses its own, so setting the same
    // clipper again cannot destroy it. SetPalette keeps the same order.
    if (c) c->AddRef();
    if (clipper) clipper->Release();
    clipper = static_cast<Clipper*>(c);
    return DD_OK;
  }
  HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) override {
    if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
    // A null key takes the source key away, after which a blit with DDBLT_KEYSRC fails.
    hasSourceKey = key != nullptr;
    if (key) sourceKey = *key;
    return DD_OK;
  }
  HRESULT SetPalette(IDirectDrawPalette* p) override {
    // Only 8-bit surfaces can carry a palette; null removes the one in place on any surface.
    if (p && desc.ddpfPixelFormat.dwRGBBitCount != 8) return DDERR_INVALIDPIXELFORMAT;
    if (p) p->AddRef();
    if (palette) palette->Release();
    palette = static_cast<Palette*>(p);
    return DD_OK;
  }

  // The smallest rectangle around the visible parts of the clip list. It needs a clipper, which
  // callers check, and gives the zero rectangle when nothing is visible.
  RECT ClipBound() const {
    RECT b{0, 0, 0, 0};
    bool first = true;
    for (const RECT& r : clipper->Rectangles()) {
      RECT c = Intersect(r, Bounds());
      if (Empty(c)) continue;
      b = first ? c : RECT{std::min(b.left, c.left), std::min(b.top, c.top), std::max(b.right, c.right), std::max(b.bottom, c.bottom)};
      first = false;
    }
    return b;
  }
};

// Starts from zero, so the bytes beyond a pixel of one to three bytes stay clear and the value can
// be compared as a number.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(bytes));
  return v;
}

// Fills or copies in four steps: refuse lost, busy or bad input, turn the clipper into a list of
// rectangles, draw each of them, and announce the change if this is the screen.
HRESULT Surface::Blt(const RECT* destRect, IDirectDrawSurface* sourceI, const RECT* sourceRect, DWORD flags,
                     const DDBLTFX* fx) {
  if (HostCallFails("Blt")) return DDERR_GENERIC;
  if (StillDrawing()) return DDERR_WASSTILLDRAWING;
  // Not a checked cast, so the source must be a surface made by this host.
  auto* source = static_cast<Surface*>(sourceI);
  if (lost || (source && source->lost)) return DDERR_SURFACELOST;
  if (locks || (source && source->locks)) return DDERR_SURFACEBUSY;
  GlFinishPictures();
  RECT d = destRect ? *destRect : Bounds();
  if (Empty(d)) return DDERR_INVALIDRECT;
  std::vector<RECT> clips;
  if (clipper) {
    for (const RECT& r : clipper->Rectangles()) {
      // With a clipper the destination may stick out over the edges, as it is cut to the surface
      // here. If nothing is left the blit succeeds without drawing.
      RECT c = Intersect(Intersect(r, d), Bounds());
      if (!Empty(c)) clips.push_back(c);
    }
  } else {
    // Without a clipper nothing trims the rectangle, so it must already fit or the rows would be
    // written outside the memory.
    if (!Inside(d, Bounds())) return DDERR_INVALIDRECT;
    clips.push_back(d);
  }
  const int bpp = BytesPerPixel();
  if (flags & DDBLT_COLORFILL) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    const uint32_t colour = fx->dwFillColor;
    for (const RECT& c : clips) FillRows(c, colour);
    NoteFill(clips, colour);
    return DD_OK;
  }
  if (!source) return DDERR_INVALIDPARAMS;
  RECT s = sourceRect ? *sourceRect : source->Bounds();
  if (!Inside(s, source->Bounds())) return DDERR_INVALIDRECT;
  // Pixels are copied as raw bytes without conversion, so both sides need the same size.
  if (source->BytesPerPixel() != bpp) return DDERR_INVALIDPIXELFORMAT;
  bool keyed = false;
  DDCOLORKEY key{};
  // A key given with the call goes before the one stored on the source when both flags are set.
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    keyed = true;
    key = fx->ddckSrcColorkey;
  } else if (flags & DDBLT_KEYSRC) {
    if (!source->hasSourceKey) return DDERR_NOCOLORKEY;
    keyed = true;
    key = source->sourceKey;
  }
  // A blit within one surface reads a copy, so overlapping rectangles come out right.
  std::vector<uint8_t> copy;
  const uint8_t* srcBase = static_cast<const uint8_t*>(source->desc.lpSurface);
  LONG srcPitch = source->desc.lPitch;
  if (source == this) {
    // The copy holds just the source rectangle, with rows packed tightly.
    srcPitch = (s.right - s.left) * bpp;
    copy.resize(static_cast<size_t>(srcPitch) * (s.bottom - s.top));
    for (LONG y = s.top; y < s.bottom; ++y)
      std::memcpy(&copy[static_cast<size_t>(y - s.top) * srcPitch], Row(y) + static_cast<ptrdiff_t>(s.left) * bpp,
                  static_cast<size_t>(srcPitch));
    // Shifts the base so that the loops below can go on using the surface's own coordinates. For a
    // source corner at 10,20 with 2-byte pixels it lies 20 rows and 20 bytes before the copy, so
    // the pixel at 10,20 lands on its first byte.
    srcBase = copy.data() - static_cast<ptrdiff_t>(s.top) * srcPitch - static_cast<ptrdiff_t>(s.left) * bpp;
  }
  // 64-bit, because behind a clipper the destination rectangle can be far larger than the surface
  // and the products below must not overflow.
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  // Four bytes need their own case, since shifting a 32-bit 1 by 32 is undefined. Two bytes give
  // 0xFFFF.
  const uint32_t mask = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
  for (const RECT& c : clips) {
    for (LONG y = c.top; y < c.bottom; ++y) {
      // Picks the nearest row above without blending: when 100 rows are stretched to 200,
      // destination row 51 reads source row 25. Counting from the whole destination and not from
      // the clip keeps the scale the same in every clip.
      LONG sy = static_cast<LONG>(s.top + (y - d.top) * sh / dh);
      const uint8_t* srow = srcBase + static_cast<ptrdiff_t>(sy) * srcPitch;
      uint8_t* drow = Row(y);
      // With equal widths and no key a row needs no work per pixel, even when the height is
      // stretched.
      if (!keyed && dw == sw) {
        std::memcpy(drow + static_cast<ptrdiff_t>(c.left) * bpp,
                    srow + static_cast<ptrdiff_t>(s.left + (c.left - d.left)) * bpp,
                    static_cast<size_t>(c.right - c.left) * bpp);
        continue;
      }
      for (LONG x = c.left; x < c.right; ++x) {
        LONG sx = static_cast<LONG>(s.left + (x - d.left) * sw / dw);
        const uint8_t* sp = srow + static_cast<ptrdiff_t>(sx) * bpp;
        if (keyed) {
          uint32_t v = ReadPixel(sp, bpp) & mask;
          // Both ends of the key range are included. A matching pixel is skipped, so the
          // destination shows through.
          if (v >= (key.dwColorSpaceLowValue & mask) && v <= (key.dwColorSpaceHighValue & mask)) continue;
        }
        std::memcpy(drow + static_cast<ptrdiff_t>(x) * bpp, sp, static_cast<size_t>(bpp));
      }
    }
  }
  NoteWritten();
  if (IsPrimary()) {
    // Only the part that can have changed is announced: the clip's bound cut to the destination,
    // or the destination itself.
    RECT shown = clipper ? ClipBound() : d;
    if (clipper) shown = Intersect(shown, d);
    deviceScreenShown = false;
    HostNotePresent(shown);
  }
  return DD_OK;
}

// One driver of the profile. It keeps only the driver's index and looks the profile up at each
// call, while mode and ownership live in the shared display state.
class DirectDraw final : public Counted<IDirectDraw> {
 public:
  // A second interface of one object counts its own references and keeps the first alive.
  explicit DirectDraw(size_t driverIndex, DirectDraw* first = nullptr) : driver_(driverIndex), first_(first) {
    if (first_) first_->AddRef();
  }
  ~DirectDraw() override {
    // An owner that goes without giving up the exclusive level must not leave the screen in its
    // mode.
    if (HostDisplay().exclusiveOwner == this) {
      HostDisplay().exclusiveOwner = nullptr;
      HostDisplaySetDesktopMode();
    }
    if (first_) first_->Release();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (HostCallFails("QueryInterface")) return E_NOINTERFACE;
    if (iid == IID_IDirectDraw) {
      AddRef();
      *object = static_cast<IDirectDraw*>(this);
      return DD_OK;
    }
    // The new interface refers to the very first object even when asked of a later one, so
    // references never form a chain.
    if (iid == IID_IDirectDraw2) {
      *object = static_cast<IDirectDraw*>(new DirectDraw(driver_, first_ ? first_ : this));
      return DD_OK;
    }
    if (iid == IID_IDirect3D2) {
      *object = HostCreateDirect3D(driver_);
      return *object ? DD_OK : E_NOINTERFACE;
    }
    return E_NOINTERFACE;
  }

  HRESULT CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HostCallFails("CreateClipper")) return DDERR_OUTOFMEMORY;
    *out = new Clipper;
    return DD_OK;
  }

  HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Only 8-bit palettes are made, and the caller must supply all 256 entries.
    if (!(flags & DDPCAPS_8BIT) || !entries) return DDERR_INVALIDPARAMS;
    if (HostCallFails("CreatePalette")) return DDERR_OUTOFMEMORY;
    auto* p = new Palette;
    std::copy(entries, entries + 256, p->entries);
    *out = p;
    return DD_OK;
  }

  HRESULT CreateSurface(DDSURFACEDESC* d, IDirectDrawSurface** out, IUnknown* outer) override;

  // Lists the driver's modes in profile order; each filter field counts only if its flag is set.
  HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC* filter, LPVOID context, LPDDENUMMODESCALLBACK callback) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    const HostMachineProfile* p = Profile();
    if (!p) return DDERR_GENERIC;
    for (const HostDisplayMode& m : p->drivers[driver_].modes) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
      d.dwWidth = static_cast<DWORD>(m.width);
      d.dwHeight = static_cast<DWORD>(m.height);
      // Bytes in a row without padding: 640 pixels of 16 bits give 1280.
      d.lPitch = m.width * (m.bits / 8);
      d.ddpfPixelFormat = HostModePixelFormat(*p, m.bits);
      if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != d.dwWidth) continue;
      if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != d.dwHeight) continue;
      if (callback(&d, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
  }

  HRESULT GetAvailableVidMem(const DDSCAPS*, DWORD* total, DWORD* free) override {
    const HostMachineProfile* p = Profile();
    if (!p) return DDERR_GENERIC;
    DWORD all = p->videoMemoryKb * 1024u;
    if (total) *total = all;
    // Compared before subtracting, as the unsigned difference would wrap if more were in use than
    // a new profile offers.
    if (free) *free = all > HostDisplay().videoMemoryUsed ? all - HostDisplay().videoMemoryUsed : 0;
    return DD_OK;
  }

  HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) override {
    // Both sizes are checked before either structure is written, so a refused call changes
    // nothing.
    if ((hardware && hardware->dwSize != sizeof(DDCAPS)) || (emulation && emulation->dwSize != sizeof(DDCAPS)))
      return DDERR_INVALIDPARAMS;
    const HostMachineProfile* p = Profile();
    if (!p) return DDERR_GENERIC;
    for (DDCAPS* c : {hardware, emulation}) {
      if (!c) continue;
      *c = DDCAPS{};
      c->dwSize = sizeof(DDCAPS);
      c->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY;
    }
    // Only the hardware half reports video memory; for emulation both amounts stay zero.
    if (hardware) {
      hardware->dwVidMemTotal = p->videoMemoryKb * 1024u;
      GetAvailableVidMem(nullptr, nullptr, &hardware->dwVidMemFree);
    }
    return DD_OK;
  }

  HRESULT GetDisplayMode(DDSURFACEDESC* d) override {
    if (!d || d->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    const HostDisplayState& s = HostDisplay();
    *d = DDSURFACEDESC{};
    d->dwSize = sizeof *d;
    d->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d->dwWidth = static_cast<DWORD>(s.width);
    d->dwHeight = static_cast<DWORD>(s.height);
    d->lPitch = s.width * static_cast<LONG>(s.format.dwRGBBitCount / 8);
    d->ddpfPixelFormat = s.format;
    return DD_OK;
  }

  HRESULT RestoreDisplayMode() override {
    // Only the exclusive owner may do this, and it remains the owner afterwards.
    if (HostDisplay().exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
    HostDisplaySetDesktopMode();
    return DD_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (HostCallFails("SetCooperativeLevel")) return DDERR_GENERIC;
    HostDisplayState& s = HostDisplay();
    if (flags & DDSCL_EXCLUSIVE) {
      // The exclusive level needs the full-screen flag and an existing window. Only one object can
      // hold it, and the holder may ask again, for example with another window.
      if (!(flags & DDSCL_FULLSCREEN) || !IsWindow(window)) return DDERR_INVALIDPARAMS;
      if (s.exclusiveOwner && s.exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
      s.exclusiveOwner = this;
      window_ = window;
      return DD_OK;
    }
    if (!(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
    // Going back to the normal level gives up ownership and restores the desktop mode; for any
    // other object it changes nothing.
    if (s.exclusiveOwner == this) {
      s.exclusiveOwner = nullptr;
      HostDisplaySetDesktopMode();
    }
    return DD_OK;
  }

  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD, DWORD) override {
    if (HostCallFails("SetDisplayMode")) return DDERR_GENERIC;
    const HostMachineProfile* p = Profile();
    if (!p) return DDERR_GENERIC;
    // Requires the exclusive level and a profile that allows full screen; the same error covers
    // both.
    if (HostDisplay().exclusiveOwner != this || !p->fullScreen) return DDERR_NOEXCLUSIVEMODE;
    // Width, height and depth must all equal a listed mode, as no near match is chosen.
    for (const HostDisplayMode& m : p->drivers[driver_].modes)
      if (static_cast<DWORD>(m.width) == width && static_cast<DWORD>(m.height) == height &&
          static_cast<DWORD>(m.bits) == bits) {
        HostDisplaySetMode(m.width, m.height, HostModePixelFormat(*p, m.bits));
        // The exclusive window covers the whole screen from its corner, wherever it stood as a
        // window before: its client area is the screen, and the cursor's screen point is the mode's.
        if (IsWindow(window_)) SetWindowPos(window_, nullptr, 0, 0, m.width, m.height, SWP_NOZORDER | SWP_NOACTIVATE);
        return DD_OK;
      }
    return DDERR_UNSUPPORTEDMODE;
  }

  // Returns at once, without waiting.
  HRESULT WaitForVerticalBlank(DWORD, HANDLE) override { return DD_OK; }

 private:
  // Gives null when the profile is missing or no longer has this driver. Callers index the driver
  // list only after this check.
  const HostMachineProfile* Profile() const {
    const HostMachineProfile* p = HostMachineProfileInUse(nullptr);
    // The profile may have been replaced by a smaller one since this object was made.
    return p && driver_ < p->drivers.size() ? p : nullptr;
  }
  size_t driver_;
  // Null for an object from DirectDrawCreate; otherwise the object this interface was asked from,
  // or that one's own first, held by a reference.
  DirectDraw* first_;
  HWND window_ = nullptr;  // the window of the exclusive cooperative level
};

// Checks everything before it allocates, so a refusal leaves the display state and the caller's
// description unchanged. On success the final caps are written back into the description.
HRESULT DirectDraw::CreateSurface(DDSURFACEDESC* d, IDirectDrawSurface** out, IUnknown* outer) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!d || d->dwSize != sizeof(DDSURFACEDESC) || !(d->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  if (HostCallFails("CreateSurface")) return DDERR_OUTOFMEMORY;
  // A Z-buffer of one depth can be refused on its own ("CreateZBuffer16", 24, 32).
  if ((d->ddsCaps.dwCaps & DDSCAPS_ZBUFFER) &&
      ((d->dwFlags & DDSD_ZBUFFERBITDEPTH) == 0 ||
       HostCallFails(("CreateZBuffer" + std::to_string(d->dwZBufferBitDepth)).c_str())))
    return DDERR_INVALIDPIXELFORMAT;
  HostDisplayState& s = HostDisplay();
  DWORD caps = d->ddsCaps.dwCaps;
  // A request that names no kind of memory gets video memory and is then charged for it.
  if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))) caps |= DDSCAPS_VIDEOMEMORY;
  if (caps & DDSCAPS_VIDEOMEMORY) caps |= DDSCAPS_LOCALVIDMEM;
  DWORD width, height;
  // The primary always has the display's format; other surfaces have it unless they bring their
  // own.
  DDPIXELFORMAT format = s.format;
  bool chain = false;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    // There is one primary for the whole display, whichever DirectDraw object made it.
    if (s.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    chain = (caps & DDSCAPS_FLIP) != 0;
    if (chain) {
      // A flip chain needs the exclusive level and exactly one back buffer. The inner choice tells
      // which of the two was missing.
      if (s.exclusiveOwner != this || !(d->dwFlags & DDSD_BACKBUFFERCOUNT) || d->dwBackBufferCount != 1)
        return s.exclusiveOwner != this ? DDERR_NOEXCLUSIVEMODE : DDERR_INVALIDPARAMS;
      caps |= DDSCAPS_FRONTBUFFER;
    }
    width = static_cast<DWORD>(s.width);
    height = static_cast<DWORD>(s.height);
  } else {
    if ((d->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    width = d->dwWidth;
    height = d->dwHeight;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return DDERR_INVALIDPARAMS;
    if (d->dwFlags & DDSD_PIXELFORMAT) {
      format = d->ddpfPixelFormat;
      DWORD bits = format.dwRGBBitCount;
      if (format.dwSize != sizeof(DDPIXELFORMAT) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return DDERR_INVALIDPIXELFORMAT;
    }
  }
  const DWORD bpp = format.dwRGBBitCount / 8;
  // 64-bit, and limited to 256 MiB: the largest sides, 16384 by 16384, at 32 bits would need four
  // times that.
  uint64_t bytes = static_cast<uint64_t>(width) * height * bpp;
  if (bytes > (uint64_t{1} << 28)) return DDERR_OUTOFMEMORY;
  const bool client = (d->dwFlags & DDSD_LPSURFACE) != 0;
  // Memory from the caller needs an address and a pitch that holds a full row, and it cannot serve
  // a chain, whose two surfaces would share it.
  if (client && (chain || !d->lpSurface || !(d->dwFlags & DDSD_PITCH) || d->lPitch < static_cast<LONG>(width * bpp)))
    return DDERR_INVALIDPARAMS;
  // The primary stands for the screen itself and takes nothing from the budget.
  if ((caps & DDSCAPS_VIDEOMEMORY) && !(caps & DDSCAPS_PRIMARYSURFACE)) {
    const HostMachineProfile* p = Profile();
    uint64_t total = p ? uint64_t{p->videoMemoryKb} * 1024 : 0;
    uint64_t need = bytes * (chain ? 2 : 1);
    if (s.videoMemoryUsed + need > total) return DDERR_OUTOFMEMORY;
  }

  // Builds one surface from the values settled above; a chain calls it twice, with different caps.
  auto make = [&](DWORD surfaceCaps) {
    auto* surface = new Surface;
    surface->desc.dwSize = sizeof(DDSURFACEDESC);
    surface->desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    surface->desc.dwWidth = width;
    surface->desc.dwHeight = height;
    surface->desc.ddpfPixelFormat = format;
    surface->desc.ddsCaps.dwCaps = surfaceCaps;
    if (client) {
      surface->desc.lPitch = d->lPitch;
      surface->desc.lpSurface = d->lpSurface;
    } else {
      // Rows of whole 4-byte words; the memory stays where it is for the surface's life.
      surface->desc.lPitch = static_cast<LONG>((width * bpp + 3) & ~3u);
      // The pitch rounds 6 bytes for three 16-bit pixels up to 8. The memory starts out as zeros.
      surface->own.assign(static_cast<size_t>(surface->desc.lPitch) * height, 0);
      surface->desc.lpSurface = surface->own.data();
    }
    return surface;
  };
  Surface* surface = make(caps);
  // Remembered on the surface so that its destructor gives back the same amount.
  if ((caps & DDSCAPS_VIDEOMEMORY) && !(caps & DDSCAPS_PRIMARYSURFACE)) surface->videoBytes = bytes;
  if (chain) {
    // The back buffer keeps the memory flags of the front but is neither primary nor front, so
    // IsPrimary is false for it.
    DWORD backCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
    // The reference from creation belongs to the front surface, which releases it in its
    // destructor.
    surface->attached = make(backCaps);
    surface->attached->parent = surface;
  }
  s.videoMemoryUsed += surface->videoBytes;
  if (caps & DDSCAPS_PRIMARYSURFACE) s.primary = surface;
  d->ddsCaps.dwCaps = caps;
  *out = surface;
  return DD_OK;
}

void ShowOnScreen(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, GlPixelFormat format) {
  HostShowDeviceFrame(pixels, width, height, pitch, format == GL_PIXELS_555 ? 1 : 0);
}
// The OpenGL layer's devices with a display of their own show their frames here.
const bool screenHookRegistered = (GlSetScreenHook(&ShowOnScreen), true);
// While the program sleeps (its wait for the next ticks), an open 3D frame is drawn.
const bool sleepHookRegistered = (HostSetSleepHook(&GlDrawOpenFrame), true);

// Reset hook: registered once this file is part of the program.
const bool resetRegistered = (HostAddResetHook(&HostDisplayReset), true);

}  // namespace

// A local static is built at its first use, so the registrations above and surfaces made at any
// time find it ready.
HostDisplayState& HostDisplay() {
  static HostDisplayState state;
  return state;
}

void HostDisplaySetMode(int width, int height, const DDPIXELFORMAT& format) {
  HostDisplayState& s = HostDisplay();
  // Only size and depth count as a change. Other colour masks at the same depth are stored, but no
  // surface is lost and no message is sent.
  bool changed = s.width != width || s.height != height || s.format.dwRGBBitCount != format.dwRGBBitCount;
  s.width = width;
  s.height = height;
  s.format = format;
  if (!changed) return;
  // A new display mode takes the screen memory from every surface that lives in it.
  for (IDirectDrawSurface* surface : s.surfaces) {
    auto* x = static_cast<Surface*>(surface);
    // Surfaces in system memory keep their pixels through a mode change.
    if (x->IsPrimary() || (x->desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY)) x->lost = true;
  }
  // The new size is set before the message goes out, so a window that handles it already finds the
  // new screen.
  HostSetScreenSize(width, height);
  HostBroadcast(WM_DISPLAYCHANGE, format.dwRGBBitCount, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void HostDisplaySetDesktopMode() {
  const HostMachineProfile* p = HostMachineProfileInUse(nullptr);
  // With no profile in use, the default values of a fresh one supply the desktop mode.
  HostMachineProfile fallback;
  if (!p) p = &fallback;
  HostDisplaySetMode(p->desktopWidth, p->desktopHeight, HostModePixelFormat(*p, p->desktopBits));
}

void HostLoseSurfaces() {
  for (IDirectDrawSurface* surface : HostDisplay().surfaces) {
    auto* x = static_cast<Surface*>(surface);
    // Like a mode change, but this also takes back buffers that were created in system memory.
    if (x->IsPrimary() || x->parent || (x->desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY)) x->lost = true;
  }
}

// The last device frame goes before the primary while its flag is on. Without either the result is
// null.
const HostSurfaceView* HostScreenSurface() {
  if (deviceScreenShown) return &deviceScreen;
  return static_cast<Surface*>(HostDisplay().primary);
}

bool HostDeviceFrameOnScreen() { return deviceScreenShown; }

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
  (void)resetRegistered;
  if (!callback) return DDERR_INVALIDPARAMS;
  if (HostCallFails("DirectDrawEnumerateA")) return DDERR_GENERIC;
  std::string error;
  const HostMachineProfile* p = HostMachineProfileInUse(&error);
  if (!p) {
    std::fprintf(stderr, "display: %s\n", error.c_str());
    return DDERR_GENERIC;
  }
  // The callback may change the profile; enumerate a copy.
  HostMachineProfile profile = *p;
  for (size_t i = 0; i < profile.drivers.size(); ++i) {
    HostDisplayDriver& d = profile.drivers[i];
    GUID guid = DriverGuid(i);
    // Passes null for a driver without a GUID. The strings belong to the local copy, so the
    // callback must not keep the pointers; a zero return ends the listing.
    if (!callback(d.hasGuid ? &guid : nullptr, d.description.data(), d.name.data(), context)) break;
  }
  return DD_OK;
}

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** object, IUnknown* outer) {
  if (!object) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (HostCallFails("DirectDrawCreate")) return DDERR_GENERIC;
  std::string error;
  const HostMachineProfile* p = HostMachineProfileInUse(&error);
  if (!p) {
    std::fprintf(stderr, "display: %s\n", error.c_str());
    return DDERR_GENERIC;
  }
  HostDisplayState& s = HostDisplay();
  // A width of zero means that no mode was set yet, at the start or after a reset.
  if (s.width == 0) HostDisplaySetDesktopMode();
  for (size_t i = 0; i < p->drivers.size(); ++i) {
    // A GUID must match a driver that has one, while null picks the first driver without one.
    bool match = guid ? (p->drivers[i].hasGuid && *guid == DriverGuid(i)) : !p->drivers[i].hasGuid;
    if (match) {
      *object = new DirectDraw(i);
      return DD_OK;
    }
  }
  // When every driver has a GUID, null falls back to the first.
  if (!guid) {
    *object = new DirectDraw(0);
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT) {
  // The work area is the only setting answered; any other action fails.
  if (action != SPI_GETWORKAREA || !value || HostCallFails("SystemParametersInfoA")) return FALSE;
  const HostMachineProfile* p = HostMachineProfileInUse(nullptr);
  HostMachineProfile fallback;
  *static_cast<RECT*>(value) = p ? p->workArea : fallback.workArea;
  return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// Keeps its own copy of the frame, so the caller's buffer is free again on return. Bad sizes, or a
// pitch shorter than a row, leave the previous picture in place.
void HostShowDeviceFrame(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t format555) {
  if (!pixels || width <= 0 || height <= 0 || width > kHostMaxDisplaySize || height > kHostMaxDisplaySize ||
      pitch < width * 2)
    return;
  deviceScreen.width = width;
  deviceScreen.height = height;
  deviceScreen.format = format555 ? MakePixelFormat(16, 0x7C00, 0x03E0, 0x001F) : MakePixelFormat(16, 0xF800, 0x07E0, 0x001F);
  // Each row is copied without its padding, to match the pitch that DeviceScreen reports.
  deviceScreen.pixels.resize(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y)
    std::memcpy(&deviceScreen.pixels[static_cast<size_t>(y) * width * 2],
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(width) * 2);
  deviceScreenShown = true;
  HostNotePresent(RECT{0, 0, width, height});
}

int HostDisplayLiveObjects() { return liveObjects; }

// Does not touch the list of surfaces or the primary, since living surfaces take themselves out
// when they are destroyed. The zero width makes the next DirectDrawCreate set the desktop mode
// again.
void HostDisplayReset() {
  deviceScreenShown = false;
  HostDisplayState& s = HostDisplay();
  s.exclusiveOwner = nullptr;
  s.presentCount = 0;
  s.lastPresent = RECT{0, 0, 0, 0};
  s.videoMemoryUsed = 0;
  HostClearMachineProfile();
  s.width = 0;
  s.height = 0;
  s.format = DDPIXELFORMAT{};
}
