// The drawing threads of RenderScene: the target's rows are cut into bands, and a small pool of
// workers (with the calling thread) draws the batch once per band, each band into its own rows
// with its own scan state. Within a band primitives are drawn in submission order, so every pixel
// is the pixel one thread drawing the whole target gives, wherever the bands are cut.
//
// Threads pay for themselves only on a batch with enough drawing: waking them, keeping the rows
// and setting up every primitive that crosses a band edge once per band cost more than a light
// batch takes on one thread. A batch whose estimated cost (its primitives' rows and covered
// pixels) stays under BandSplitMinimum() is drawn on the calling thread alone, the workers asleep.
// A heavier batch is shared while the calling thread's time per unit of cost, running means of
// the heavy batches drawn either way, shows sharing to be the faster (threads held up by a busy
// machine do not pay); every 32nd heavy batch tries the other way.
//
// A batch is drawn while it is being filled: its first primitive arms a stream, which counts the
// cost of the primitives that come; once it passes the minimum the stream starts: it cuts the
// rows into bands of about equal cost by the last batch's costs (a row crowded with primitives
// costs more than a row of sky) and wakes the workers; every primitive then goes into the list of
// each band its rows meet, and the lists are handed to the workers a few dozen primitives at a
// time. A band is drawn by one thread at a time, always the band with the most drawing waiting
// (by the primitives' costs), so the drawing keeps up with the packets and what is left when the
// batch is closed is spread over the threads. After the close, a thread that finds nothing left
// to take asks the thread drawing the most to hand over the lower half of its rows, which it then
// draws from the same list: each row still has its primitives drawn in order by one thread at a
// time. The rows a band draws are kept first, so that a change to what the batch's drawing
// reads (a texture, a colour table, the shade tables, the target) can put them back: the batch is
// then drawn whole, after the change, when it is closed, as one thread would.
//
// A worker with nothing to draw spins a short while, then sleeps on a futex until there is: an
// idle pool takes no time from the thread filling the batch or from other programs.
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
// that many drawing threads; unset, "0" or anything else: one per processor core the process may
// run on (its affinity mask, so a process pinned to two cores or a container of two draws on
// two; at most 64).
int RenderThreadsFromSetting();
// The cores the calling thread may run on (at least 1).
int RenderUsableCores();
// The estimated cost (the unit of StreamBandItem's rowCost times rows) from which a batch is
// shared between the threads; below it the batch is drawn on the calling thread alone. Set
// returns the old value (0: every batch is shared, as the tests of the bands want).
uint64_t BandSplitMinimum();
uint64_t SetBandSplitMinimum(uint64_t cost);
// Whether a batch over the minimum is shared only while sharing is measured to be the faster
// (on by default; off: every batch over the minimum is shared). Returns the old setting.
bool SetBandSharingByTime(bool on);
// The estimated cost of the last batch drawn, and whether it was shared between threads (false
// without a pool): for the tests and benchmarks.
uint64_t RenderBandLastCost();
bool RenderBandLastShared();
// Asks for `threads` drawing threads in all, the caller included (a pool of another size ends,
// its stream undone).
void StartRenderBands(int threads);
// Ends the workers (a stream dropped), waits for them, and goes back to one thread.
void StopRenderBands();
// Drawing threads in use: 1 when there is no pool.
int RenderBandThreads();
// How many times the last batch drawn while it filled had a piece of a band split off for an idle
// thread after its close (0 without a pool): for the tests and benchmarks.
uint32_t RenderBandSplits();

// Draws primitives `items[0..count-1]` (indexes in submission order; null: all of them, 0 ..
// count - 1) into the rows of `scan`'s band.
using BandDrawer = void (*)(RasterScan& scan, const uint32_t* items, uint32_t count, void* context);

// The rows a stream may draw into: row r is `rowBytes` bytes at base + r * pitch.
struct BandTarget {
  uint8_t* base;
  int32_t pitch;
  int32_t rowBytes;
  int32_t rows;
};

// Arms the drawing of a batch while it fills (nothing without a pool, or while one is armed or
// streaming): primitives 0 .. `capacity` - 1 handed to `draw` band by band as they are streamed,
// from the one that brings the batch's cost to BandSplitMinimum() on.
void StartBandStream(const BandTarget& target, uint32_t capacity, BandDrawer draw, void* context);
// Whether a stream is armed for, or drawing, the batch being filled.
bool BandStreaming();
// Primitive `index` (the next in submission order, complete from now on) draws no row outside
// top .. bottom (inclusive; rows outside the target are never drawn) and costs about `rowCost`
// per row it meets (any unit, the same for all). Nothing without a stream.
void StreamBandItem(uint32_t index, int32_t top, int32_t bottom, uint32_t rowCost);
// Stops the stream and puts back every row it drew, so that the batch is drawn whole when it is
// closed. Called before anything changes what the drawing reads or writes. Nothing without one.
void UndoBandStream();
// Stops the stream and leaves its rows as they are, for a target that may be gone.
void DropBandStream();

// A batch's primitives as the bands see them: primitive i draws no row outside top[i] ..
// bottom[i] and costs about rowCost[i] per row it meets.
struct BandItems {
  uint32_t count;
  const int32_t* top;
  const int32_t* bottom;
  const uint32_t* rowCost;
};

// Draws a batch of `items.count` primitives into a target of `rows` rows and returns when all are
// drawn: a stream's batch is closed (its last primitives handed out, the caller drawing too);
// otherwise, when the batch's cost reaches BandSplitMinimum(), `draw` runs for every band on the
// pool's threads and the caller's. Without a pool (the rows and costs of `items` are not read
// then), or for a lighter batch: once, on the caller, with all rows and all primitives.
void DrawInBands(int32_t rows, const BandItems& items, BandDrawer draw, void* context);
