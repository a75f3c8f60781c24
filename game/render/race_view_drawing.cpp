/*
 * Draws the track for one view: gates, solid scenery and collision boxes, then vehicles, landscape
 * and the remaining scenery with its effects and sounds. DrawTrack first has ComputeViewBox wrap
 * the view cone in an axis-aligned box, which the object, landscape and scenery passes use to skip
 * what lies outside. Vehicles are chosen by race state instead, without the box. Model positions
 * are tested against the box's fixed-point bounds, terrain heights against its whole-unit bounds.
 */
#include "game/render/race_view_drawing.h"

#include <algorithm>
#include <cstring>

#include "game/render/landscape_blocks.h"
#include "game/render/model_instances.h"
#include "game/render/particles.h"
#include "game/render/vehicle_drawing.h"
#include "game/sim/game_sound.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/race_progress.h"
#include "game/world/fixed_point.h"
#include "game/world/level_tables.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/geometry_coprocessor.h"

namespace {
constexpr int32_t kGridMax = 258048;    // 63 x 4096
constexpr int32_t kGridMin = -262144;   // -64 x 4096
constexpr int32_t kFirstAmbientSample = 45;

using Mat = int16_t[3][3];

// Coprocessor matrix times vector: 32-bit sums shifted by 12, each result kept as int16.
void Times(const Mat m, const int16_t in[3], int16_t out[3]) {
  int16_t r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = static_cast<int16_t>((m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2]) >> 12);
  std::memcpy(out, r, sizeof r);
}

// The squares are summed in 64 bits and capped before the root. The result is at least 1 because
// callers divide by it.
int32_t Root(int32_t a, int32_t b) {
  const int32_t r = FixedSqrt(static_cast<int32_t>(std::min<int64_t>(int64_t{a} * a + int64_t{b} * b, INT32_MAX)));
  return r > 0 ? r : 1;
}

bool Inside(const ViewBox& box, const int32_t position[3]) {
  // x, z, then y, inclusive.
  for (int axis : {0, 2, 1})
    if (position[axis] < box.fixedMin[axis] || position[axis] > box.fixedMax[axis]) return false;
  return true;
}

bool InY(const ViewBox& box, int32_t baseHeight) { return baseHeight >= box.min[1] && baseHeight <= box.max[1]; }

void DrawObjects(RaceView* view, const ViewBox& box) {
  const LevelTables& t = levelTables;
  for (int32_t i = 0; i < t.gates.count; ++i) {
    // The record is read into a local copy, so a change to it here would not reach the level
    // table.
    const Gate gate = ReadTrackRecord<Gate>(t.gates, i);
    if (gate.hidden == 0 && Inside(box, gate.part3.position)) DrawGate(view, &gate);
  }
  // Receives the view-space position DrawModelInstance reports, which this pass does not use.
  int32_t scratch[3];
  for (int32_t i = 0; i < t.solidScenery.count; ++i) {
    const SolidScenery solid = ReadTrackRecord<SolidScenery>(t.solidScenery, i);
    if (Inside(box, solid.model.position)) DrawModelInstance(view, &solid.model, scratch, 1);
  }
  for (int32_t i = 0; i < t.collisionBoxes.count; ++i) {
    const CollisionBox b = ReadTrackRecord<CollisionBox>(t.collisionBoxes, i);
    if (Inside(box, b.model.position)) DrawModelInstance(view, &b.model, scratch, 1);
  }
}

void DrawRacer(RaceView* view, int slot) {
  if (Vehicle* vehicle = racerSlots[slot].vehicle) DrawVehicle(view, vehicle);
}

