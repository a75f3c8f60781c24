// Speed of the software back-end: fill rate of each span mode the game uses, the time of a frame
// of packets that looks like a race frame, and a plain 16-bit memory fill as the ceiling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "backends/common/backend_interface.h"
#include "backends/software/batch.h"
#include "backends/software/raster.h"
#include "backends/software/render_bands.h"
#include "backends/software/software_backend.h"
#include "backends/software/texture_store.h"
#include "bench/backends/race_frame.h"

namespace {

struct Setup {
  int width, height;
  std::vector<uint16_t> back;
  std::vector<uint16_t> vram = std::vector<uint16_t>(size_t(4096) * 768, 0);
  // A 16-bit RGB565 back buffer, or an 8-bit one (in the same memory); span variant 0 plain, 1 MMX.
  Setup(int w, int h, int32_t spanVariant = 0, bool eightBit = false)
      : width(w), height(h), back(size_t(w) * size_t(h), 0) {
    ResetSoftwareBackend();
    SurfaceDesc d{};
    d.dwWidth = uint32_t(w);
    d.dwHeight = uint32_t(h);
    d.lPitch = eightBit ? w : 2 * w;
    d.lpSurface = back.data();
    d.dwRGBBitCount = eightBit ? 8 : 16;
    d.dwRBitMask = eightBit ? 0 : 0xF800;
    d.dwGBitMask = eightBit ? 0 : 0x07E0;
    d.dwBBitMask = eightBit ? 0 : 0x001F;
    InitVariables(vram.data(), nullptr, nullptr, d, nullptr, nullptr, nullptr, spanVariant);
    SurfaceDesc v{};
    v.dwWidth = 4096;
    v.dwHeight = 768;
    v.lpSurface = vram.data();
    InitSurfaces(v);
    InitGouraud(1, 1);
    // Every page a pattern with some transparent texels; colour-table rows with a ramp.
    uint8_t* texels = reinterpret_cast<uint8_t*>(vram.data());
    for (int y = 0; y < 512; ++y)
      for (int x = 1280; x < 4096; ++x) texels[size_t(y) * 4096 + size_t(x)] = uint8_t(((x ^ y) % 17 == 0) ? 0 : 1 + (x + 3 * y) % 15);
    for (int row = 0; row < 256; ++row)
      for (int s = 0; s < 256; ++s) {
        gTextures.ClutRGB[row][s][0] = uint8_t(s & 31);
        gTextures.ClutRGB[row][s][1] = uint8_t((s * 3) & 31);
        gTextures.ClutRGB[row][s][2] = uint8_t((s * 7) & 31);
        gTextures.ClutPixels[row][s] = uint16_t(s * 0x0841);
      }
    gTextures.PageCacheValid = 0;
    LoadTextures();
    const std::vector<uint8_t> env = [] {
      std::vector<uint8_t> e(16, 0);
      PacketSetU16(e.data(), 4, 320);
      PacketSetU16(e.data(), 6, 256);
      return e;
    }();
    PutDrawEnv(env.data());
  }
};

RasterVertex V(int x, int y, int u, int v, int shade) {
  RasterVertex r{};
  r.x = x;
  r.y = y;
  r.u = u * 65536;
  r.v = v * 65536;
  r.r = r.g = r.b = shade * 65536;
  return r;
}

// Pixels per second of a plain 16-bit fill of `pixels` pixels, measured on the spot so that a
// span mode's rate can be set against it in the same run.
double PlainFillRate(uint16_t* pixels, size_t count) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
      std::fill_n(pixels, count, uint16_t(i + round));
      benchmark::ClobberMemory();
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / 20);
  }
  return double(count) / best;
}

