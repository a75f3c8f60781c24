/*
 * Reads a track's textures, layout and models from files into one shared load area, and refuses a
 * damaged file before the race can follow a bad count, index or position out of its tables. The
 * parsers check the bytes where they lie and hand back pointers into them, so the area must stay
 * untouched while levelTables and modelTable are in use. The layout has to be loaded before the
 * models, because its model numbers can only be checked once the models are counted. Parse
 * functions return a TrackFileError; the loaders of textures, layout and models turn one into a
 * fatal error that does not return.
 */
#include "game/shell/data_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/shell/race_setup.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "host/win/files.h"
#include "platform/fatal_errors.h"
#include "port/file_access.h"


namespace {
// Built byte by byte, lowest byte first, so the result depends neither on the host's byte order
// nor on p being aligned; fields in these files may start at any address. The caller must know
// that four bytes are there.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Write32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Does not return, so the loaders need no way out after calling it. The message is the disc name
// and the error text; a null name prints as empty.
[[noreturn]] void TrackFileFailure(const char* type, const char* name, TrackFileError error) {
  static char code[1200];
  std::snprintf(code, sizeof code, "%s: %s", name ? name : "", TrackFileErrorText(error));
  // The disc's name alone does not tell a player which file of the data folder is wanted: a
  // missing file is named there too.
  char file[256];
  if (error == TrackFileError::Missing && name && ConsoleNameToFileName(name, file, sizeof file)) {
    // A relative path gets the working directory in front, so the player sees the full place that
    // was searched. If getcwd fails, the relative path is shown as it is.
    std::string path = HostMapPath(file);
    if (path.empty() || path[0] != '/') {
      char folder[512];
      if (::getcwd(folder, sizeof folder)) path = std::string(folder) + "/" + path;
    }
    // snprintf ends the first part with a zero even when it cuts it, so used is below sizeof code
    // and the remaining room is at least one byte.
    const size_t used = std::strlen(code);
    std::snprintf(code + used, sizeof code - used, " (no file %s in the data folder)", path.c_str());
  }
  ExFatalError(type, code);
}

// ---- Texture sets ----

// One block (palette or pixels) at `p`, with `room` bytes left in its image.
TrackFileError CheckImageBlock(const uint8_t* p, size_t room, size_t* length) {
  // A block is a 12-byte header (its own size, then x, y, w, h) followed by 16-bit words. The size
  // counts the header too: a 256 by 1 palette needs 512 bytes of data, so n must be at least 524.
  if (room < 12) return TrackFileError::Truncated;
  uint32_t n = Read32(p);
  if (n < 12 || n > room) return TrackFileError::Truncated;
  uint32_t x = Read16(p + 4), y = Read16(p + 6), w = Read16(p + 8), h = Read16(p + 10);
  // This test comes before the product below: with w and h bounded by video memory, w * h * 2
  // cannot wrap in 32 bits and pass as a small number.
  if (x + w > kConsoleVramWidth || y + h > kConsoleVramHeight) return TrackFileError::BadRectangle;
  if (w * h * 2 > n - 12) return TrackFileError::BadRectangle;
  *length = n;
  // The length is written only on success; ReadImage uses it to step from the palette to the
  // pixels.
  return TrackFileError::None;
}

// Calls `each(image, imageSize)` for every image of a set until one refuses.
template <typename Each>
TrackFileError ForEachImage(uint8_t* data, size_t size, Each each) {
  // Layout of a set: a count, then for each image its size in bytes and the image itself. The size
  // word does not count itself.
  if (size < 4) return TrackFileError::Truncated;
  uint32_t count = Read32(data);
  // Every image takes at least its size word.
  if (count > (size - 4) / 4) return TrackFileError::BadCount;
  size_t pos = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // pos never passes size, so the unsigned subtraction cannot wrap. The size word is checked
    // first, and the image is then checked against what is left after it.
    if (size - pos < 4) return TrackFileError::Truncated;
    uint32_t s = Read32(data + pos);
    pos += 4;
    if (s > size - pos) return TrackFileError::Truncated;
    TrackFileError e = each(data + pos, static_cast<size_t>(s));
    if (e != TrackFileError::None) return e;
    pos += s;
  }
  return TrackFileError::None;
}

// Both pointers lead into the image's own bytes, at the block's header; the data starts 12 bytes
// further on. Nothing here is owned.
struct ImageBlocks {
  uint8_t* palette = nullptr;  // null when the image has none
  uint8_t* pixels = nullptr;
  uint32_t flags = 0;
};

// Bit 3 of the flags says that a palette block stands before the pixel block. The room for the
// pixels is what the palette leaves over. When the pixel block is refused, out may already hold
// the palette, so it is usable only if None is returned.
TrackFileError ReadImage(uint8_t* image, size_t s, ImageBlocks* out) {
  if (s < 8) return TrackFileError::Truncated;
  out->flags = Read32(image + 4);
  size_t pos = 8, length = 0;
  if (out->flags & 8) {
    TrackFileError e = CheckImageBlock(image + pos, s - pos, &length);
    if (e != TrackFileError::None) return e;
    out->palette = image + pos;
    pos += length;
  }
  TrackFileError e = CheckImageBlock(image + pos, s - pos, &length);
  if (e != TrackFileError::None) return e;
  out->pixels = image + pos;
  return TrackFileError::None;
}

