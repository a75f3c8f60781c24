// Speed of the effects: one update and one view's drawing of a full particle pool (200 particles
// in 80 emitters of every kind the scenery uses, in front of the camera), and a full trail pool.
#include <benchmark/benchmark.h>

#include "game/render/particles.h"
#include "game/render/trails.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/random.h"
#include "game/world/race_views.h"
#include "port/renderer.h"

namespace {
// Both benchmarks call this before their loops. The seed is set once here and not again per
// iteration, so a run starts from the same random state each time.
RaceView* SetUpView() {
  ResetEffects();
  GameSrand(kGameRandomSeed);
  SetupRaceViews(0, 0);
  RaceView* view = &raceArena.views[0];
  // Indices 0, 4 and 8 are the diagonal of the 3 x 3 matrix, so the view looks straight along z
  // without rotation.
  for (int i = 0; i < 9; ++i) view->viewMatrix[i] = static_cast<int16_t>(i % 4 == 0 ? 4096 : 0);
  view->coneEdgeLength = 256;
  effectsEnabled = 1;
  activeRenderer = RENDERER_D3D;
  farDistance = 16384;
  landscapeDepthLimit = farDistance / 4;
  raceState = 7;
  return view;
}

// Stops at whichever limit comes first, a full particle pool or kEmitterPoolSize emitters tried.
void FillParticlePool() {
  const int32_t still[3] = {0, 0, 0};
  for (int i = 0; particlesUsed < kParticlePoolSize && i < kEmitterPoolSize; ++i) {
    // x runs from -240 to 240 and z from 400 to 760, scaled by 4096; i = 10 gives x = -180, z =
    // 700.
    const int32_t at[3] = {((i % 9) - 4) * 60 * 4096, -20 * 4096, (400 + 30 * (i % 13)) * 4096};
    CreateParticleEmitter(0, at, still, &sceneryPresets[i % kSceneryPresetCount]);
  }
}

void BM_UpdateAndDrawFullParticlePool(benchmark::State& state) {
  RaceView* view = SetUpView();
  for (auto _ : state) {
    state.PauseTiming();
    // The update changes the pool, so it is emptied and refilled off the clock for each iteration.
    ResetEffects();
    FillParticlePool();
    ClearFrameTables(0);
    // Rewinding the cursor keeps packets from piling up across iterations, and makes the byte
    // counter below cover the last one alone.
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    state.ResumeTiming();
    UpdateEffects();
    DrawEffects(view);
    benchmark::DoNotOptimize(currentFrameBlock->packetCursor);
  }
  // Read after the last update, not straight after the fill.
  state.counters["particles"] = particlesUsed;
  state.counters["packet_bytes"] = static_cast<double>(currentFrameBlock->packetCursor - currentFrameBlock->packetArea);
}
BENCHMARK(BM_UpdateAndDrawFullParticlePool);

void BM_DrawFullTrailPool(benchmark::State& state) {
  RaceView* view = SetUpView();
  for (int i = 0; i < kTrailPoolSize; ++i) {
    const int32_t at[3] = {(i % 40 - 20) * 20 * 4096, 0, (200 + 10 * i) * 4096};
    AddTrailPoint(at, 255, 128, 64, i % 4);
  }
  // No update runs here, so the trail points are added just once, before the loop.
  for (auto _ : state) {
    state.PauseTiming();
    ClearFrameTables(0);
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    state.ResumeTiming();
    DrawEffects(view);
    benchmark::DoNotOptimize(currentFrameBlock->packetCursor);
  }
  state.counters["packet_bytes"] = static_cast<double>(currentFrameBlock->packetCursor - currentFrameBlock->packetArea);
}
BENCHMARK(BM_DrawFullTrailPool);
}  // namespace

BENCHMARK_MAIN();
