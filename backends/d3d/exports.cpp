// The exports of d3draster: the shared hardware front end, the batch of lit vertices and the
// scene drawn through the game's Direct3D device.
#include <cstring>

#include "backends/common/hardware_front.h"
#include "backends/common/move_remap.h"
#include "backends/d3d/d3d_backend.h"

D3DBackendState gD3D;

namespace {

// The channels are not masked, so each must already lie in 0..255 or it would spill into its
// neighbour. Alpha 255 with 255, 128, 0 gives 0xFFFF8000.
D3DCOLOR PackColour(int32_t alpha, int32_t r, int32_t g, int32_t b) {
  return static_cast<D3DCOLOR>(alpha) << 24 | static_cast<D3DCOLOR>(r) << 16 | static_cast<D3DCOLOR>(g) << 8 |
         static_cast<D3DCOLOR>(b);
}

// A record slot, or none when the frame has filled the batch (a frame whose scene could not
// begin keeps its records for the next; they must never run past the batch).
D3DRecord* NextRecord(int32_t page, int32_t mode) {
  if (gD3D.batchCount >= D3D_BATCH_CAPACITY) {
    ++gD3D.dropped;
    return nullptr;
  }
  // The slot counts as used from here on, so the caller must fill the record. Page and mode sit in
  // parallel arrays under the same index.
  const uint32_t i = gD3D.batchCount++;
  gD3D.PolygonBatchPage[i] = page;
  gD3D.PolygonBatchMode[i] = mode;
  return &gD3D.PolygonBatch[i];
}

void AppendPolygon(const HardwarePolygon& p) {
  D3DRecord* r = NextRecord(p.page, p.mode);
  if (!r) return;
  r->count = static_cast<int16_t>(p.count);
  const bool textured = p.page != UNTEXTURED_PAGE;
  for (int k = 0; k < p.count; ++k) {
    const HardwareVertex& v = p.vertices[k];
    D3DTLVERTEX& o = r->vertices[k];
    // On a back buffer 640 wide scaleX is 2, so console x 100 lands on pixel 200.
    o.sx = static_cast<float>(v.x * gD3D.scaleX);
    o.sy = static_cast<float>(v.y * gD3D.scaleY);
    o.sz = 1.0f;
    o.rhw = 1.0f;
    o.color = PackColour(p.alpha, v.r, v.g, v.b);
    o.specular = 0;
    // Direct3D wants coordinates as a fraction of the texture: texel 128 of a 256-texel page
    // becomes 0.5.
    o.tu = textured ? v.u / 256.0f : 0.0f;
    o.tv = textured ? v.v / 256.0f : 0.0f;
  }
}

// Flat lines take the common colour rule (each channel doubled and clamped).
void AppendFlatLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* packet, int32_t) {
  D3DRecord* r = NextRecord(UNTEXTURED_PAGE, 0);
  if (!r) return;
  r->count = 2;
  const D3DCOLOR colour = PackColour(255, DoubleColour(packet[PACKET_R], false), DoubleColour(packet[PACKET_G], false),
                                     DoubleColour(packet[PACKET_B], false));
  const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int k = 0; k < 2; ++k)
    r->vertices[k] = D3DTLVERTEX{static_cast<float>(xs[k] * gD3D.scaleX), static_cast<float>(ys[k] * gD3D.scaleY),
                                 1.0f, 1.0f, colour, 0, 0.0f, 0.0f};
}

// Keeps the handle the game's callback returns, for HandleOfPage to find when the batch is drawn.
// Without a callback the old handles stay.
void UploadPage(int32_t page) {
  if (!gD3D.loadPage) return;
  gD3D.PageTextureHandle[page] = gD3D.loadPage(page, page < 3 ? 4 : 0, 256, 256, gHardware.stagingBuffer);
}

// The values follow the field order of HardwareKind. There is no step before a refill, because
// each upload simply overwrites its page's handle.
const HardwareKind kDirect3DKind = {true, true, false, 1, AppendPolygon, AppendFlatLine, UploadPage, nullptr};

// The constructor runs during static initialisation, which sets the kind before the game can call
// an export.
struct KindInit {
  KindInit() { SetHardwareKind(&kDirect3DKind); }
} kindInit;

void State(DWORD state, DWORD value) {
  if (gD3D.device) gD3D.device->SetRenderState(state, value);
}

