#include "game/render/model_instances.h"

#include "game/shell/race_views.h"
#include "game/sim/fixed_point.h"
#include "port/geometry_coprocessor.h"

ModelInstance markerInstance;

namespace {
// (a - b) / 4096 of two 20.12 coordinates, without overflow of the difference.
int32_t WholeUnitsBetween(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} - b) / 4096); }
}  // namespace

int32_t GetInstanceViewPos(RaceView* view, const ModelInstance* instance, int32_t out[3]) {
  const Vector d = {WholeUnitsBetween(instance->position[0], view->cameraPosition[0]),
                    WholeUnitsBetween(instance->position[1], view->cameraPosition[1]),
                    WholeUnitsBetween(instance->position[2], view->cameraPosition[2])};
  CopLoadMatrix(CopMatrix::Rotation, &view->viewMatrix[0]);
  Vector p;
  ApplyRotation(&d, &p);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
  return p.z > farDistance ? 1 : 0;
}

int32_t AccumulateSoundLevels(RaceView*, const int32_t v[3], uint16_t* left, uint16_t* right, uint8_t* reverb) {
  const Vector p = {v[0], v[1], v[2]};
  const int32_t dist = static_cast<int32_t>(VectorLength(&p));
  if (dist < 0 || dist >= 32768) return dist;
  // A source at the listener itself is straight ahead.
  const int64_t pan = dist == 0 ? 0 : int64_t{p.x} * 4096 / dist;
  const int64_t base = (32768 - dist) / 4;
  int64_t l = base, r = base;
  if (pan < 0)
    r = base + ((pan * base) >> 12);
  else
    l = base - ((pan * base) >> 12);
  if (l <= *left && r <= *right) return dist;
  if (l > *left) *left = static_cast<uint16_t>(l);
  if (r > *right) *right = static_cast<uint16_t>(r);
  *reverb = static_cast<uint8_t>(raceArena.views[0].surfaceFlags & 8);
  return dist;
}

int32_t DrawModelInstance(RaceView* view, const ModelInstance* instance, int32_t outViewPos[3], int32_t) {
  // PLACEHOLDER(DrawModelInstance)
  return GetInstanceViewPos(view, instance, outViewPos);
}

int32_t DrawVehiclePart(RaceView* view, const ModelInstance* instance, const Vehicle*, int32_t outViewPos[3],
                        uint32_t) {
  // PLACEHOLDER(DrawVehiclePart)
  return GetInstanceViewPos(view, instance, outViewPos);
}

int32_t DrawVehicleEffectModel(RaceView*, const Vehicle*) {
  // PLACEHOLDER(DrawVehicleEffectModel)
  return 1;
}