// State 5 and states above 10 draw no vehicle. In states 6, 7 and 9 the game type decides between
// all racer slots and slot 0 alone.
void DrawVehicles(RaceView* view) {
  switch (raceState) {
    case 6:
    case 7:
    case 9:
      if (gameType == 0 || gameType == 1 || gameType == 3 || gameType == 4) {
        for (int s = 0; s < kRacerSlotCount; ++s) DrawRacer(view, s);
      } else {
        DrawRacer(view, 0);
      }
      break;
    case 0:
    case 2:
    case 3:
    case 4:
    case 8:
    case 10:
      DrawRacer(view, 0);
      break;
    case 1:
      // The vehicle-choice turntable: vehicles not yet offered show the marker in their place.
      for (int v = 0; v < kVehicleCount; ++v) {
        // The top byte of switch 99 + v tells whether vehicle v is on offer; zero shows the
        // marker.
        if (LevelSwitch(99 + v) >> 24)
          DrawVehicle(view, &vehicles[v]);
        else
          DrawVehicleEffectModel(view, &vehicles[v]);
      }
      break;
    default:
      break;
  }
}

void DrawLandscape(RaceView* view, const ViewBox& box) {
  // x and z of the 5 x 5 block points are the same for all blocks, so they are set once, before
  // the first block is drawn.
  for (int k = 0; k < 25; ++k) {
    blockPoints[k].x = gridPointXZ[k][0];
    blockPoints[k].z = gridPointXZ[k][1];
  }
  const LevelTables& t = levelTables;
  // The first pass draws the grid blocks and the second the mesh blocks, so the whole visible grid
  // goes before the first mesh.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t r = 0; r < box.rows; ++r) {
      const int32_t row = box.firstRow + r;
      if (row < 0 || row >= kTerrainGridSide) continue;
      for (int32_t c = 0; c < box.columns; ++c) {
        const int32_t column = box.firstColumn + c;
        if (column < 0 || column >= kTerrainGridSide) continue;
        int16_t cell;
        std::memcpy(&cell, t.terrainGrid + 2 * (row * kTerrainGridSide + column), 2);
        // The loader has checked every cell against the tile and mesh-block tables.
        if (pass == 0 && cell >= 0) {
          const TerrainTile tile = ReadTrackRecord<TerrainTile>(t.terrainTiles, cell);
          if (InY(box, tile.baseHeight)) DrawGridBlock(view, tile);
        } else if (pass == 1 && cell < 0 && cell != kTerrainEmpty) {
          // Negative cells hold the complement of a mesh-block index: -1 is block 0 and -2 is
          // block 1. The empty marker is negative too, so it is excluded before this.
          const TerrainMeshBlock block = ReadTrackRecord<TerrainMeshBlock>(t.terrainMeshBlocks, ~cell);
          if (InY(box, block.baseHeight)) DrawMeshBlock(view, block);
        }
      }
    }
  }
}

struct SwitchState {
  uint32_t state, top;
};
// The low 16 bits are the state and the top byte a separate value; bits 16 to 23 are dropped.
SwitchState SwitchOf(int32_t entry) {
  const uint32_t word = LevelSwitch(entry);
  return {word & 0xFFFF, word >> 24};
}

// Without an animated object or a switch the effect runs freely. Once the animation has left its
// start, only mode -1 stops it. Before that the switch decides: in state 2 the top byte must be
// exactly 1, in other states anything above 0 will do.
bool EffectRuns(const SceneryInstance& s) {
  if (s.animatedObject < 0) return true;
  // The loader has checked the object and switch indices.
  const AnimatedObject a = ReadTrackRecord<AnimatedObject>(levelTables.animatedObjects, s.animatedObject);
  if (a.switchIndex == 0xFFFF) return true;
  if (a.currentKey > 0 || a.keys[0].currentFrame > 0) return a.mode != -1;
  const SwitchState sw = SwitchOf(a.switchIndex);
  return sw.state != 2 ? sw.top > 0 : sw.top == 1;
}

enum class Placing { Update, Refresh, Near };