// Both page numbers of the right half share one handle; they differ only in the filter RenderScene
// chooses.
D3DTEXTUREHANDLE HandleOfPage(int32_t page) {
  if (page >= 0 && page < TEXTURE_PAGE_COUNT) return gD3D.PageTextureHandle[page];
  if (page == PICTURE_LEFT_PAGE) return gD3D.PictureHandle[0];
  if (page == PICTURE_RIGHT_PAGE || page == PICTURE_RIGHT_NEAREST_PAGE) return gD3D.PictureHandle[1];
  return 0;  // page 17 has no texture
}

// Two vertices are a line, more are a fan around vertex 0. The device is not tested here, since
// RenderScene returns early without one.
void Draw(D3DTLVERTEX* vertices, int count) {
  gD3D.device->DrawPrimitive(count == 2 ? D3DPT_LINELIST : D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, vertices,
                             static_cast<DWORD>(count), D3DDP_DONOTUPDATEEXTENTS);
}

}  // namespace

// Clears the device, the callback and the scales too, so InitVariables must run again before
// anything is drawn.
void ResetD3DBackend() {
  ResetClipper();
  ResetPacketFront();
  ResetHardwareFront();
  std::memset(static_cast<void*>(&gD3D), 0, sizeof gD3D);
}

// By default the result is source x alpha + target x (1 - alpha), so an opaque record with alpha
// 255 replaces the target. Textured mode 1 weights both sides by alpha. Untextured modes 1 and 3
// add source x alpha to the full target; untextured mode 2 is source squared plus target x alpha.
void SetBlendState(int32_t mode, bool textured) {
  DWORD source = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA;
  if (textured) {
    if (mode == 1) dest = D3DBLEND_SRCALPHA;
  } else if (mode == 1 || mode == 3) {
    dest = D3DBLEND_ONE;
  } else if (mode == 2) {
    source = D3DBLEND_SRCCOLOR;
    dest = D3DBLEND_SRCALPHA;
  }
  State(D3DRENDERSTATE_SRCBLEND, source);
  State(D3DRENDERSTATE_DESTBLEND, dest);
}

HARDWARE_FRONT_EXPORTS()

