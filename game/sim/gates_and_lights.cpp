#include "game/sim/gates_and_lights.h"

#include <algorithm>
#include <cstring>

#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle_state.h"
#include "game/world/geometry.h"
#include "game/world/race_views.h"
#include "game/world/upcalls.h"
#include "port/console_graphics.h"
#include "port/wrapping_arithmetic.h"

TextureAnimation textureAnimations[kTextureAnimationSlots];

namespace {
constexpr int32_t kThreeTicks = 3 * 4096, kTwelveTicks = 12 * 4096;
constexpr int32_t kOverlayTextureEntry = 32;

TextureAnimation BuiltInSlot(int k) {
  TextureAnimation a{};
  a.frameCount = 8;
  if (k < 8) {
    a.source[0] = 320, a.source[1] = static_cast<int16_t>(256 + 32 * k);
    a.destination[0] = static_cast<uint16_t>(384 + 8 * k), a.destination[1] = 448;
  } else {
    a.source[0] = 384, a.source[1] = static_cast<int16_t>(256 + 32 * (k - 8));
    a.destination[0] = static_cast<uint16_t>(384 + 8 * (k - 8)), a.destination[1] = 480;
  }
  a.source[2] = 8, a.source[3] = 32;
  return a;
}

const LevelTable& Lights() { return levelTables.levelLights; }

// Offsets in units of 128 world units, squared from their low 16 bits.
// In 64 bits: a light and an instance far apart (the track file's positions are anything) would
// overflow the difference, the sum of squares and the reach minus it.
int64_t DistanceSquared(const LevelLight& light, const int32_t position[3]) {
  int64_t sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    int64_t d = (static_cast<int64_t>(light.position[axis]) - position[axis]) / 0x80000;
    int64_t low = static_cast<int16_t>(d);
    sum += low * low;
  }
  return sum;
}

// One light vector from `light`; false (and a zero vector) when the light does not reach.
bool LightVector(const LevelLight& light, const int32_t position[3], int16_t out[4]) {
  out[0] = out[1] = out[2] = 0;
  if (light.reachSquared < DistanceSquared(light, position)) return false;
  Vector d{WrapSub(light.position[0], position[0]), WrapSub(light.position[1], position[1]),
           WrapSub(light.position[2], position[2])};
  uint32_t length = NormalizeVector(&d);
  // A light without a range gives nothing rather than dividing by zero.
  int32_t falloff = 0;
  if (light.range > 0) {
    int64_t scaled = static_cast<int64_t>((1 << 24) / light.range) * static_cast<int64_t>(length / 0x80000);
    falloff = 4096 - static_cast<int32_t>(scaled >> 12);
  }
  const int32_t dv[3] = {d.x, d.y, d.z};
  if (light.cone == 0) {
    int32_t k = static_cast<int32_t>((static_cast<int64_t>(light.intensity) * falloff) >> 12);
    for (int axis = 0; axis < 3; ++axis) out[axis] = static_cast<int16_t>((static_cast<int64_t>(k) * dv[axis]) >> 12);
    return true;
  }
  int32_t s = 0;
  for (int axis = 0; axis < 3; ++axis)
    s = WrapAdd(s, static_cast<int32_t>(static_cast<int64_t>(light.spotAxis[axis]) * dv[axis] / 4096));
  if (s < light.cone) return false;
  for (int axis = 0; axis < 3; ++axis)
    out[axis] = static_cast<int16_t>((static_cast<int32_t>(light.spotVector[axis]) * falloff) >> 12);
  return true;
}

// Items on carriers that only turn keep the lighting they were loaded with.
bool LitOnItsCarrier(int16_t carrier) {
  return carrier < 0 || (ClassifyAnimatedObject(carrier) & kObjectMoves);
}
}  // namespace

int32_t TextureAnimationPeriod(int32_t map, int32_t slot) {
  // Every slot changes frame every 3 ticks, but for four slower ones on map 3.
  if (map == 3 && (slot == 2 || slot == 3 || slot == 8 || slot == 10)) return kTwelveTicks;
  return kThreeTicks;
}

int32_t GateModelOfType(uint16_t type, int32_t previous) {
  static const int32_t kModels[9] = {-1, 54, 58, 52, 56, 60, 62, 64, 66};
  return type >= 1 && type <= 8 ? kModels[type] : previous;
}

void InitGates() {
  const LevelTable& gates = levelTables.gates;
  const bool scene = raceState == 1 || raceState == 2 || raceState == 11;
  int32_t model = 0;
  for (int32_t i = 0; i < gates.count; ++i) {
    Gate g = ReadTrackRecord<Gate>(gates, i);
    model = GateModelOfType(g.type, model);
    g.part1.model = g.part2.model = model;
    g.part3.model = model + 1;
    // A race without bonus gates shows only the teleports; the scenes show every gate.
    g.hidden = gameType == 4 && !scene && g.type != 8 ? 1 : 0;
    WriteTrackRecord(gates, i, g);
  }
}

void HideSpecialGates() {
  const LevelTable& gates = levelTables.gates;
  for (int32_t i = 0; i < gates.count; ++i) {
    Gate g = ReadTrackRecord<Gate>(gates, i);
    if (g.type != 7) continue;
    g.hidden = 1;
    WriteTrackRecord(gates, i, g);
  }
}

void InitTextureAnimations(int32_t map) {
  const int32_t row = std::clamp(map, 0, 16);
  for (int k = 0; k < kTextureAnimationSlots; ++k) {
    textureAnimations[k] = BuiltInSlot(k);
    textureAnimations[k].period = TextureAnimationPeriod(row, k);
  }
}

