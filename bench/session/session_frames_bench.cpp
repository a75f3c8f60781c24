// The race frames of a scripted session, timed from outside: the game program beside this one
// plays headless (English, a new game for one player; the scripted player of the race chooses
// timed laps on track 13 in the front-end scene by driving and races it to its end, when the game
// is told to close) with the kind and resolution of each case written into
// config.dat, and its frame-times log (DUNEX_FRAME_TIMES) gives each presented frame's work: the
// wall time of the frame less the time the game slept in its wait for the ticks. The race's frames
// are those after the scripted player's visit to the pause menu (some 150 ticks into the race) up
// to the step "race over", less the first few while the menu fades out. A case's time is the
// median work of a race frame; "over 28 ms" counts the frames whose work passed the two-tick frame
// the race loop waits for, "% over 35 ms" the share of frames well over it, "p95 ms" and "max ms"
// say how the slow ones went.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "port/config_files.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/sdl/child_process.h"
#include "tests/support/default_controls.h"

namespace fs = std::filesystem;

namespace {
// The frames after the pause menu left out while it fades.
constexpr size_t kSkippedFrames = 10;

// The programs' folder: DUNEX_BIN_DIR where given (as for the tests), else this program's own.
fs::path BinFolder() {
  if (const char* bin = std::getenv("DUNEX_BIN_DIR"); bin && *bin) return bin;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ".";
  self[n] = 0;
  return fs::path(self).parent_path();
}

struct Case {
  int32_t renderer;     // config.dat's renderer word: 0 software, 1 Direct3D, 2 PowerVR, 3 3Dfx
  int32_t resolution;   // config.dat's resolution word: 0 320 x 200, 3 640 x 480, 5 1024 x 768
  const char* threads;  // the software kind's DUNEX_RASTER_THREADS, or nullptr for one per core
};

// The work of each race frame in microseconds, from the log; empty when the race was not found.
std::vector<double> RaceFrameWork(const fs::path& log) {
  std::ifstream in(log);
  std::vector<double> work;
  bool inRace = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("step ", 0) == 0) {
      if (line.find("the race goes on from the pause menu") != std::string::npos)
        inRace = true;
      else if (line.find("race over") != std::string::npos)
        break;
      continue;
    }
    std::istringstream fields(line);
    std::string word;
    long long present = 0, width = 0, height = 0, us = 0;
    if (inRace && fields >> word >> present >> width >> height >> us && word == "frame") work.push_back(double(us));
  }
  if (work.size() <= kSkippedFrames) return {};
  work.erase(work.begin(), work.begin() + kSkippedFrames);
  return work;
}

