#include "backends/software/render_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Bands per drawing thread: one. A thread that finishes early takes over the lower half of the
// rows of the thread with the most left (the splits after the close), so more bands are not
// needed to even out the threads, and each band more repeats the set-up of every primitive that
// crosses its edge: on the race-like frame on six threads three bands a thread took 13-20 % longer.
constexpr int BANDS_PER_THREAD = 1;
// A stream hands its lists to the workers after this many primitives: often enough that they
// keep up, seldom enough that the caller does not wait on the lines the workers read.
constexpr uint32_t STREAM_HANDOUT = 64;
// How long a thread with nothing to draw stays awake before it sleeps on a futex: about the time
// a stream takes between two hand-outs, and a small share of a frame, so that the waiting
// threads take no core from the thread filling the batch (on two cores, eight threads spinning
// for milliseconds slowed the game's own work threefold) or from other programs.
constexpr auto SPIN_IDLE = std::chrono::microseconds(50);
// After a drawing a worker looks for the next job of the same frame as long.
constexpr auto SPIN_AFTER_DRAWING = std::chrono::microseconds(50);
// The caller waiting for the last bands: a little longer, since it waits for work in hand.
constexpr auto SPIN_FOR_LAST_BANDS = std::chrono::microseconds(200);
// Within a spin, a first stretch only pauses; then each turn gives the processor to any other
// runnable thread, so a waiting thread holds up no one on a busy machine.
constexpr auto SPIN_WITHOUT_YIELD = std::chrono::microseconds(100);
// The estimated cost from which a batch is shared between the threads (cost units are about a
// quarter of a textured Gouraud pixel): a batch under it is drawn faster by one thread than the
// pool can be woken, its rows kept and its edge primitives set up once per band.
constexpr uint64_t DEFAULT_SPLIT_MINIMUM = 1500000;
uint64_t splitMinimum = DEFAULT_SPLIT_MINIMUM;

// Whether a batch over the minimum is shared is also decided by what sharing has given on this
// machine as it is loaded now: a thread held up by other programs holds up the whole batch, so on
// a busy machine, or with more threads than free cores, a shared batch can take longer than one
// thread drawing it alone (on a machine loaded by builds the shared race frames took twice as
// long). The calling thread's time per unit of cost for a heavy batch, from its first primitive
// to the end of its drawing (so that what sharing costs the filling thread, the listing and the
// records its cache gives up to the workers, is counted too), is kept for the last few batches
// drawn either way; a batch is shared when even a slow one of the shared times (the second
// slowest kept) is shorter than the median time alone by a margin, and every PROBE_EVERY-th heavy
// batch tries the other way, so that a change in load is seen. Not means: a batch held up by the
// system is far off the others; and a slow shared one, as when a worker waits for a busy core,
// counts against sharing, since the slow frames are the ones a player sees.
constexpr uint32_t PROBE_EVERY = 32;
constexpr double SHARED_GAIN = 0.9;  // shared when its time is under this share of drawing alone
constexpr int TIMES_KEPT = 5;

struct BatchTimes {
  double time[TIMES_KEPT] = {};  // nanoseconds per unit of cost, the newest at next - 1
  int count = 0, next = 0;
  void Note(double t) {
    time[next] = t;
    next = (next + 1) % TIMES_KEPT;
    count = std::min(count + 1, TIMES_KEPT);
  }
  // The time `rank` places from the fastest (0 .. count - 1; past the slowest, the slowest).
  double Ranked(int rank) const {
    double sorted[TIMES_KEPT];
    std::copy(time, time + count, sorted);
    std::sort(sorted, sorted + count);
    return sorted[std::min(rank, count - 1)];
  }
};

bool sharingByTime = true;
BatchTimes aloneTimes, sharedTimes;
uint32_t heavyBatches = 0;

// Whether a batch over the minimum is shared.
bool ShareHeavyBatch() {
  if (!sharingByTime) return true;
  const uint32_t n = heavyBatches++;
  if (aloneTimes.count == 0) return false;
  if (sharedTimes.count == 0) return true;
  const bool sharedFaster = sharedTimes.Ranked(TIMES_KEPT - 2) < SHARED_GAIN * aloneTimes.Ranked(aloneTimes.count / 2);
  return n % PROBE_EVERY == 0 ? !sharedFaster : sharedFaster;
}

