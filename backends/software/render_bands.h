// The drawing threads of RenderScene: the target's rows are cut into bands, and a small pool of
// workers (with the calling thread) draws the batch once per band, each band into its own rows
// with its own scan state. Within a band primitives are drawn in submission order, so every pixel
// is the pixel one thread drawing the whole target gives, wherever the bands are cut.
//
// Once per frame the caller's thread cuts the rows into bands of about equal estimated cost (a
// row crowded with primitives costs more than a row of sky) and puts each primitive into the
// list of every band its rows meet, so a band walks only its own primitives. Workers are woken
// when a frame's first primitive is stored, and spin until its drawing starts; after a drawing
// they spin a little before sleeping again, so a frame does not begin by waking them.
//
// InitVariables sets the thread count; the workers start with the first frame drawn after it (a
// back-end set up and never drawing starts none) and end with the back-end's reset, a change of
// count, or the unloading of the library. With one thread there is no pool: the batch is drawn on
// the calling thread with the library's own scan state, as it always was.
#pragma once
#include <cstdint>

#include "backends/software/raster.h"

inline constexpr int RENDER_MAX_THREADS = 64;

// The thread count of the setting DUNEX_RASTER_THREADS: "1" the single-thread path, "2".."64"
// that many drawing threads; unset, "0" or anything else: one per processor core (at most 64).
int RenderThreadsFromSetting();
// Asks for `threads` drawing threads in all, the caller included (a pool of another size ends).
void StartRenderBands(int threads);
// Ends the workers, waits for them, and goes back to one thread.
void StopRenderBands();
// Drawing threads in use: 1 when there is no pool.
int RenderBandThreads();
// A frame's drawing is coming (its first primitive was stored): the workers are woken to wait
// for it awake. Nothing without a pool.
void PrepareRenderBands();

// A frame's primitives as the bands see them: primitive i draws no row outside top[i] ..
// bottom[i] (inclusive; rows outside the target are never drawn) and costs about rowCost[i] per
// row it meets (any unit, the same for all).
struct BandItems {
  uint32_t count;
  const int32_t* top;
  const int32_t* bottom;
  const uint32_t* rowCost;
};

// Draws primitives `items[0..count-1]` (indexes in submission order; null: all of them, 0 ..
// count - 1) into the rows of `scan`'s band.
using BandDrawer = void (*)(RasterScan& scan, const uint32_t* items, uint32_t count, void* context);
// Runs `draw` for every band of a target of `rows` rows, on the pool's threads and the caller's,
// and returns when all are drawn. Without a pool: once, with all rows and all primitives (the
// rows and costs of `items` are not read).
void DrawInBands(int32_t rows, const BandItems& items, BandDrawer draw, void* context);
