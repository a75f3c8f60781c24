#include "backends/software/render_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Rows per band: about four bands per thread, so a thread that finishes early takes another
// band; never fewer than 8 rows, so that a small primitive spans few bands.
int32_t BandRows(int32_t rows, int threads) {
  const int32_t bands = 4 * threads;
  return std::max<int32_t>(8, (rows + bands - 1) / bands);
}

class BandPool {
 public:
  explicit BandPool(int threads) : scans_(static_cast<size_t>(threads)) {
    for (auto& s : scans_) s = std::make_unique<RasterScan>();
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
  }
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }
  int Threads() const { return static_cast<int>(scans_.size()); }

  void Run(int32_t rows, BandDrawer draw, void* context) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      draw_ = draw;
      context_ = context;
      rows_ = rows;
      bandRows_ = BandRows(rows, Threads());
      bandCount_ = (rows + bandRows_ - 1) / bandRows_;
      nextBand_.store(0, std::memory_order_relaxed);
      busy_ = static_cast<int>(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    DrawBands(*scans_[0]);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void DrawBands(RasterScan& scan) {
    for (int b = nextBand_.fetch_add(1, std::memory_order_relaxed); b < bandCount_;
         b = nextBand_.fetch_add(1, std::memory_order_relaxed)) {
      scan.bandTop = b * bandRows_;
      scan.bandBottom = std::min(rows_, scan.bandTop + bandRows_);
      draw_(scan, context_);
    }
  }
  void Work(int index) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
      }
      DrawBands(*scans_[static_cast<size_t>(index)]);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::unique_ptr<RasterScan>> scans_;  // one per thread, the caller's first
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopping_ = false;
  uint64_t generation_ = 0;
  int busy_ = 0;
  // The job of the current generation; written under the lock before the workers are woken.
  BandDrawer draw_ = nullptr;
  void* context_ = nullptr;
  int32_t rows_ = 0, bandRows_ = 1, bandCount_ = 0;
  std::atomic<int32_t> nextBand_{0};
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

void DrawInBands(int32_t rows, BandDrawer draw, void* context) {
  if (wanted <= 1 || rows <= 0) {
    draw(gRaster.scan, context);
    return;
  }
  if (pool == nullptr) pool = std::make_unique<BandPool>(wanted);
  pool->Run(rows, draw, context);
}
