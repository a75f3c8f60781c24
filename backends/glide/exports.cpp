// The exports of glideraster: the library binding and window (fxInit and friends), the batch of
// Glide vertices with its blend modes, and the shared hardware front end.
#include <cstring>
#include <string>

#include "backends/common/clipper.h"
#include "backends/common/hardware_front.h"
#include "backends/common/move_remap.h"
#include "backends/glide/glide_backend.h"

GlideBackendState gGlide;
// The halved entries are the same pages 0..2 that UploadPage marks with its page < 3 argument, so
// the two must change together. On page 1, texel row 200 becomes 100.
const float PageVScale[18] = {0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.0f};

namespace {

// Hands out the next slot, or null when the batch is full, which callers must test. A slot counts
// as used at once, so it must be filled before RenderScene runs.
GlideRecord* NextRecord(int32_t page, int32_t mode) {
  if (gGlide.batchCount >= GLIDE_BATCH_CAPACITY) {
    ++gGlide.dropped;
    return nullptr;
  }
  const uint32_t i = gGlide.batchCount++;
  gGlide.PolygonBatchPage[i] = page;
  gGlide.PolygonBatchMode[i] = mode;
  return &gGlide.PolygonBatch[i];
}

void AppendPolygon(const HardwarePolygon& p) {
  GlideRecord* r = NextRecord(p.page, p.mode);
  if (!r) return;
  r->count = static_cast<int16_t>(p.count);
  const bool textured = p.page != UNTEXTURED_PAGE;
  // The range test keeps the index inside the 18 entries of the table; other page numbers leave v
  // unscaled.
  const float vscale = textured && p.page >= 0 && p.page < 18 ? PageVScale[p.page] : 1.0f;
  for (int k = 0; k < p.count; ++k) {
    const HardwareVertex& v = p.vertices[k];
    GrVertex& o = r->vertices[k];
    o.x = static_cast<float>(v.x * gGlide.scaleX + GLIDE_BIAS);
    o.y = static_cast<float>(v.y * gGlide.scaleY + GLIDE_BIAS);
    o.oow = 1.0f;
    o.r = static_cast<float>(v.r);
    o.g = static_cast<float>(v.g);
    o.b = static_cast<float>(v.b);
    o.a = static_cast<float>(p.alpha);
    // Untextured records leave the texture fields as the slot last held them, since their colour
    // combine uses only the iterated colour.
    if (textured) {
      o.tmuvtx[0].oow = 1.0f;
      // Glide takes these in texels, not fractions, so u passes through undivided; with oow at 1
      // there is no perspective.
      o.tmuvtx[0].sow = v.u;
      o.tmuvtx[0].tow = v.v * vscale;
    }
  }
}

// Flat lines: colours doubled without a clamp (the device clamps), depth from the walker's count.
void AppendFlatLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* packet, int32_t order) {
  GlideRecord* r = NextRecord(UNTEXTURED_PAGE, 0);
  if (!r) return;
  r->count = 2;
  // The count reaches 0 and below in a busy frame: it stays at least 1, so the depth stays finite.
  const double counter = order > 0 ? order : 1;
  const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int k = 0; k < 2; ++k) {
    GrVertex& o = r->vertices[k];
    o.x = static_cast<float>(xs[k] * gGlide.scaleX + GLIDE_BIAS);
    o.y = static_cast<float>(ys[k] * gGlide.scaleY + GLIDE_BIAS);
    // A higher order gives a smaller value, which means farther away: scaleX 2 and order 10 give
    // 0.02.
    o.oow = static_cast<float>(gGlide.scaleX / counter * 0.1);
    o.r = 2.0f * packet[PACKET_R];
    o.g = 2.0f * packet[PACKET_G];
    o.b = 2.0f * packet[PACKET_B];
    o.a = 255.0f;
  }
}

void UploadPage(int32_t page) { DownloadTexture(gHardware.stagingBuffer, 256, 256, 0, 0, page < 3, page); }

