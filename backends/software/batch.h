// The packet side of the software back-end: the drawing exports turn packets into clipped, scaled
// polygons and lines in the rasteriser's vertex format and append them to `PolygonBatch`;
// `RenderScene` draws the batch in submission order and empties it; `ShowPage` draws one page.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "backends/software/gradients.h"

inline constexpr int BATCH_CAPACITY = 6000;
// A convex corner list comes out of the clipper with at most 8 vertices; a crossed quad with up
// to 16, which a record keeps whole.
inline constexpr int BATCH_VERTEX_SLOTS = 16;

// How a record is shaded: Gouraud or flat, opaque or semi-transparent.
enum BatchMode : int32_t {
  BATCH_GOURAUD = 0,
  BATCH_GOURAUD_SEMI = 1,
  BATCH_FLAT = 2,
  BATCH_FLAT_SEMI = 3,
  // An untextured flat semi-transparent polygon met under draw mode 2 (background minus
  // primitive): the screen's fade layer. Its record's colour-table entry holds its grey.
  BATCH_FLAT_SUBTRACT = 4,
};

// The colour components handed with untextured polygons: 63 per channel, which sets bit 0 of
// every shade level (so black comes out as level 1); 0x1F1F1F would give exact levels.
inline constexpr uint32_t UNTEXTURED_COMPONENTS = 0x3F3F3F;

struct BatchRecord {
  int16_t count;
  RasterVertex vertices[BATCH_VERTEX_SLOTS];
};

struct BatchState {
  BatchRecord PolygonBatch[BATCH_CAPACITY];
  int32_t PolygonBatchMode[BATCH_CAPACITY];
  int32_t PolygonBatchPage[BATCH_CAPACITY];
  int32_t PolygonBatchClut[BATCH_CAPACITY];
  bool PolygonBatchLine[BATCH_CAPACITY];  // a line record, whatever its count
  // Smallest and largest vertex y of each record and its estimated cost per row, found before
  // the batch is drawn band by band.
  int32_t PolygonBatchTop[BATCH_CAPACITY], PolygonBatchBottom[BATCH_CAPACITY];
  uint32_t PolygonBatchRowCost[BATCH_CAPACITY];
  uint32_t batchCount;
  float BatchScaleX, BatchScaleY;
  int32_t rawTextureFlag;
};
extern BatchState gBatch;

// Back to the state at load.
void ResetBatch();
// InitVariables' part: the scales from the back buffer's size, and an empty batch.
void SetBatchScales(uint32_t width, uint32_t height);

// The drawing exports' bodies.
void BatchFlat(uint8_t* packet);
void BatchFlat4(uint8_t* packet);
void BatchGouraud(uint8_t* packet);
void BatchGouraud4(uint8_t* packet);
void BatchFlatTexture(uint8_t* packet);
void BatchFlatTexture4(uint8_t* packet);
void BatchGouraudTexture(uint8_t* packet);
void BatchGouraudTexture4(uint8_t* packet);
void BatchTile(uint8_t* packet);
void BatchLineGouraud(uint8_t* packet);
void BatchLineFlat2(uint8_t* packet);
void BatchLineFlat4(uint8_t* packet);

// Draws every record in submission order and empties the batch.
void DrawBatch();
// Draws texture page `page` at once (0..17; others draw nothing).
void DrawPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page);

// ConvertShade: colour c to a shade level in 16.16 (doubled and clamped, 31 when raw).
void ConvertShade(int32_t* r, int32_t* g, int32_t* b);
