// The exports of swraster: the common back-end interface, with C linkage.
#include "backends/common/backend_interface.h"
#include "backends/common/clipper.h"
#include "backends/common/move_remap.h"
#include "backends/software/batch.h"
#include "backends/software/raster.h"
#include "backends/software/render_bands.h"
#include "backends/software/software_backend.h"
#include "backends/software/texture_store.h"

void ResetSoftwareBackend() {
  StopRenderBands();
  ResetClipper();
  ResetPacketFront();
  ResetRaster();
  ResetTextureStore();
  ResetBatch();
}

extern "C" {

void InitVariables(void* vram, void* workSpace, void* workSpacePage2, SurfaceDesc backBuffer, void*, BackendCallback,
                   HalveTextureCallback, int32_t spanVariant) {
  // The batch is emptied; the old back buffer may be gone.
  DropBandStream();
  SetTextureMemory(vram, workSpace, workSpacePage2);
  SetBatchScales(backBuffer.dwWidth, backBuffer.dwHeight);
  SetSpanVariant(spanVariant);
  // The back buffer is drawn into directly: 16-bit pixels, or palette bytes when the description
  // says 8 bits per pixel (the 8-bit fillers; the game's back buffers are 16-bit). A description
  // whose pitch cannot hold its pixels leaves the back-end without a target, so nothing is drawn.
  const int32_t depth = backBuffer.dwRGBBitCount == 8 ? 0 : 1;
  const int64_t rowBytes = static_cast<int64_t>(backBuffer.dwWidth) * (depth == 0 ? 1 : 2);
  const bool usable = backBuffer.lpSurface != nullptr && backBuffer.dwWidth > 0 && backBuffer.dwHeight > 0 &&
                      backBuffer.dwWidth <= 0x8000 && backBuffer.dwHeight <= 0x8000 && backBuffer.lPitch >= rowBytes;
  const int32_t w = usable ? static_cast<int32_t>(backBuffer.dwWidth) : 0;
  const int32_t h = usable ? static_cast<int32_t>(backBuffer.dwHeight) : 0;
  SetRasterTarget(backBuffer.lPitch, depth, w, h, 0, w, 0, h);
  SetRasterSurface(usable ? backBuffer.lpSurface : nullptr);
  ComputeShifts(backBuffer);
  ForgetImageTables();
  StartRenderBands(RenderThreadsFromSetting());
}

// A batch being drawn while it fills is undone before anything its drawing reads changes, and
// before a page is drawn under it: the batch is then drawn whole at RenderScene, as one thread
// draws it.
void InitSurfaces(SurfaceDesc vram) {
  UndoBandStream();
  KeepVramSurface(vram);
}

void ShowPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page) {
  UndoBandStream();
  DrawPage(x0, y0, x1, y1, page);
}

void LoadTextures(void) {
  if (gTextures.PageCacheValid == 0) UndoBandStream();  // the pages are copied again
  RefreshTexturePages();
}

void InitGouraud(int32_t blend, int32_t gouraud) {
  UndoBandStream();
  BuildShadeTables(blend, gouraud);
}

void DrawGouraudTexture(uint8_t* packet, int32_t) { BatchGouraudTexture(packet); }
void DrawGouraudTexture4(uint8_t* packet, int32_t) { BatchGouraudTexture4(packet); }
void DrawGouraud(uint8_t* packet, int32_t) { BatchGouraud(packet); }
void DrawGouraud4(uint8_t* packet, int32_t) { BatchGouraud4(packet); }
void DrawLineGouraud(uint8_t* packet, int32_t) { BatchLineGouraud(packet); }
void DrawLineFlat4(uint8_t* packet, int32_t) { BatchLineFlat4(packet); }
void DrawLineFlat2(uint8_t* packet, int32_t) { BatchLineFlat2(packet); }
void DrawFlatTexture(uint8_t* packet, int32_t) { BatchFlatTexture(packet); }
void DrawFlatTexture4(uint8_t* packet, int32_t) { BatchFlatTexture4(packet); }
void DrawFlat(uint8_t* packet, int32_t) { BatchFlat(packet); }
void DrawFlat4(uint8_t* packet, int32_t) { BatchFlat4(packet); }
void DrawTile(uint8_t* packet, int32_t) { BatchTile(packet); }

int32_t LoadImagePC(const int16_t* rect, const uint8_t* data) {
  if (rect != nullptr && StoresColourTable(rect)) UndoBandStream();
  return StoreImage(rect, data);
}

int32_t RenderScene(void) {
  DrawBatch();
  return 0;
}

void DoDrMove(const uint8_t* packet) { RecordMove(packet); }
void DoDrMode(const uint8_t* packet) { KeepDrawMode(packet); }
void PutDrawEnv(const void* drawEnv) { SetDrawWindow(drawEnv); }

void unpause_render(void) {
  UndoBandStream();
  ReloadTexturePages();
  gBatch.batchCount = 0;
}

void pause_render(void) { UndoBandStream(); }

void CalcShifts(SurfaceDesc surface) {
  UndoBandStream();
  ComputeShifts(surface);
}

}  // extern "C"
