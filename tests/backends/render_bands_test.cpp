// RenderScene on several drawing threads: the race-like frame of the benchmarks drawn band by band
// gives the single-thread picture pixel for pixel, whatever the thread count, target size and span
// variant; the thread setting is read as a count or falls back to one thread per core the process
// may run on; a light batch is drawn on one thread, and idle threads sleep. tools/test also builds
// this file alone under ThreadSanitizer (tests_swraster_threads).
#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "backends/software/render_bands.h"
#include "backends/software/texture_store.h"
#include "bench/backends/race_frame.h"
#include "tests/backends/sw_fixture.h"

namespace {

struct RenderBandsTest : SoftwareBackendTest {
  // Every batch shared between the threads, however light, so that the bands are what is checked;
  // the tests of the minimum set their own.
  uint64_t savedMinimum = 0;
  bool savedByTime = true;
  void SetUp() override {
    savedMinimum = SetBandSplitMinimum(0);
    savedByTime = SetBandSharingByTime(false);
    SoftwareBackendTest::SetUp();
  }
  void TearDown() override {
    StopRenderBands();
    SetBandSplitMinimum(savedMinimum);
    SetBandSharingByTime(savedByTime);
  }
  // Every page a pattern with transparent texels, colour tables with ramps, as the benchmark sets.
  void Textures() {
    uint8_t* texels = vram.bytes();
    for (int y = 0; y < 512; ++y)
      for (int x = 1280; x < 4096; ++x)
        texels[size_t(y) * 4096 + size_t(x)] = uint8_t(((x ^ y) % 17 == 0) ? 0 : 1 + (x + 3 * y) % 15);
    for (int row = 0; row < 256; ++row)
      for (int s = 0; s < 256; ++s) {
        gTextures.ClutRGB[row][s][0] = uint8_t(s & 31);
        gTextures.ClutRGB[row][s][1] = uint8_t((s * 3) & 31);
        gTextures.ClutRGB[row][s][2] = uint8_t((s * 7) & 31);
        gTextures.ClutPixels[row][s] = uint16_t(s * 0x0841);
      }
    gTextures.PageCacheValid = 0;
    LoadTextures();
  }
  // The back-end's exports that the race-like frames call.
  static RendererEntryPoints Entries() {
    RendererEntryPoints e{};
    e.DrawGouraudTexture4 = DrawGouraudTexture4;
    e.DrawGouraudTexture = DrawGouraudTexture;
    e.DrawGouraud = DrawGouraud;
    e.DrawLineFlat2 = DrawLineFlat2;
    e.DrawTile = DrawTile;
    return e;
  }
  // One frame of `frame` into the current target, cleared first.
  std::vector<uint16_t> DrawFrame(const FramePackets& frame) {
    std::fill(target.pixels.begin(), target.pixels.end(), uint16_t(0x1234));
    std::vector<std::vector<uint8_t>> work = frame.packets;
    RendererEntryPoints e = Entries();
    DrawRaceFrame(frame, work, e);
    RenderScene();
    return target.pixels;
  }
  // The frame drawn by `threads` drawing threads (1: the single-thread path) into a w x h target.
  std::vector<uint16_t> Draw(int w, int h, int threads, int32_t variant, int packets) {
    Start(w, h, true, 0x1234, variant);
    StartRenderBands(threads);
    EXPECT_EQ(RenderBandThreads(), threads);
    Textures();
    return DrawFrame(FramePackets(packets));
  }
};

TEST_F(RenderBandsTest, BandsGiveTheSingleThreadPicture) {
  struct Case {
    int w, h, threads;
    int32_t variant;
    int packets;
  };
  // Odd sizes leave a short last band; 7000 packets fill the batch, which is drawn early.
  const Case cases[] = {{640, 480, 2, 0, 3442},  {640, 480, 8, 0, 3442}, {333, 217, 3, 0, 3442},
                        {333, 217, 5, 1, 3442},  {1024, 768, 4, 0, 3442}, {640, 480, 6, 0, 7000},
                        {64, 9, 4, 0, 1000}};
  for (const Case& c : cases) {
    const std::vector<uint16_t> one = Draw(c.w, c.h, 1, c.variant, c.packets);
    const std::vector<uint16_t> many = Draw(c.w, c.h, c.threads, c.variant, c.packets);
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); ++i) differ += one[i] != many[i];
    EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " threads " << c.threads << " variant " << c.variant;
    EXPECT_GT(target.countNot(0x1234), c.w * c.h / 2);  // the frame really drew
  }
}