// Meant for a block that CheckImageBlock has passed; it does no checking itself.
ConsoleRect BlockRect(const uint8_t* block) {
  return {static_cast<int16_t>(Read16(block + 4)), static_cast<int16_t>(Read16(block + 6)),
          static_cast<int16_t>(Read16(block + 8)), static_cast<int16_t>(Read16(block + 10))};
}

// Colours hold five bits per channel: red at shift 0, green at 5, blue at 10. The top bit is
// separate and is dropped here.
int32_t Channel(uint16_t c, int shift) { return (c >> shift) & 31; }
// Nothing is masked, so each channel must already be 0 to 31 or it spills into its neighbour.
// Colour(1, 2, 3) gives 1 + 64 + 3072 = 0x0C41, with the top bit clear for the caller to set.
uint16_t Colour(int32_t r, int32_t g, int32_t b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

// Replaces the 16 colours with their mean. An entry 0 of value zero stays out of both the sum and
// the rewriting, and so remains zero; the mean is then over 15. Zeros in entries 1 to 15 count as
// black and are overwritten.
void FlattenPalette(uint16_t* palette) {
  bool countFirst = palette[0] != 0;
  int32_t n = countFirst ? 16 : 15;
  int32_t sum[3] = {0, 0, 0};
  bool semi = false;
  for (int i = countFirst ? 0 : 1; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) sum[c] += Channel(palette[i], 5 * c);
  }
  // One entry with the top bit set is enough to give it to the whole flattened palette.
  for (int i = 0; i < 16; ++i) semi = semi || (palette[i] & 0x8000);
  uint16_t average = Colour(sum[0] / n, sum[1] / n, sum[2] / n);
  // A mean of zero would be taken for the zero entry that DeriveTexturePalettes copies unchanged
  // into every palette, so the darkest blue (blue 1) stands in for black.
  if (average == 0) average = 0x400;
  if (semi) average |= 0x8000;
  for (int i = countFirst ? 0 : 1; i < 16; ++i) palette[i] = average;
}

// ---- Layout files ----

struct Reader {
  // A cursor over the file's bytes. Both methods keep pos at or below size, which is what makes
  // size - pos valid, and both return pointers into data instead of copies.
  uint8_t* data;
  size_t size;
  size_t pos = 0;

  TrackFileError Fixed(size_t bytes, uint8_t** at) {
    if (size - pos < bytes) return TrackFileError::Truncated;
    *at = data + pos;
    pos += bytes;
    return TrackFileError::None;
  }
  // A table is a signed count followed by that many records. Dividing the room by recordSize
  // avoids a product that could overflow: with 100 bytes left and 24-byte records, a count of 4
  // passes and 5 is refused. A count of zero is valid.
  TrackFileError Counted(size_t recordSize, LevelTable* table) {
    if (size - pos < 4) return TrackFileError::Truncated;
    int32_t count = static_cast<int32_t>(Read32(data + pos));
    pos += 4;
    if (count < 0) return TrackFileError::BadCount;
    if (static_cast<size_t>(count) > (size - pos) / recordSize) return TrackFileError::Truncated;
    table->count = count;
    table->records = data + pos;
    pos += static_cast<size_t>(count) * recordSize;
    return TrackFileError::None;
  }
};

bool InTable(int32_t index, const LevelTable& table) { return index >= 0 && index < table.count; }
// A 16-bit index that is either the "none" value or a record of the table.
bool NoneOrIn(int32_t index, int32_t none, const LevelTable& table) { return index == none || InTable(index, table); }

// The texture words of a tile or mesh block: the TileTexture of every entry that has a shape.
bool TileTexturesInRange(const uint8_t textures[16][4], const LevelTable& tileTextures) {
  for (int j = 0; j < 16; ++j) {
    // Bits 11 and 12 hold the shape and the low 11 bits the index. 0x0805 has a shape and needs
    // record 5 to exist; 0x0005 has none, so its index is not looked at.
    uint16_t word = static_cast<uint16_t>(textures[j][0] | (textures[j][1] << 8));
    if ((word & 0x1800) != 0 && !InTable(word & 0x7FF, tileTextures)) return false;
  }
  return true;
}

// The top byte of a landscape point's colour word becomes the code of the packets the landscape
// drawers copy it into: it must name a Gouraud-textured quad, or the back-end reads another layout.
bool LandscapeCodesValid(const uint32_t colours[25]) {
  // The low two bits of the code are left free, so 0x3C to 0x3F all pass.
  for (int k = 0; k < 25; ++k)
    if (((colours[k] >> 24) & 0xFC) != 0x3C) return false;
  return true;
}