extern "C" {

void InitVariables(void* vram, void*, void* workSpacePage2, SurfaceDesc backBuffer, void* d3dDevice,
                   BackendCallback callbackA, HalveTextureCallback, int32_t) {
  SetHardwareMemory(vram, workSpacePage2);
  gD3D.device = static_cast<IDirect3DDevice2*>(d3dDevice);
  gD3D.loadPage = reinterpret_cast<LoadPageTextureCallback>(callbackA);
  // The factors are 1/320 and 1/256: a 640 x 480 back buffer gives scales of 2 and 1.875.
  gD3D.scaleX = backBuffer.dwWidth * 0.003125;
  gD3D.scaleY = backBuffer.dwHeight * 0.00390625;
  CalcShifts(backBuffer);
  // Records still waiting were scaled for the former back buffer, and are dropped here.
  gD3D.batchCount = 0;
  gHardware.ActiveClut = nullptr;
}

// These states go to the device at once and are not stored per record, so they hold for the whole
// batch at the next RenderScene.
void InitGouraud(int32_t blend, int32_t gouraud) {
  State(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? 1 : 0);
  State(D3DRENDERSTATE_ALPHATESTENABLE, blend ? 1 : 0);
  State(D3DRENDERSTATE_SHADEMODE, gouraud ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

int32_t RenderScene(void) {
  if (!gD3D.device || gD3D.device->BeginScene() != D3D_OK) return 0;
  // Taken before the batch is emptied, because it is the return value. Records skipped for a bad
  // vertex count are included.
  const uint32_t drawn = gD3D.batchCount;
  for (uint32_t i = 0; i < drawn; ++i) {
    D3DRecord& r = gD3D.PolygonBatch[i];
    const int32_t page = gD3D.PolygonBatchPage[i], mode = gD3D.PolygonBatchMode[i];
    if (r.count < 2 || r.count > D3D_RECORD_VERTICES) continue;
    if (page == PICTURE_RIGHT_NEAREST_PAGE) {
      State(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST);
      State(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST);
      SetBlendState(mode, true);
      State(D3DRENDERSTATE_TEXTUREHANDLE, HandleOfPage(page));
      Draw(r.vertices, 4);
      // Back to linear, or every later record would be drawn with nearest filtering as well.
      State(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR);
      State(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR);
    } else if (page == UNTEXTURED_PAGE) {
      SetBlendState(mode, false);
      State(D3DRENDERSTATE_TEXTUREHANDLE, 0);
      Draw(r.vertices, r.count);
    } else {
      SetBlendState(mode, true);
      State(D3DRENDERSTATE_TEXTUREHANDLE, HandleOfPage(page));
      Draw(r.vertices, r.count);
    }
  }
  // Emptied before EndScene, so a scene that fails to end loses its records instead of drawing
  // them twice.
  gD3D.batchCount = 0;
  // The page quad comes after the batch and so lies over it. It sets no blend state and takes the
  // one the last record left.
  if (gD3D.showPagePending) {
    State(D3DRENDERSTATE_TEXTUREHANDLE, HandleOfPage(gD3D.showPagePage));
    Draw(gD3D.showPageQuad, 4);
    gD3D.showPagePending = 0;
  }
  return gD3D.device->EndScene() == D3D_OK ? static_cast<int32_t>(drawn) : 0;
}

void D3DBlitScreen(void* picture, int32_t filter) {
  if (!picture || !gD3D.loadPage) return;
  auto* bytes = static_cast<uint8_t*>(picture);
  gD3D.PictureHandle[0] = gD3D.loadPage(PICTURE_LEFT_SLOT, 0, 256, 256, bytes);
  // 131072 is 256 x 256 x 2 bytes: the picture is two complete 256 x 256 images of 16-bit texels,
  // one after the other, not rows of 512.
  gD3D.PictureHandle[1] = gD3D.loadPage(PICTURE_RIGHT_SLOT, 0, 256, 256, bytes + 131072);
  const float sx = static_cast<float>(gD3D.scaleX), sy = static_cast<float>(gD3D.scaleY);
  const float z = 0.9f, rhw = 1.0f / 0.9f;
  const D3DCOLOR white = 0xFFFFFFFFu;
  D3DRecord* left = NextRecord(PICTURE_LEFT_PAGE, 0);
  if (left) {
    left->count = 4;
    left->vertices[0] = {0, 0, z, rhw, white, 0, 0, 0};
    left->vertices[1] = {256 * sx, 0, z, rhw, white, 0, 1, 0};
    left->vertices[2] = {256 * sx, 256 * sy, z, rhw, white, 0, 1, 1};
    left->vertices[3] = {0, 256 * sy, z, rhw, white, 0, 0, 1};
  }
  D3DRecord* right = NextRecord(filter ? PICTURE_RIGHT_PAGE : PICTURE_RIGHT_NEAREST_PAGE, 0);
  if (right) {
    right->count = 4;
    right->vertices[0] = {256 * sx, 0, z, rhw, white, 0, 0, 0};
    // Only 64 columns of the right half fit on the 320-wide console screen, and 64 / 256 is 0.25.
    right->vertices[1] = {320 * sx, 0, z, rhw, white, 0, 0.25f, 0};
    right->vertices[2] = {320 * sx, 256 * sy, z, rhw, white, 0, 0.25f, 1};
    right->vertices[3] = {256 * sx, 256 * sy, z, rhw, white, 0, 0, 1};
  }
}

// Only stores the quad; the next RenderScene draws it once. The corners are device pixels and are
// not scaled, and a second call before that replaces the first.
void ShowPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page) {
  if (page < 0 || page >= TEXTURE_PAGE_COUNT) return;
  const D3DCOLOR white = 0xFFFFFFFFu;
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  gD3D.showPageQuad[0] = {fx0, fy0, 1, 1, white, 0, 0, 0};
  gD3D.showPageQuad[1] = {fx1, fy0, 1, 1, white, 0, 1, 0};
  gD3D.showPageQuad[2] = {fx1, fy1, 1, 1, white, 0, 1, 1};
  gD3D.showPageQuad[3] = {fx0, fy1, 1, 1, white, 0, 0, 1};
  gD3D.showPagePage = page;
  gD3D.showPagePending = 1;
}

void DoDrMode(const uint8_t* packet) { KeepDrawMode(packet); }

void pause_render(void) {}

void unpause_render(void) { HardwareUploadAllPages(); }

void CalcShifts(SurfaceDesc surface) { gHardware.shifts = ComputeColourShifts(surface); }

}  // extern "C"
