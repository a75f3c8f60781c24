// The race-like frame of the software back-end's benchmark drawn through each back-end module in
// one run, loaded by name as the game loads them, into the game's display at 640 x 480 and
// 1024 x 768: swraster (one drawing thread, and one per core), d3draster on the machine's Direct3D
// device, glideraster through glide2x, sglraster through SGL. A frame is the race frame's work: the
// packets, RenderScene and the kind's page flip with its clear of the back buffer. Each kind's
// "x software" counter is its frame time over the one-thread software kind's at the same size;
// "draw calls" counts the OpenGL draw calls per frame, "cpu ms" the processor time per frame of
// every thread of the process (the OpenGL worker and the driver's threads too), which a loaded
// machine changes less than the wall time.
//
// A third argument, where given, is the game's own work in milliseconds between RenderScene and
// the flip, with no sleep: the race loop's next frame after one that ran over its time. A kind
// whose frame is drawn while the game works takes about the larger of the two; one whose frame
// waits for the flip to be drawn takes their sum.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/backends/race_frame.h"
#include "host/drivers/headless/headless.h"
#include "host/gl/gl_layer.h"
#include "host/win/modules.h"
#include "host/win/settings.h"
#include "platform/d3d_device.h"
#include "platform/display.h"
#include "port/renderer.h"
#include "port/video_memory.h"
#include "tests/support/game_devices.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The one-thread software kind's time of a frame per width, measured first (the kinds run in the
// order registered).
std::map<int, double> softwareSeconds;

SurfaceDesc ToDesc(const DDSURFACEDESC& d) {
  return SurfaceDesc{d.dwWidth, d.dwHeight, d.lPitch, d.lpSurface, d.ddpfPixelFormat.dwRGBBitCount,
                     d.ddpfPixelFormat.dwRBitMask, d.ddpfPixelFormat.dwGBitMask, d.ddpfPixelFormat.dwBBitMask};
}

// The display in the race's mode (the renderer control's ExAddMode and ExFindModeAtLeast), full
// screen, and video memory.
struct Devices {
  Devices(int width, int height) {
    HeadlessReset(1000);
    const std::string folder = "/tmp/dunex_bench_" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    UseOwnHostFiles(folder);
    BringUpDisplay();
    if (width != 640 || height != 480) {
      ExAddMode(width, height, 16);
      ExFindModeAtLeast(&chosenMode, width, height, 16);
      ExSetVideoMode();
    }
    BringUpVideoMemory();
  }
  ~Devices() {
    ExResetTextureCache();
    D3DRenderModeClose();
    ResetD3DDeviceState();
    ReleaseGameDevices();
    activeRenderer = RENDERER_SOFTWARE;
    frontEndMode = 1;
  }
};