// A model number as stored (counted from the track's own models) becomes an index of modelTable.
TrackFileError AdjustModelNumber(uint8_t* field) {
  // Rewrites the field in place, so it must run once only for each record: stored number 0 becomes
  // kSharedModelCount, and a second run would shift it again. Negative numbers mean no model and
  // stay as they are.
  int32_t model = static_cast<int32_t>(Read32(field));
  if (model < 0) return TrackFileError::None;
  // This bound only keeps the addition below from overflowing. Whether the model exists is settled
  // by CheckLevelModelNumbers, once the models have been loaded.
  if (model > kModelTableSize) return TrackFileError::BadIndex;
  Write32(field, static_cast<uint32_t>(model + kSharedModelCount));
  return TrackFileError::None;
}

// The world is the terrain grid's square, whole units -0x40000 up to 0x40000 (taken for y too):
// the race forms differences of two positions, and midpoints, in 32 bits, and those of two points
// inside it fit.
constexpr int32_t kWorldHalf = 0x40000 * 4096;
// kWorldHalf is 2^30. The upper end is excluded, so the largest difference of two coordinates is
// (2^30 - 1) + 2^30 = 2^31 - 1, the last value 32 bits can hold; allowing 2^30 itself would
// overflow. The smallest sum, -2^31, fits as well.
bool InWorld(const int32_t p[3]) {
  for (int a = 0; a < 3; ++a)
    if (p[a] < -kWorldHalf || p[a] >= kWorldHalf) return false;
  return true;
}

// Every position the race reads: the nodes' ends, the lights, the placed models, the walls and
// the keyframed objects' start and keys.
bool PositionsInWorld(const LevelTables& t) {
  for (int32_t i = 0; i < t.sceneryInstances.count; ++i)
    if (!InWorld(ReadTrackRecord<SceneryInstance>(t.sceneryInstances, i).model.position)) return false;
  for (int32_t i = 0; i < t.collisionBoxes.count; ++i)
    if (!InWorld(ReadTrackRecord<CollisionBox>(t.collisionBoxes, i).model.position)) return false;
  for (int32_t i = 0; i < t.animatedObjects.count; ++i) {
    const AnimatedObject a = ReadTrackRecord<AnimatedObject>(t.animatedObjects, i);
    if (!InWorld(a.basePosition)) return false;
    // Only the keys in use are tested; what lies in the slots after keyCount does not matter. The
    // limit of 8 keeps the loop inside the array whatever the count says.
    for (int k = 0; k < a.keyCount && k < 8; ++k)
      if (!InWorld(a.keys[k].position)) return false;
  }
  for (int32_t i = 0; i < t.walls.count; ++i)
    if (!InWorld(ReadTrackRecord<Wall>(t.walls, i).position)) return false;
  for (int32_t i = 0; i < t.solidScenery.count; ++i)
    if (!InWorld(ReadTrackRecord<SolidScenery>(t.solidScenery, i).model.position)) return false;
  for (int32_t i = 0; i < t.levelLights.count; ++i)
    if (!InWorld(ReadTrackRecord<LevelLight>(t.levelLights, i).position)) return false;
  for (int32_t i = 0; i < t.gates.count; ++i) {
    const Gate g = ReadTrackRecord<Gate>(t.gates, i);
    if (!InWorld(g.part1.position) || !InWorld(g.part2.position) || !InWorld(g.part3.position)) return false;
  }
  for (int32_t i = 0; i < t.routeNodes.count; ++i) {
    const RouteNode r = ReadTrackRecord<RouteNode>(t.routeNodes, i);
    if (!InWorld(r.pointA) || !InWorld(r.pointB)) return false;
  }
  for (int32_t i = 0; i < t.lapNodes.count; ++i) {
    const LapNode n = ReadTrackRecord<LapNode>(t.lapNodes, i);
    if (!InWorld(n.endA) || !InWorld(n.endB)) return false;
  }
  return true;
}

