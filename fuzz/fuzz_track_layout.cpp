// A layout file parsed; every record of every table it accepts is then read, its model numbers are
// checked against the data set's models (loaded after it, as a track's load does), and the world
// is drawn from it as a race view draws it: from a camera over the start of the route (and one
// over the origin), the gates, solid scenery, collision boxes, landscape blocks and scenery inside
// the view box go into the view's table, which the software back-end then draws.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/target_support.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/race_view_drawing.h"
#include "game/shell/data_files.h"
#include "game/shell/race_view_setup.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/renderer.h"
#include "tests/fixtures/track_writer.h"
#include "tests/render/view_camera.h"

namespace {
void Touch(const LevelTable& table, size_t recordSize) { FuzzTouch(table.records, static_cast<size_t>(table.count) * recordSize); }

int32_t modelCount = 0;

RaceView* Start() {
  if (!FuzzUseSoftwareBackEnd()) __builtin_trap();
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
  // The data set's models, once: the layouts' scenery names them.
  static Bytes models = WriteObjectsPin(MakeTrackModels(0));
  size_t used = 0;
  if (ParseTrackModels(models.data(), models.size(), modelTable, kModelTableSize, &modelCount, &used) !=
      TrackFileError::None)
    __builtin_trap();
  modelTableEnd = modelTable + modelCount;
  PrepareRaceModels();
  ResetRaceViewsState();
  SetupRaceViews(0, 0);
  farDistance = 16384;
  landscapeDepthLimit = farDistance / 4;
  return &raceArena.views[0];
}

void DrawFrom(RaceView* view, int32_t x, int32_t y, int32_t z, int32_t heading) {
  ClearFrameTables(0);
  PlaceViewCamera(view, x, y, z, heading, -384);
  DrawTrack(view);
  DrawDepthSortTable(&view->currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
  rendererEntryPoints.RenderScene();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RaceView* view = Start();
  std::vector<uint8_t> copy(data, data + size);
  LevelTables& t = levelTables;
  t = LevelTables{};
  size_t used = 0;
  if (ParseTrackData(copy.data(), copy.size(), &t, &used) != TrackFileError::None) return 0;
  if (used > size) __builtin_trap();
  Touch(t.terrainTiles, sizeof(TerrainTile));
  Touch(t.terrainMeshBlocks, sizeof(TerrainMeshBlock));
  Touch(t.tileTextures, sizeof(TileTexture));
  Touch(t.sceneryInstances, sizeof(SceneryInstance));
  Touch(t.collisionBoxes, sizeof(CollisionBox));
  Touch(t.animatedObjects, sizeof(AnimatedObject));
  Touch(t.walls, sizeof(Wall));
  Touch(t.solidScenery, sizeof(SolidScenery));
  Touch(t.levelLights, sizeof(LevelLight));
  Touch(t.gates, sizeof(Gate));
  Touch(t.routeNodes, sizeof(RouteNode));
  Touch(t.switchTable, 4);
  Touch(t.lapNodes, sizeof(LapNode));
  FuzzTouch(t.globalLight, sizeof(GlobalLight));
  if (CheckLevelModelNumbers(t, modelCount) != TrackFileError::None) return 0;
  if (t.routeNodes.count > 0) {
    // The camera's position is in whole units, its 20.12 form must fit 32 bits.
    const RouteNode start = ReadTrackRecord<RouteNode>(t.routeNodes, 0);
    auto whole = [](int32_t fixed, int32_t offset) { return std::clamp(fixed / 4096 + offset, -524287, 524287); };
    DrawFrom(view, whole(start.pointA[0], 0), whole(start.pointA[1], -200), whole(start.pointA[2], 0), 0);
  }
  DrawFrom(view, 0, -200, -1000, -512);
  t = LevelTables{};
  return 0;
}
