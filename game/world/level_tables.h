// The records of a track's layout file (MAP.PPn) and objects file (OBJECTS.PIN) as they lie in the
// track data load area, and the tables that point into them. The loader reads the files into
// memory and leaves every record in place; readers take a record out with ReadTrackRecord and put
// changed fields back with WriteTrackRecord (the bytes are little-endian, the structs below lay
// them out exactly, so a memcpy moves a whole record).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// A model placed in the world (also embedded in scenery, box, solid and gate records).
struct ModelInstance {
  int32_t model;             // index into modelTable; negative: no model
  int32_t position[3];       // 20.12 world units
  int32_t scale[3];          // low 16 bits a signed factor, 4096 = 1.0
  int16_t matrix[9];         // orientation, row by row, 4096 = 1.0
  uint8_t spare46[2];
  int32_t shearX;
  uint32_t flags;            // 1 turn to view, 2 own light, 4 lit, 8 far bias
  int32_t shearZ;
  int16_t lightVectors[3][4];  // three directions x, y, z and a spare word each
  int16_t lightColours[9];
  uint8_t spare102[2];
  int32_t ambientColour[3];
};
static_assert(sizeof(ModelInstance) == 116);
static_assert(offsetof(ModelInstance, matrix) == 28 && offsetof(ModelInstance, shearX) == 48);
static_assert(offsetof(ModelInstance, lightVectors) == 60 && offsetof(ModelInstance, lightColours) == 84);
static_assert(offsetof(ModelInstance, ambientColour) == 104);

constexpr uint32_t INSTANCE_TURN_TO_VIEW = 1;
constexpr uint32_t INSTANCE_OWN_LIGHT = 2;
constexpr uint32_t INSTANCE_LIT = 4;
constexpr uint32_t INSTANCE_FAR_BIAS = 8;

// The terrain grid: 128 x 128 int16; >= 0 a TerrainTile, -32768 empty, other negatives ~mesh block.
constexpr int kTerrainGridSide = 128;
constexpr int kTerrainGridBytes = kTerrainGridSide * kTerrainGridSide * 2;
constexpr int16_t kTerrainEmpty = -32768;

struct TerrainTile {
  int32_t baseHeight;        // whole units, y down
  int8_t blockX, blockZ;
  int16_t heights[25];       // 5 x 5, rows along z, relative to the base
  uint32_t colours[25];      // red, green, blue in bytes 0-2, packet code in the top byte
  uint8_t textures[16][4];   // 16-bit texture word, surface byte, one byte (byte 3 of entry 0: flags)
};
static_assert(sizeof(TerrainTile) == 220);
static_assert(offsetof(TerrainTile, heights) == 6 && offsetof(TerrainTile, colours) == 56);
static_assert(offsetof(TerrainTile, textures) == 156);

struct TerrainMeshBlock {
  int32_t baseHeight;
  int8_t blockX, blockZ;
  uint8_t spare6[2];
  uint32_t points[25];       // int16 y low, int8 x bits 16-23, int8 z bits 24-31 (x 128)
  uint32_t colours[25];
  uint8_t textures[16][4];
};
static_assert(sizeof(TerrainMeshBlock) == 272);
static_assert(offsetof(TerrainMeshBlock, points) == 8 && offsetof(TerrainMeshBlock, textures) == 208);

struct TileTexture {
  uint32_t corners[4];       // u byte 0, v byte 1; T0's top half the palette word, T1's the page word
};
static_assert(sizeof(TileTexture) == 16);

struct SceneryInstance {
  ModelInstance model;       // model number counted from the track's first own model in the file
  int16_t animatedObject;    // carrying AnimatedObject, -1 none
  uint8_t effectPreset;      // 255 none
  uint8_t ambientSound;      // 255 none; sample = value + 45
  uint8_t spreadX, spreadZ;
  uint8_t spare122[2];
};
static_assert(sizeof(SceneryInstance) == 124);
static_assert(offsetof(SceneryInstance, animatedObject) == 116);

struct CollisionBox {
  int32_t halfSizeX;
  int32_t halfSizeZ;
  int32_t radiusSquared;     // whole units
  int16_t switchIndex;       // -1 none
  int16_t animatedObject;    // -1 none
  ModelInstance model;       // at 16: its model number is the fifth word of the record
  int16_t worldToLocal[9];
  uint8_t spare150[2];
};
static_assert(sizeof(CollisionBox) == 152);
static_assert(offsetof(CollisionBox, model) == 16 && offsetof(CollisionBox, worldToLocal) == 132);

struct AnimKey {
  uint16_t duration;
  uint16_t currentFrame;
  int32_t position[3];
  int32_t angles[3];
};
static_assert(sizeof(AnimKey) == 28);

struct AnimatedObject {
  int8_t initialMode, mode, direction;
  uint8_t flags;
  uint8_t keyCount, currentKey;
  uint16_t switchIndex;      // 0xFFFF none
  uint16_t startDelay, endDelay;
  int32_t countdown;
  AnimKey keys[8];
  int32_t basePosition[3];
  int16_t baseMatrix[9];
  uint8_t spare270[2];
  int32_t motion[3];
  int16_t turn[9];
  uint8_t spare302[2];
  int32_t currentPosition[3];
  int16_t currentMatrix[9];
  uint8_t spare334[2];
};
static_assert(sizeof(AnimatedObject) == 336);
static_assert(offsetof(AnimatedObject, keys) == 16 && offsetof(AnimatedObject, basePosition) == 240);
static_assert(offsetof(AnimatedObject, motion) == 272 && offsetof(AnimatedObject, currentPosition) == 304);