// Checks every link between tables once, so that code following an index later need not. It runs
// before the model numbers are adjusted and leaves those to AdjustModelNumber and
// CheckLevelModelNumbers.
TrackFileError CheckLayout(LevelTables& t) {
  for (int i = 0; i < kTerrainGridSide * kTerrainGridSide; ++i) {
    // A cell of 0 or more names a tile. A negative cell is either kTerrainEmpty or the complement
    // of a mesh block's index, so that block 0 can be named too: -1 stands for block 0 and -2 for
    // block 1, unless the value is kTerrainEmpty.
    int16_t cell = static_cast<int16_t>(Read16(t.terrainGrid + 2 * i));
    if (cell >= 0 ? !InTable(cell, t.terrainTiles) : cell != kTerrainEmpty && !InTable(~cell, t.terrainMeshBlocks))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.terrainTiles.count; ++i) {
    const TerrainTile tile = ReadTrackRecord<TerrainTile>(t.terrainTiles, i);
    if (!TileTexturesInRange(tile.textures, t.tileTextures) || !LandscapeCodesValid(tile.colours))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.terrainMeshBlocks.count; ++i) {
    const TerrainMeshBlock block = ReadTrackRecord<TerrainMeshBlock>(t.terrainMeshBlocks, i);
    if (!TileTexturesInRange(block.textures, t.tileTextures) || !LandscapeCodesValid(block.colours))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.sceneryInstances.count; ++i) {
    SceneryInstance s = ReadTrackRecord<SceneryInstance>(t.sceneryInstances, i);
    if (!NoneOrIn(s.animatedObject, -1, t.animatedObjects)) return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.collisionBoxes.count; ++i) {
    CollisionBox b = ReadTrackRecord<CollisionBox>(t.collisionBoxes, i);
    // The "none" value differs from table to table: a box's switchIndex uses -1, while those of
    // animated objects, solids and gates use 0xFFFF. With the wrong one, a valid "none" would be
    // looked up as a record and the file refused.
    if (!NoneOrIn(b.switchIndex, -1, t.switchTable) || !NoneOrIn(b.animatedObject, -1, t.animatedObjects))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.animatedObjects.count; ++i) {
    AnimatedObject a = ReadTrackRecord<AnimatedObject>(t.animatedObjects, i);
    // currentKey is held below 8, the size of the key array, and not below keyCount.
    if (a.keyCount > 8 || a.currentKey >= 8 || !NoneOrIn(a.switchIndex, 0xFFFF, t.switchTable))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.solidScenery.count; ++i) {
    SolidScenery s = ReadTrackRecord<SolidScenery>(t.solidScenery, i);
    if (!NoneOrIn(s.switchIndex, 0xFFFF, t.switchTable) || !NoneOrIn(s.animatedObject, -1, t.animatedObjects))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.gates.count; ++i) {
    Gate g = ReadTrackRecord<Gate>(t.gates, i);
    // destination is checked only for gates of type 8; in other gates it may hold anything. The
    // node fields use 255 for "none", so a gate cannot refer to record 255 of either node table.
    if ((g.type == 8 && !InTable(g.destination, t.gates)) || !NoneOrIn(g.switchIndex, 0xFFFF, t.switchTable) ||
        !NoneOrIn(g.routeNode, 255, t.routeNodes) || !NoneOrIn(g.lapNode, 255, t.lapNodes))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.routeNodes.count; ++i) {
    RouteNode r = ReadTrackRecord<RouteNode>(t.routeNodes, i);
    if (!NoneOrIn(r.next[0], 0xFFFF, t.routeNodes) || !NoneOrIn(r.next[1], 0xFFFF, t.routeNodes))
      return TrackFileError::BadIndex;
  }
  for (int32_t i = 0; i < t.lapNodes.count; ++i) {
    LapNode n = ReadTrackRecord<LapNode>(t.lapNodes, i);
    // Lap nodes have no "none" value: both links must name a record. The walk below relies on
    // this, since it reads the record each next points at.
    if (!InTable(n.next, t.lapNodes) || !InTable(n.previous, t.lapNodes)) return TrackFileError::BadIndex;
  }
  // Following "next" from node 0 must come back to node 0, or the lap code walks for ever.
  if (t.lapNodes.count > 0) {
    int32_t node = 0, steps = 0;
    // A loop through all the nodes returns to 0 after count steps at the latest, so a walk still
    // going after that is caught in a cycle without node 0. With three nodes linked 0, 1, 2, 1 the
    // walk stops after four steps at node 2 and the file is refused.
    do {
      node = ReadTrackRecord<LapNode>(t.lapNodes, node).next;
      ++steps;
    } while (node != 0 && steps <= t.lapNodes.count);
    if (node != 0) return TrackFileError::BadIndex;
  }
  // Left until last, when key counts have already been found valid.
  if (!PositionsInWorld(t)) return TrackFileError::BadPosition;
  return TrackFileError::None;
}

// ---- Objects files ----

struct GroupShape {
  // One kind of primitive in a model's list: the size of an entry in bytes, and where its packet
  // code and its references to normals and vertices lie.
  uint32_t size;
  uint8_t code;         // 0 for groups that nothing reads
  uint8_t codeAt;       // byte of the code in an entry
  uint8_t normals[4];   // offsets of the normal fields (0 ends the list)
  uint8_t vertices[4];  // offsets of the vertex fields (0 ends the list)
};
// The order is that of the groups in the file, and CheckPrimitiveList walks all 15 in turn. Groups
// with code 0 still need their right size, or each later group would be read from the wrong place.
constexpr GroupShape kGroups[15] = {
    {12, 0x20, 3, {4}, {6, 8, 10}},
    {12, 0, 0, {}, {}},
    {20, 0x24, 11, {12}, {14, 16, 18}},
    {24, 0, 0, {}, {}},
    {16, 0x28, 3, {4}, {6, 8, 10, 12}},
    {12, 0, 0, {}, {}},
    {28, 0x2C, 11, {16}, {18, 20, 22, 24}},
    {28, 0, 0, {}, {}},
    {16, 0x30, 3, {4, 8, 12}, {6, 10, 14}},
    {20, 0, 0, {}, {}},
    {24, 0x34, 11, {12, 16, 20}, {14, 18, 22}},
    {32, 0, 0, {}, {}},
    {20, 0x38, 3, {4, 8, 12, 16}, {6, 10, 14, 18}},
    {24, 0, 0, {}, {}},
    {32, 0x3C, 11, {16, 20, 24, 28}, {18, 22, 26, 30}},
};

