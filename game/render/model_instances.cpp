#include "game/render/model_instances.h"

#include <cstring>

#include "game/render/model_drawing.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/world_projection.h"
#include "game/sim/gates_and_lights.h"
#include "game/world/fixed_point.h"
#include "game/world/geometry.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/console_maths.h"
#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

ModelInstance markerInstance;

namespace {
// (a - b) / 4096 of two 20.12 coordinates, the difference wrapping at 32 bits.
int32_t WholeUnitsBetween(int32_t a, int32_t b) { return WrapSub(a, b) / 4096; }

Matrix MatrixOf(const int16_t m[9]) {
  Matrix out;
  std::memcpy(&out, m, sizeof out);
  return out;
}

// The cone test of a bounding sphere of `radius` around view-space position p: true when visible.
bool InCone(const RaceView* view, const int32_t p[3], int32_t radius) {
  const int32_t diagonal = view->coneHalfDiagonal > 0 ? view->coneHalfDiagonal : 1;
  const int32_t edge = view->coneEdgeLength > 0 ? view->coneEdgeLength : 1;
  const int32_t bias = static_cast<int32_t>(int64_t{edge} * radius / diagonal);
  const Vector q = {p[0], p[1], p[2] + bias};
  const uint32_t length = VectorLength(&q);
  // The cone's apex itself counts as inside.
  if (length == 0) return true;
  const int64_t cosine = int64_t{q.z} * 4096 / static_cast<int64_t>(length);
  return cosine >= int64_t{view->projection} * 4096 / edge;
}

// The model of an instance, or null when its number names no loaded model (nothing is drawn).
const ModelRecord* ModelOf(int32_t number) {
  if (number < 0 || number >= kModelTableSize || !modelTable[number].primitives) return nullptr;
  return &modelTable[number];
}

// Light directions (rows of `light`, model axes) and colours for an instance whose orientation
// is O: its own block, or the nearest level lights looked up now.
void LoadLights(const ModelInstance* instance, const Matrix& O, bool ownLight) {
  int16_t vectors[3][4];
  const int16_t* colours = instance->lightColours;
  const int32_t* ambient = instance->ambientColour;
  LevelLight light{};
  if (ownLight) {
    std::memcpy(vectors, instance->lightVectors, sizeof vectors);
  } else {
    // With no level light the instance keeps the colours it was loaded with.
    const int32_t index = FindNearestLight(instance, vectors);
    if (index >= 0 && index < levelTables.levelLights.count) {
      light = ReadTrackRecord<LevelLight>(levelTables.levelLights, index);
      colours = light.colours;
      ambient = light.ambient;
    }
  }
  GeometryRegisterSet& G = GeometryRegisters;
  std::memcpy(&G.colourMatrix, colours, sizeof G.colourMatrix);
  G.ambientColour = {ambient[0] << 4, ambient[1] << 4, ambient[2] << 4};
  // Row k: O transposed times light vector k, summed in 64 bits (a level's orientation and light
  // vectors may be any 16-bit values) and kept in 16 bits as the register holds it.
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      G.lightMatrix.m[k][c] = static_cast<int16_t>((int64_t{O.m[0][c]} * vectors[k][0] + int64_t{O.m[1][c]} * vectors[k][1] +
                                                     int64_t{O.m[2][c]} * vectors[k][2]) >> 12);
}

bool OwnView(const RaceView* view, const Vehicle* vehicle) { return view->racer && view->racer->vehicle == vehicle; }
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

int32_t DrawModelInstance(RaceView* view, const ModelInstance* instance, int32_t outViewPos[3], int32_t useViewPalette) {
  if (GetInstanceViewPos(view, instance, outViewPos)) return 1;
  GeometryRegisters.translation = {outViewPos[0], outViewPos[1], outViewPos[2]};
  if (!InCone(view, outViewPos, 6144)) return 1;
  const ModelRecord* model = ModelOf(instance->model);
  if (!model) return 0;

  Matrix O = MatrixOf(instance->matrix);
  if (instance->flags & INSTANCE_TURN_TO_VIEW) {
    // Turned about y toward the camera, from the camera-relative offsets in world units. The sum
    // of squares is taken in 64 bits (horizontal distances past 46340 units would wrap a 32-bit
    // sum into a negative root of 0); the root keeps the three-step rounding of FixedSqrt.
    const int64_t dx = WholeUnitsBetween(instance->position[0], view->cameraPosition[0]);
    const int64_t dz = WholeUnitsBetween(instance->position[2], view->cameraPosition[2]);
    int64_t r = FixedSqrt64(dx * dx + dz * dz);
    if (r == 0) r = 1;
    const int16_t fz = static_cast<int16_t>(dz * 4096 / r), fx = static_cast<int16_t>(dx * 4096 / r);
    const Matrix B = {{{fz, 0, fx}, {0, 4096, 0}, {static_cast<int16_t>(-fx), 0, fz}}};
    O = MatrixProduct12(O, B);
  }
  LoadLights(instance, O, (instance->flags & INSTANCE_OWN_LIGHT) != 0);

  scaleMatrix.m[0][0] = static_cast<int16_t>(instance->scale[0]);
  scaleMatrix.m[1][1] = static_cast<int16_t>(instance->scale[1]);
  scaleMatrix.m[2][2] = static_cast<int16_t>(instance->scale[2]);
  Matrix P = MatrixProduct12(O, scaleMatrix);
  if (instance->shearX != 0 || instance->shearZ != 0) {
    const Matrix H = {{{4096, 0, 0},
                       {static_cast<int16_t>(instance->shearX), 4096, static_cast<int16_t>(instance->shearZ)},
                       {0, 0, 4096}}};
    P = MatrixProduct12(P, H);
  }
  const Matrix rotation = MatrixProduct12(MatrixOf(view->viewMatrix), P);
  CopLoadMatrix(CopMatrix::Rotation, &rotation.m[0][0]);

  const uint32_t palette = useViewPalette ? static_cast<uint32_t>(view->paletteOffset) : 0;
  const int32_t bias = (instance->flags & INSTANCE_FAR_BIAS) ? 96 : 0;
  if (instance->flags & INSTANCE_LIT)
    DrawModelLit(view, model, bias, palette);
  else
    DrawModelPrelit(view, model, bias, palette);
  return 0;
}

int32_t DrawVehiclePart(RaceView* view, const ModelInstance* instance, const Vehicle* vehicle, int32_t outViewPos[3],
                        uint32_t frozen) {
  if (GetInstanceViewPos(view, instance, outViewPos)) return 1;
  GeometryRegisters.translation = {outViewPos[0], outViewPos[1], outViewPos[2]};
  if (!InCone(view, outViewPos, 512)) return 1;
  const ModelRecord* model = ModelOf(instance->model);
  if (!model) return 0;
  const Matrix O = MatrixOf(instance->matrix);
  LoadLights(instance, O, false);
  const Matrix rotation = MatrixProduct12(MatrixOf(view->viewMatrix), O);
  CopLoadMatrix(CopMatrix::Rotation, &rotation.m[0][0]);

  const uint32_t f = vehicle->displayFlags;
  const uint32_t aggression = static_cast<uint32_t>(vehicle->aggressionPalette);
  if (f & DISPLAY_TELEPORT) {
    DrawModelGlow(view, model, 0, 0xF0000, vehicle->teleportColour);
  } else if (frozen) {
    DrawModelLit(view, model, 0, static_cast<uint32_t>(view->paletteOffset));
  } else if (!(f & (DISPLAY_AGGRESSION | DISPLAY_GHOST | DISPLAY_GHOST_FADE))) {
    DrawModelLit(view, model, 0, 0);
  } else if (!(f & DISPLAY_AGGRESSION)) {
    if (!(f & DISPLAY_GHOST))
      DrawModelGlow(view, model, 0, 0xF0000, vehicle->ghostColour);
    else if (OwnView(view, vehicle))
      DrawModelGlow(view, model, 0, 0x10000, vehicle->ghostColour);
  } else if (!(f & (DISPLAY_GHOST | DISPLAY_GHOST_FADE))) {
    DrawModelLit(view, model, 0, aggression);
  } else if (OwnView(view, vehicle)) {
    DrawModelGlow(view, model, 0, aggression, vehicle->ghostColour);
  }
  return 0;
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

int32_t DrawVehicleEffectModel(RaceView* view, const Vehicle* vehicle) {
  const int32_t level = vehicle->markerLevel;
  markerInstance = ModelInstance{};
  markerInstance.position[0] = vehicle->body.position[0];
  markerInstance.position[1] = WrapSub(vehicle->body.position[1], 200 * 4096 + 800 * level);
  markerInstance.position[2] = vehicle->body.position[2];
  Matrix m;
  BuildRotationMatrix(0, &m, vehicle->idlePhase, 0);
  std::memcpy(markerInstance.matrix, &m, sizeof m);
  const int32_t scale = (level / 2 + 4096) * 1024 >> 12;
  markerInstance.scale[0] = markerInstance.scale[1] = markerInstance.scale[2] = scale;
  markerInstance.model = kMarkerModel;
  markerInstance.flags = INSTANCE_LIT;
  int32_t scratch[3];
  return DrawModelInstance(view, &markerInstance, scratch, 1);
}