// Fills every texture page and a colour table as a race's TIMS would.
void UploadTextures(RendererEntryPoints& e) {
  std::vector<uint8_t> clut(16 + 512);
  for (int i = 0; i < 256; ++i) {
    clut[16 + 2 * i] = static_cast<uint8_t>(i * 37 + 1);
    clut[16 + 2 * i + 1] = static_cast<uint8_t>(i * 11);
  }
  clut[0] = 1;
  const int16_t table[4] = {0, 480, 256, 1};
  std::vector<uint8_t> image(128 * 2 * 256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
  for (int page = 0; page < 11; ++page) {
    e.LoadImagePC(table, clut.data() + 16);
    const int16_t rect[4] = {static_cast<int16_t>(320 + 64 * page), 0, 128, 256};
    e.LoadImagePC(rect, image.data());
  }
  const int16_t env[4] = {0, 0, 320, 256};
  e.PutDrawEnv(env);
  e.LoadTextures();
}

struct Kind {
  const char* library;
  int32_t kind;
  const char* threads;  // the software kind's DUNEX_RASTER_THREADS, or nullptr
};

// The Glide kind's resolution index of a size (the renderer control's table).
int32_t ResolutionIndexOf(int width) { return width == 1024 ? 5 : 3; }

void RaceFrame(benchmark::State& state, Kind k) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto gameWork = std::chrono::microseconds(state.range(2) * 1000);
  if (k.threads) ::setenv("DUNEX_RASTER_THREADS", k.threads, 1);
  else ::unsetenv("DUNEX_RASTER_THREADS");
  Devices devices(width, height);
  if (k.kind != RENDERER_SOFTWARE && !GlStart()) {
    state.SkipWithError("no OpenGL here");
    return;
  }
  HMODULE module = LoadLibraryA(k.library);
  if (!module) {
    state.SkipWithError("the back-end library is missing");
    return;
  }
  RendererEntryPoints e{};
  void** slots = reinterpret_cast<void**>(&e);
  for (int i = 0; i < 24; ++i) slots[i] = reinterpret_cast<void*>(GetProcAddress(module, RENDERER_COMMON_EXPORTS[i]));
  DDSURFACEDESC back{}, vram{};
  LockVram(&vram);
  UnlockVram();
  FxVoidFn flip = nullptr;
  activeRenderer = k.kind;
  frontEndMode = 0;
  switch (k.kind) {
    case RENDERER_SOFTWARE:
      ExLockBackBuffer(&back);
      ExUnlockBackBuffer();
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), nullptr,
                      reinterpret_cast<BackendCallback>(ExLoadPageTexture), ExHalveTexture, 0);
      break;
    case RENDERER_D3D:
      d3dRequiredCaps = 12;
      ExScoreDevices();
      d3dChosenDevice = d3dDeviceList;
      d3dTextureFormat = ExChooseTextureFormat(d3dChosenDevice, 12);
      if (D3DRenderModeOpen(chosenMode, 0) != 0) {
        state.SkipWithError("the render mode does not open");
        FreeLibrary(module);
        return;
      }
      CheckD3DCaps();
      ExLockBackBuffer(&back);
      ExUnlockBackBuffer();
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), d3dDevice,
                      reinterpret_cast<BackendCallback>(ExLoadPageTexture), ExHalveTexture, 0);
      break;
    case RENDERER_3DFX:
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, SurfaceDesc{}, nullptr, nullptr, ExHalveTexture,
                      ResolutionIndexOf(width));
      reinterpret_cast<FxInitFn>(GetProcAddress(module, "fxInit"))(0, ResolutionIndexOf(width), 0);
      flip = reinterpret_cast<FxVoidFn>(GetProcAddress(module, "Flip"));
      break;
    case RENDERER_PVR:
      ExLockBackBuffer(&back);
      ExUnlockBackBuffer();
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), nullptr,
                      reinterpret_cast<BackendCallback>(GetBackBufferPointer), ExHalveTexture, 0);
      reinterpret_cast<PvrInitFn>(GetProcAddress(module, "pvrInit"))(width, height, 0);
      break;
  }
  e.InitSurfaces(ToDesc(vram));
  e.InitGouraud(1, 1);
  UploadTextures(e);
  const FramePackets frame;
  std::vector<std::vector<uint8_t>> work = frame.packets;
  // The page flip of the race loop: the software and Direct3D kinds present and clear the back
  // buffer (FlipPage), 3Dfx swaps the Glide buffers, PowerVR presents and clears in its address
  // callback during RenderScene.
  auto flipPage = [&] {
    if (k.kind == RENDERER_3DFX) {
      if (flip) flip();
    } else {
      FlipPage(0);
    }
  };
  flipPage();
  // One frame before the clock starts: the first frame makes the device textures of the pages and
  // the driver's shader variants.
  DrawRaceFrame(frame, work, e);
  e.RenderScene();
  flipPage();
  const int64_t drawCallsBefore = GlDrawCalls();
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawRaceFrame(frame, work, e);
    e.RenderScene();
    // The game's work keeps its own core busy, as the simulation does.
    for (const auto until = std::chrono::steady_clock::now() + gameWork; std::chrono::steady_clock::now() < until;) {
    }
    flipPage();
    benchmark::ClobberMemory();
  }
  const double frames = double(state.iterations() ? state.iterations() : 1);
  const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
  state.counters["draw calls"] = double(GlDrawCalls() - drawCallsBefore) / frames;
  state.counters["cpu ms"] = 1000.0 * (ProcessCpuSeconds() - cpuBefore) / frames;
  if (gameWork.count() == 0) {
    if (k.kind == RENDERER_SOFTWARE && k.threads) softwareSeconds[width] = perFrame;
    else if (softwareSeconds.count(width)) state.counters["x software"] = perFrame / softwareSeconds[width];
  }
  if (k.kind == RENDERER_3DFX) reinterpret_cast<FxShutdownFn>(GetProcAddress(module, "fxShutdown"))();
  if (k.kind == RENDERER_PVR) reinterpret_cast<PvrShutdownFn>(GetProcAddress(module, "pvrShutdown"))();
  FreeLibrary(module);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["packets"] = double(frame.packets.size());
}

}  // namespace

#define DUNEX_RACE_FRAME(name, kind)    \
  BENCHMARK_CAPTURE(RaceFrame, name, kind) \
      ->Args({640, 480, 0})                \
      ->Args({1024, 768, 0})               \
      ->Args({1024, 768, 20})              \
      ->Unit(benchmark::kMillisecond)
DUNEX_RACE_FRAME(software_1_thread, (Kind{"swraster.dll", RENDERER_SOFTWARE, "1"}));
DUNEX_RACE_FRAME(software, (Kind{"swraster.dll", RENDERER_SOFTWARE, nullptr}));
DUNEX_RACE_FRAME(direct3d, (Kind{"d3draster.dll", RENDERER_D3D, nullptr}));
DUNEX_RACE_FRAME(glide, (Kind{"glideraster.dll", RENDERER_3DFX, nullptr}));
DUNEX_RACE_FRAME(powervr, (Kind{"sglraster.dll", RENDERER_PVR, nullptr}));
BENCHMARK_MAIN();