void NoteHeavyBatch(bool shared, double nanoseconds, uint64_t cost) {
  if (cost == 0) return;
  (shared ? sharedTimes : aloneTimes).Note(nanoseconds / static_cast<double>(cost));
}

void ForgetBatchTimes() {
  aloneTimes = sharedTimes = BatchTimes{};
  heavyBatches = 0;
}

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

// After the close, a piece with this many rows and entries left can be split in two.
constexpr int32_t SPLIT_MIN_ROWS = 4;
constexpr uint32_t SPLIT_MIN_ENTRIES = 16;
// An owner draws its entries this many at a time, looking for a wish to split between them.
constexpr uint32_t SPLIT_CHUNK = 8;
// Pieces a stream may have, per band.
constexpr size_t PIECES_PER_BAND = 8;

// A piece of a streamed batch: rows `top` .. `bottom` - 1 of band `band`, drawn from the band's
// list. A stream starts with one piece per band. After the close, a thread with nothing to take
// asks the owner of the piece with the most left to give up its lower rows; these become a new
// piece, whose rows have the entries drawn so far, so that the last drawing of a frame is shared
// out instead of waited for. `owned`, the hints, the rows and the wish are read by every thread
// looking for work; `drawn` belongs to the thread that holds `owned`.
struct alignas(64) StreamPiece {
  std::atomic<bool> owned{false};
  std::atomic<bool> splitWanted{false};
  std::atomic<uint32_t> drawnHint{0};      // entries drawn, as last left by an owner
  std::atomic<int32_t> top{0}, bottom{0};  // changed by the owner alone
  int32_t band = 0;
  uint32_t drawn = 0;  // entries drawn
};

