// Speed of the world drawing: one view of the made track at detail level 6 (the farthest view),
// with the packets each frame makes as a counter.
#include <benchmark/benchmark.h>

#include "game/render/model_instances.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/race_view_drawing.h"
#include "game/render/world_projection.h"
#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/view_camera.h"

namespace {

struct MadeTrack {
  Bytes layout, objects;
  MadeTrack() {
    layout = WriteMapFile(MakeWorldTrackLayout(1, 0));
    objects = WriteObjectsPin(MakeWorldTrackModels(1));
    size_t used = 0;
    int32_t count = 0;
    if (ParseTrackData(layout.data(), layout.size(), &levelTables, &used) != TrackFileError::None ||
        ParseTrackModels(objects.data(), objects.size(), modelTable, kModelTableSize, &count, &used) !=
            TrackFileError::None)
      std::abort();
    SetupRaceViews(0, 0);
    PrepareRaceModels();
    activeRenderer = RENDERER_SOFTWARE;
    raceState = 7;
    detailLevel = 6;
    farDistance = viewDistanceBase + 4096 * detailLevel;
    landscapeDepthLimit = farDistance / 4;
  }
  // On the course, 150 units up, looking along it and a little down.
  void PlaceCamera(RaceView* view, int32_t heading) { PlaceViewCamera(view, 7000, -150, 0, heading, -120); }
};

void BM_OneViewOfTheMadeTrackAtDetail6(benchmark::State& state) {
  static MadeTrack track;
  RaceView* view = &raceArena.views[0];
  track.PlaceCamera(view, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    SwapFrameBlocks();
    ClearFrameTables(0);
    DrawTrack(view);
    benchmark::DoNotOptimize(currentFrameBlock->packetCursor);
  }
  // Every frame draws the same scene: the packets linked into the last one.
  size_t packets = 0;
  for (uint32_t link : view->currentDrawBlock->depthSortTable)
    for (; link & kPrimitiveLinkBit; link = GetWord(LinkTarget(link), 0)) ++packets;
  state.counters["packets_per_frame"] = static_cast<double>(packets);
}
// Looking along the course (north), and across the track's width.
// One iteration is one frame of the view: its time is the microseconds per frame.
BENCHMARK(BM_OneViewOfTheMadeTrackAtDetail6)->Arg(0)->Arg(1024)->Arg(-1024)->Unit(benchmark::kMicrosecond);

// 1,000 instances of a model of every drawn group, in rows in front of the camera, lit, pre-lit
// and turned to the camera in turn; one iteration draws them all.
void BM_ThousandModelInstances(benchmark::State& state) {
  static MadeTrack track;
  RaceView* view = &raceArena.views[0];
  PlaceViewCamera(view, 0, -200, 0, 0, -100);
  std::vector<ModelInstance> instances;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t flags = i % 3 == 0 ? INSTANCE_LIT | INSTANCE_OWN_LIGHT : i % 3 == 1 ? INSTANCE_TURN_TO_VIEW : INSTANCE_LIT;
    instances.push_back(MakeInstance(3 * (i % 16), (i % 40 - 20) * 300 * 4096, 0, (400 + (i / 40) * 500) * 4096, flags));
  }
  CopLoadScreenOffset(view->screenCentre[0], view->screenCentre[1]);
  CopLoadProjection(view->projection);
  view->coneEdgeLength = 256;
  int32_t drawn = 0;
  for (auto _ : state) {
    SwapFrameBlocks();
    ClearFrameTables(0);
    drawn = 0;
    int32_t p[3];
    for (const ModelInstance& m : instances) drawn += DrawModelInstance(view, &m, p, 1) == 0;
    benchmark::DoNotOptimize(currentFrameBlock->packetCursor);
  }
  size_t packets = 0;
  for (uint32_t link : view->currentDrawBlock->depthSortTable)
    for (; link & kPrimitiveLinkBit; link = GetWord(LinkTarget(link), 0)) ++packets;
  state.counters["drawn"] = drawn;
  state.counters["packets"] = static_cast<double>(packets);
}
// One iteration is 1,000 instances: its time is the microseconds per 1,000 instances.
BENCHMARK(BM_ThousandModelInstances)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