// Every entry of a list that is drawn names vertices and normals inside their arrays (three
// int16 from each offset) and carries its group's packet code.
TrackFileError CheckPrimitiveList(const uint8_t* list, size_t listBytes, size_t vertexBytes, size_t normalBytes) {
  // Each group is a count followed by its entries, and an empty group still has its count word.
  // Two entries in the first group take 24 bytes after the count, so the second count is at byte
  // 28.
  size_t pos = 0;
  for (const GroupShape& group : kGroups) {
    if (listBytes - pos < 4) return TrackFileError::Truncated;
    uint32_t count = Read32(list + pos);
    pos += 4;
    // Dividing the room, not multiplying the count, keeps a huge count from wrapping round to a
    // small byte total.
    if (count > (listBytes - pos) / group.size) return TrackFileError::Truncated;
    if (group.code) {
      for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* entry = list + pos + e * group.size;
        // The low two bits of the code may vary; the rest must match the group, because the code
        // decides how the packet is laid out.
        if ((entry[group.codeAt] & 0xFC) != group.code) return TrackFileError::BadIndex;
        for (uint8_t at : group.normals)
          if (at && static_cast<size_t>(Read16(entry + at)) + 6 > normalBytes) return TrackFileError::BadIndex;
        for (uint8_t at : group.vertices)
          if (at && static_cast<size_t>(Read16(entry + at)) + 6 > vertexBytes) return TrackFileError::BadIndex;
      }
    }
    pos += static_cast<size_t>(count) * group.size;
  }
  return TrackFileError::None;
}

// The shadow (49), the skies (50, 51) and the HUD sprites (68-71) are read as flat textured quads
// from byte 28 of their lists: groups 1-6 must be empty, and the skies hold at least 32 quads, the
// others at least one.
TrackFileError CheckQuadOnlyModel(int32_t model, const uint8_t* list, size_t listBytes) {
  // Model numbers here are positions in the file being parsed. Models outside these three sets
  // pass without a test.
  const bool sky = model == 50 || model == 51;
  if (model != 49 && !sky && (model < 68 || model > 71)) return TrackFileError::None;
  // Six empty groups are just six zero words, so the seventh group's count is at byte 24 and its
  // entries start at byte 28, where the drawers expect them.
  for (int g = 0; g < 6; ++g)
    if (Read32(list + 4 * g) != 0) return TrackFileError::BadIndex;
  // CheckPrimitiveList has read the group counts, so the first seven words are there.
  if (listBytes < 28 || Read32(list + 24) < (sky ? 32u : 1u)) return TrackFileError::BadIndex;
  return TrackFileError::None;
}

// A negative number means no model and is valid.
bool ModelNumberValid(int32_t model, int32_t modelCount) { return model < 0 || model < modelCount; }
}  // namespace

// Open when the top byte of typedCodes[3] is not zero. LoadTrackTextures passes the answer on as
// flatten, so it takes effect the next time textures are loaded.
bool FlatPalettesCodeOpen() { return (typedCodes[3] >> 24) != 0; }

const char* TrackFileErrorText(TrackFileError error) {
  // There is no default case, so a compiler that checks enum switches can point out a new error
  // without a text. A value outside the enum falls through to "damaged".
  switch (error) {
    case TrackFileError::None: return "no error";
    case TrackFileError::Missing: return "missing, unreadable or too large";
    case TrackFileError::Truncated: return "truncated";
    case TrackFileError::BadCount: return "a count does not fit";
    case TrackFileError::BadIndex: return "an index is out of range";
    case TrackFileError::BadRectangle: return "an image lies outside video memory";
    case TrackFileError::ShortSwitchTable: return "the switch table is too short";
    case TrackFileError::BadPosition: return "a position lies outside the world";
  }
  return "damaged";
}

// Drops the first character, whatever it is, and everything from the first semicolon:
// "/TRACK.DAT;1" becomes "TRACK.DAT". On refusal out is an empty string, provided it has any room.
bool ConsoleNameToFileName(const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!name || !name[0]) return false;
  const char* start = name + 1;
  const char* end = std::strchr(start, ';');
  size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
  // Equal to the capacity is already too long, since the closing zero needs a byte of its own.
  if (length >= 256 || length >= capacity) return false;
  std::memcpy(out, start, length);
  out[length] = 0;
  return true;
}