// Bands are cut where the cost lies: a frame crowded into a few rows (bands one row high there,
// tall elsewhere), large quads and long lines across every band, flat lines reaching above and
// below the target, a primitive on one row. Every thread count from 1 to 9 gives one picture.
TEST_F(RenderBandsTest, UnevenFramesGiveOnePictureOnEveryThreadCount) {
  FramePackets frame(0);  // the sky, the road, the HUD tiles and lines
  uint32_t seed = 99;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (int i = 0; i < 1500; ++i) {
    const int x = rnd(300), y = 120 + rnd(3), s = 2 + rnd(8);
    frame.add(LAYOUT_GOURAUD_TEXTURE, 0x34, {x, y, x + s, y + rnd(3), x + rnd(3), y + s}, {0, 0, 60, 0, 0, 60},
              uint16_t(5 + rnd(11)), uint8_t(60 + rnd(68)), &RendererEntryPoints::DrawGouraudTexture);
  }
  for (int i = 0; i < 10; ++i) {
    frame.add(LAYOUT_LINE_FLAT2, 0x40, {5 + 30 * i, -40, 300 - 25 * i, 300}, {}, 0, 90,
              &RendererEntryPoints::DrawLineFlat2);
    frame.add(LAYOUT_GOURAUD, 0x30, {10 * i, 200, 10 * i + 40, 200, 10 * i + 20, 201}, {}, 0, 70,
              &RendererEntryPoints::DrawGouraud);
  }
  Start(400, 300);  // one thread
  Textures();
  const std::vector<uint16_t> reference = DrawFrame(frame);
  EXPECT_GT(target.countNot(0x1234), 400 * 300 / 2);
  for (int threads = 2; threads <= 9; ++threads) {
    StartRenderBands(threads);
    ASSERT_TRUE(DrawFrame(frame) == reference) << "threads " << threads;
  }
}

// Many frames on every core (four threads at least), the pool re-sized and ended between them and
// the batch drawn early when it fills: every frame is the single-thread picture.
TEST_F(RenderBandsTest, ManyFramesOnAllCores) {
  const FramePackets frames[2] = {FramePackets(3442), FramePackets(7000)};
  std::vector<uint16_t> reference[2];
  Start(320, 240);
  Textures();
  for (int k = 0; k < 2; ++k) reference[k] = DrawFrame(frames[k]);
  const int cores = std::max(4, RenderThreadsFromSetting());
  for (int f = 0; f < 24; ++f) {
    if (f % 8 == 0) StartRenderBands(cores);
    if (f % 8 == 4) StartRenderBands(3);
    if (f == 12) {
      StopRenderBands();
      StartRenderBands(cores);
    }
    const std::vector<uint16_t> got = DrawFrame(frames[f % 3 == 2]);
    ASSERT_TRUE(got == reference[f % 3 == 2]) << "frame " << f << " threads " << RenderBandThreads();
  }
}

