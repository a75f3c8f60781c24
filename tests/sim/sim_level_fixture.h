// An in-memory level for the simulation tests: a terrain grid with tiles of chosen shapes and
// heights, collision boxes, walls, solids, gates, route nodes and a switch table, bound into
// levelTables. Tile (column, row) of the grid covers whole units [column * 4096 - 0x40000, +4096).
#pragma once
#include <cstring>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/world/level_tables.h"
#include "game/world/vehicle_records.h"

inline void IdentityMatrix(int16_t m[9]) {
  for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 4096 : 0;
}

struct SimLevel {
  std::vector<int16_t> grid = std::vector<int16_t>(kTerrainGridSide * kTerrainGridSide, kTerrainEmpty);
  std::vector<TerrainTile> tiles;
  std::vector<CollisionBox> boxes;
  std::vector<AnimatedObject> objects;
  std::vector<Wall> walls;
  std::vector<SolidScenery> solids;
  std::vector<Gate> gates;
  std::vector<RouteNode> routeNodes;
  std::vector<uint32_t> switches = std::vector<uint32_t>(kSwitchTableMinimum, 0);

  // A tile whose 25 corner heights are h(i, j) (whole units, y down), every cell of `shape`
  // (0x800 fold A, 0x1000 flat, 0x1800 fold B, 0 none) with surface byte `surface`.
  template <typename Height>
  int AddTile(Height h, uint16_t shape = 0x1000, uint8_t surface = 12, int32_t base = 0, uint8_t flags = 0) {
    TerrainTile t{};
    t.baseHeight = base;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) t.heights[5 * i + j] = static_cast<int16_t>(h(i, j));
    for (int c = 0; c < 16; ++c) {
      t.textures[c][0] = static_cast<uint8_t>(shape);
      t.textures[c][1] = static_cast<uint8_t>(shape >> 8);
      t.textures[c][2] = surface;
    }
    t.textures[0][3] = flags;
    tiles.push_back(t);
    return static_cast<int>(tiles.size()) - 1;
  }
  // Puts tile `tile` on every grid entry covering whole units x0..x1, z0..z1.
  void Cover(int tile, int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
    for (int32_t z = (z0 + 0x40000) / 4096; z <= (z1 + 0x40000) / 4096; ++z)
      for (int32_t x = (x0 + 0x40000) / 4096; x <= (x1 + 0x40000) / 4096; ++x)
        grid[static_cast<size_t>(z * kTerrainGridSide + x)] = static_cast<int16_t>(tile);
  }
  template <typename T>
  static LevelTable TableOf(std::vector<T>& v) {
    return {static_cast<int32_t>(v.size()), reinterpret_cast<uint8_t*>(v.data())};
  }
  void Bind() {
    levelTables = LevelTables{};
    levelTables.terrainGrid = reinterpret_cast<uint8_t*>(grid.data());
    levelTables.terrainTiles = TableOf(tiles);
    levelTables.collisionBoxes = TableOf(boxes);
    levelTables.animatedObjects = TableOf(objects);
    levelTables.walls = TableOf(walls);
    levelTables.solidScenery = TableOf(solids);
    levelTables.gates = TableOf(gates);
    levelTables.routeNodes = TableOf(routeNodes);
    levelTables.switchTable = TableOf(switches);
  }
  void UnlockAllVehicles() {
    for (int v = 0; v < kVehicleCount; ++v) switches[static_cast<size_t>(99 + v)] = kSwitchOn;
  }
};

// A flat level of ground height 0 over whole units -20000..20000 (every cell flat, grip 1.0).
inline void MakeFlatLevel(SimLevel& level) {
  const int flat = level.AddTile([](int, int) { return 0; });
  level.Cover(flat, -20000, 20000, -20000, 20000);
}

inline CollisionBox MakeBox(int32_t x, int32_t y, int32_t z, int32_t halfSize) {
  CollisionBox b{};
  b.halfSizeX = b.halfSizeZ = halfSize * 4096;
  b.radiusSquared = 2 * halfSize * halfSize;
  b.switchIndex = -1;
  b.animatedObject = -1;
  b.model.model = -1;
  b.model.position[0] = x * 4096;
  b.model.position[1] = y * 4096;
  b.model.position[2] = z * 4096;
  IdentityMatrix(b.model.matrix);
  IdentityMatrix(b.worldToLocal);
  return b;
}

// A wall across x = x0..x1 at z = z (whole units), its z axis along +z (the normal -z faces a
// vehicle coming from below z), reaching from y = -height up to 0... in wall units.
inline Wall MakeWallAcrossZ(int32_t z, int32_t halfWidth, int32_t height) {
  Wall w{};
  w.position[2] = z * 4096;
  IdentityMatrix(w.worldToWall);
  w.extents[0] = -halfWidth;
  w.extents[1] = halfWidth;
  w.extents[2] = -height;
  w.extents[3] = height;
  return w;
}