void PlaceAmbientSound(RaceView* view, const SceneryInstance& s, const void* owner) {
  // The sound source number is the view's index, so view must point into raceArena.views.
  const uint32_t source = static_cast<uint32_t>(view - raceArena.views);
  const int32_t sample = s.ambientSound + kFirstAmbientSample;
  auto place = [&](Placing how) {
    int32_t p[3];
    GetInstanceViewPos(view, &s.model, p);
    uint16_t left = 0, right = 0;
    uint8_t reverb = 0;
    const int32_t r = AccumulateSoundLevels(view, p, &left, &right, &reverb);
    // The levels above use the full position; height is removed only afterwards, so that dh is the
    // horizontal distance. An offset of 3000 across and 4000 ahead gives 5000 whatever the height.
    p[1] = 0;
    const Vector flat = {p[0], p[1], p[2]};
    const int32_t dh = static_cast<int32_t>(VectorLength(&flat));
    switch (how) {
      case Placing::Update: UpdateEmitter(source, sample, r, dh, left, right, 1, owner); break;
      case Placing::Refresh: RefreshEmitter(source, sample, r, dh, left, right, 1, owner); break;
      case Placing::Near: UpdateNearEmitter(source, sample, r, dh, left, right, 1, owner); break;
    }
  };
  // Scenery without an animated object has no switch or flags to consult, so its sound is updated
  // on every call.
  if (s.animatedObject < 0) {
    place(Placing::Update);
    return;
  }
  const AnimatedObject a = ReadTrackRecord<AnimatedObject>(levelTables.animatedObjects, s.animatedObject);
  if (a.switchIndex == 0xFFFF) {
    if (a.flags & 0x08) {
      // Flag 0x08 stops the emitter before placing it, so the sound starts afresh instead of
      // carrying on.
      StopEmitter(source, sample, owner);
      place(Placing::Update);
    } else {
      place(Placing::Refresh);
    }
    return;
  }
  if (a.flags & 0x08) {
    StopEmitter(source, sample, owner);
    const SwitchState sw = SwitchOf(a.switchIndex);
    // After the stop, the sound starts again only if the switch is not in state 2 and has a low
    // top-byte digit other than 0, or if flag 0x20 overrides the switch.
    if ((sw.state != 2 && (sw.top & 0x0F) != 0) || (a.flags & 0x20)) place(Placing::Update);
  } else if (a.flags & 0x10) {
    // With neither 0x08 nor 0x10 set, a looping sample is stopped, while others go to the near
    // emitter. The bounds test comes first, so a number past the sample table counts as not
    // looping.
    place(Placing::Refresh);
  } else if (sample < kSampleTableEntries && sampleTable[sample].loopFlag) {
    StopEmitter(source, sample, owner);
  } else {
    place(Placing::Near);
  }
}

void DrawScenery(RaceView* view, const ViewBox& box) {
  const LevelTable& table = levelTables.sceneryInstances;
  for (int32_t i = 0; i < table.count; ++i) {
    // This copy occupies the same stack space for every instance, so its address could not tell
    // sounds apart; the owner passed below is the record's address in the table.
    const SceneryInstance s = ReadTrackRecord<SceneryInstance>(table, i);
    if (Inside(box, s.model.position)) {
      int32_t p[3];
      // A preset of 255 means no effect. The model is drawn first, because only a result of 0 lets
      // its effect spawn.
      if (DrawModelInstance(view, &s.model, p, 1) == 0 && s.effectPreset != 255 && EffectRuns(s))
        SpawnEffectPreset(view, s);
    }
    // The sound is placed inside the box or not; the record's place in the level is its owner.
    if (!promptHalt && s.ambientSound != 255)
      PlaceAmbientSound(view, s, table.records + static_cast<size_t>(i) * sizeof(SceneryInstance));
  }
}
}  // namespace