// One full-target quad in a span mode, as RenderScene draws it; pixels per second, and the rate as
// a fraction of a plain 16-bit fill of the same area ("of fill").
// `level` picks the span routines (plain, SSE2, AVX2; -1 the widest the processor has).
void FillMode(benchmark::State& state, uint32_t flags, int level = -1) {
  Setup s(640, 480);
  if (level >= 0 && SetWideSpanLevel(level) != level) {
    state.SkipWithError("span level not available");
    return;
  }
  state.counters["level"] = WideSpanLevel();
  const double fillRate = PlainFillRate(s.back.data(), s.back.size());
  const uintptr_t shade = reinterpret_cast<uintptr_t>(gTextures.ShadeTables);
  std::vector<RasterVertex> quad = {V(0, 0, 0, 0, 31), V(640, 0, 255, 10, 12), V(640, 480, 240, 250, 20), V(0, 480, 5, 255, 31)};
  const uint8_t* page = gTextures.TexturePageCache[3];
  for (auto _ : state) {
    switch (flags) {
      case FLAGS_GOURAUD: RasterDrawPrimitive(quad.data(), 4, nullptr, shade, nullptr, UNTEXTURED_COMPONENTS, flags); break;
      case FLAGS_GOURAUD_TEX_KEY: RasterDrawPrimitive(quad.data(), 4, page, shade, gTextures.ClutRGB[5], 0, flags); break;
      case FLAGS_TEX_HALF_KEY: RasterDrawPrimitive(quad.data(), 4, page, 0, gTextures.ClutPixels[5], gTextures.BlendMask, flags); break;
      case FLAGS_TEX_CLUT_KEY: RasterDrawPrimitive(quad.data(), 4, page, 0, gTextures.ClutPixels[20], 0, flags); break;
      default: RasterDrawPrimitive(quad.data(), 4, nullptr, 0, nullptr, 0xFFFF, flags); break;
    }
    benchmark::DoNotOptimize(s.back.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * 640 * 480 / 1e6, benchmark::Counter::kIsRate);
  state.counters["of fill"] =
      benchmark::Counter(double(state.iterations()) * 640 * 480 / fillRate, benchmark::Counter::kIsRate);
}

// Lines: 480 horizontal lines of 640 pixels.
void FillLines(benchmark::State& state) {
  Setup s(640, 480);
  for (auto _ : state) {
    for (int y = 0; y < 480; ++y) {
      RasterVertex l[2] = {V(0, y, 0, 0, 0), V(640, y, 0, 0, 0)};
      RasterDrawPrimitive(l, 2, nullptr, 0, nullptr, 0xFFFF, FLAGS_LINE);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * 640 * 480 / 1e6, benchmark::Counter::kIsRate);
}

// The ceiling: a plain 16-bit fill of the same area.
void PlainFill(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint16_t> back(size_t(w) * size_t(h));
  uint16_t c = 0;
  for (auto _ : state) {
    std::fill_n(back.data(), back.size(), ++c);
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * w * h / 1e6, benchmark::Counter::kIsRate);
}

// The race-like frame at a display size with `packets` packets, on `threads` drawing threads (1 the
// single-thread path, 0 one per core).
void DrawFrames(benchmark::State& state, int width, int height, int packets, int threads, int level = -1,
                int32_t wideMinimum = 0) {
  Setup s(width, height);
  if (wideMinimum > 0) SetWideSpanMinimum(wideMinimum);
  if (level >= 0 && SetWideSpanLevel(level) != level) {
    state.SkipWithError("span level not available");
    return;
  }
  state.counters["level"] = WideSpanLevel();
  StartRenderBands(threads > 0 ? threads : RenderThreadsFromSetting());
  // A count given measures the bands themselves: every frame over the minimum shared. The default
  // is what the game gets: shared while sharing is measured to be the faster.
  const bool byTime = SetBandSharingByTime(threads == 0);
  state.counters["threads"] = RenderBandThreads();
  const FramePackets frame(packets);
  std::vector<std::vector<uint8_t>> work = frame.packets;
  RendererEntryPoints e{};
  e.DrawGouraudTexture4 = DrawGouraudTexture4;
  e.DrawGouraudTexture = DrawGouraudTexture;
  e.DrawGouraud = DrawGouraud;
  e.DrawLineFlat2 = DrawLineFlat2;
  e.DrawTile = DrawTile;
  uint64_t splits = 0, shared = 0;
  for (auto _ : state) {
    DrawRaceFrame(frame, work, e);
    RenderScene();
    splits += RenderBandSplits();
    shared += RenderBandLastShared();
    benchmark::ClobberMemory();
  }
  const double frames = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["splits/frame"] = double(splits) / frames;
  // The share of frames drawn on several threads, and the frame's estimated cost (millions of
  // the bands' units), which sets it against the minimum from which a batch is shared.
  state.counters["shared"] = double(shared) / frames;
  state.counters["Mcost"] = double(RenderBandLastCost()) / 1e6;
  SetBandSharingByTime(byTime);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["packets"] = double(frame.packets.size());
  state.counters["us/packet"] = benchmark::Counter(double(state.iterations()) * double(frame.packets.size()) / 1e6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The packet side alone (clip, scale, batch) of the race-like frame at 640 x 480: the part of a
// frame that stays on one thread.
void FramePacketsOnly(benchmark::State& state) {
  Setup s(640, 480);
  const FramePackets frame;
  std::vector<std::vector<uint8_t>> work = frame.packets;
  RendererEntryPoints e{};
  e.DrawGouraudTexture4 = DrawGouraudTexture4;
  e.DrawGouraudTexture = DrawGouraudTexture;
  e.DrawGouraud = DrawGouraud;
  e.DrawLineFlat2 = DrawLineFlat2;
  e.DrawTile = DrawTile;
  for (auto _ : state) {
    DrawRaceFrame(frame, work, e);
    gBatch.batchCount = 0;
    benchmark::ClobberMemory();
  }
}

// Width, height, drawing threads.
void Frame(benchmark::State& state) {
  DrawFrames(state, int(state.range(0)), int(state.range(1)), FramePackets::DEFAULT_PACKETS, int(state.range(2)));
}

// The frame at 640 x 480 on one thread with the span routines of a level (range 0).
// Range 1: the shortest span the wide routines take.
void FrameSpanLevel(benchmark::State& state) {
  DrawFrames(state, 640, 480, FramePackets::DEFAULT_PACKETS, 1, int(state.range(0)), int32_t(state.range(1)));
  state.counters["minimum"] = double(state.range(1));
}

// Packets per frame at 640 x 480 (range 0), drawing threads (range 1): the time per packet as the
// frame grows.
void FramePacketScaling(benchmark::State& state) { DrawFrames(state, 640, 480, int(state.range(0)), int(state.range(1))); }

// The MMX fillers against the plain ones on the same primitives, one benchmark per mode, variant
// and shape: a quad over the whole 640 x 480 target (spans of 640 pixels), or 3000 small triangles
// (spans of 1 to about 24 pixels). `eightBit` draws the 8-bit family into an 8-bit target.
enum class Shape { FullQuad, SmallTriangles };

struct VariantPrimitives {
  std::vector<std::vector<RasterVertex>> polygons;
  explicit VariantPrimitives(Shape shape) {
    if (shape == Shape::FullQuad) {
      polygons.push_back({V(0, 0, 0, 0, 31), V(640, 0, 255, 10, 12), V(640, 480, 240, 250, 20), V(0, 480, 5, 255, 31)});
      for (auto& v : polygons.back()) v.extra = v.r;
      return;
    }
    uint32_t seed = 777;
    auto rnd = [&](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 8) % uint32_t(n));
    };
    for (int i = 0; i < 3000; ++i) {
      const int x = rnd(610), y = rnd(450), s = 4 + rnd(24);
      polygons.push_back({V(x, y, rnd(256), rnd(256), rnd(32)), V(x + s, y + rnd(6), rnd(256), rnd(256), rnd(32)),
                          V(x + rnd(6), y + s, rnd(256), rnd(256), rnd(32))});
      for (auto& v : polygons.back()) v.extra = v.g;
    }
  }
};

void SpanVariant(benchmark::State& state, uint32_t mode, int32_t variant, bool eightBit, Shape shape) {
  Setup s(640, 480, variant, eightBit);
  const VariantPrimitives prims(shape);
  std::vector<uint16_t> recolour(96);
  for (int i = 0; i < 32; ++i) {
    recolour[size_t(i)] = uint16_t((31 - i) << 11);
    recolour[size_t(32 + i)] = uint16_t(i << 6);
    recolour[size_t(64 + i)] = uint16_t(i);
  }
  std::vector<uint8_t> table8(256 * 256);
  for (size_t i = 0; i < table8.size(); ++i) table8[i] = uint8_t(i * 31 + (i >> 8));
  const uint8_t* page = gTextures.TexturePageCache[3];
  uintptr_t shade = reinterpret_cast<uintptr_t>(gTextures.ShadeTables);
  const void* clut = gTextures.ClutRGB[5];
  uint32_t colourOrMask = 0;
  if (eightBit) {
    shade = reinterpret_cast<uintptr_t>(table8.data());
    colourOrMask = 0x3C;
  } else if (mode == 0) {
    colourOrMask = 0xBEEF;
  } else if (mode == 1 || mode == 6) {
    clut = gTextures.ClutPixels[20];
  } else if (mode == 4) {
    colourOrMask = UNTEXTURED_COMPONENTS;
  } else if (mode == 12) {
    shade = reinterpret_cast<uintptr_t>(recolour.data());
    colourOrMask = 0x0B0600;
  }
  for (auto _ : state) {
    for (const auto& p : prims.polygons) RasterDrawPrimitive(p.data(), int(p.size()), page, shade, clut, colourOrMask, mode);
    benchmark::DoNotOptimize(s.back.data());
    benchmark::ClobberMemory();
  }
  if (shape == Shape::FullQuad)
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * 640 * 480 / 1e6, benchmark::Counter::kIsRate);
  else
    state.counters["Mtri/s"] = benchmark::Counter(double(state.iterations()) * 3000 / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

#define SPAN_VARIANT_PAIR(name, mode, eightBit, shape)                                                              \
  BENCHMARK_CAPTURE(SpanVariant, name##_plain, mode, 0, eightBit, shape)->Unit(benchmark::kMicrosecond)->MinTime(0.2); \
  BENCHMARK_CAPTURE(SpanVariant, name##_mmx, mode, 1, eightBit, shape)->Unit(benchmark::kMicrosecond)->MinTime(0.2)

SPAN_VARIANT_PAIR(mode0_flat16_quad, 0u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode1_tex_clut16_quad, 1u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode4_gouraud16_quad, 4u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode5_gouraud_tex16_quad, 5u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode6_tex_clut_key16_quad, 6u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode7_gouraud_tex_key16_quad, 7u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode12_recolour16_quad, 12u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode15_lit_tex16_quad, 15u, false, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode0_flat16_tris, 0u, false, Shape::SmallTriangles);
SPAN_VARIANT_PAIR(mode4_gouraud16_tris, 4u, false, Shape::SmallTriangles);
SPAN_VARIANT_PAIR(mode7_gouraud_tex_key16_tris, 7u, false, Shape::SmallTriangles);
SPAN_VARIANT_PAIR(mode0_flat8_quad, 0u, true, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode5_lit_tex8_quad, 5u, true, Shape::FullQuad);
SPAN_VARIANT_PAIR(mode5_lit_tex8_tris, 5u, true, Shape::SmallTriangles);

BENCHMARK_CAPTURE(FillMode, mode4_gouraud, FLAGS_GOURAUD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode4_gouraud_plain, FLAGS_GOURAUD, WIDE_SPANS_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode4_gouraud_sse2, FLAGS_GOURAUD, WIDE_SPANS_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode7_gouraud_tex_key_plain, FLAGS_GOURAUD_TEX_KEY, WIDE_SPANS_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode7_gouraud_tex_key_sse2, FLAGS_GOURAUD_TEX_KEY, WIDE_SPANS_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode22_tex_half_key_plain, FLAGS_TEX_HALF_KEY, WIDE_SPANS_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode22_tex_half_key_sse2, FLAGS_TEX_HALF_KEY, WIDE_SPANS_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode6_tex_clut_key, FLAGS_TEX_CLUT_KEY)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode6_tex_clut_key_plain, FLAGS_TEX_CLUT_KEY, WIDE_SPANS_PLAIN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode6_tex_clut_key_sse2, FLAGS_TEX_CLUT_KEY, WIDE_SPANS_SSE2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode7_gouraud_tex_key, FLAGS_GOURAUD_TEX_KEY)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode22_tex_half_key, FLAGS_TEX_HALF_KEY)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FillMode, mode0_flat, 0u)->Unit(benchmark::kMicrosecond);
BENCHMARK(FillLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFill)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
// Threads 0: the default, one per core the process may run on; 6: the efficiency of six threads
// on the heavy frames, set against one thread's time.
BENCHMARK(Frame)
    ->ArgsProduct({{320}, {200}, {1, 0}})
    ->ArgsProduct({{640}, {480}, {1, 0, 6}})
    ->ArgsProduct({{1024}, {768}, {1, 0, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// The frame at 1024 x 768 on 2 to 8 drawing threads: how the bands scale.
void FrameThreads(benchmark::State& state) {
  DrawFrames(state, 1024, 768, FramePackets::DEFAULT_PACKETS, int(state.range(0)));
}
BENCHMARK(FrameThreads)->DenseRange(2, 8, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(FramePacketScaling)->ArgsProduct({{1000, 3442, 10000, 30000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameSpanLevel)
    ->ArgsProduct({{WIDE_SPANS_PLAIN, WIDE_SPANS_SSE2, WIDE_SPANS_AVX2, WIDE_SPANS_AVX512}, {1, 8, 16, 32}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FramePacketsOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
