#include "game/render/landscape_blocks.h"

#include "game/render/near_landscape_tiles.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/world_projection.h"
#include "game/world/fixed_point.h"
#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"
#include "port/wrapping_arithmetic.h"

BlockPoint blockPoints[25];

namespace {
constexpr int16_t kGridLayout[5] = {-2, 1024, 2048, 3072, 4098};
}  // namespace

const int16_t gridPointXZ[25][2] = {
#define DUNEX_GRID_ROW(r) \
  {kGridLayout[0], kGridLayout[r]}, {kGridLayout[1], kGridLayout[r]}, {kGridLayout[2], kGridLayout[r]}, \
      {kGridLayout[3], kGridLayout[r]}, {kGridLayout[4], kGridLayout[r]}
    DUNEX_GRID_ROW(0), DUNEX_GRID_ROW(1), DUNEX_GRID_ROW(2), DUNEX_GRID_ROW(3), DUNEX_GRID_ROW(4),
#undef DUNEX_GRID_ROW
};

namespace {
constexpr int kFarPacketBytes = 52;
constexpr int32_t kSoftwareRenderer = 103;

enum class Block { Grid, Mesh };

struct BlockSource {
  int32_t baseHeight;
  int8_t blockX, blockZ;
  const uint32_t* colours;
  const uint8_t (*textures)[4];
};

// The corner points of tile t in blockPoints.
void TileCornerPoints(int t, const BlockPoint* out[4]) {
  const uint32_t word = tileCorners[t];
  for (int c = 0; c < 4; ++c) out[c] = &blockPoints[((word >> (8 * c)) & 0xFF) / sizeof(BlockPoint) % 25];
}

void SetSlot(int slot, const ScreenPoint& p) {
  GeometryRegisters.screenX[slot] = p.x;
  GeometryRegisters.screenY[slot] = p.y;
  GeometryRegisters.screenZ[slot] = p.z;
}

ScreenPoint Project(const BlockPoint* p) { return ProjectVertex(p->x, p->y, p->z); }

// The whole-block culls by distance and view cone; true when the block is drawn. Leaves the view
// rotation in the coprocessor and the block origin in view space in `o`.
bool BlockVisible(const RaceView* view, const BlockSource& b, Block kind, Vector* o) {
  const Vector d = {4096 * b.blockX - view->cameraPosition[0] / 4096,
                    WrapSub(b.baseHeight, view->cameraPosition[1] / 4096),
                    4096 * b.blockZ - view->cameraPosition[2] / 4096};
  CopLoadMatrix(CopMatrix::Rotation, &view->viewMatrix[0]);
  ApplyRotation(&d, o);
  const int32_t radius = kind == Block::Grid ? 8192 : 16384;
  if (o->z > farDistance + radius) return false;
  const int32_t diagonal = view->coneHalfDiagonal > 0 ? view->coneHalfDiagonal : 1;
  const int32_t edge = view->coneEdgeLength > 0 ? view->coneEdgeLength : 1;
  const int32_t apex = static_cast<int32_t>(int64_t{edge} * radius / diagonal);
  const Vector q = {o->x, o->y, o->z + apex};
  const uint32_t length = VectorLength(&q);
  // A block origin on the apex itself is inside the cone.
  if (length == 0) return true;
  const int64_t cosine = int64_t{q.z} * 4096 / static_cast<int64_t>(length);
  return int64_t{view->projection} * 4096 / edge <= cosine;
}

void PutVertex(uint8_t* packet, int v, uint32_t colour, uint32_t xy, uint32_t texture) {
  PutWord(packet, 1 + 3 * v, colour);
  PutWord(packet, 2 + 3 * v, xy);
  PutWord(packet, 3 + 3 * v, texture);
}

using NearDrawer = void (*)(const NearTile&);

// `fill` loads the block's points into blockPoints once the block has passed its culls.
template <typename Fill>
void DrawBlock(RaceView* view, const BlockSource& b, Block kind, Fill fill) {
  Vector o;
  if (!BlockVisible(view, b, kind, &o)) return;
  GeometryRegisters.translation = o;
  fill();

  uint32_t* landscapeEntry = DepthEntry(view, kLandscapeEntry);
  const uint32_t pal = static_cast<uint32_t>(view->paletteOffset);
  const bool soft = activeRenderer == kSoftwareRenderer;
  const int32_t nearKey = kind == Block::Grid ? kGridNearKey : kMeshNearKey;
  const NearDrawer nearFlat = kind == Block::Grid ? DrawGridTileNear : DrawMeshTileNear;
  const NearDrawer nearFoldA = kind == Block::Grid ? DrawGridTileNearFoldA : DrawMeshTileNearFoldA;
  const NearDrawer nearFoldB = kind == Block::Grid ? DrawGridTileNearFoldB : DrawMeshTileNearFoldB;

  for (int t = 0; t < 16; ++t) {
    tileTextureCursor = const_cast<uint8_t*>(b.textures[t]);
    const uint16_t word = static_cast<uint16_t>(tileTextureCursor[0] | tileTextureCursor[1] << 8);
    const uint16_t shape = word & kTileShapeMask;
    if (shape == 0) continue;
    const BlockPoint* c[4];
    TileCornerPoints(t, c);
    // The loader has checked the index against the table.
    const TileTexture texture = ReadTrackRecord<TileTexture>(levelTables.tileTextures, word & kTileTextureMask);
    const uint32_t* colour = b.colours;
    auto colourOf = [&](int corner) {
      // The colour of a corner is the colour word of its point.
      return colour[c[corner] - blockPoints];
    };

    // Corners 0, 1, 2 (fold B: 0, 1, 3) into slots 2, 3, 0.
    const bool foldB = shape == kTileFoldB;
    ScreenPoint s[4];
    s[0] = Project(c[0]);
    s[1] = Project(c[1]);
    const int third = foldB ? 3 : 2;
    s[third] = Project(c[third]);
    SetSlot(2, s[0]);
    SetSlot(3, s[1]);
    SetSlot(0, s[third]);
    const int32_t key = DepthKey(s[0].z, s[1].z, s[third].z);
    const int32_t area1 = BandArea(s[0], s[1], s[third]);
    GeometryRegisters.signedArea = area1;

    if (key >= landscapeDepthLimit) continue;
    if (key <= nearKey) {
      const NearTile tile = {{c[0], c[1], c[2], c[3]}, landscapeEntry, t,
                             {colourOf(0), colourOf(1), colourOf(2), colourOf(3)}, texture, pal};
      (shape == kTileFlat ? nearFlat : shape == kTileFoldA ? nearFoldA : nearFoldB)(tile);
      continue;
    }

    const uint32_t* T = texture.corners;
    // Positions of the packet's vertices 0-3 as corner numbers, and their colour and texture words.
    int at[4];
    uint32_t colours[4], words[4];
    if (shape == kTileFoldB) {
      // Vertices 0-3 are corners 2, 0, 3, 1; the split edge is the fold from corner 0 to corner 3.
      s[2] = Project(c[2]);
      const int32_t area2 = BandArea(s[2], s[0], s[3]);
      if (area1 < 0 && area2 < 0) continue;
      at[0] = 2, at[1] = 0, at[2] = 3, at[3] = 1;
      if (area1 < 0 && (kind == Block::Mesh || !soft))
        at[3] = 3;  // the half of corners 0, 1, 3 becomes a line
      else if (area2 < 0 && kind == Block::Grid && !soft)
        at[0] = 3;  // the half of corners 2, 0, 3 becomes a line
      colours[0] = colourOf(2), colours[1] = colourOf(0), colours[2] = colourOf(3), colours[3] = colourOf(1);
      words[0] = ((T[0] & 0xFFFF0000u) | (T[2] & 0xFFFF)) + pal;
      words[1] = (T[1] & 0xFFFF0000u) | (T[0] & 0xFFFF);
      words[2] = T[3];
      words[3] = T[1];
    } else {
      s[3] = Project(c[3]);
      at[0] = 0, at[1] = 1, at[2] = 2, at[3] = 3;
      if (shape == kTileFlat) {
        if (area1 < 0) continue;
      } else {
        // Fold A: the split edge is the fold from corner 1 to corner 2.
        const int32_t area2 = BandArea(s[3], s[2], s[1]);
        if (area1 < 0 && area2 < 0) continue;
        if (kind == Block::Grid && !soft && area1 < 0)
          at[0] = 2;  // the half of corners 0, 1, 2 becomes a line
        else if (area2 < 0 && (kind == Block::Mesh || !soft))
          at[3] = 2;  // the half of corners 3, 2, 1 becomes a line
      }
      colours[0] = colourOf(0), colours[1] = colourOf(1), colours[2] = colourOf(2), colours[3] = colourOf(3);
      words[0] = T[0] + pal;
      words[1] = T[1];
      words[2] = T[2];
      words[3] = T[3];
    }
    uint8_t* packet = TakePacketSpace(kFarPacketBytes);
    if (!packet) return;
    for (int v = 0; v < 4; ++v) PutVertex(packet, v, colours[v], PackScreenPoint(s[at[v]]), words[v]);
    LinkPrimitiveWithLength(landscapeEntry + key / 4, packet, 12u << 24);
  }
}
}  // namespace

void DrawGridBlock(RaceView* view, const TerrainTile& tile) {
  DrawBlock(view, {tile.baseHeight, tile.blockX, tile.blockZ, tile.colours, tile.textures}, Block::Grid, [&] {
    for (int k = 0; k < 25; ++k) blockPoints[k].y = tile.heights[k];
  });
}

void DrawMeshBlock(RaceView* view, const TerrainMeshBlock& block) {
  DrawBlock(view, {block.baseHeight, block.blockX, block.blockZ, block.colours, block.textures}, Block::Mesh, [&] {
    for (int k = 0; k < 25; ++k) {
      const uint32_t p = block.points[k];
      blockPoints[k].y = static_cast<int16_t>(p & 0xFFFF);
      blockPoints[k].x = static_cast<int16_t>(static_cast<int8_t>((p >> 16) & 0xFF) * 128);
      blockPoints[k].z = static_cast<int16_t>(static_cast<int8_t>(p >> 24) * 128);
    }
  });
}
