// The race-like frame of the software back-end's benchmark drawn through each back-end module in
// one run, loaded by name as the game loads them, into the game's display at 640 x 480: swraster,
// d3draster on the machine's Direct3D device, glideraster through glide2x, sglraster through SGL.
// Each kind's "x software" counter is its frame time over the software kind's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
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

// The software kind's time of a frame, measured first (the kinds run in the order registered).
double softwareSeconds = 0.0;

SurfaceDesc ToDesc(const DDSURFACEDESC& d) {
  return SurfaceDesc{d.dwWidth, d.dwHeight, d.lPitch, d.lpSurface, d.ddpfPixelFormat.dwRGBBitCount,
                     d.ddpfPixelFormat.dwRBitMask, d.ddpfPixelFormat.dwGBitMask, d.ddpfPixelFormat.dwBBitMask};
}

struct Devices {
  Devices() {
    HeadlessReset(1000);
    const std::string folder = "/tmp/dunex_bench_" + std::to_string(::getpid());
    std::system(("mkdir -p " + folder).c_str());
    UseOwnHostFiles(folder);
    BringUpDisplay();
    BringUpVideoMemory();
  }
  ~Devices() {
    ExResetTextureCache();
    D3DRenderModeClose();
    ResetD3DDeviceState();
    ReleaseGameDevices();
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
};

void RaceFrame(benchmark::State& state, Kind k) {
  Devices devices;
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
  std::vector<uint16_t> softwareTarget(640 * 480);
  DDSURFACEDESC back{}, vram{};
  LockVram(&vram);
  UnlockVram();
  FxVoidFn flip = nullptr;
  switch (k.kind) {
    case RENDERER_SOFTWARE: {
      SurfaceDesc d{640, 480, 1280, softwareTarget.data(), 16, 0xF800, 0x07E0, 0x001F};
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, d, nullptr, nullptr, ExHalveTexture, 0);
      break;
    }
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
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, SurfaceDesc{}, nullptr, nullptr, ExHalveTexture, 3);
      reinterpret_cast<FxInitFn>(GetProcAddress(module, "fxInit"))(0, 3, 0);
      flip = reinterpret_cast<FxVoidFn>(GetProcAddress(module, "Flip"));
      break;
    case RENDERER_PVR:
      ExLockBackBuffer(&back);
      ExUnlockBackBuffer();
      e.InitVariables(vramPixels, workSpacePixels, workSpacePage2, ToDesc(back), nullptr,
                      reinterpret_cast<BackendCallback>(GetBackBufferPointer), ExHalveTexture, 0);
      reinterpret_cast<PvrInitFn>(GetProcAddress(module, "pvrInit"))(640, 480, 0);
      break;
  }
  e.InitSurfaces(ToDesc(vram));
  e.InitGouraud(1, 1);
  UploadTextures(e);
  const FramePackets frame;
  std::vector<std::vector<uint8_t>> work = frame.packets;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawRaceFrame(frame, work, e);
    e.RenderScene();
    if (flip) flip();
    benchmark::ClobberMemory();
  }
  const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                          double(state.iterations() ? state.iterations() : 1);
  if (k.kind == RENDERER_SOFTWARE) softwareSeconds = perFrame;
  else if (softwareSeconds > 0) state.counters["x software"] = perFrame / softwareSeconds;
  if (k.kind == RENDERER_3DFX) reinterpret_cast<FxShutdownFn>(GetProcAddress(module, "fxShutdown"))();
  if (k.kind == RENDERER_PVR) reinterpret_cast<PvrShutdownFn>(GetProcAddress(module, "pvrShutdown"))();
  FreeLibrary(module);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["packets"] = double(frame.packets.size());
}

}  // namespace

BENCHMARK_CAPTURE(RaceFrame, software, Kind{"swraster.dll", RENDERER_SOFTWARE})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RaceFrame, direct3d, Kind{"d3draster.dll", RENDERER_D3D})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RaceFrame, glide, Kind{"glideraster.dll", RENDERER_3DFX})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RaceFrame, powervr, Kind{"sglraster.dll", RENDERER_PVR})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
