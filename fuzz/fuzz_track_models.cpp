// An objects file parsed into the model table as a track's load does, then every model it accepts
// drawn as the world drawing draws a placed model: an instance ahead of the camera turned into
// view space, lit by its own lights and pre-lit, and once glowing as a ghost's body is; the
// view's table of packets is then walked and drawn by the software back-end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/target_support.h"
#include "game/render/model_drawing.h"
#include "game/render/model_instances.h"
#include "game/shell/data_files.h"
#include "game/shell/race_view_setup.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/geometry_coprocessor.h"
#include "port/renderer.h"

namespace {
constexpr int16_t kIdentity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

RaceView* Start() {
  if (!FuzzUseSoftwareBackEnd()) __builtin_trap();
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
  ResetRaceViewsState();
  SetupRaceViews(0, 0);
  RaceView* view = &raceArena.views[0];
  // The camera at the origin looking along +z.
  std::memcpy(view->viewMatrix, kIdentity, sizeof kIdentity);
  view->cameraPosition[0] = view->cameraPosition[1] = view->cameraPosition[2] = 0;
  view->coneEdgeLength = 256;
  farDistance = 16384;
  landscapeDepthLimit = farDistance / 4;
  return view;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RaceView* view = Start();
  std::vector<uint8_t> copy(data, data + size);
  std::memset(modelTable, 0, sizeof modelTable);
  int32_t count = 0;
  size_t used = 0;
  if (ParseTrackModels(copy.data(), copy.size(), modelTable, kModelTableSize, &count, &used) != TrackFileError::None)
    return 0;
  if (used > size || count < 0 || count > kModelTableSize) __builtin_trap();
  modelTableEnd = modelTable + count;
  ClearFrameTables(0);
  CopLoadScreenOffset(view->screenCentre[0], view->screenCentre[1]);
  CopLoadProjection(view->projection);
  ModelInstance instance{};
  std::memcpy(instance.matrix, kIdentity, sizeof kIdentity);
  instance.scale[0] = instance.scale[1] = instance.scale[2] = 4096;
  instance.position[2] = 2000 * 4096;  // far enough that a model covers a small part of the screen
  instance.lightVectors[0][2] = -4096;
  for (int16_t& c : instance.lightColours) c = 2048;
  for (int32_t& a : instance.ambientColour) a = 64;
  int32_t at[3];
  for (int32_t m = 0; m < count; ++m) {
    instance.model = m;
    instance.flags = INSTANCE_LIT | INSTANCE_OWN_LIGHT;
    DrawModelInstance(view, &instance, at, 0);
    instance.flags = INSTANCE_FAR_BIAS;
    if (DrawModelInstance(view, &instance, at, 1) == 0)
      DrawModelGlow(view, &modelTable[m], 0, 0x10000, 0x80C0FF);  // the rotation is still loaded
  }
  DrawDepthSortTable(&view->currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
  rendererEntryPoints.RenderScene();
  return 0;
}
