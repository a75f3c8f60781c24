/*
 * Implements the Direct3D 2 interfaces on top of an OpenGL layer, with the devices and their
 * abilities read from a machine profile. HostCreateDirect3D gives the object that makes devices,
 * viewports and materials; a device then takes BeginScene, any number of DrawPrimitive calls and
 * EndScene, in that order. Render states are only stored when set and are turned into a
 * GlDrawState at each draw, which is also when a changed texture is uploaded. Textures, materials
 * and devices find each other through shared tables keyed by surface address or handle. A dying
 * surface must pass through HostD3DSurfaceGone, or those tables would keep its address.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/d3d/d3d_devices.h"
#include "host/ddraw/machine_profile.h"
#include "host/gl/gl_layer.h"
#include "host/win/faults.h"

namespace {

// Handed to HostComObject by reference as a template argument, so all classes built through
// Counted share this one count: the base constructor raises it and the base destructor lowers it.
int liveObjects = 0;
// Holds the SetRenderState calls in order, refused ones included, since the last successful
// CreateDevice.
std::vector<HostRenderStateChange> renderStateLog;
// Counts DrawPrimitive calls that reached GlDraw, not triangles: one fan of six vertices adds 1.
int primitivesDrawn = 0;

template <class Interface>
using Counted = HostComObject<Interface, liveObjects>;

bool Has(const HostDevice3D& d, const char* word) {
  return std::find(d.features.begin(), d.features.end(), word) != d.features.end();
}

// Packs both indices into the first field: driver 1, device 2 gives 0x3D3D0012. FindDevice
// rebuilds the same values to recognise a GUID, so the formula must stay the same for enumeration
// and creation.
GUID DeviceGuid(size_t driver, size_t device) {
  return GUID{0x3D3D0000u + static_cast<DWORD>(driver * 16 + device), 0x5E5E, 0x11D1, {0x9A, 0x5E, 0, 0, 0, 0, 0, 3}};
}

DDPIXELFORMAT Format(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  DDPIXELFORMAT f{};
  // Consumers check the size: DirectDraw::CreateSurface refuses a pixel format whose dwSize is
  // wrong.
  f.dwSize = sizeof f;
  f.dwFlags = flags;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = a;
  return f;
}

// The order of each list is the order in which EnumTextureFormats offers the formats. When a
// device has both words, "only565" wins because it is tested first.
std::vector<DDPIXELFORMAT> DeviceFormats(const HostDevice3D& d) {
  const DDPIXELFORMAT palette8 = Format(DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0);
  const DDPIXELFORMAT f565 = Format(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0);
  const DDPIXELFORMAT f1555 = Format(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  const DDPIXELFORMAT f4444 = Format(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  if (Has(d, "only565")) return {f565};
  if (Has(d, "noalphatextures")) return {palette8, f565};
  return {palette8, f565, f1555, f4444};
}

// The spec is a copy, so a device keeps its features even if the profile is replaced while it
// lives.
struct ProfileDevice {
  size_t driver = 0, index = 0;
  HostDevice3D spec;
};

// Looks only among the devices of one driver and writes the result only when it returns true.
bool FindDevice(size_t driver, REFGUID guid, ProfileDevice* out) {
  const HostMachineProfile* p = HostMachineProfileInUse(nullptr);
  if (!p || driver >= p->drivers.size()) return false;
  const auto& list = p->drivers[driver].devices3d;
  for (size_t i = 0; i < list.size(); ++i)
    if (DeviceGuid(driver, i) == guid) {
      *out = ProfileDevice{driver, i, list[i]};
      return true;
    }
  return false;
}

// ---- Textures: one record per texture surface, with its OpenGL copy ----
struct TextureRecord {
  // Zero until the first draw that needs the texture; GlTextureOf creates it then.
  uint32_t glTexture = 0;
  // Starts one ahead of the uploaded number, so the first use uploads. After that both are 1; a
  // Load makes this 2, and the next draw uploads again and evens them out.
  uint64_t version = 1;
  uint64_t uploaded = 0;
};
// Keyed by the surface and not by the Texture object, so several Texture objects of one surface
// share one OpenGL copy. Entries leave only in HostD3DSurfaceGone, which must happen before the
// address can be used by a new surface.
std::map<IDirectDrawSurface*, TextureRecord>& Textures() {
  static std::map<IDirectDrawSurface*, TextureRecord> textures;
  return textures;
}

// Counts the run of ones after the mask is shifted down to bit 0: 0x07E0 becomes 0x3F, which gives
// 6. A zero mask leaves early, as it has no lowest bit to shift to.
int Width(DWORD mask) {
  if (!mask) return 0;
  mask >>= MaskShift(mask);
  int w = 0;
  while (mask & 1) {
    ++w;
    mask >>= 1;
  }
  return w;
}

// Stretches a channel of any width to 0..255, rounding to the nearest by adding half the divisor.
// In a 5-bit channel 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255.
uint8_t Expand(uint32_t texel, DWORD mask) {
  const int w = Width(mask);
  // An absent channel has to leave here, since its maximum would be zero and the division below
  // would fail.
  if (w == 0) return 0;
  const uint32_t max = (1u << w) - 1;
  const uint32_t v = (texel & mask) >> MaskShift(mask);
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// The surface's texels as RGBA bytes. A texel of value 0 is the colour key (black, transparent).
bool ReadTexels(IDirectDrawSurface* s, std::vector<uint8_t>* rgba, int* width, int* height) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  // Lock refuses a description whose dwSize is not set, so it is filled in first. Locking also
  // waits for a 3D frame that may still be arriving in this memory.
  if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return false;
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
  *width = static_cast<int>(d.dwWidth);
  *height = static_cast<int>(d.dwHeight);
  rgba->assign(static_cast<size_t>(*width) * *height * 4, 0);
  if (bytes == 2) {
    for (int y = 0; y < *height; ++y) {
      // Rows are found by the pitch, which can be larger than the texels: three 16-bit texels take
      // 6 bytes but lie 8 bytes apart in memory the host allocated.
      const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
      for (int x = 0; x < *width; ++x) {
        // Puts the texel together low byte first: the bytes 0x1F, 0xF8 give 0xF81F.
        const uint32_t t = row[2 * x] | (row[2 * x + 1] << 8);
        uint8_t* o = &(*rgba)[(static_cast<size_t>(y) * *width + x) * 4];
        o[0] = Expand(t, f.dwRBitMask);
        o[1] = Expand(t, f.dwGBitMask);
        o[2] = Expand(t, f.dwBBitMask);
        // Only a texel that is entirely zero is the key. In a 1555 surface 0x8000 is also black,
        // but its alpha bit makes it opaque; without an alpha mask every other value is opaque.
        o[3] = t == 0 ? 0 : (f.dwRGBAlphaBitMask ? Expand(t, f.dwRGBAlphaBitMask) : 255);
      }
    }
  }
  s->Unlock(nullptr);
  return true;
}

// The OpenGL texture of a texture surface, brought up to date with its texels.
uint32_t GlTextureOf(IDirectDrawSurface* s) {
  // A surface that was never asked for its texture interface has no record. The 0 returned for it,
  // or for a failed read, makes DrawState draw without a texture.
  auto it = Textures().find(s);
  if (it == Textures().end()) return 0;
  TextureRecord& r = it->second;
  if (r.uploaded != r.version) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // Returning before the versions are evened out leaves the record stale, so the next draw tries
    // the upload again.
    if (!ReadTexels(s, &rgba, &w, &h) || w <= 0 || h <= 0) return 0;
    // Later uploads go into the same OpenGL texture, so its name stays the same for the life of
    // the surface.
    if (!r.glTexture) r.glTexture = GlCreateTexture(w, h, rgba.data());
    else GlUpdateTexture(r.glTexture, w, h, rgba.data());
    r.uploaded = r.version;
  }
  return r.glTexture;
}

class Device;
// Lists the living devices so that HostD3DSurfaceGone can reach them. The pointers are not
// counted; the device's constructor and destructor add and remove them.
std::vector<Device*>& Devices() {
  static std::vector<Device*> devices;
  return devices;
}

// ---- Materials: handles are global and stay with their material ----
std::map<D3DMATERIALHANDLE, D3DMATERIAL>& Materials() {
  // Holds copies of the material values, so Viewport::Clear can look a colour up by handle without
  // touching the Material object.
  static std::map<D3DMATERIALHANDLE, D3DMATERIAL> materials;
  return materials;
}
// Starts at 1 because a handle of 0 means that none was given out. The number only goes up, so the
// handle of a released material is not passed on to the next one.
D3DMATERIALHANDLE nextMaterialHandle = 1;

class Material final : public Counted<IDirect3DMaterial2> {
 public:
  D3DMATERIALHANDLE handle = 0;
  ~Material() override {
    // After this a viewport that still names the handle finds no entry and clears to black.
    if (handle) Materials().erase(handle);
  }
  HRESULT SetMaterial(const D3DMATERIAL* m) override {
    if (!m) return DDERR_INVALIDPARAMS;
    material_ = *m;
    // Refreshes the shared copy as well, so a change made after GetHandle shows in the next clear.
    if (handle) Materials()[handle] = material_;
    return D3D_OK;
  }
  HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* out) override {
    if (!device || !out) return DDERR_INVALIDPARAMS;
    // The number is allotted on the first request and returned again on later ones, whichever
    // device asks.
    if (!handle) handle = nextMaterialHandle++;
    Materials()[handle] = material_;
    *out = handle;
    return D3D_OK;
  }

 private:
  D3DMATERIAL material_{};
};

class Viewport final : public Counted<IDirect3DViewport2> {
 public:
  // Set by AddViewport and cleared by DeleteViewport or the device's destructor. It is not
  // counted: the device holds a reference to the viewport, and one in return would keep both alive
  // for ever.
  Device* device = nullptr;
  D3DVIEWPORT2 view{};
  // Only the handle is kept; the material is looked up at each Clear.
  D3DMATERIALHANDLE background = 0;
  HRESULT SetViewport2(const D3DVIEWPORT2* v) override {
    if (!v) return DDERR_INVALIDPARAMS;
    if (!device) return D3DERR_VIEWPORTHASNODEVICE;
    if (HostCallFails("SetViewport2")) return DDERR_INVALIDPARAMS;
    view = *v;
    return D3D_OK;
  }
  HRESULT SetBackground(D3DMATERIALHANDLE m) override {
    background = m;
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags) override;
};

// Owns a reference to its target and to each attached viewport, while the texture surfaces behind
// its handles are not counted.
class Device final : public Counted<IDirect3DDevice2> {
 public:
  Device(IDirectDrawSurface* target, const ProfileDevice& spec) : target_(target), spec_(spec) {
    target_->AddRef();
    Devices().push_back(this);
    // Worked out once, so GetCaps keeps giving the same answer after a change of profile.
    HostD3DDescribeDevice(spec.spec, &hardware_, &emulation_);
    // The array has no initial values of its own, so every state is zeroed before the ones with
    // another default are set. Together they mean opaque, smooth-shaded, nearest-filtered, wrapped
    // textures with counter-clockwise culling.
    std::fill(std::begin(states_), std::end(states_), 0);
    states_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    states_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    states_[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    states_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    states_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    states_[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    states_[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    states_[D3DRENDERSTATE_TEXTUREADDRESSU] = 1;
    states_[D3DRENDERSTATE_TEXTUREADDRESSV] = 1;
    states_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
  }
  ~Device() override {
    // Leaves the list before the target is released: that release may destroy the surface and run
    // HostD3DSurfaceGone, which calls every listed device.
    Devices().erase(std::remove(Devices().begin(), Devices().end(), this), Devices().end());
    for (Viewport* v : viewports_) {
      // A viewport can outlive the device through the caller's reference; with a null device its
      // calls answer D3DERR_VIEWPORTHASNODEVICE.
      v->device = nullptr;
      v->Release();
    }
    target_->Release();
  }
  IDirectDrawSurface* Target() const { return target_; }

  // The handle of a texture surface on this device.
  D3DTEXTUREHANDLE HandleOf(IDirectDrawSurface* s) {
    // A handle is the slot index plus one, so 0 stays free to mean no texture: the first surface
    // gets 1, the second 2. Asking again for the same surface gives the same handle.
    for (size_t i = 0; i < handles_.size(); ++i)
      if (handles_[i] == s) return static_cast<D3DTEXTUREHANDLE>(i + 1);
    handles_.push_back(s);
    return static_cast<D3DTEXTUREHANDLE>(handles_.size());
  }
  void Forget(IDirectDrawSurface* s) {
    // The slot is emptied and not erased, because erasing would shift the handles of all later
    // surfaces. DrawState takes an empty slot as no texture.
    for (auto& h : handles_)
      if (h == s) h = nullptr;
  }

  HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) override {
    if (hardware) *hardware = hardware_;
    if (emulation) *emulation = emulation_;
    return D3D_OK;
  }
  HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    if (HostCallFails("EnumTextureFormats")) return DDERR_GENERIC;
    for (const DDPIXELFORMAT& f : DeviceFormats(spec_.spec)) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_PIXELFORMAT | DDSD_CAPS;
      d.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
      d.ddpfPixelFormat = f;
      // A callback returning 0 ends the listing early, which still counts as success.
      if (callback(&d, context) == 0) break;
    }
    return D3D_OK;
  }
  HRESULT AddViewport(IDirect3DViewport2* vi) override {
    auto* v = dynamic_cast<Viewport*>(vi);
    // The cast turns away null and foreign objects; the second test keeps a viewport on one device
    // at a time.
    if (!v || v->device) return DDERR_INVALIDPARAMS;
    if (HostCallFails("AddViewport")) return DDERR_INVALIDPARAMS;
    v->AddRef();
    v->device = this;
    viewports_.push_back(v);
    return D3D_OK;
  }
  HRESULT DeleteViewport(IDirect3DViewport2* vi) override {
    auto* v = dynamic_cast<Viewport*>(vi);
    auto it = std::find(viewports_.begin(), viewports_.end(), v);
    if (!v || it == viewports_.end()) return DDERR_INVALIDPARAMS;
    if (HostCallFails("DeleteViewport")) return DDERR_INVALIDPARAMS;
    viewports_.erase(it);
    // The current viewport is a plain pointer, so it must be dropped before the Release below,
    // which may destroy the object.
    if (current_ == v) current_ = nullptr;
    v->device = nullptr;
    v->Release();
    return D3D_OK;
  }
  HRESULT SetCurrentViewport(IDirect3DViewport2* vi) override {
    auto* v = dynamic_cast<Viewport*>(vi);
    // Only a viewport attached to this device qualifies. No further reference is needed, as the
    // list of viewports already holds one.
    if (!v || v->device != this) return DDERR_INVALIDPARAMS;
    if (HostCallFails("SetCurrentViewport")) return DDERR_INVALIDPARAMS;
    current_ = v;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    if (HostCallFails("BeginScene")) return D3DERR_SCENE_BEGIN_FAILED;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (target_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return D3DERR_SCENE_BEGIN_FAILED;
    bool ok = d.ddpfPixelFormat.dwRGBBitCount == 16;
    // The green mask tells the two 16-bit layouts apart: 0x03E0 is five bits wide, 0x07E0 six. The
    // choice is kept because EndScene must name the same layout.
    format_ = d.ddpfPixelFormat.dwGBitMask == 0x03E0 ? GL_PIXELS_555 : GL_PIXELS_565;
    // The first test short-circuits, so the layer is not asked to begin a frame on a target that
    // is not 16 bits deep.
    ok = ok && GlBeginFrame(static_cast<int32_t>(d.dwWidth), static_cast<int32_t>(d.dwHeight), d.lpSurface, d.lPitch,
                            format_);
    // The lock covers only the hand-over. Were it held through the scene, Viewport::Clear could
    // not paint, since Blt refuses a locked surface.
    target_->Unlock(nullptr);
    if (!ok) return D3DERR_SCENE_BEGIN_FAILED;
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    // Cleared before anything can fail, so a new scene can begin even after a failed end.
    inScene_ = false;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    if (target_->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) {
      // The layer's frame has to be ended on this path too; there is just no memory to hand over.
      GlEndFrame(nullptr, 0, format_);
      return D3DERR_SCENE_END_FAILED;
    }
    GlEndFrame(d.lpSurface, d.lPitch, format_);
    target_->Unlock(nullptr);
    // The requested failure is checked only after the frame has been delivered, so the picture is
    // complete even when the call reports an error.
    return HostCallFails("EndScene") ? D3DERR_SCENE_END_FAILED : D3D_OK;
  }
  HRESULT SetRenderState(DWORD state, DWORD value) override {
    // Logged before the range check, so the log also shows states that are then refused.
    renderStateLog.push_back({state, value});
    if (state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    states_[state] = value;
    return D3D_OK;
  }
  HRESULT GetRenderState(DWORD state, DWORD* value) override {
    if (!value || state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    *value = states_[state];
    return D3D_OK;
  }
  HRESULT DrawPrimitive(DWORD primitive, DWORD vertexType, void* vertices, DWORD count, DWORD) override {
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    // Takes only vertices already in screen coordinates, 1 to 4096 of them in one call.
    if (vertexType != D3DVT_TLVERTEX || !vertices || count == 0 || count > 4096) return DDERR_INVALIDPARAMS;
    GlPrimitive kind;
    switch (primitive) {
      case D3DPT_TRIANGLEFAN: kind = GL_PRIM_FAN; break;
      case D3DPT_TRIANGLELIST: kind = GL_PRIM_TRIANGLES; break;
      case D3DPT_LINELIST: kind = GL_PRIM_LINES; break;
      default: return DDERR_INVALIDPARAMS;
    }
    const auto* in = static_cast<const D3DTLVERTEX*>(vertices);
    static std::vector<GlVertex> out;  // the main thread's, kept from call to call
    out.resize(count);
    for (DWORD i = 0; i < count; ++i) {
      const D3DTLVERTEX& v = in[i];
      // Position and texture coordinates pass through unchanged, and the packed ARGB colour is
      // split into fractions: 0x80FF0000 becomes red 1.0, green 0, blue 0 and alpha 128 / 255,
      // about 0.5.
      out[i] = GlVertex{v.sx,
                        v.sy,
                        ((v.color >> 16) & 255) / 255.0f,
                        ((v.color >> 8) & 255) / 255.0f,
                        (v.color & 255) / 255.0f,
                        ((v.color >> 24) & 255) / 255.0f,
                        v.tu,
                        v.tv,
                        0.0f};
    }
    // Built anew for each call, so it reflects the states as they are now. It may upload the
    // texture, which therefore happens before the draw.
    GlDrawState s = DrawState();
    GlDraw(&s, kind, out.data(), static_cast<int32_t>(count));
    ++primitivesDrawn;
    return D3D_OK;
  }

 private:
  static int32_t Factor(DWORD blend) {
    switch (blend) {
      case D3DBLEND_ZERO: return GL_FACTOR_ZERO;
      case D3DBLEND_SRCCOLOR: return GL_FACTOR_SRC_COLOUR;
      case D3DBLEND_SRCALPHA: return GL_FACTOR_SRC_ALPHA;
      case D3DBLEND_INVSRCALPHA: return GL_FACTOR_INV_SRC_ALPHA;
      // Serves D3DBLEND_ONE and also any factor not listed above.
      default: return GL_FACTOR_ONE;
    }
  }
  GlDrawState DrawState() {
    GlDrawState s;
    const DWORD handle = states_[D3DRENDERSTATE_TEXTUREHANDLE];
    // Zero, a number past the end and the slot of a vanished surface all come out as no texture.
    IDirectDrawSurface* texture = handle >= 1 && handle <= handles_.size() ? handles_[handle - 1] : nullptr;
    s.texture = texture ? GlTextureOf(texture) : 0;
    const DWORD mapBlend = states_[D3DRENDERSTATE_TEXTUREMAPBLEND];
    if (s.texture) {
      const bool decal = mapBlend == D3DTBLEND_DECAL || mapBlend == D3DTBLEND_DECALALPHA;
      // Decal modes show the texture's colour alone, the others multiply it by the vertex colour.
      // Alpha is multiplied only for MODULATEALPHA; plain MODULATE takes it from the texture.
      s.colourOp = decal ? GL_COLOUR_TEXTURE : GL_COLOUR_TEXTURE_TIMES_ITERATED;
      s.alphaOp = mapBlend == D3DTBLEND_MODULATEALPHA ? GL_ALPHA_TEXTURE_TIMES_ITERATED : GL_ALPHA_TEXTURE;
    }
    s.blend = states_[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    s.sourceFactor = Factor(states_[D3DRENDERSTATE_SRCBLEND]);
    s.destFactor = Factor(states_[D3DRENDERSTATE_DESTBLEND]);
    const DWORD func = states_[D3DRENDERSTATE_ALPHAFUNC];
    // The test is on only for the two "greater" functions, which are treated alike. With any other
    // function, the default ALWAYS included, each pixel passes.
    s.alphaTest = states_[D3DRENDERSTATE_ALPHATESTENABLE] != 0 && (func == D3DCMP_GREATER || func == D3DCMP_GREATEREQUAL);
    // The reference is a 16.16 fraction of full alpha.
    s.alphaReference = static_cast<float>(states_[D3DRENDERSTATE_ALPHAREF] & 0x1FFFF) / 65536.0f;
    s.textureKey = states_[D3DRENDERSTATE_COLORKEYENABLE] != 0;
    // The magnification filter decides for the whole texture, and below it the U address mode does
    // the same for both directions.
    s.linearFilter = states_[D3DRENDERSTATE_TEXTUREMAG] == D3DFILTER_LINEAR;
    s.wrap = states_[D3DRENDERSTATE_TEXTUREADDRESSU] == 1;
    const DWORD cull = states_[D3DRENDERSTATE_CULLMODE];
    // On the screen (y down) a counter-clockwise outline has a negative area.
    s.cull = cull == D3DCULL_CCW ? 1 : cull == D3DCULL_CW ? 2 : 0;
    s.smooth = states_[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
    return s;
  }

  IDirectDrawSurface* target_;
  ProfileDevice spec_;
  D3DDEVICEDESC hardware_{}, emulation_{};
  // Indexed by the render state number; SetRenderState and GetRenderState check the range before
  // they touch it.
  DWORD states_[D3DRENDERSTATE_COUNT];
  std::vector<Viewport*> viewports_;
  Viewport* current_ = nullptr;
  // Slot i belongs to handle i + 1, and null marks a surface that is gone. The list only grows, so
  // handles stay valid.
  std::vector<IDirectDrawSurface*> handles_;
  bool inScene_ = false;
  GlPixelFormat format_ = GL_PIXELS_565;
};

// Paints the given rectangles of the target in the diffuse colour of the background material.
// Without the target flag, or with a count of zero, it does nothing and reports success.
HRESULT Viewport::Clear(DWORD count, const D3DRECT* rects, DWORD flags) {
  if (!device) return D3DERR_VIEWPORTHASNODEVICE;
  if (!(flags & D3DCLEAR_TARGET) || (count && !rects)) return D3D_OK;
  // Black stands when no living material has the background's handle.
  D3DCOLORVALUE c{0, 0, 0, 0};
  auto it = Materials().find(background);
  if (it != Materials().end()) c = it->second.diffuse;
  IDirectDrawSurface* target = device->Target();
  DDPIXELFORMAT f{};
  target->GetPixelFormat(&f);
  // Scales a fraction to the channel's width and moves it into place: 0.5 with mask 0xF800 gives
  // 0.5 * 31 + 0.5 = 16, shifted to 0x8000. Clamping comes first because a negative or too large
  // float has no defined conversion to unsigned. An absent channel yields 0.
  auto channel = [](float v, DWORD mask) {
    const int w = Width(mask);
    const uint32_t max = w ? (1u << w) - 1 : 0;
    const float clamped = std::clamp(v, 0.0f, 1.0f);
    return (static_cast<uint32_t>(clamped * max + 0.5f) << MaskShift(mask)) & mask;
  };
  DDBLTFX fx{};
  // Blt refuses a colour fill whose effects structure has the wrong size.
  fx.dwSize = sizeof fx;
  fx.dwFillColor = channel(c.r, f.dwRBitMask) | channel(c.g, f.dwGBitMask) | channel(c.b, f.dwBBitMask);
  for (DWORD i = 0; i < count; ++i) {
    RECT r{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
    target->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }
  return D3D_OK;
}

// A light object made for each query of the interface; the state that must last lives in the
// surface's TextureRecord.
class Texture final : public Counted<IDirect3DTexture2> {
 public:
  explicit Texture(IDirectDrawSurface* surface) : surface_(surface) {
    surface_->AddRef();
    // Does nothing if the surface already has a record, so a second Texture object does not cause
    // another upload.
    Textures().emplace(surface_, TextureRecord{});
  }
  // When this was the last reference the surface dies, and its destructor removes the record
  // through HostD3DSurfaceGone.
  ~Texture() override { surface_->Release(); }
  IDirectDrawSurface* Surface() const { return surface_; }
  HRESULT GetHandle(IDirect3DDevice2* di, D3DTEXTUREHANDLE* out) override {
    auto* d = dynamic_cast<Device*>(di);
    if (!d || !out) return DDERR_INVALIDPARAMS;
    *out = d->HandleOf(surface_);
    return D3D_OK;
  }
  HRESULT Load(IDirect3DTexture2* si) override {
    auto* source = dynamic_cast<Texture*>(si);
    if (!source) return DDERR_INVALIDPARAMS;
    if (HostCallFails("TextureLoad")) return D3DERR_TEXTURE_LOAD_FAILED;
    DDSURFACEDESC from{}, to{};
    from.dwSize = to.dwSize = sizeof(DDSURFACEDESC);
    if (source->surface_->Lock(nullptr, &from, DDLOCK_WAIT, nullptr) != DD_OK) return D3DERR_TEXTURE_LOAD_FAILED;
    if (surface_->Lock(nullptr, &to, DDLOCK_WAIT, nullptr) != DD_OK) {
      // The source is already locked here, and a leftover lock would make every later Blt on it
      // fail.
      source->surface_->Unlock(nullptr);
      return D3DERR_TEXTURE_LOAD_FAILED;
    }
    HRESULT hr = D3D_OK;
    if (from.dwWidth != to.dwWidth || from.dwHeight != to.dwHeight ||
        from.ddpfPixelFormat.dwRGBBitCount != to.ddpfPixelFormat.dwRGBBitCount) {
      // Only the result is set, so that control still reaches the two unlocks at the end.
      hr = D3DERR_TEXTURE_LOAD_FAILED;
    } else {
      // Copies the texels of a row and not its pitch, as the two surfaces may be padded
      // differently.
      const size_t row = static_cast<size_t>(to.dwWidth) * (to.ddpfPixelFormat.dwRGBBitCount / 8);
      for (DWORD y = 0; y < to.dwHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(to.lpSurface) + static_cast<ptrdiff_t>(y) * to.lPitch,
                    static_cast<const uint8_t*>(from.lpSurface) + static_cast<ptrdiff_t>(y) * from.lPitch, row);
      // Marks the OpenGL copy as out of date; the upload itself waits for the next draw that uses
      // the texture.
      ++Textures()[surface_].version;
    }
    surface_->Unlock(nullptr);
    source->surface_->Unlock(nullptr);
    return hr;
  }

 private:
  IDirectDrawSurface* surface_;
};

class Direct3D final : public Counted<IDirect3D2> {
 public:
  explicit Direct3D(size_t driver) : driver_(driver) {}
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    const HostMachineProfile* p = HostMachineProfileInUse(nullptr);
    // A profile without this driver simply has no devices to list, which is not an error.
    if (!p || driver_ >= p->drivers.size()) return D3D_OK;
    // A copy, because the callback may change the profile in use while the loop runs.
    const auto devices = p->drivers[driver_].devices3d;
    for (size_t i = 0; i < devices.size(); ++i) {
      GUID guid = DeviceGuid(driver_, i);
      D3DDEVICEDESC hardware{}, emulation{};
      HostD3DDescribeDevice(devices[i], &hardware, &emulation);
      // The callback gets pointers into these local strings, so they hold only until it returns.
      std::string description = devices[i].description, name = devices[i].name;
      if (callback(&guid, description.data(), name.data(), &hardware, &emulation, context) == 0) break;
    }
    return D3D_OK;
  }
  HRESULT CreateDevice(REFGUID guid, IDirectDrawSurface* target, IDirect3DDevice2** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    ProfileDevice spec;
    if (!target || !FindDevice(driver_, guid, &spec)) return D3DERR_INVALID_DEVICE;
    DDSCAPS caps{};
    target->GetCaps(&caps);
    // The target must have been created for 3D use, which DDSCAPS_3DDEVICE records.
    if (!(caps.dwCaps & DDSCAPS_3DDEVICE)) return D3DERR_INVALID_DEVICE;
    // GlStart comes last, so OpenGL is started only when nothing else stands against the device.
    if (HostCallFails("CreateDevice") || Has(spec.spec, "nodevice") || !GlStart()) return D3DERR_INVALID_DEVICE;
    // The log and the count start afresh with each new device, and a refused creation leaves them
    // as they were.
    renderStateLog.clear();
    primitivesDrawn = 0;
    auto* d = new Device(target, spec);
    *out = d;
    return D3D_OK;
  }
  HRESULT CreateViewport(IDirect3DViewport2** out, IUnknown* outer) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HostCallFails("CreateViewport")) return DDERR_OUTOFMEMORY;
    *out = new Viewport;
    return D3D_OK;
  }
  HRESULT CreateMaterial(IDirect3DMaterial2** out, IUnknown* outer) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HostCallFails("CreateMaterial")) return DDERR_OUTOFMEMORY;
    *out = new Material;
    return D3D_OK;
  }

 private:
  size_t driver_;
};

}  // namespace

// Describes a fully able device first and then takes away or alters what the profile's feature
// words name, so a device without such words has everything.
void HostD3DDescribeDevice(const HostDevice3D& d, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) {
  D3DDEVICEDESC h{};
  h.dwSize = sizeof h;
  h.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS;
  h.dcmColorModel = Has(d, "mono") ? D3DCOLOR_MONO : D3DCOLOR_RGB;
  // Drops only the flag; the colour model field itself stays filled in.
  if (Has(d, "emulation")) h.dwFlags &= ~D3DDD_COLORMODEL;
  if (Has(d, "nodevcaps")) h.dwFlags &= ~D3DDD_DEVCAPS;
  if (Has(d, "notricaps")) h.dwFlags &= ~D3DDD_TRICAPS;
  h.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX;
  if (Has(d, "nodrawprimitive")) h.dwDevCaps &= ~D3DDEVCAPS_DRAWPRIMTLVERTEX;
  if (Has(d, "nofloatvertex")) h.dwDevCaps &= ~D3DDEVCAPS_FLOATTLVERTEX;
  if (Has(d, "novideotextures")) h.dwDevCaps &= ~D3DDEVCAPS_TEXTUREVIDEOMEMORY;
  // A reference into h, so the edits below change the description itself.
  D3DPRIMCAPS& t = h.dpcTriCaps;
  t.dwSize = sizeof t;
  t.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  t.dwRasterCaps = D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_FOGVERTEX;
  t.dwZCmpCaps = 0xFF;
  t.dwSrcBlendCaps = 0x83F;
  t.dwDestBlendCaps = 0x83F;
  t.dwAlphaCmpCaps = 0xFF;
  t.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD;
  t.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_TRANSPARENCY;
  t.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR;
  t.dwTextureBlendCaps = D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_MODULATEALPHA;
  t.dwTextureAddressCaps = 0x7;
  if (Has(d, "nofilter")) t.dwTextureFilterCaps &= ~D3DPTFILTERCAPS_LINEAR;
  if (Has(d, "noperspective")) t.dwTextureCaps &= ~D3DPTEXTURECAPS_PERSPECTIVE;
  if (Has(d, "nosubpixel")) t.dwRasterCaps &= ~D3DPRASTERCAPS_SUBPIXEL;
  if (Has(d, "nofog")) {
    t.dwRasterCaps &= ~D3DPRASTERCAPS_FOGVERTEX;
    t.dwShadeCaps &= ~(D3DPSHADECAPS_FOGFLAT | D3DPSHADECAPS_FOGGOURAUD);
  }
  if (Has(d, "noalphablend")) t.dwSrcBlendCaps &= ~(D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_SRCALPHA);
  if (Has(d, "nocolourkey")) t.dwTextureCaps &= ~D3DPTEXTURECAPS_TRANSPARENCY;
  // Replaces the whole set, leaving a device that can only draw without culling.
  if (Has(d, "noculling")) t.dwMiscCaps = D3DPMISCCAPS_CULLNONE;
  if (Has(d, "nozbuffer")) t.dwZCmpCaps = 0;
  if (Has(d, "nogouraud")) t.dwShadeCaps &= ~D3DPSHADECAPS_COLORGOURAUDRGB;
  if (Has(d, "noshading")) t.dwShadeCaps = 0;
  // Copied after all the feature words have been applied, so lines report the same abilities as
  // triangles.
  h.dpcLineCaps = t;
  h.dwDeviceRenderBitDepth = 16;
  h.dwDeviceZBufferBitDepth = 16;
  h.dwMinTextureWidth = h.dwMinTextureHeight = 1;
  h.dwMaxTextureWidth = h.dwMaxTextureHeight = Has(d, "narrowtextures") ? 128 : 2048;
  if (hardware) *hardware = h;
  // The emulation half is empty apart from its size: no software device is on offer.
  if (emulation) {
    *emulation = D3DDEVICEDESC{};
    emulation->dwSize = sizeof *emulation;
  }
}

// The caller owns the one reference the new object starts with. The index is not checked here but
// each time the object reads the profile.
IDirect3D2* HostCreateDirect3D(size_t driverIndex) { return new Direct3D(driverIndex); }

IDirect3DTexture2* HostD3DTextureOf(IDirectDrawSurface* surface) {
  if (!surface) return nullptr;
  return new Texture(surface);
}

// Called from the surface's destructor. It removes the texture record and empties the surface's
// slot in every living device.
void HostD3DSurfaceGone(IDirectDrawSurface* surface) {
  auto it = Textures().find(surface);
  // Handles are given out only through a Texture, which always makes a record, so a surface
  // without one cannot be in any device's list.
  if (it == Textures().end()) return;
  GlDeleteTexture(it->second.glTexture);
  Textures().erase(it);
  for (Device* d : Devices()) d->Forget(surface);
}

int HostD3DLiveObjects() { return liveObjects; }
const std::vector<HostRenderStateChange>& HostD3DRenderStateLog() { return renderStateLog; }
int HostD3DPrimitivesDrawn() { return primitivesDrawn; }
