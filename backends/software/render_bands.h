// The drawing threads of RenderScene: the target's rows are cut into bands, and a small pool of
// workers (with the calling thread) draws the whole batch once per band, each band into its own
// rows with its own scan state. Within a band primitives are drawn in submission order, so every
// pixel is the pixel one thread drawing the whole target gives.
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

// Runs `draw(scan, context)` for every band of a target of `rows` rows, on the pool's threads and
// the caller's, and returns when all are drawn. Without a pool: once, with all rows.
using BandDrawer = void (*)(RasterScan& scan, void* context);
void DrawInBands(int32_t rows, BandDrawer draw, void* context);