// ResetTextureMemory is the step before a refill, so the pages are placed again from an empty
// texture memory instead of behind the old ones.
const HardwareKind kGlideKind = {false, true, false, 0, AppendPolygon, AppendFlatLine, UploadPage, ResetTextureMemory};

// Runs during static initialisation. The flag makes the first fxInit start Glide and query the
// board.
struct KindInit {
  KindInit() {
    SetHardwareKind(&kGlideKind);
    gGlide.firstOpen = 1;
  }
} kindInit;

bool Bound() { return gGlide.bound != 0; }

// Index 3 and unknown indices give 640 x 480. InitVariables keeps a size table in the same order
// with the same fallback, and the two must agree or polygons are scaled for another screen.
int32_t ResolutionCode(int32_t index) {
  switch (index) {
    case 0: return GR_RESOLUTION_320x200;
    case 1: return GR_RESOLUTION_512x384;
    case 2: return GR_RESOLUTION_640x400;
    case 4: return GR_RESOLUTION_800x600;
    case 5: return GR_RESOLUTION_1024x768;
    default: return GR_RESOLUTION_640x480;
  }
}

void OpenWindow() {
  gGlide.gr.grSstWinOpen(0, gGlide.resolutionCode, 0, 0, 0, 2, 1);
}

}  // namespace

void ResetGlideBackend() {
  ResetClipper();
  ResetPacketFront();
  ResetHardwareFront();
  // The library must be closed before the memset wipes its handle. The memset also clears bound,
  // so the next fxInit loads the library afresh.
  CloseDeviceLibrary(&gGlide.module);
  std::memset(static_cast<void*>(&gGlide), 0, sizeof gGlide);
  gGlide.firstOpen = 1;
}