// Returns the file's size, or -1 for any failure: a bad name, a file that does not open, one
// larger than capacity or a short read. An empty file gives 0, so callers test for a negative
// result.
int32_t ReadCdFile(const char* name, void* destination, int32_t capacity) {
  char file[256];
  int32_t result = -1;
  if (ConsoleNameToFileName(name, file, sizeof file)) {
    int32_t fd = FileOpen(file);
    if (fd >= 0) {
      int32_t size = FileSize(fd);
      // A file that does not fit is refused before anything is written. After a short read the
      // destination may hold part of the file.
      if (size >= 0 && size <= capacity) {
        int32_t got = FileRead(fd, destination, size);
        result = got == size ? size : -1;
      }
      FileClose(fd);
    }
  }
  // Reached after success and failure alike.
  EnterAtomicSection();
  ReadDoneNoOp();
  LeaveAtomicSection();
  return result;
}

// Makes a single attempt and passes its result on, so -1 comes back at once.
int32_t ReadCdFileRetry(const char* name, void* destination, int32_t capacity) {
  return ReadCdFile(name, destination, capacity);
}

// Fills palettes 1 to 15 of the row from palette 0, entry by entry. Palette 1 is a lightened grey,
// 2 and 15 the colour with its top bit set, 3 to 12 a fade towards the complement, 13 the
// complement and 14 a plain grey. Flattening must come first, since the other palettes are built
// from its result.
void DeriveTexturePalettes(uint16_t row[256], bool flatten) {
  if (flatten) FlattenPalette(row);
  for (int i = 0; i < 16; ++i) {
    uint16_t e = row[i];
    // A zero entry stays zero in all 16 palettes; the steps below would otherwise turn it into a
    // colour.
    if (e == 0) {
      for (int k = 1; k < 16; ++k) row[16 * k + i] = 0;
      continue;
    }
    int32_t c2[3], c13[3];
    for (int c = 0; c < 3; ++c) {
      c2[c] = Channel(e, 5 * c);
      // The complement is taken from 32, so a channel of 0 would give 32, which does not fit in
      // five bits; it is held at 31.
      c13[c] = std::min(32 - c2[c], 31);
    }
    int32_t sum = c2[0] + c2[1] + c2[2];
    int32_t light = std::min(sum / 3 + 8, 31);
    int32_t grey = sum / 3;
    row[16 + i] = Colour(light, light, light) | 0x8000;
    row[32 + i] = e | 0x8000;
    for (int k = 1; k <= 10; ++k) {
      int32_t v[3];
      // Steps of an eleventh, truncated towards zero, leave both ends to other palettes. A channel
      // of 8 has the complement 24: k = 1 gives 8 + 16 / 11 = 9 and k = 10 gives 8 + 160 / 11 =
      // 22.
      for (int c = 0; c < 3; ++c) v[c] = c2[c] + (c13[c] - c2[c]) * k / 11;
      row[16 * (k + 2) + i] = Colour(v[0], v[1], v[2]) | 0x8000;
    }
    row[208 + i] = Colour(c13[0], c13[1], c13[2]) | 0x8000;
    // Palettes 0 and 14 alone keep the entry's own top bit; the others set it.
    row[224 + i] = static_cast<uint16_t>(Colour(grey, grey, grey) | (e & 0x8000));
    row[240 + i] = e | 0x8000;
  }
}

namespace {
// The console library's upload takes the rectangle as four 16-bit words.
int32_t UploadRect(const ConsoleRect* rect, const void* pixels) {
  const int16_t words[4] = {rect->x, rect->y, rect->w, rect->h};
  return UploadImage(words, pixels);
}
}  // namespace

// Goes through the set twice: the first pass only checks, so a set with a damaged image uploads
// nothing at all. The second pass rewrites palettes inside data before uploading them.
TrackFileError ProcessTextureSet(uint8_t* data, size_t size, bool flatten, UploadFunction upload) {
  TrackFileError checked = ForEachImage(data, size, [](uint8_t* image, size_t s) {
    ImageBlocks blocks;
    return ReadImage(image, s, &blocks);
  });
  if (checked != TrackFileError::None) return checked;
  return ForEachImage(data, size, [&](uint8_t* image, size_t s) {
    ImageBlocks blocks;
    // The result can be ignored: the first pass accepted this image, and only palette colours,
    // never headers or sizes, have changed since.
    ReadImage(image, s, &blocks);
    if (blocks.palette) {
      ConsoleRect rect = BlockRect(blocks.palette);
      // Sixteen palettes of sixteen colours in one row: palettes 1-15 are made from palette 0.
      if ((blocks.flags & 7) == 0 && rect.w == 256 && rect.h >= 1) {
        // A width of 256 and at least one row mean that CheckImageBlock has found 512 bytes after
        // the header. The copy gives an aligned array to work on, as the block may start at an odd
        // address.
        uint16_t row[256];
        std::memcpy(row, blocks.palette + 12, sizeof row);
        DeriveTexturePalettes(row, flatten);
        std::memcpy(blocks.palette + 12, row, sizeof row);
      }
      upload(&rect, blocks.palette + 12);
    }
    ConsoleRect rect = BlockRect(blocks.pixels);
    upload(&rect, blocks.pixels + 12);
    return TrackFileError::None;
  });
}