class BandPool {
 public:
  explicit BandPool(int threads) : scans_(static_cast<size_t>(threads)) {
    for (auto& s : scans_) s = std::make_unique<RasterScan>();
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { Work(i); });
  }
  ~BandPool() {
    Drop();
    stopping_.store(true, std::memory_order_release);
    Signal();
    for (auto& w : workers_) w.join();
  }
  int Threads() const { return static_cast<int>(scans_.size()); }
  // Splits of the last stream (or of the one drawing: then as far as it got).
  uint32_t Splits() {
    std::lock_guard<std::mutex> lock(splitting_);
    return splits_;
  }
  bool Streaming() const { return armed_ || streaming_; }

  // ---- The caller's side of a stream ----

  // Arms a stream: its primitives are counted until their cost shows that the batch pays for
  // the threads, and then it starts.
  void StartStream(const BandTarget& target, uint32_t capacity, BandDrawer draw, void* context) {
    target_ = target;
    draw_ = draw;
    context_ = context;
    capacity_ = capacity;
    streamed_ = 0;
    armedCost_ = 0;
    if (armedTop_.size() < capacity) {
      armedTop_.resize(capacity);
      armedBottom_.resize(capacity);
      armedRowCost_.resize(capacity);
    }
    armed_ = true;
    armedAt_ = Clock::now();
    decision_ = UNDECIDED;
    if (splitMinimum == 0) Decide();
  }

  void StreamItem(uint32_t index, int32_t top, int32_t bottom, uint32_t rowCost) {
    if (armed_) {
      if (index != streamed_ || index >= capacity_) {
        armed_ = false;  // drawn whole at the close
        return;
      }
      ++streamed_;
      armedTop_[index] = top;
      armedBottom_[index] = bottom;
      armedRowCost_[index] = rowCost;
      const int64_t rows = int64_t{std::min(bottom, target_.rows - 1)} - std::max(top, 0) + 1;
      if (rows > 0) armedCost_ += uint64_t{rowCost} * static_cast<uint64_t>(rows);
      if (armedCost_ >= splitMinimum && decision_ == UNDECIDED) Decide();
      return;
    }
    if (!streaming_) return;
    // Primitives come in order; one out of order or beyond the lists ends the early drawing.
    if (index != streamed_ || index >= capacity_) {
      Undo();
      return;
    }
    ++streamed_;
    ListItem(index, top, bottom, rowCost);
  }

  // Closes a streamed batch of `count` primitives on `rows` rows and draws what is left; false
  // when the stream did not see that batch (it is undone then, and nothing is drawn) or never
  // started (the batch stayed light).
  bool Close(int32_t rows, uint32_t count) {
    armed_ = false;
    if (!streaming_) return false;
    if (rows != target_.rows || count != streamed_) {
      Undo();
      return false;
    }
    HandOut();
    closed_.store(true, std::memory_order_release);
    WakeStream();
    DrawStream(*scans_[0]);
    WaitForWorkers();
    streaming_ = false;
    return true;
  }

  // Whether the batch being closed was found heavy while it filled, and then whether it was to be
  // shared; the next batch is undecided.
  enum Decision { UNDECIDED, ALONE, SHARED };
  Decision TakeDecision() { return std::exchange(decision_, UNDECIDED); }
  // When the batch's stream was armed, by its first primitive.
  Clock::time_point ArmedAt() const { return armedAt_; }

  // Stops the workers and puts back every row the stream drew.
  void Undo() { Halt(true); }
  // Stops the workers and leaves the rows as they are: the target may be gone.
  void Drop() { Halt(false); }

  // ---- A whole batch at once ----

  void Run(int32_t rows, const BandItems& items, BandDrawer draw, void* context) {
    // The workers are all idle (the last drawing waited for them): the plan is the caller's.
    Plan(rows, items);
    draw_ = draw;
    context_ = context;
    nextBand_.store(0, std::memory_order_relaxed);
    Publish(JOB_WHOLE);
    DrawBands(*scans_[0]);
    WaitForWorkers();
  }

 private:
  enum Job { JOB_WHOLE, JOB_STREAM };

  // The armed batch has reached the minimum: it starts, or stays armed till its close, drawn there
  // alone.
  void Decide() {
    decision_ = ShareHeavyBatch() ? SHARED : ALONE;
    if (decision_ == SHARED) Begin();
  }

  // Starts an armed stream: the bands are cut, the workers woken and the primitives counted so
  // far listed and handed out.
  void Begin() {
    // The workers are all idle (the last drawing waited for them).
    armed_ = false;
    const uint32_t counted = streamed_;
    CutBands(target_.rows);
    const size_t bands = bandTop_.size() - 1;
    if (bins_.size() < bands) bins_.resize(bands);
    for (size_t b = 0; b < bands; ++b)
      if (bins_[b].size() < capacity_) bins_[b].resize(capacity_);
    filled_.assign(bands, 0);
    handed_.assign(bands, 0);
    filledCost_.assign(bands, 0);
    if (entryCost_.size() < bands) entryCost_.resize(bands);
    for (size_t b = 0; b < bands; ++b)
      if (entryCost_[b].size() < capacity_) entryCost_[b].resize(capacity_);
    published_ = std::make_unique<std::atomic<uint32_t>[]>(bands);
    pieceRoom_ = bands * PIECES_PER_BAND;
    pieces_ = std::make_unique<StreamPiece[]>(pieceRoom_);
    for (size_t b = 0; b < bands; ++b) {
      pieces_[b].band = static_cast<int32_t>(b);
      pieces_[b].top.store(bandTop_[b], std::memory_order_relaxed);
      pieces_[b].bottom.store(bandTop_[b + 1], std::memory_order_relaxed);
    }
    pieceCount_.store(bands, std::memory_order_relaxed);
    splits_ = 0;
    bandSaved_.assign(bands, 0);
    shadow_.resize(static_cast<size_t>(target_.rows) * static_cast<size_t>(target_.rowBytes));
    rowDelta_.assign(static_cast<size_t>(target_.rows) + 1, 0);
    sinceHandout_ = 0;
    undrawn_.store(0, std::memory_order_relaxed);
    closed_.store(false, std::memory_order_relaxed);
    halt_.store(false, std::memory_order_relaxed);
    streaming_ = true;
    Publish(JOB_STREAM);
    for (uint32_t i = 0; i < counted; ++i) ListItem(i, armedTop_[i], armedBottom_[i], armedRowCost_[i]);
    HandOut();
  }

  // Puts primitive `index` into the list of every band its rows meet.
  void ListItem(uint32_t index, int32_t top, int32_t bottom, uint32_t rowCost) {
    const int32_t rows = target_.rows;
    top = std::max(top, 0);
    bottom = std::min(bottom, rows - 1);
    if (top <= bottom) {
      rowDelta_[static_cast<size_t>(top)] += rowCost;
      rowDelta_[static_cast<size_t>(bottom) + 1] -= rowCost;
      for (int32_t b = rowBand_[static_cast<size_t>(top)]; b <= rowBand_[static_cast<size_t>(bottom)]; ++b) {
        const size_t band = static_cast<size_t>(b);
        const int32_t rowsIn = std::min(bottom + 1, bandTop_[band + 1]) - std::max(top, bandTop_[band]);
        filledCost_[band] += static_cast<uint64_t>(rowCost) * static_cast<uint64_t>(rowsIn);
        entryCost_[band][filled_[band]] = filledCost_[band];
        bins_[band][filled_[band]++] = index;
      }
    }
    if (++sinceHandout_ >= STREAM_HANDOUT) HandOut();
  }

  // Hands the job to every worker and wakes those asleep.
  void Publish(Job kind) {
    jobKind_ = kind;
    busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    job_.fetch_add(1, std::memory_order_release);
    Signal();
  }

  // Wakes every sleeping worker to look at the job and the stop flag.
  void Signal() {
    signal_.fetch_add(1, std::memory_order_release);
    signal_.notify_all();
  }

  // The last bands are being drawn: wait awake, then asleep.
  void WaitForWorkers() {
    const auto allDone = [this] { return busy_.load(std::memory_order_acquire) == 0; };
    if (SpinUntil(Clock::now() + SPIN_FOR_LAST_BANDS, allDone)) return;
    for (int busy = busy_.load(std::memory_order_acquire); busy != 0; busy = busy_.load(std::memory_order_acquire))
      busy_.wait(busy, std::memory_order_acquire);
  }

  // The bands from the cost of each row in rowDelta_ (a difference array; every row costs one
  // unit more, so that empty rows are shared out too): about equal cost each. With no cost known
  // for this many rows the bands are of equal height.
  void CutBands(int32_t rows) {
    const int32_t wanted = std::min<int32_t>(rows, BANDS_PER_THREAD * Threads());
    if (rowDelta_.size() != static_cast<size_t>(rows) + 1) rowDelta_.assign(static_cast<size_t>(rows) + 1, 0);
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
  }

  // Cuts the rows into bands by the batch's own costs and lists each band's primitives, in order.
  void Plan(int32_t rows, const BandItems& items) {
    rowDelta_.assign(static_cast<size_t>(rows) + 1, 0);
    for (uint32_t i = 0; i < items.count; ++i) {
      const int32_t top = std::max(items.top[i], 0), bottom = std::min(items.bottom[i], rows - 1);
      if (top > bottom) continue;
      rowDelta_[static_cast<size_t>(top)] += items.rowCost[i];
      rowDelta_[static_cast<size_t>(bottom) + 1] -= items.rowCost[i];
    }
    CutBands(rows);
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

  // ---- Streams ----

  void Halt(bool putBack) {
    armed_ = false;
    if (!streaming_) return;
    halt_.store(true, std::memory_order_release);
    WakeStream();
    WaitForWorkers();
    streaming_ = false;
    if (!putBack) return;
    const size_t bands = bandTop_.size() - 1;
    for (size_t b = 0; b < bands; ++b) {
      if (bandSaved_[b] == 0) continue;
      for (int32_t row = bandTop_[b]; row < bandTop_[b + 1]; ++row) std::memcpy(RowAt(row), ShadowAt(row), RowBytes());
    }
  }

  uint8_t* RowAt(int32_t row) const { return target_.base + static_cast<intptr_t>(target_.pitch) * row; }
  uint8_t* ShadowAt(int32_t row) {
    return shadow_.data() + static_cast<size_t>(row) * static_cast<size_t>(target_.rowBytes);
  }
  size_t RowBytes() const { return static_cast<size_t>(target_.rowBytes); }

  // Makes the lists filled since the last hand-out drawable. The count of undrawn entries rises
  // before the entries are handed out, so that it never falls below zero.
  void HandOut() {
    sinceHandout_ = 0;
    const size_t bands = bandTop_.size() - 1;
    uint32_t added = 0;
    for (size_t b = 0; b < bands; ++b) added += filled_[b] - handed_[b];
    if (added == 0) return;
    undrawn_.fetch_add(added, std::memory_order_relaxed);
    for (size_t b = 0; b < bands; ++b) {
      if (filled_[b] == handed_[b]) continue;
      handed_[b] = filled_[b];
      // With the letting go of a piece (DrawStreamPiece) in one order: either its owner sees
      // these entries after letting go, or a thread looking for work sees it let go.
      published_[b].store(filled_[b], std::memory_order_seq_cst);
    }
    WakeStream();
  }

  // Tells the workers of a stream that something changed: new entries, the close, a halt.
  void WakeStream() {
    streamSignal_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) streamSignal_.notify_all();
  }

  // The drawing waiting in piece p, as a share of its band's by rows; entries waiting weigh at
  // least one each, so that entries of cost 0 are still found. 0: nothing waits.
  uint64_t WaitingIn(const StreamPiece& p) const {
    const size_t band = static_cast<size_t>(p.band);
    // Both counts are read with acquire, so that the costs of the entries they count are seen.
    const uint32_t drawn = p.drawnHint.load(std::memory_order_acquire);
    const uint32_t ready = published_[band].load(std::memory_order_acquire);
    if (ready == drawn) return 0;
    const std::vector<uint64_t>& upTo = entryCost_[band];
    const uint64_t cost = upTo[ready - 1] - (drawn == 0 ? 0 : upTo[drawn - 1]) + 1;
    const int64_t rows = p.bottom.load(std::memory_order_relaxed) - p.top.load(std::memory_order_relaxed);
    const int64_t bandRows = bandTop_[band + 1] - bandTop_[band];
    return 1 + cost * static_cast<uint64_t>(std::max<int64_t>(rows, 1)) /
                   static_cast<uint64_t>(std::max<int64_t>(bandRows, 1));
  }

  // The unowned piece with the most drawing waiting, or -1.
  int32_t BusiestPiece() const {
    const size_t pieces = pieceCount_.load(std::memory_order_acquire);
    int32_t best = -1;
    uint64_t most = 0;
    for (size_t i = 0; i < pieces; ++i) {
      const StreamPiece& p = pieces_[i];
      const uint64_t waiting = WaitingIn(p);
      if (waiting > most && !p.owned.load(std::memory_order_seq_cst)) {
        most = waiting;
        best = static_cast<int32_t>(i);
      }
    }
    return best;
  }

  // After the close, with nothing to take: asks the owner of the piece with the most drawing left
  // that no one asked yet to split it.
  void AskForSplit() {
    const size_t pieces = pieceCount_.load(std::memory_order_acquire);
    if (pieces >= pieceRoom_) return;
    StreamPiece* best = nullptr;
    uint64_t most = 0;
    for (size_t i = 0; i < pieces; ++i) {
      StreamPiece& p = pieces_[i];
      if (!p.owned.load(std::memory_order_relaxed) || p.splitWanted.load(std::memory_order_relaxed)) continue;
      if (p.bottom.load(std::memory_order_relaxed) - p.top.load(std::memory_order_relaxed) < 2 * SPLIT_MIN_ROWS)
        continue;
      const uint64_t waiting = WaitingIn(p);
      if (waiting > most) {
        most = waiting;
        best = &p;
      }
    }
    if (best != nullptr) best->splitWanted.store(true, std::memory_order_relaxed);
  }

  // The owner of piece p, asked to split it: its lower rows become a new piece with the entries
  // drawn so far, when the batch is closed (the lists are final) and enough is left.
  void Split(StreamPiece& p) {
    p.splitWanted.store(false, std::memory_order_relaxed);
    if (!closed_.load(std::memory_order_acquire)) return;
    const size_t band = static_cast<size_t>(p.band);
    const uint32_t left = published_[band].load(std::memory_order_acquire) - p.drawn;
    const int32_t top = p.top.load(std::memory_order_relaxed), bottom = p.bottom.load(std::memory_order_relaxed);
    if (left < SPLIT_MIN_ENTRIES || bottom - top < 2 * SPLIT_MIN_ROWS) return;
    std::lock_guard<std::mutex> lock(splitting_);
    const size_t n = pieceCount_.load(std::memory_order_relaxed);
    if (n >= pieceRoom_) return;
    const int32_t middle = top + (bottom - top) / 2;
    StreamPiece& q = pieces_[n];
    q.band = p.band;
    q.drawn = p.drawn;
    q.drawnHint.store(p.drawn, std::memory_order_relaxed);
    q.top.store(middle, std::memory_order_relaxed);
    q.bottom.store(bottom, std::memory_order_relaxed);
    // The new piece's entries are counted before it can be taken, so the count never falls to
    // zero while they wait.
    undrawn_.fetch_add(left, std::memory_order_relaxed);
    p.bottom.store(middle, std::memory_order_relaxed);
    ++splits_;
    pieceCount_.store(n + 1, std::memory_order_release);
  }

  // Draws the entries waiting in piece `i` if no other thread holds it; returns whether it did.
  bool DrawStreamPiece(RasterScan& scan, int32_t i) {
    StreamPiece& p = pieces_[static_cast<size_t>(i)];
    if (p.owned.exchange(true, std::memory_order_acquire)) return false;
    const size_t band = static_cast<size_t>(p.band);
    uint32_t drew = 0;
    for (;;) {
      DrawOwnedPiece(scan, p, drew);
      // Entries handed out between the last look and the letting go would wait for a thread
      // that may be asleep by then: looked for again after it, and taken back if no one has.
      const uint32_t drawn = p.drawn;
      p.owned.store(false, std::memory_order_seq_cst);
      if (halt_.load(std::memory_order_acquire) || published_[band].load(std::memory_order_seq_cst) == drawn) break;
      if (p.owned.exchange(true, std::memory_order_acquire)) break;
    }
    if (drew == 0) return false;
    undrawn_.fetch_sub(drew, std::memory_order_acq_rel);
    return true;
  }

  // The owner of piece p draws its entries until none is waiting; `drew` counts them.
  void DrawOwnedPiece(RasterScan& scan, StreamPiece& p, uint32_t& drew) {
    const size_t band = static_cast<size_t>(p.band);
    for (;;) {
      const uint32_t ready = published_[band].load(std::memory_order_acquire);
      if (ready == p.drawn || halt_.load(std::memory_order_acquire)) break;
      if (bandSaved_[band] == 0) {
        // Only a band's first piece exists before its rows are kept: pieces split off later
        // are of rows already kept.
        for (int32_t row = bandTop_[band]; row < bandTop_[band + 1]; ++row)
          std::memcpy(ShadowAt(row), RowAt(row), RowBytes());
        bandSaved_[band] = 1;
      }
      const uint32_t end = std::min(ready, p.drawn + SPLIT_CHUNK);
      scan.bandTop = p.top.load(std::memory_order_relaxed);
      scan.bandBottom = p.bottom.load(std::memory_order_relaxed);
      draw_(scan, bins_[band].data() + p.drawn, end - p.drawn, context_);
      drew += end - p.drawn;
      p.drawn = end;
      p.drawnHint.store(p.drawn, std::memory_order_release);
      if (p.splitWanted.load(std::memory_order_relaxed)) Split(p);
    }
  }

  // A thread's part of a stream: the busiest band while there is one, until the batch is closed
  // and drawn, or the stream halted.
  void DrawStream(RasterScan& scan) {
    const auto over = [this] {
      return halt_.load(std::memory_order_acquire) ||
             (closed_.load(std::memory_order_acquire) && undrawn_.load(std::memory_order_acquire) == 0);
    };
    for (;;) {
      if (over()) return;
      const uint32_t seen = streamSignal_.load(std::memory_order_seq_cst);
      const int32_t i = BusiestPiece();
      if (i >= 0 && DrawStreamPiece(scan, i)) continue;
      const auto waiting = [&] { return over() || BusiestPiece() >= 0; };
      if (closed_.load(std::memory_order_acquire)) {
        // Nothing more comes: what is left is on threads that draw it to its end (a piece split
        // off is drawn by its owner if no one else takes it). Ask for a share of it, and leave
        // when none comes soon.
        if (undrawn_.load(std::memory_order_acquire) != 0) AskForSplit();
        if (SpinUntil(Clock::now() + SPIN_IDLE, waiting)) continue;
        return;
      }
      // Nothing to take: a hand-out, the close or a halt comes with a signal, and a piece let go
      // with entries waiting is taken back by its owner. Awake a short while, then asleep.
      const auto news = [&] {
        return streamSignal_.load(std::memory_order_acquire) != seen || over() || BusiestPiece() >= 0;
      };
      if (SpinUntil(Clock::now() + SPIN_IDLE, news)) continue;
      sleepers_.fetch_add(1, std::memory_order_seq_cst);
      if (streamSignal_.load(std::memory_order_seq_cst) == seen && !over())
        streamSignal_.wait(seen, std::memory_order_seq_cst);
      sleepers_.fetch_sub(1, std::memory_order_seq_cst);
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
        awakeUntil = Clock::now() + SPIN_IDLE;
        continue;
      }
      if (stopping_.load(std::memory_order_acquire)) return;
      seen = job_.load(std::memory_order_acquire);
      if (jobKind_ == JOB_STREAM)
        DrawStream(scan);
      else
        DrawBands(scan);
      if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
      awakeUntil = Clock::now() + SPIN_AFTER_DRAWING;
    }
  }

  std::vector<std::unique_ptr<RasterScan>> scans_;  // one per thread, the caller's first
  std::vector<std::thread> workers_;
  std::atomic<uint32_t> signal_{0};  // changes with every job, every stop and every stream start
  std::atomic<uint32_t> job_{0};     // the job's generation
  std::atomic<bool> stopping_{false};
  std::atomic<int> busy_{0};  // workers still on the job
  // The job: written by the caller while no worker is on one, before the generation is published.
  Job jobKind_ = JOB_WHOLE;
  BandDrawer draw_ = nullptr;
  void* context_ = nullptr;
  std::vector<int32_t> bandTop_;   // band b: rows bandTop_[b] .. bandTop_[b + 1] - 1
  std::vector<int32_t> rowBand_;   // the band of each row
  std::vector<int64_t> rowDelta_;  // the last batch's cost per row, as a difference array
  // A whole batch: band b's primitives are binItems_[binStart_[b] .. binStart_[b + 1] - 1].
  std::atomic<int32_t> nextBand_{0};
  int32_t bandCount_ = 0;
  std::vector<uint32_t> binStart_;
  std::vector<uint32_t> binItems_;
  std::vector<uint32_t> binFill_;
  // A stream: band b's primitives are bins_[b][0 .. published_[b] - 1] for the workers, and up
  // to filled_[b] - 1 already listed by the caller.
  bool streaming_ = false;
  BandTarget target_{};
  uint32_t capacity_ = 0, streamed_ = 0, sinceHandout_ = 0;
  std::vector<std::vector<uint32_t>> bins_;
  std::vector<uint32_t> filled_, handed_;         // the caller's
  std::vector<uint64_t> filledCost_;              // the caller's: the cost of band b's entries listed
  std::vector<std::vector<uint64_t>> entryCost_;  // band b's cost up to and including each entry
  std::unique_ptr<std::atomic<uint32_t>[]> published_;
  std::unique_ptr<StreamPiece[]> pieces_;
  size_t pieceRoom_ = 0;
  std::atomic<size_t> pieceCount_{0};                  // pieces 0 .. count - 1 are set up
  std::mutex splitting_;                               // one split at a time takes a piece
  uint32_t splits_ = 0;                                // splits of the stream, under splitting_
  std::vector<uint8_t> bandSaved_;                     // the band's rows are kept in the shadow (by its first piece)
  std::vector<uint8_t> shadow_;                        // the rows of the bands drawn, as they were before
  alignas(64) std::atomic<uint32_t> undrawn_{0};       // entries handed out and not yet drawn
  std::atomic<bool> closed_{false};                    // every entry is handed out
  std::atomic<bool> halt_{false};                      // the stream is being undone
  alignas(64) std::atomic<uint32_t> streamSignal_{0};  // changes with every hand-out, close and halt
  std::atomic<int> sleepers_{0};                       // stream threads asleep on it
  // An armed stream: primitives 0 .. streamed_ - 1 counted (their rows and costs kept), not yet
  // listed.
  bool armed_ = false;
  Decision decision_ = UNDECIDED;
  Clock::time_point armedAt_{};
  uint64_t armedCost_ = 0;
  std::vector<int32_t> armedTop_, armedBottom_;
  std::vector<uint32_t> armedRowCost_;
};