struct Wall {
  int32_t position[3];
  int16_t worldToWall[9];
  uint8_t spare30[2];
  int32_t extents[4];        // x min, x max, y min, y max (whole units)
};
static_assert(sizeof(Wall) == 48);

struct SolidScenery {
  uint16_t kind;             // 0 cylinder, 1 sphere, 2 wall rectangle; bit 15 touch only
  uint16_t switchIndex;      // 0xFFFF none
  int32_t shape[4];
  ModelInstance model;       // at 20: its model number is the sixth word of the record
  int16_t worldToLocal[9];
  uint8_t spare154[2];
  int16_t animatedObject;    // -1 none
  uint16_t flags;            // bit 0 ghosts pass through
};
static_assert(sizeof(SolidScenery) == 160);
static_assert(offsetof(SolidScenery, model) == 20 && offsetof(SolidScenery, worldToLocal) == 136);

// The default light: one light vector (three int16) and two spare bytes. Its reader, the light
// lookup, takes it that way.
struct GlobalLight {
  int16_t vector[3];
  uint8_t spare[2];
};
static_assert(sizeof(GlobalLight) == 8);

struct LevelLight {
  int16_t colours[9];
  uint8_t spare18[2];
  int32_t ambient[3];
  int32_t position[3];
  int32_t range;
  int32_t reachSquared;
  int32_t intensity;
  int32_t cone;
  int32_t spotAxis[3];
  int16_t spotVector[3];
  uint8_t spare78[2];
};
static_assert(sizeof(LevelLight) == 80);
static_assert(offsetof(LevelLight, position) == 32 && offsetof(LevelLight, spotVector) == 72);

struct Gate {
  uint8_t spare0[4];
  int32_t openingWidth;      // whole units
  uint8_t spare8[12];
  ModelInstance part1;       // at 20; its position is post A
  int16_t inverse[9];        // of the gate matrix (part 1's matrix)
  uint8_t spare154[26];
  ModelInstance part2;       // at 180; its position is post B
  uint8_t spare296[28];
  int32_t openingHeight;     // whole units
  uint8_t spare328[12];
  ModelInstance part3;       // at 340; its position is the gate position
  int16_t worldToGate[9];
  uint8_t spare474[6];
  uint16_t type;             // 1-7 colours, 8 teleport
  uint8_t destination;
  uint8_t hidden;
  uint16_t switchIndex;      // 0xFFFF none
  uint8_t routeNode;         // 255 none
  uint8_t lapNode;           // 255 none
  uint8_t spare488[4];
};
static_assert(sizeof(Gate) == 492);
static_assert(offsetof(Gate, part2) == 180 && offsetof(Gate, openingHeight) == 324);
static_assert(offsetof(Gate, part3) == 340 && offsetof(Gate, worldToGate) == 456 && offsetof(Gate, type) == 480);

struct RouteNode {
  int32_t pointA[3];
  int32_t pointB[3];
  uint8_t lateralAim;
  uint8_t branchCount;
  uint8_t startFlag;
  uint8_t spare27;
  uint16_t next[2];          // 0xFFFF none
  uint8_t unread[12];
};
static_assert(sizeof(RouteNode) == 44);

struct LapNode {
  int32_t endA[3];
  int32_t endB[3];
  uint16_t next;
  uint16_t previous;
};
static_assert(sizeof(LapNode) == 28);

// Switch-table words every level must have: entries up to 285 are copied to and from the saved
// progress.
constexpr int kSwitchTableMinimum = 286;

// One counted table of the level: its records lie at `records` in the load area.
struct LevelTable {
  int32_t count;
  uint8_t* records;
};

struct LevelTables {
  uint8_t* terrainGrid;      // 128 x 128 int16
  LevelTable terrainTiles;
  LevelTable terrainMeshBlocks;
  LevelTable tileTextures;
  LevelTable sceneryInstances;
  LevelTable collisionBoxes;
  LevelTable animatedObjects;
  LevelTable walls;
  LevelTable solidScenery;
  uint8_t* globalLight;
  LevelTable levelLights;
  LevelTable gates;
  LevelTable routeNodes;
  LevelTable switchTable;    // 32-bit words
  LevelTable lapNodes;
};
extern LevelTables levelTables;
// A word of the level's switch table (0 past its end; a write past its end is dropped).
bool HasLevelSwitch(int32_t entry);
uint32_t LevelSwitch(int32_t entry);
void SetLevelSwitch(int32_t entry, uint32_t value);

// One model of the objects file: its three word arrays in the load area.
struct ModelRecord {
  uint8_t* vertices;
  uint8_t* normals;
  uint8_t* primitives;
};
// The models that every track shares come first in its objects file.
constexpr int kSharedModelCount = 73;
constexpr int kModelTableSize = 512;
extern ModelRecord modelTable[kModelTableSize];
extern ModelRecord* modelTableEnd;
extern int32_t trackModelCount;

// Record i of a table, copied out; the caller keeps i below the table's count.
template <typename Record>
Record ReadTrackRecord(const LevelTable& table, int32_t i) {
  Record r;
  std::memcpy(&r, table.records + static_cast<size_t>(i) * sizeof(Record), sizeof(Record));
  return r;
}
template <typename Record>
void WriteTrackRecord(const LevelTable& table, int32_t i, const Record& r) {
  std::memcpy(table.records + static_cast<size_t>(i) * sizeof(Record), &r, sizeof(Record));
}