// Takes the sections in their fixed file order; the first error stops the rest. The tables point
// into data, which must outlive them. On failure *tables is emptied and *used is 0, though data
// may already hold some adjusted model numbers.
TrackFileError ParseTrackData(uint8_t* data, size_t size, LevelTables* tables, size_t* used) {
  LevelTables t{};
  Reader r{data, size};
  TrackFileError e = r.Fixed(kTerrainGridBytes, &t.terrainGrid);
  struct Section {
    size_t size;
    LevelTable* table;
  };
  const Section first[] = {{sizeof(TerrainTile), &t.terrainTiles},     {sizeof(TerrainMeshBlock), &t.terrainMeshBlocks},
                           {sizeof(TileTexture), &t.tileTextures},     {sizeof(SceneryInstance), &t.sceneryInstances},
                           {sizeof(CollisionBox), &t.collisionBoxes},  {sizeof(AnimatedObject), &t.animatedObjects},
                           {sizeof(Wall), &t.walls},                   {sizeof(SolidScenery), &t.solidScenery}};
  for (const Section& s : first)
    if (e == TrackFileError::None) e = r.Counted(s.size, s.table);
  if (e == TrackFileError::None) e = r.Fixed(sizeof(GlobalLight), &t.globalLight);
  const Section second[] = {{sizeof(LevelLight), &t.levelLights}, {sizeof(Gate), &t.gates},
                            {sizeof(RouteNode), &t.routeNodes},   {4, &t.switchTable},
                            {sizeof(LapNode), &t.lapNodes}};
  for (const Section& s : second)
    if (e == TrackFileError::None) e = r.Counted(s.size, s.table);
  // Tested before CheckLayout, so a table below the minimum is reported as such and not as a bad
  // index.
  if (e == TrackFileError::None && t.switchTable.count < kSwitchTableMinimum) e = TrackFileError::ShortSwitchTable;
  if (e == TrackFileError::None) e = CheckLayout(t);
  // Model numbers: word 0 of a scenery instance, word 4 of a box, word 5 of a solid.
  for (int32_t i = 0; e == TrackFileError::None && i < t.sceneryInstances.count; ++i)
    e = AdjustModelNumber(t.sceneryInstances.records + i * sizeof(SceneryInstance));
  // The byte offset is the word number times four: 16 for word 4 here and 20 for word 5 below.
  for (int32_t i = 0; e == TrackFileError::None && i < t.collisionBoxes.count; ++i)
    e = AdjustModelNumber(t.collisionBoxes.records + i * sizeof(CollisionBox) + 16);
  for (int32_t i = 0; e == TrackFileError::None && i < t.solidScenery.count; ++i)
    e = AdjustModelNumber(t.solidScenery.records + i * sizeof(SolidScenery) + 20);
  if (e != TrackFileError::None) {
    *tables = LevelTables{};
    *used = 0;
    return e;
  }
  *tables = t;
  *used = r.pos;
  return TrackFileError::None;
}

// Fills records with pointers into data, which must stay in place. room is the number of free
// records; n is held to it before the first one is written. On an error *count and *used stay 0,
// though earlier records may already be filled.
TrackFileError ParseTrackModels(uint8_t* data, size_t size, ModelRecord* records, size_t room, int32_t* count,
                                size_t* used) {
  *count = 0;
  *used = 0;
  if (size < 4) return TrackFileError::Truncated;
  uint32_t n = Read32(data);
  // The shared models sit at fixed numbers, so a track has at least that many.
  if (n < kSharedModelCount || n > room) return TrackFileError::BadCount;
  size_t pos = 4;
  for (uint32_t m = 0; m < n; ++m) {
    uint8_t* arrays[3];
    size_t bytes[3];
    for (int a = 0; a < 3; ++a) {
      if (size - pos < 4) return TrackFileError::Truncated;
      uint32_t words = Read32(data + pos);
      pos += 4;
      // Array lengths are in 32-bit words, so the room is divided by four before comparing.
      if (words > (size - pos) / 4) return TrackFileError::Truncated;
      arrays[a] = data + pos;
      bytes[a] = size_t{words} * 4;
      pos += bytes[a];
    }
    // The file holds the list, then the vertices, then the normals.
    TrackFileError e = CheckPrimitiveList(arrays[0], bytes[0], bytes[1], bytes[2]);
    if (e == TrackFileError::None) e = CheckQuadOnlyModel(static_cast<int32_t>(m), arrays[0], bytes[0]);
    if (e != TrackFileError::None) return e;
    // The record's order is vertices, normals, list, unlike the file's.
    records[m] = {arrays[1], arrays[2], arrays[0]};
  }
  *count = static_cast<int32_t>(n);
  *used = pos;
  return TrackFileError::None;
}