void UpdateTextureAnimations() {
  if (timeStopActive) return;
  for (int k = 0; k < kTextureAnimationSlots; ++k) {
    TextureAnimation& a = textureAnimations[k];
    int32_t e = a.elapsed + 4096 * ticksElapsed;
    const bool stepped = a.period > 0 && e >= a.period;
    if (stepped) {
      do {
        a.frame = static_cast<uint16_t>(a.frame + 1 >= a.frameCount ? 0 : a.frame + 1);
        e -= a.period;
      } while (e >= a.period);
    }
    a.elapsed = e;
    // Only a step copies a frame: the one copied before stays in video memory until then.
    if (!stepped || !currentFrameBlock) continue;
    int16_t rect[4] = {static_cast<int16_t>(a.source[0] + 8 * a.frame), a.source[1], a.source[2], a.source[3]};
    uint8_t* packet = currentFrameBlock->movePackets[k];
    InitMovePacket(packet, rect, a.destination[0], a.destination[1]);
    LinkPacket(&currentFrameBlock->overlayTable[kOverlayTextureEntry], packet);
  }
}

int32_t FindNearestLight(const ModelInstance* instance, int16_t out[3][4]) {
  std::memset(out, 0, sizeof(int16_t) * 12);
  if (levelTables.globalLight) {
    GlobalLight global;
    std::memcpy(&global, levelTables.globalLight, sizeof global);
    std::copy(global.vector, global.vector + 3, out[0]);
  }
  if (!instance || Lights().count <= 0) return -1;
  const int32_t* position = instance->position;

  LevelLight first = ReadTrackRecord<LevelLight>(Lights(), 0);
  int32_t best1 = 0, best2 = 0;
  int64_t margin1 = first.reachSquared - DistanceSquared(first, position), margin2 = margin1;
  for (int32_t i = 1; i < Lights().count; ++i) {
    LevelLight light = ReadTrackRecord<LevelLight>(Lights(), i);
    int64_t distance = DistanceSquared(light, position);
    if (distance > light.reachSquared) continue;
    int64_t margin = light.reachSquared - distance;
    if (margin >= margin1) {
      best2 = best1, margin2 = margin1;
      best1 = i, margin1 = margin;
    } else if (margin >= margin2) {
      best2 = i, margin2 = margin;
    }
  }
  LevelLight light1 = ReadTrackRecord<LevelLight>(Lights(), best1);
  LevelLight light2 = ReadTrackRecord<LevelLight>(Lights(), best2);
  LightVector(light1, position, out[1]);
  if (LightVector(light2, position, out[2])) {
    // The first light's third colour column becomes the second light's own colour.
    for (int row = 0; row < 3; ++row) light1.colours[row * 3 + 2] = light2.colours[row * 3 + 1];
    WriteTrackRecord(Lights(), best1, light1);
  }
  return best1;
}

void AssignLight(ModelInstance* instance) {
  if (!instance) return;
  instance->flags |= INSTANCE_OWN_LIGHT;
  int32_t light = FindNearestLight(instance, instance->lightVectors);
  if (light < 0) return;
  LevelLight l = ReadTrackRecord<LevelLight>(Lights(), light);
  std::copy(l.colours, l.colours + 9, instance->lightColours);
  std::copy(l.ambient, l.ambient + 3, instance->ambientColour);
}

void AssignLevelLights() {
  const LevelTable& boxes = levelTables.collisionBoxes;
  for (int32_t i = 0; i < boxes.count; ++i) {
    CollisionBox b = ReadTrackRecord<CollisionBox>(boxes, i);
    if (!LitOnItsCarrier(b.animatedObject)) continue;
    AssignLight(&b.model);
    WriteTrackRecord(boxes, i, b);
  }
  const LevelTable& scenery = levelTables.sceneryInstances;
  for (int32_t i = 0; i < scenery.count; ++i) {
    SceneryInstance s = ReadTrackRecord<SceneryInstance>(scenery, i);
    if (!LitOnItsCarrier(s.animatedObject)) continue;
    AssignLight(&s.model);
    WriteTrackRecord(scenery, i, s);
  }
  const LevelTable& solids = levelTables.solidScenery;
  for (int32_t i = 0; i < solids.count; ++i) {
    SolidScenery s = ReadTrackRecord<SolidScenery>(solids, i);
    if (!LitOnItsCarrier(s.animatedObject)) continue;
    AssignLight(&s.model);
    WriteTrackRecord(solids, i, s);
  }
  const LevelTable& gates = levelTables.gates;
  for (int32_t i = 0; i < gates.count; ++i) {
    Gate g = ReadTrackRecord<Gate>(gates, i);
    AssignLight(&g.part1);
    AssignLight(&g.part2);
    AssignLight(&g.part3);
    WriteTrackRecord(gates, i, g);
  }
}

void ResetGatesAndLightsState() {
  for (int k = 0; k < kTextureAnimationSlots; ++k) textureAnimations[k] = BuiltInSlot(k);
}

int32_t DrawGate(RaceView* view, const Gate* gate) {
  // The gate's own part first: when it is culled the posts are too. Gate parts keep their colours
  // in a time stop, so no view palette.
  int32_t at[3];
  int32_t result = DrawModelInstance(view, &gate->part3, at, 0);
  if (result != 0) return result;
  DrawModelInstance(view, &gate->part1, at, 0);
  return DrawModelInstance(view, &gate->part2, at, 0);
}

namespace {
// The slots' rectangles and cells are built-in data, there from program start: the race set-up
// builds the frame blocks' move packets from them before it starts the animations.
const bool kBuiltInSlotsReady = (ResetGatesAndLightsState(), true);
}  // namespace