// The drawing threads asked for, and the pool, started by the first frame drawn after they are
// asked for; ended when the library is unloaded if the back-end was not reset before.
int wanted = 1;
std::unique_ptr<BandPool> pool;
uint64_t lastCost = 0;
bool lastShared = false;

// The estimated cost of a batch on a target of `rows` rows.
uint64_t BatchCost(int32_t rows, const BandItems& items) {
  uint64_t cost = 0;
  for (uint32_t i = 0; i < items.count; ++i) {
    const int64_t top = std::max(items.top[i], 0), bottom = std::min(items.bottom[i], rows - 1);
    if (top <= bottom) cost += uint64_t{items.rowCost[i]} * static_cast<uint64_t>(bottom - top + 1);
  }
  return cost;
}

}  // namespace

int RenderUsableCores() {
  // The whole machine's count would start threads for cores the process may not run on, which
  // then only wait for one another and for the thread filling the batch.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

uint64_t BandSplitMinimum() { return splitMinimum; }

uint64_t SetBandSplitMinimum(uint64_t cost) {
  UndoBandStream();  // a stream armed under the old minimum
  ForgetBatchTimes();
  return std::exchange(splitMinimum, cost);
}

bool SetBandSharingByTime(bool on) {
  UndoBandStream();
  ForgetBatchTimes();
  return std::exchange(sharingByTime, on);
}

uint64_t RenderBandLastCost() { return lastCost; }
bool RenderBandLastShared() { return lastShared; }

int RenderThreadsFromSetting() {
  const int all = std::min(RenderUsableCores(), RENDER_MAX_THREADS);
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
  UndoBandStream();
  pool.reset();
  wanted = threads;
  ForgetBatchTimes();
}

void StopRenderBands() {
  DropBandStream();
  pool.reset();
  wanted = 1;
}

int RenderBandThreads() { return wanted; }

uint32_t RenderBandSplits() { return pool != nullptr ? pool->Splits() : 0; }

void StartBandStream(const BandTarget& target, uint32_t capacity, BandDrawer draw, void* context) {
  if (wanted <= 1 || target.rows <= 0 || target.base == nullptr || target.rowBytes <= 0 || capacity == 0) return;
  if (pool == nullptr) pool = std::make_unique<BandPool>(wanted);
  if (!pool->Streaming()) pool->StartStream(target, capacity, draw, context);
}

bool BandStreaming() { return pool != nullptr && pool->Streaming(); }

void StreamBandItem(uint32_t index, int32_t top, int32_t bottom, uint32_t rowCost) {
  if (pool != nullptr) pool->StreamItem(index, top, bottom, rowCost);
}

void UndoBandStream() {
  if (pool != nullptr) pool->Undo();
}

void DropBandStream() {
  if (pool != nullptr) pool->Drop();
}

void DrawInBands(int32_t rows, const BandItems& items, BandDrawer draw, void* context) {
  const Clock::time_point start = pool != nullptr && pool->Streaming() ? pool->ArmedAt() : Clock::now();
  lastCost = wanted > 1 && rows > 0 ? BatchCost(rows, items) : 0;
  const bool heavy = wanted > 1 && rows > 0 && lastCost >= splitMinimum;
  // A batch decided while it filled keeps that decision (a stream undone is drawn whole, shared).
  const BandPool::Decision decision = pool != nullptr ? pool->TakeDecision() : BandPool::UNDECIDED;
  if (pool != nullptr && pool->Close(rows, items.count)) {
    lastShared = true;
  } else {
    lastShared = heavy && (decision == BandPool::UNDECIDED ? ShareHeavyBatch() : decision == BandPool::SHARED);
    if (!lastShared) {
      draw(gRaster.scan, nullptr, items.count, context);
    } else {
      if (pool == nullptr) pool = std::make_unique<BandPool>(wanted);
      pool->Run(rows, items, draw, context);
    }
  }
  if (heavy) NoteHeavyBatch(lastShared, std::chrono::duration<double, std::nano>(Clock::now() - start).count(), lastCost);
}