// Run after the models are loaded, on numbers that AdjustModelNumber has already shifted;
// modelCount is therefore the whole table's count, not just this file's.
TrackFileError CheckLevelModelNumbers(const LevelTables& t, int32_t modelCount) {
  for (int32_t i = 0; i < t.sceneryInstances.count; ++i)
    if (!ModelNumberValid(ReadTrackRecord<SceneryInstance>(t.sceneryInstances, i).model.model, modelCount))
      return TrackFileError::BadIndex;
  for (int32_t i = 0; i < t.collisionBoxes.count; ++i)
    if (!ModelNumberValid(ReadTrackRecord<CollisionBox>(t.collisionBoxes, i).model.model, modelCount))
      return TrackFileError::BadIndex;
  for (int32_t i = 0; i < t.solidScenery.count; ++i)
    if (!ModelNumberValid(ReadTrackRecord<SolidScenery>(t.solidScenery, i).model.model, modelCount))
      return TrackFileError::BadIndex;
  return TrackFileError::None;
}

void LoadTrackTextures(const char* name) {
  // Loads to the start of the area into which the layout and models are also read, so calling it
  // after them can overwrite what their tables point at.
  uint8_t* area = raceArena.trackLoadArea;
  int32_t got = ReadCdFileRetry(name, area, static_cast<int32_t>(kTrackLoadAreaSize));
  WaitDrawingDone(0);
  if (got < 0) TrackFileFailure("LoadTrackTextures:", name, TrackFileError::Missing);
  TrackFileError e = ProcessTextureSet(area, static_cast<size_t>(got), FlatPalettesCodeOpen(), UploadRect);
  if (e != TrackFileError::None) TrackFileFailure("LoadTrackTextures:", name, e);
  WaitDrawingDone(0);
}

void LoadTrackSamples(const char*) {
  // The name is not used; mapNumber selects the sounds in both calls.
  LoadGameSounds(mapNumber);
  RegisterLevelSamples(raceArena.trackLoadArea + 4, mapNumber);
}

void LoadTrackData(const char* name, uint8_t** cursor) {
  uint8_t* areaEnd = raceArena.trackLoadArea + kTrackLoadAreaSize;
  // A cursor outside the load area leaves no room, so a file with any content is refused by
  // ReadCdFile. The cursor then moves on only by the bytes parsed, and the next file may overwrite
  // whatever followed them.
  size_t room = *cursor >= raceArena.trackLoadArea && *cursor <= areaEnd ? static_cast<size_t>(areaEnd - *cursor) : 0;
  int32_t got = ReadCdFileRetry(name, *cursor, static_cast<int32_t>(room));
  if (got < 0) TrackFileFailure("LoadTrackData:", name, TrackFileError::Missing);
  size_t used = 0;
  TrackFileError e = ParseTrackData(*cursor, static_cast<size_t>(got), &levelTables, &used);
  if (e != TrackFileError::None) TrackFileFailure("LoadTrackData:", name, e);
  *cursor += used;
}

void LoadTrackModels(const char* name, uint8_t** cursor, ModelRecord** modelCursor) {
  uint8_t* areaEnd = raceArena.trackLoadArea + kTrackLoadAreaSize;
  size_t room = *cursor >= raceArena.trackLoadArea && *cursor <= areaEnd ? static_cast<size_t>(areaEnd - *cursor) : 0;
  int32_t got = ReadCdFileRetry(name, *cursor, static_cast<int32_t>(room));
  if (got < 0) TrackFileFailure("LoadTrackModels:", name, TrackFileError::Missing);
  // A cursor before the start of modelTable turns into a huge unsigned number, so the one
  // comparison below catches both ends and keeps kModelTableSize - first from wrapping.
  size_t first = static_cast<size_t>(*modelCursor - modelTable);
  int32_t count = 0;
  size_t used = 0;
  TrackFileError e = first <= kModelTableSize ? ParseTrackModels(*cursor, static_cast<size_t>(got), *modelCursor,
                                                                 kModelTableSize - first, &count, &used)
                                              : TrackFileError::BadCount;
  // Needs levelTables from LoadTrackData of the same track. The models already in the table count
  // too: with 10 there and 60 in the file, numbers up to 69 pass.
  if (e == TrackFileError::None) e = CheckLevelModelNumbers(levelTables, static_cast<int32_t>(first) + count);
  if (e != TrackFileError::None) TrackFileFailure("LoadTrackModels:", name, e);
  trackModelCount = count;
  *cursor += used;
  *modelCursor += count;
}

// Drops the references into the load area but leaves its bytes alone.
void ResetDataFilesState() {
  levelTables = LevelTables{};
  std::memset(modelTable, 0, sizeof modelTable);
  modelTableEnd = modelTable;
  trackModelCount = 0;
}