// Opens the library only if it is not open yet, but looks the functions up on every call. The
// result is all or nothing: one missing name clears the whole call table, which is why other
// functions need to test just one pointer.
int32_t LoadGlideLibrary() {
  if (!gGlide.module.handle) gGlide.module = OpenDeviceLibrary("glide2x.dll");
  if (!gGlide.module.handle) return 0;
  int i = 0;
  bool complete = true;
// The names carry the stdcall decoration, an underscore in front and the argument bytes behind:
// grBufferSwap with its single 4-byte argument is _grBufferSwap@4.
#define GLIDE_LOOKUP(name, bytes, used)                                                              \
  if (complete) {                                                                                    \
    void* p = DeviceLibrarySymbol(gGlide.module, "_" #name "@" #bytes);                              \
    gGlide.GlidePointerTable[i++] = p;                                                               \
    if (!p) complete = false;                                                                        \
    GLIDE_LOOKUP_KEEP_##used(name, p)                                                                \
  }
// Names marked 1 are stored as typed calls; names marked 0 must exist too, but are kept only in
// the pointer table.
#define GLIDE_LOOKUP_KEEP_1(name, p) gGlide.gr.name = reinterpret_cast<name##_t>(p);
#define GLIDE_LOOKUP_KEEP_0(name, p)
  GLIDE_NAMES(GLIDE_LOOKUP)
#undef GLIDE_LOOKUP_KEEP_0
#undef GLIDE_LOOKUP_KEEP_1
#undef GLIDE_LOOKUP
  if (!complete) gGlide.gr = GlideCalls{};
  return complete ? 1 : 0;
}

void SetBlendState(int32_t mode, bool textured) {
  const GlideCalls& gr = gGlide.gr;
  if (!gr.grColorCombine) return;
  if (textured) {
    if (mode == 2) gr.grColorCombine(3, 9, 0, 1, 0);
    else gr.grColorCombine(3, 1, 0, 1, 0);
  } else {
    // Untextured: the iterated colour scaled by itself, so these polygons show the square of
    // their colour on this board.
    gr.grColorCombine(3, 1, 0, 0, 0);
  }
  // One flag steers both the alpha combine and the blend function below, which have to change
  // together. Mode 3 counts only for untextured polygons; textured ones in mode 3 are blended like
  // mode 0.
  const bool constantAlpha = mode == 1 || (!textured && mode == 3);
  if (constantAlpha) gr.grAlphaCombine(1, 0, 1, 2, 0);
  else if (textured && mode == 2) gr.grAlphaCombine(3, 9, 0, 0, 0);
  else gr.grAlphaCombine(3, 8, 1, 0, 0);
  if (constantAlpha) gr.grAlphaBlendFunction(1, 1, 4, 0);
  else gr.grAlphaBlendFunction(1, 5, 4, 0);
}

HARDWARE_FRONT_EXPORTS()

extern "C" {

int32_t fxDetect(void) {
  if (!Bound()) {
    if (!LoadGlideLibrary()) return 0;
    gGlide.bound = 1;
  }
  // Zeroed first, so a query that fills in nothing counts as no board.
  GrHwConfiguration hw{};
  gGlide.gr.grSstQueryBoards(&hw);
  return hw.num_sst >= 1 ? 1 : 0;
}

int32_t fxInit(int32_t, int32_t resolutionIndex, int32_t filter) {
  if (!Bound()) {
    if (!LoadGlideLibrary()) return 0;
    gGlide.bound = 1;
  }
  const GlideCalls& gr = gGlide.gr;
  gGlide.resolutionCode = ResolutionCode(resolutionIndex);
  // Done once per process unless the back-end is reset. The flag is cleared only at the end, so a
  // failed query or an unknown board type is tried again on the next call.
  if (gGlide.firstOpen) {
    gr.grGlideInit();
    if (!gr.grSstQueryHardware(&gGlide.board)) return 0;
    const GrSstConfig& b = gGlide.board.SSTs[0];
    // The board type decides which member of the description holds the count of texture units;
    // type 2 is taken to have one.
    switch (b.type) {
      case 0:
      case 3: gGlide.tmuCount = b.voodoo.nTexelfx; break;
      case 1: gGlide.tmuCount = b.sst96.nTexelfx; break;
      case 2: gGlide.tmuCount = 1; break;
      default: return 0;
    }
    // The board's answer is outside input: the manager has room for two units.
    if (gGlide.tmuCount < 1) gGlide.tmuCount = 1;
    if (gGlide.tmuCount > GLIDE_MAX_TMUS) gGlide.tmuCount = GLIDE_MAX_TMUS;
    gGlide.firstOpen = 0;
  }
  gr.grSstSelect(0);
  if (!gr.grSstWinOpen(0, gGlide.resolutionCode, 0, 0, 0, 2, 1)) return 0;
  gr.grRenderBuffer(1);
  gr.grCullMode(1);
  gr.grTexClampMode(0, 1, 1);
  if (filter == 0) gr.grTexFilterMode(0, 1, 1);
  else gr.grTexFilterMode(0, 0, 0);
  gr.grTexCombine(0, 1, 0, 1, 0, 0, 0);
  // Clear, swap, clear: both the visible and the hidden buffer start out black.
  gr.grBufferClear(0, 0, 0);
  gr.grBufferSwap(0);
  gr.grBufferClear(0, 0, 0);
  gr.grChromakeyMode(1);
  gr.grChromakeyValue(0);
  gr.grGammaCorrectionValue(1.0f);
  // Taken last, so that the snapshot includes all the settings above.
  gr.grGlideGetState(&gGlide.startupState);
  return 1;
}

// Closes the window but keeps the library bound and the board data, so a later fxInit goes
// straight to opening a window.
int32_t fxShutdown(void) {
  ResetTextureMemory();
  if (gGlide.gr.grSstWinClose) gGlide.gr.grSstWinClose();
  return 1;
}

void fxGlideShutdown(void) {
  if (LoadGlideLibrary()) gGlide.gr.grGlideShutdown();
}

void fxStartFrame(void) {}
void fxEndFrame(void) {}

void BlitScreen(void* picture, int32_t width, int32_t height) {
  const GlideCalls& gr = gGlide.gr;
  if (!Bound() || !gr.grLfbWriteRegion || !picture) return;
  GrState saved;
  // The combine, blend, depth and cull settings changed below would otherwise leak into the
  // polygons drawn next; the saved state is put back at the end.
  gr.grGlideGetState(&saved);
  const float W = gr.grSstScreenWidth(), H = gr.grSstScreenHeight();
  // The size is held between 0 and the screen: width 1000 on a 640 screen becomes 640, and a
  // negative width becomes 0.
  const uint32_t w = width > W ? static_cast<uint32_t>(W) : static_cast<uint32_t>(width < 0 ? 0 : width);
  const uint32_t h = height > H ? static_cast<uint32_t>(H) : static_cast<uint32_t>(height < 0 ? 0 : height);
  // Centres the picture: 320 x 240 on a 640 x 480 screen starts at 160, 120.
  const uint32_t x0 = static_cast<uint32_t>((W - w) / 2), y0 = static_cast<uint32_t>((H - h) / 2);
  gr.grColorCombine(1, 0, 1, 2, 0);
  gr.grAlphaBlendFunction(1, 5, 4, 0);
  gr.grAlphaCombine(1, 0, 1, 2, 0);
  gr.grDepthMask(0);
  gr.grCullMode(0);
  GrVertex quad[4] = {};
  const float xs[4] = {0, W, W, 0}, ys[4] = {0, 0, H, H};
  for (int k = 0; k < 4; ++k) {
    quad[k].x = xs[k];
    quad[k].y = ys[k];
    quad[k].oow = 1.0f;
  }
  gr.grConstantColorValue(0);
  // The stride of 8192 bytes is 4096 texels of 16 bits, one row of the expanded video memory, so
  // the picture's rows must lie that far apart.
  gr.grLfbWriteRegion(GR_BUFFER_BACKBUFFER, x0, y0, GR_LFB_SRC_FMT_555, w, h, 8192, picture);
  gr.grDrawTriangle(&quad[0], &quad[1], &quad[2]);
  gr.grDrawTriangle(&quad[0], &quad[2], &quad[3]);
  gr.grGlideSetState(&saved);
}

void ClearScreen(void) {
  if (gGlide.gr.grBufferClear) gGlide.gr.grBufferClear(0, 0, 0);
}

void Flip(void) {
  const GlideCalls& gr = gGlide.gr;
  if (!gr.grBufferSwap) return;
  // A card that never drains its swaps must not hang the game: the wait has a bound.
  for (int polls = 0; polls < 100000 && gr.grBufferNumPending() > 0; ++polls) {
  }
  gr.grBufferSwap(0);
  // Prepares the new back buffer for the next frame. Only this clear fills the depth with 0xFFFF;
  // the others pass 0.
  gr.grBufferClear(0, 0, 0xFFFF);
}

void pause_render(void) {
  const GlideCalls& gr = gGlide.gr;
  if (!gr.grGlideGetState) return;
  // The state has to be read while the window is still open; unpause_render puts it back.
  gr.grGlideGetState(&gGlide.pauseState);
  gr.grSstWinClose();
  gr.grSstControl(2);
}

// The order matters: the window must be open again before the state is restored and the pages are
// downloaded. The pages are all sent again because closing the window gave up the board.
void unpause_render(void) {
  const GlideCalls& gr = gGlide.gr;
  if (!gr.grSstControl) return;
  gr.grSstControl(1);
  OpenWindow();
  gr.grGlideSetState(&gGlide.pauseState);
  ResetTextureMemory();
  HardwareUploadAllPages();
}

void InitVariables(void* vram, void* workSpace, void* workSpacePage2, SurfaceDesc, void*, BackendCallback,
                   HalveTextureCallback, int32_t resolutionIndex) {
  (void)workSpace;
  SetHardwareMemory(vram, workSpacePage2);
  static const int32_t sizes[6][2] = {{320, 200}, {512, 384}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  const int32_t* size = resolutionIndex >= 0 && resolutionIndex <= 5 ? sizes[resolutionIndex] : sizes[3];
  // The scales come from the resolution index, not from the back buffer argument. Index 3 gives
  // 640 / 320 = 2 and 480 / 256 = 1.875.
  gGlide.scaleX = size[0] * 0.003125;
  gGlide.scaleY = size[1] * 0.00390625;
  gGlide.batchCount = 0;
}

void InitGouraud(int32_t blend, int32_t gouraud) {
  gGlide.blendFlag = blend;
  gGlide.gouraudFlag = gouraud;
}

// Draws the batch in the order it was filled and returns the number of vertices, not records.
// Nothing is swapped here; Flip shows the result. Without the library nothing is drawn, yet the
// batch is still emptied.
int32_t RenderScene(void) {
  const GlideCalls& gr = gGlide.gr;
  int32_t vertices = 0;
  for (uint32_t i = 0; i < gGlide.batchCount && gr.grDrawLine; ++i) {
    GlideRecord& r = gGlide.PolygonBatch[i];
    const int32_t page = gGlide.PolygonBatchPage[i];
    if (r.count < 2 || r.count > GLIDE_RECORD_VERTICES) continue;
    if (page == UNTEXTURED_PAGE) {
      SetBlendState(gGlide.PolygonBatchMode[i], false);
    } else {
      SetBlendState(gGlide.PolygonBatchMode[i], true);
      // A page outside the table falls back to record 0, which keeps the index in range.
      const TexPageRecord& t = gGlide.TexPages[page >= 0 && page < 128 ? page : 0];
      gr.grTexSource(t.tmu, t.start, GR_MIPMAPLEVELMASK_BOTH, &t.info);
    }
    if (r.count == 2) gr.grDrawLine(&r.vertices[0], &r.vertices[1]);
    else gr.grDrawPolygonVertexList(r.count, r.vertices);
    vertices += r.count;
  }
  gGlide.batchCount = 0;
  return vertices;
}

// Draws at once instead of through the batch, with corners in screen pixels that are not scaled.
void ShowPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page) {
  const GlideCalls& gr = gGlide.gr;
  if (!gr.grDrawPolygon || page < 0 || page >= TEXTURE_PAGE_COUNT) return;
  const TexPageRecord& t = gGlide.TexPages[page];
  GrVertex v[4] = {};
  const float xs[4] = {float(x0), float(x1), float(x0), float(x1)}, ys[4] = {float(y0), float(y0), float(y1), float(y1)};
  for (int k = 0; k < 4; ++k) {
    v[k].x = xs[k] + GLIDE_BIAS;
    v[k].y = ys[k] + GLIDE_BIAS;
    v[k].r = v[k].g = v[k].b = v[k].a = 255.0f;
    v[k].oow = 1.0f;
    GrTmuVertex& tv = v[k].tmuvtx[t.tmu >= 0 && t.tmu < 2 ? t.tmu : 0];
    tv.sow = (k == 1 || k == 3) ? 256.0f : 0.0f;
    // The bottom edge is at 128 for pages 0..2 and at 256 for the others.
    tv.tow = k >= 2 ? 256.0f * PageVScale[page] : 0.0f;
    tv.oow = 1.0f;
  }
  gr.grTexSource(t.tmu, t.start, GR_MIPMAPLEVELMASK_BOTH, &t.info);
  gr.grTexCombine(0, 1, 0, 1, 0, 0, 0);
  // The corners are stored row by row, so this order walks around the outline: bottom left, top
  // left, top right, bottom right. The stored order would make the quad cross itself.
  static const int32_t order[4] = {2, 0, 1, 3};
  gr.grDrawPolygon(4, order, v);
}

void DoDrMode(const uint8_t* packet) { KeepDrawMode(packet); }

void CalcShifts(SurfaceDesc surface) {
  gHardware.shifts = ComputeColourShifts(surface);
  // Whatever the surface says, the shifts are fixed to the 5-5-5 layout of the expanded video
  // memory; only the scales come from the surface.
  gHardware.shifts.redShift = 10;
  gHardware.shifts.greenShift = 5;
  gHardware.shifts.blueShift = 0;
}

}  // extern "C"
