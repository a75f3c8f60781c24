#include "backends/software/render_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Bands per drawing thread: a thread that finishes early takes another band, and a thread the
// system holds up leaves a small share behind; more bands would repeat the set-up of every
// primitive that crosses a band edge more often.
constexpr int BANDS_PER_THREAD = 3;
// How long a worker stays awake for a drawing: woken by a frame's first primitive, until the
// frame is drawn (the packets of a frame take a few milliseconds); after a drawing, for the next
// one of the same frame. Past these it sleeps until woken.
constexpr auto SPIN_FOR_FRAME = std::chrono::microseconds(4000);
constexpr auto SPIN_AFTER_DRAWING = std::chrono::microseconds(300);
// Within a spin, a first stretch only pauses; then each turn gives the processor to any other
// runnable thread, so a waiting worker holds up no one on a busy machine.
constexpr auto SPIN_WITHOUT_YIELD = std::chrono::microseconds(100);

using Clock = std::chrono::steady_clock;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `done()` or the deadline; returns whether `done()` came true.
template <typename Done>
bool SpinUntil(Clock::time_point deadline, Done&& done) {
  const Clock::time_point start = Clock::now();
  for (unsigned turn = 1;; ++turn) {
    if (done()) return true;
    if (turn % 32 != 0) {
      CpuRelax();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return done();
    if (now - start >= SPIN_WITHOUT_YIELD) sched_yield();
  }
}

class BandPool {
 public:
  explicit BandPool(int threads) : scans_(static_cast<size_t>(threads)) {
    for (auto& s : scans_) s = std::make_unique<RasterScan>();
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
  }
  ~BandPool() {
    stopping_.store(true, std::memory_order_release);
    Signal();
    for (auto& w : workers_) w.join();
  }
  int Threads() const { return static_cast<int>(scans_.size()); }

  void Prepare() { Signal(); }

  void Run(int32_t rows, const BandItems& items, BandDrawer draw, void* context) {
    // The workers are all idle (the last drawing waited for them): the plan is the caller's.
    Plan(rows, items);
    draw_ = draw;
    context_ = context;
    nextBand_.store(0, std::memory_order_relaxed);
    busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    job_.fetch_add(1, std::memory_order_release);
    Signal();
    DrawBands(*scans_[0]);
    // The last bands are being drawn: wait awake, then asleep.
    const auto allDone = [this] { return busy_.load(std::memory_order_acquire) == 0; };
    if (SpinUntil(Clock::now() + SPIN_FOR_FRAME, allDone)) return;
    for (int busy = busy_.load(std::memory_order_acquire); busy != 0; busy = busy_.load(std::memory_order_acquire))
      busy_.wait(busy, std::memory_order_acquire);
  }

 private:
  // Wakes every sleeping worker to look at the job and the stop flag.
  void Signal() {
    signal_.fetch_add(1, std::memory_order_release);
    signal_.notify_all();
  }

  // Cuts the rows into bands of about equal cost and lists each band's primitives, in order.
  void Plan(int32_t rows, const BandItems& items) {
    const int32_t wanted = std::min<int32_t>(rows, BANDS_PER_THREAD * Threads());
    // The cost of each row from a difference array of the primitives' row costs; every row
    // costs one unit more, so that empty rows are shared out too.
    rowDelta_.assign(static_cast<size_t>(rows) + 1, 0);
    for (uint32_t i = 0; i < items.count; ++i) {
      const int32_t top = std::max(items.top[i], 0), bottom = std::min(items.bottom[i], rows - 1);
      if (top > bottom) continue;
      rowDelta_[static_cast<size_t>(top)] += items.rowCost[i];
      rowDelta_[static_cast<size_t>(bottom) + 1] -= items.rowCost[i];
    }
    int64_t total = 0, perRow = 0;
    for (int32_t row = 0; row < rows; ++row) total += (perRow += rowDelta_[static_cast<size_t>(row)]) + 1;
    bandTop_.assign(1, 0);
    rowBand_.resize(static_cast<size_t>(rows));
    int64_t sum = 0;
    perRow = 0;
    for (int32_t row = 0; row < rows; ++row) {
      rowBand_[static_cast<size_t>(row)] = static_cast<int32_t>(bandTop_.size()) - 1;
      sum += (perRow += rowDelta_[static_cast<size_t>(row)]) + 1;
      const int64_t k = static_cast<int64_t>(bandTop_.size());
      if (k < wanted && row + 1 < rows && sum * wanted >= total * k) bandTop_.push_back(row + 1);
    }
    bandTop_.push_back(rows);
    const size_t bands = bandTop_.size() - 1;
    // Each band's list: counted, then filled in submission order.
    binStart_.assign(bands + 1, 0);
    for (uint32_t i = 0; i < items.count; ++i) {
      const int32_t top = std::max(items.top[i], 0), bottom = std::min(items.bottom[i], rows - 1);
      if (top > bottom) continue;
      for (int32_t b = rowBand_[static_cast<size_t>(top)]; b <= rowBand_[static_cast<size_t>(bottom)]; ++b)
        ++binStart_[static_cast<size_t>(b) + 1];
    }
    for (size_t b = 0; b < bands; ++b) binStart_[b + 1] += binStart_[b];
    binItems_.resize(binStart_[bands]);
    binFill_.assign(binStart_.begin(), binStart_.end() - 1);
    for (uint32_t i = 0; i < items.count; ++i) {
      const int32_t top = std::max(items.top[i], 0), bottom = std::min(items.bottom[i], rows - 1);
      if (top > bottom) continue;
      for (int32_t b = rowBand_[static_cast<size_t>(top)]; b <= rowBand_[static_cast<size_t>(bottom)]; ++b)
        binItems_[binFill_[static_cast<size_t>(b)]++] = i;
    }
    bandCount_ = static_cast<int32_t>(bands);
  }

  void DrawBands(RasterScan& scan) {
    for (int32_t b = nextBand_.fetch_add(1, std::memory_order_relaxed); b < bandCount_;
         b = nextBand_.fetch_add(1, std::memory_order_relaxed)) {
      const size_t band = static_cast<size_t>(b);
      scan.bandTop = bandTop_[band];
      scan.bandBottom = bandTop_[band + 1];
      const uint32_t first = binStart_[band];
      draw_(scan, binItems_.data() + first, binStart_[band + 1] - first, context_);
    }
  }

  void Work(int index) {
    RasterScan& scan = *scans_[static_cast<size_t>(index)];
    uint32_t seen = 0;
    Clock::time_point awakeUntil = Clock::now();
    for (;;) {
      // The signal is read before the job and the stop flag: a change of either after this read
      // also changes the signal, so the wait below does not sleep through it.
      const uint32_t signal = signal_.load(std::memory_order_acquire);
      const auto news = [&] {
        return stopping_.load(std::memory_order_acquire) || job_.load(std::memory_order_acquire) != seen;
      };
      if (!news() && !SpinUntil(awakeUntil, news)) {
        signal_.wait(signal, std::memory_order_acquire);
        awakeUntil = Clock::now() + SPIN_FOR_FRAME;
        continue;
      }
      if (stopping_.load(std::memory_order_acquire)) return;
      seen = job_.load(std::memory_order_acquire);
      DrawBands(scan);
      if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
      awakeUntil = Clock::now() + SPIN_AFTER_DRAWING;
    }
  }

  std::vector<std::unique_ptr<RasterScan>> scans_;  // one per thread, the caller's first
  std::vector<std::thread> workers_;
  std::atomic<uint32_t> signal_{0};  // changes with every job, every stop and every Prepare
  std::atomic<uint32_t> job_{0};     // the job's generation
  std::atomic<bool> stopping_{false};
  std::atomic<int> busy_{0};  // workers still drawing the job
  std::atomic<int32_t> nextBand_{0};
  // The job: written by the caller while no worker draws, before the generation is published.
  BandDrawer draw_ = nullptr;
  void* context_ = nullptr;
  int32_t bandCount_ = 0;
  std::vector<int32_t> bandTop_;    // band b: rows bandTop_[b] .. bandTop_[b + 1] - 1
  std::vector<uint32_t> binStart_;  // band b's primitives: binItems_[binStart_[b] .. binStart_[b + 1] - 1]
  std::vector<uint32_t> binItems_;
  // Scratch of the plan.
  std::vector<int64_t> rowDelta_;
  std::vector<int32_t> rowBand_;
  std::vector<uint32_t> binFill_;
};

// The drawing threads asked for, and the pool, started by the first frame drawn after they are
// asked for; ended when the library is unloaded if the back-end was not reset before.
int wanted = 1;
std::unique_ptr<BandPool> pool;

}  // namespace

