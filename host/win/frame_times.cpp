#include "host/win/frame_times.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "host/win/clock.h"
#include "host/win/settings.h"

namespace {
struct Log {
  std::mutex lock;
  std::string path;  // the file open in `file`
  std::FILE* file = nullptr;
  std::chrono::steady_clock::time_point lastPresent;
  uint64_t lastSleptUs = 0;
};

Log& L() {
  static Log log;
  return log;
}

// The log file the setting names, opened on first use (nullptr without the setting).
std::FILE* Open(Log& log) {
  const std::string path = HostSetting("DUNEX_FRAME_TIMES");
  if (path != log.path) {
    if (log.file) std::fclose(log.file);
    log.file = nullptr;
    log.path = path;
    if (path.empty()) return nullptr;
    log.file = std::fopen(path.c_str(), "w");
    if (!log.file) {  // said once: the path is kept, so it is not tried again
      std::fprintf(stderr, "display: cannot write the frame times to %s\n", path.c_str());
      return nullptr;
    }
    log.lastPresent = std::chrono::steady_clock::now();
    log.lastSleptUs = HostClockThreadSleptUs();
  }
  return log.file;
}
}  // namespace

void HostFrameTimesPresent(uint64_t presentNumber, int width, int height) {
  Log& log = L();
  std::lock_guard<std::mutex> guard(log.lock);
  std::FILE* file = Open(log);
  if (!file) return;
  const auto now = std::chrono::steady_clock::now();
  const uint64_t slept = HostClockThreadSleptUs();
  const int64_t wallUs = std::chrono::duration_cast<std::chrono::microseconds>(now - log.lastPresent).count();
  // Presents come from one thread; from another its own sleeps would not compare.
  const int64_t sleptUs = slept >= log.lastSleptUs ? static_cast<int64_t>(slept - log.lastSleptUs) : 0;
  const int64_t workUs = wallUs > sleptUs ? wallUs - sleptUs : 0;
  std::fprintf(file, "frame %" PRIu64 " %d %d %" PRId64 " %" PRId64 "\n", presentNumber, width, height, workUs,
               sleptUs);
  std::fflush(file);
  log.lastPresent = now;
  log.lastSleptUs = slept;
}

void HostFrameTimesStep(const std::string& text) {
  Log& log = L();
  std::lock_guard<std::mutex> guard(log.lock);
  if (std::FILE* file = Open(log)) {
    std::fprintf(file, "step %s\n", text.c_str());
    std::fflush(file);
  }
}

void HostFrameTimesReset() {
  Log& log = L();
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.path.clear();
}