// Turns a vector along the view axis by plus and minus the half angles to get four far corners,
// then takes their extent in world axes. It also stores coneEdgeLength in the view, so calling it
// has an effect beyond the returned box.
ViewBox ComputeViewBox(RaceView* view) {
  const int32_t H = view->projection, w = view->coneHalfWidth, h = view->coneHalfHeight, d = view->coneHalfDiagonal;
  const int32_t L1 = Root(h, H), L2 = Root(d, H), L3 = Root(w, H);
  // Sines and cosines of the half angles come straight from the triangle sides, with 4096 as 1.0;
  // the x turns use the half height and the y turns the half width.
  const int16_t sx = static_cast<int16_t>(4096 * h / L1), cx = static_cast<int16_t>(4096 * H / L1);
  const int16_t sy = static_cast<int16_t>(4096 * w / L3), cy = static_cast<int16_t>(4096 * H / L3);
  view->coneEdgeLength = L2;
  const Mat Ax = {{4096, 0, 0}, {0, cx, static_cast<int16_t>(-sx)}, {0, sx, cx}};
  const Mat Bx = {{4096, 0, 0}, {0, cx, sx}, {0, static_cast<int16_t>(-sx), cx}};
  const Mat Ay = {{cy, 0, sy}, {0, 4096, 0}, {static_cast<int16_t>(-sy), 0, cy}};
  const Mat By = {{cy, 0, static_cast<int16_t>(-sy)}, {0, 4096, 0}, {sy, 0, cy}};
  Mat camera;
  std::memcpy(camera, view->cameraMatrix, sizeof camera);
  // The far distance is stretched to the slanted edge of the cone, then quartered to fit int16.
  // With L2 = 500, H = 300 and a far distance of 24000 this gives 10000; the result must stay
  // within 32767.
  const int16_t V[3] = {0, 0, static_cast<int16_t>(int64_t{farDistance} * L2 / (H > 0 ? H : 1) / 4)};

  // Starting from 0 keeps the camera's own position inside the box, since the corners are relative
  // to it.
  int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (const auto* first : {&Ax, &Bx}) {
    int16_t a[3];
    Times(*first, V, a);
    for (const auto* second : {&Ay, &By}) {
      int16_t corner[3];
      Times(*second, a, corner);
      Times(camera, corner, corner);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min<int32_t>(lo[k], corner[k]);
        hi[k] = std::max<int32_t>(hi[k], corner[k]);
      }
    }
  }
  static constexpr int32_t kLowMargin[3] = {8192, 16384, 8192}, kHighMargin[3] = {4096, 8192, 4096};
  ViewBox box{};
  for (int k = 0; k < 3; ++k) {
    const int32_t at = view->cameraPosition[k] / 4096;
    // The factor 4 undoes the quartering of V. The low margins are twice the high ones, two cells
    // against one in x and z.
    box.min[k] = lo[k] * 4 + at - kLowMargin[k];
    box.max[k] = hi[k] * 4 + at + kHighMargin[k];
    box.fixedMin[k] = int64_t{box.min[k]} * 4096;
    box.fixedMax[k] = int64_t{box.max[k]} * 4096;
  }
  // Only the whole-unit bounds are cut to the grid. The fixed-point ones were set before this, so
  // objects beyond the terrain can still pass Inside.
  for (int k : {0, 2}) {
    box.max[k] = std::min(box.max[k], kGridMax);
    box.min[k] = std::max(box.min[k], kGridMin);
  }
  // Grid cell 64 starts at world 0. Bounds of -10000 and 10000 give first column 62 and 5 columns,
  // 62 to 66. Division rounds towards zero, which can move a negative bound up by less than a
  // cell; the low margin covers that.
  box.firstColumn = box.min[0] / 4096 + 64;
  box.firstRow = box.min[2] / 4096 + 64;
  box.columns = box.max[0] / 4096 - box.min[0] / 4096 + 1;
  box.rows = box.max[2] / 4096 - box.min[2] / 4096 + 1;
  return box;
}

void DrawTrack(RaceView* view) {
  const ViewBox box = ComputeViewBox(view);
  // Centre and projection belong to the view, so they are loaded before the first model of this
  // view is drawn.
  CopLoadScreenOffset(view->screenCentre[0], view->screenCentre[1]);
  CopLoadProjection(view->projection);
  DrawObjects(view, box);
  DrawVehicles(view);
  if (levelTables.terrainGrid) DrawLandscape(view, box);
  DrawScenery(view, box);
}