int RenderThreadsFromSetting() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int all = static_cast<int>(std::min<unsigned>(cores, RENDER_MAX_THREADS));
  const char* text = std::getenv("DUNEX_RASTER_THREADS");
  if (text == nullptr || std::strlen(text) == 0 || std::strlen(text) > 2) return all;
  int n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return all;
    n = 10 * n + (*c - '0');
  }
  return n >= 1 && n <= RENDER_MAX_THREADS ? n : all;
}

void StartRenderBands(int threads) {
  threads = std::clamp(threads, 1, RENDER_MAX_THREADS);
  if (threads == wanted) return;
  pool.reset();
  wanted = threads;
}

void StopRenderBands() {
  pool.reset();
  wanted = 1;
}

int RenderBandThreads() { return wanted; }

void PrepareRenderBands() {
  if (wanted <= 1) return;
  if (pool == nullptr) pool = std::make_unique<BandPool>(wanted);
  pool->Prepare();
}

void DrawInBands(int32_t rows, const BandItems& items, BandDrawer draw, void* context) {
  if (wanted <= 1 || rows <= 0) {
    draw(gRaster.scan, nullptr, items.count, context);
    return;
  }
  if (pool == nullptr) pool = std::make_unique<BandPool>(wanted);
  pool->Run(rows, items, draw, context);
}
