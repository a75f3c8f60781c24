// The Direct3D back-end's state: the game's device and page-texture callback, the batch of
// transformed-and-lit polygons drawn between one BeginScene and EndScene per frame, and the
// texture handles of the 17 pages and of the full-screen picture.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "backends/common/clipper.h"
#include "host/d3d/d3d.h"

inline constexpr int D3D_BATCH_CAPACITY = 6000;
inline constexpr int D3D_RECORD_VERTICES = 16;
// Record pages besides 0..17 and UNTEXTURED_PAGE: the two halves of a full-screen picture, the
// second one also as drawn with nearest filtering.
inline constexpr int32_t PICTURE_LEFT_PAGE = 93;
inline constexpr int32_t PICTURE_RIGHT_PAGE = 94;
inline constexpr int32_t PICTURE_RIGHT_NEAREST_PAGE = 95;
// Cache slots of the picture halves: slots no texture page uses, so a page refill never replaces
// the picture and the picture never replaces a page.
inline constexpr int32_t PICTURE_LEFT_SLOT = 17;
inline constexpr int32_t PICTURE_RIGHT_SLOT = 18;

struct D3DRecord {
  int16_t count;
  D3DTLVERTEX vertices[D3D_RECORD_VERTICES];
};

struct D3DBackendState {
  IDirect3DDevice2* device;
  LoadPageTextureCallback loadPage;
  double scaleX, scaleY;
  D3DRecord PolygonBatch[D3D_BATCH_CAPACITY];
  int32_t PolygonBatchPage[D3D_BATCH_CAPACITY];
  int32_t PolygonBatchMode[D3D_BATCH_CAPACITY];
  uint32_t batchCount;
  uint32_t dropped;  // records refused because the batch was full
  D3DTEXTUREHANDLE PageTextureHandle[TEXTURE_PAGE_COUNT];
  D3DTEXTUREHANDLE PictureHandle[2];
  D3DTLVERTEX showPageQuad[4];
  int32_t showPagePage;
  int32_t showPagePending;
};
extern D3DBackendState gD3D;

void ResetD3DBackend();
// The extra export: two textures of a 512 x 256 picture and the two records that show it.
extern "C" BACKEND_EXPORT void D3DBlitScreen(void* picture, int32_t filter);
// SRCBLEND and DESTBLEND of a record.
void SetBlendState(int32_t mode, bool textured);
