// A layout file parsed; every record of every table it accepts is then read.
#include <cstdint>
#include <vector>

#include "fuzz/target_support.h"
#include "game/shell/data_files.h"

namespace {
void Touch(const LevelTable& table, size_t recordSize) { FuzzTouch(table.records, static_cast<size_t>(table.count) * recordSize); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  LevelTables t{};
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
  return 0;
}