// The batch is drawn while it fills; a change to what its drawing reads, made late in the frame
// (when the threads have had time to draw what came before), puts back what they drew, so the
// picture is still the single-thread one, where every record is drawn after the change (records
// drawn twice would show where they blend).
TEST_F(RenderBandsTest, ChangesWhileTheBatchFillsGiveTheSingleThreadPicture) {
  const std::vector<uint16_t> red(16, 0x001F), texels(64 * 32, 0x3535);
  struct Case {
    const char* name;
    void (*change)(const std::vector<uint16_t>& clut, const std::vector<uint16_t>& texels);
  };
  const Case cases[] = {
      {"a colour table the triangles use",
       [](const auto& clut, const auto&) { Upload(0, 21, 16, 1, ImageData(clut)); }},
      {"texels, then the pages copied again",
       [](const auto& clut, const auto& tex) {
         Upload(0, 30, 16, 1, ImageData(clut));
         Upload(320, 0, 64, 32, ImageData(tex));
         LoadTextures();
       }},
      {"other shifts and shade tables",
       [](const auto&, const auto&) {
         TestTarget other(8, 8);
         CalcShifts(other.desc(false));
         InitGouraud(1, 1);
       }},
      {"a page drawn at once", [](const auto&, const auto&) { ShowPage(0, 0, 200, 150, 7); }},
      {"a pause and resume, which drop the batch",
       [](const auto&, const auto&) {
         pause_render();
         unpause_render();
       }},
  };
  const FramePackets frame(3442);
  const RendererEntryPoints e = Entries();
  const auto draw = [&](int threads, const Case* c) {
    Start(320, 240, true, 0x1234);
    StartRenderBands(threads);
    Textures();
    std::vector<std::vector<uint8_t>> work = frame.packets;
    const size_t late = work.size() - 100;  // among the semi-transparent quads
    int32_t order = 6000;
    // Without the sky and the road, which cover every pixel drawn before them.
    for (size_t i = 2; i < work.size(); ++i) {
      if (i == late && c != nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c->change(red, texels);
      }
      (e.*frame.calls[i])(work[i].data(), order--);
    }
    RenderScene();
    return target.pixels;
  };
  const std::vector<uint16_t> unchanged = draw(1, nullptr);
  for (const Case& c : cases) {
    const std::vector<uint16_t> one = draw(1, &c);
    EXPECT_NE(one, unchanged) << c.name << ": the change shows";
    for (int threads : {3, 8}) EXPECT_TRUE(draw(threads, &c) == one) << c.name << ", threads " << threads;
  }
}

// A frame whose last packets are large blended triangles over a few bands leaves most of its
// drawing to those bands at the close: the threads that run out ask for the lower rows of what
// another draws, and the picture is still the single-thread one. Frames are drawn until one has
// split (the first on any machine with the threads running; a few more where they are held up).
TEST_F(RenderBandsTest, BandsSplitAfterTheCloseGiveTheSingleThreadPicture) {
  FramePackets frame(0);
  for (int i = 0; i < 400; ++i) {
    const int x = (i * 37) % 120, y = 60 + (i * 13) % 40;
    frame.add(LAYOUT_GOURAUD_TEXTURE, 0x36, {x, y, x + 200, y + 10, x + 20, y + 90}, {0, 0, 250, 20, 10, 250},
              uint16_t(5 + i % 11), uint8_t(60 + i % 68), &RendererEntryPoints::DrawGouraudTexture);
  }
  Start(640, 480);  // one thread
  Textures();
  const std::vector<uint16_t> reference = DrawFrame(frame);
  EXPECT_GT(target.countNot(0x1234), 640 * 480 / 4);
  StartRenderBands(std::max(2, RenderThreadsFromSetting()));
  uint32_t splits = 0;
  for (int f = 0; f < 40 && splits == 0; ++f) {
    ASSERT_TRUE(DrawFrame(frame) == reference) << "frame " << f;
    splits = RenderBandSplits();
  }
  EXPECT_GT(splits, 0u);
}

// A batch under the minimum cost is drawn on the calling thread alone; one over it is shared, also
// when it passes the minimum late in the batch (the stream then starts with what came before).
// Every way gives the single-thread picture.
TEST_F(RenderBandsTest, OnlyBatchesThatPayForTheThreadsAreShared) {
  Start(640, 480);
  StartRenderBands(1);
  Textures();
  const FramePackets light(0), heavy(3442);  // the sky, road and HUD alone; the race-like frame
  const std::vector<uint16_t> lightPicture = DrawFrame(light), heavyPicture = DrawFrame(heavy);
  EXPECT_FALSE(RenderBandLastShared());
  StartRenderBands(4);
  SetBandSplitMinimum(0);
  DrawFrame(light);
  const uint64_t lightCost = RenderBandLastCost();
  DrawFrame(heavy);
  const uint64_t heavyCost = RenderBandLastCost();
  ASSERT_GT(lightCost, 0u);
  ASSERT_GT(heavyCost, 2 * lightCost);
  struct Case {
    uint64_t minimum;
    const FramePackets* frame;
    bool shared;
  };
  const Case cases[] = {{lightCost + 1, &light, false}, {lightCost, &light, true},
                        {heavyCost + 1, &heavy, false}, {heavyCost / 2, &heavy, true},
                        {heavyCost, &heavy, true}};
  for (const Case& c : cases) {
    SetBandSplitMinimum(c.minimum);
    const std::vector<uint16_t> got = DrawFrame(*c.frame);
    EXPECT_EQ(RenderBandLastShared(), c.shared) << "minimum " << c.minimum;
    EXPECT_TRUE(got == (c.frame == &light ? lightPicture : heavyPicture)) << "minimum " << c.minimum;
  }
  // The default minimum: the race-like frame at 640 x 480 is shared, a target's one sky and road
  // are not.
  SetBandSplitMinimum(savedMinimum);
  EXPECT_TRUE(DrawFrame(light) == lightPicture);
  EXPECT_FALSE(RenderBandLastShared());
  EXPECT_TRUE(DrawFrame(heavy) == heavyPicture);
  EXPECT_TRUE(RenderBandLastShared());
}