void SessionRaceFrames(benchmark::State& state, Case c) {
  const fs::path bin = BinFolder();
  const fs::path folder = fs::temp_directory_path() / ("dunex_session_bench_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path data = folder / "data";
  for (auto _ : state) {
    ChildProcess maker((bin / "make-dataset").string(), {data.string()}, {});
    if (maker.Wait(120000) != 0) {
      state.SkipWithError("the data set was not made");
      break;
    }
    // The controls of an installation: Settings' OK, headless (the tests' own helper, which finds
    // Settings in DUNEX_BIN_DIR).
    ::setenv("DUNEX_BIN_DIR", bin.c_str(), 1);
    if (!SaveDefaultControls((folder / "registry.reg").string(), folder.string())) {
      state.SkipWithError("the controls were not saved");
      break;
    }
    const std::map<std::string, std::string> common = {{"DUNEX_DRIVER", "headless"},
                                                       {"DUNEX_REGISTRY", (folder / "registry.reg").string()},
                                                       {"DUNEX_RUNTIME", (folder / "windows").string()}};
    // config.dat: the options as installed, with the case's kind and resolution.
    ConfigBlock options = kDefaultConfig;
    options.rendererChoice = c.renderer;
    options.resolutionIndex = c.resolution;
    Bytes config;
    for (int i = 0; i < 9; ++i) Put32(config, static_cast<uint32_t>((&options.rendererChoice)[i]));
    config.resize(kConfigDatSize, 0);
    std::ofstream((data / "config.dat").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), static_cast<std::streamsize>(config.size()));
    // The pages' clicks of the one-race route (English, start, a new game, one player); the race
    // may be of the pages' size, so the game is closed once the race is over instead of waiting
    // for the pages again. The script's last line never ends: the scripted player of the race
    // plays while a script runs.
    std::ofstream((folder / "route.txt").string())
        << "frames 40\nclick 190 80\nframes 150\nclick 330 170\nframes 150\nclick 330 210\n"
        << "frames 150\nclick 330 175\nawait 1 1\n";
    auto env = common;
    env["DUNEX_INPUT_SCRIPT"] = (folder / "route.txt").string();
    env["DUNEX_FRAME_TIMES"] = (folder / "frames.txt").string();
    env["DUNEX_RASTER_THREADS"] = c.threads ? c.threads : "";
    ChildProcess game((bin / "game").string(), {}, env, data.string());
    std::string line;
    bool over = false;
    while (!over && game.ReadLine(&line, 600000)) over = line.rfind("script: race over", 0) == 0;
    game.Signal(SIGTERM);
    game.Wait(10000);
    if (!over) {
      state.SkipWithError(("the race did not run to its end: " + game.ErrorOutput()).c_str());
      break;
    }
    // DUNEX_SESSION_LOGS names a folder that keeps each case's frame-times log, to be looked at
    // frame by frame (which frames slept, which came after one that did not).
    if (const char* keep = std::getenv("DUNEX_SESSION_LOGS"); keep && *keep) {
      const std::string name = "renderer" + std::to_string(c.renderer) + "_resolution" + std::to_string(c.resolution) +
                               "_threads" + (c.threads ? c.threads : "all") + ".txt";
      fs::create_directories(keep);
      fs::copy_file(folder / "frames.txt", fs::path(keep) / name, fs::copy_options::overwrite_existing);
    }
    std::vector<double> work = RaceFrameWork(folder / "frames.txt");
    if (work.empty()) {
      state.SkipWithError("no race frames in the log");
      break;
    }
    std::sort(work.begin(), work.end());
    const double median = work[work.size() / 2] / 1000.0;
    state.SetIterationTime(median / 1000.0);
    state.counters["frames"] = double(work.size());
    state.counters["median ms"] = median;
    state.counters["p95 ms"] = work[work.size() * 95 / 100] / 1000.0;
    state.counters["max ms"] = work.back() / 1000.0;
    state.counters["over 28 ms"] = double(work.end() - std::upper_bound(work.begin(), work.end(), 28000.0));
    state.counters["% over 35 ms"] =
        100.0 * double(work.end() - std::upper_bound(work.begin(), work.end(), 35000.0)) / double(work.size());
  }
  fs::remove_all(folder);
}
}  // namespace

#define DUNEX_SESSION_CASE(name, renderer, threads)                                   \
  BENCHMARK_CAPTURE(SessionRaceFrames, name##_640x480, (Case{renderer, 3, threads}))  \
      ->Iterations(1)                                                                 \
      ->UseManualTime()                                                               \
      ->Unit(benchmark::kMillisecond);                                                \
  BENCHMARK_CAPTURE(SessionRaceFrames, name##_1024x768, (Case{renderer, 5, threads})) \
      ->Iterations(1)                                                                 \
      ->UseManualTime()                                                               \
      ->Unit(benchmark::kMillisecond)
// The software kind also at 320 x 200 (its own smallest mode, resolution word 0).
#define DUNEX_SESSION_CASE_320(name, threads)                                       \
  BENCHMARK_CAPTURE(SessionRaceFrames, name##_320x200, (Case{0, 0, threads})) \
      ->Iterations(1)                                                               \
      ->UseManualTime()                                                             \
      ->Unit(benchmark::kMillisecond)
DUNEX_SESSION_CASE_320(software_1_thread, "1");
DUNEX_SESSION_CASE_320(software, nullptr);
DUNEX_SESSION_CASE(software_1_thread, 0, "1");
DUNEX_SESSION_CASE(software, 0, nullptr);
DUNEX_SESSION_CASE(direct3d, 1, nullptr);
DUNEX_SESSION_CASE(powervr, 2, nullptr);
DUNEX_SESSION_CASE(glide, 3, nullptr);
BENCHMARK_MAIN();