// Shared only while sharing is the faster: the first heavy batch is drawn alone, the second shared,
// and then, whichever way is the faster here and now, every 32nd batch tries the other; every
// picture is the single-thread one.
TEST_F(RenderBandsTest, HeavyBatchesAreSharedByWhatSharingGives) {
  Start(160, 120);
  StartRenderBands(1);
  Textures();
  const FramePackets frame(400);
  const std::vector<uint16_t> reference = DrawFrame(frame);
  StartRenderBands(3);
  SetBandSharingByTime(true);
  int shared = 0;
  const int frames = 70;
  for (int f = 0; f < frames; ++f) {
    ASSERT_TRUE(DrawFrame(frame) == reference) << "frame " << f;
    if (f == 0) EXPECT_FALSE(RenderBandLastShared());
    if (f == 1) EXPECT_TRUE(RenderBandLastShared());
    shared += RenderBandLastShared();
  }
  // The first two, and at least one try of the other way in every 32.
  EXPECT_GE(shared, 2);
  EXPECT_LE(shared, frames - 2);
}

// Threads with nothing to draw sleep: while the batch waits for its next packets, the process
// takes next to no processor time, however many threads there are.
TEST_F(RenderBandsTest, IdleThreadsSleep) {
  const auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  Start(320, 240, true, 0x1234);
  StartRenderBands(8);
  Textures();
  const FramePackets frame(3442);
  std::vector<std::vector<uint8_t>> work = frame.packets;
  const RendererEntryPoints e = Entries();
  // A few small triangles (not the sky, which covers the target) start the stream and are drawn;
  // then the batch waits.
  for (size_t i = 2; i < 100; ++i) (e.*frame.calls[i])(work[i].data(), 0);
  ASSERT_TRUE(BandStreaming());
  const double before = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const double used = cpuSeconds() - before;
  RenderScene();
  // Seven threads spinning through the wait would take some 280 ms; a short spin each, 1 ms or so.
  // Under ThreadSanitizer, whose own threads and checks take their time, the count says nothing.
#if !defined(__SANITIZE_THREAD__)
  EXPECT_LT(used, 0.012) << "processor seconds while the batch waited";
#else
  (void)used;
#endif
}

TEST_F(RenderBandsTest, ThreadSetting) {
  const int all = std::min(RenderUsableCores(), RENDER_MAX_THREADS);
  EXPECT_LE(all, int(std::max(1u, std::thread::hardware_concurrency())));
  struct Case {
    const char* text;
    int threads;
  };
  const Case cases[] = {{"1", 1}, {"2", 2}, {"64", 64}, {"0", all}, {"65", all}, {"-3", all},
                        {"4x", all}, {"", all}, {"123", all}};
  for (const Case& c : cases) {
    ::setenv("DUNEX_RASTER_THREADS", c.text, 1);
    EXPECT_EQ(RenderThreadsFromSetting(), c.threads) << c.text;
  }
  ::unsetenv("DUNEX_RASTER_THREADS");
  EXPECT_EQ(RenderThreadsFromSetting(), all);
  // Pinned to two cores (as by taskset), the default is two threads, whatever the machine has.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) >= 2) {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &two);
        ++n;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(RenderUsableCores(), 2);
    EXPECT_EQ(RenderThreadsFromSetting(), 2);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  }
  // InitVariables starts the pool from the setting; the reset ends it.
  ::setenv("DUNEX_RASTER_THREADS", "3", 1);
  Start(64, 48);
  EXPECT_EQ(RenderBandThreads(), 3);
  ResetSoftwareBackend();
  EXPECT_EQ(RenderBandThreads(), 1);
  ::unsetenv("DUNEX_RASTER_THREADS");
}

}  // namespace
