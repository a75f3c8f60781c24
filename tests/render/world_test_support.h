// A race view over a made track for the world drawers' tests: the recording back-end bound as the
// software one, the race views set up, a level and its models parsed from plans by the loaders'
// own parsers, a camera placed by position and angles, and the view's table walked.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/landscape_blocks.h"
#include "game/render/near_landscape_tiles.h"
#include "game/render/race_drawing_setup.h"
#include "game/render/race_view_drawing.h"
#include "game/render/world_projection.h"
#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/world/geometry.h"
#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"
#include "tests/fixtures/track_writer.h"
#include "tests/port/port_test_support.h"
#include "tests/render/view_camera.h"

// One packet of a view's table, in the order the walk draws it.
struct WalkedPacket {
  int32_t entry;
  uint8_t* bytes;
  uint8_t code() const { return bytes[7]; }
  uint32_t word(int w) const { return GetWord(bytes, w); }
  int16_t x(int offset) const { return static_cast<int16_t>(word(offset / 4) & 0xFFFF); }
  int16_t y(int offset) const { return static_cast<int16_t>(word(offset / 4) >> 16); }
};

class WorldTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    backend = InstallRecording("swraster.dll");
    activeRenderer = RENDERER_SOFTWARE;
    ASSERT_EQ(LoadDll(), 1);
    frontEndMode = 0;
    backend.Clear();
    ResetRaceViewsState();
    ResetGeometryRegisters();
    ResetNearLandscapeTilesState();
    ResetRaceDrawingSetupState();
    ResetDataFilesState();
    raceState = 6;
    promptHalt = 0;
    SetupRaceViews(0, 0);
    view = &raceArena.views[0];
    ClearFrameTables(0);
    SetFar(16384);
    PlaceCamera(0, 0, 0, 0, 0);
    CopLoadScreenOffset(view->screenCentre[0], view->screenCentre[1]);
    CopLoadProjection(view->projection);
    view->coneEdgeLength = 256;
  }
  void TearDown() override {
    levelTables = LevelTables{};
    ResetDataFilesState();
    PortTest::TearDown();
  }

  void SetFar(int32_t far) {
    farDistance = far;
    landscapeDepthLimit = far / 4;
  }

  void PlaceCamera(int32_t x, int32_t y, int32_t z, int32_t heading, int32_t pitch) {
    PlaceViewCamera(view, x, y, z, heading, pitch);
  }

  // The level and models, parsed from their files' bytes as the loaders parse them.
  void Load(const TrackLayoutPlan& plan, const std::vector<ModelPlan>& models = {}) {
    layoutBytes = WriteMapFile(plan);
    size_t used = 0;
    ASSERT_EQ(ParseTrackData(layoutBytes.data(), layoutBytes.size(), &levelTables, &used), TrackFileError::None);
    if (!models.empty()) {
      modelBytes = WriteObjectsPin(models);
      int32_t count = 0;
      ASSERT_EQ(ParseTrackModels(modelBytes.data(), modelBytes.size(), modelTable, kModelTableSize, &count, &used),
                TrackFileError::None);
      modelTableEnd = modelTable + count;
    }
  }

  // The view's table as the walk goes: from the last entry down, the packet linked last first.
  std::vector<WalkedPacket> Walk(RaceView* v = nullptr) {
    std::vector<WalkedPacket> out;
    uint32_t* table = (v ? v : view)->currentDrawBlock->depthSortTable;
    for (int32_t e = kDepthSortTableSize - 1; e >= 0; --e) {
      uint32_t link = table[e];
      while (link & kPrimitiveLinkBit) {
        uint8_t* packet = LinkTarget(link);
        out.push_back({e, packet});
        link = GetWord(packet, 0);
      }
    }
    return out;
  }

  // The packets the recording back-end got from the walk of the view's table: export name and bytes.
  std::vector<std::string> Recorded() {
    backend.Clear();
    DrawDepthSortTable(&view->currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
    std::vector<std::string> lines;
    std::string all = backend.Packets(), line;
    for (char c : all) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  size_t PacketBytesUsed() const {
    return static_cast<size_t>(currentFrameBlock->packetCursor - currentFrameBlock->packetArea);
  }

  RecordingBackend backend;
  RaceView* view = nullptr;
  Bytes layoutBytes, modelBytes;
};

// A flat grid block at block (bx, bz) with every tile of the given shape and texture 0.
inline TerrainTile FlatTile(int8_t bx, int8_t bz, uint16_t shape, int32_t baseHeight = 0) {
  TerrainTile t{};
  t.baseHeight = baseHeight;
  t.blockX = bx;
  t.blockZ = bz;
  for (int i = 0; i < 25; ++i) t.colours[i] = 0x3C000000u | (0x40 + i) | (0x80 << 8) | (0x20 << 16);
  for (int j = 0; j < 16; ++j) {
    t.textures[j][0] = static_cast<uint8_t>(shape & 0xFF);
    t.textures[j][1] = static_cast<uint8_t>(shape >> 8);
  }
  return t;
}

inline TileTexture SquareTexture() {
  TileTexture tt{};
  tt.corners[0] = 0x78000000u | 0 | (0 << 8);
  tt.corners[1] = 0x00050000u | 63 | (0 << 8);
  tt.corners[2] = 0 | (63 << 8);
  tt.corners[3] = 63 | (63 << 8);
  return tt;
}

// A layout whose grid holds the given tiles (at their own blocks) and mesh blocks.
inline TrackLayoutPlan LayoutOf(const std::vector<TerrainTile>& tiles, const std::vector<TerrainMeshBlock>& meshes = {}) {
  TrackLayoutPlan plan;
  for (const TerrainTile& t : tiles) {
    plan.grid[static_cast<size_t>((t.blockZ + 64) * kTerrainGridSide + t.blockX + 64)] =
        static_cast<int16_t>(plan.tiles.size());
    plan.tiles.push_back(t);
  }
  for (const TerrainMeshBlock& m : meshes) {
    plan.grid[static_cast<size_t>((m.blockZ + 64) * kTerrainGridSide + m.blockX + 64)] =
        static_cast<int16_t>(~static_cast<int16_t>(plan.meshBlocks.size()));
    plan.meshBlocks.push_back(m);
  }
  plan.tileTextures.push_back(SquareTexture());
  return plan;
}

// A quad-only model whose 32 quads each carry their index in u and v.
inline ModelPlan QuadModel(int quads) {
  PrimitiveListBuilder list;
  std::vector<int16_t> points = {0, 0, 0};
  for (int q = 0; q < quads; ++q) {
    Bytes e;
    Put8(e, 4 * q), Put8(e, 100), Put16(e, 0x7800 + q);  // uv0, palette
    Put8(e, 4 * q + 1), Put8(e, 101), Put16(e, 0x0105);  // uv1, page
    Put8(e, 4 * q + 2), Put8(e, 102), Put8(e, 0xAA), Put8(e, 0x2C);
    Put8(e, 4 * q + 3), Put8(e, 103), Put16(e, 0xBBCC);
    Put16(e, 0);
    for (int i = 0; i < 4; ++i) Put16(e, 0);
    Put16(e, 0);
    list.Add(7, e);
  }
  return {list.Words(), PackPoints(points), PackPoints({0, -4096, 0})};
}

// The 73 shared models with the quad-only ones in their places (the skies with 32 quads).
inline std::vector<ModelPlan> SharedModels() {
  std::vector<ModelPlan> models(kSharedModelCount, QuadModel(1));
  models[50] = models[51] = QuadModel(32);
  return models;
}
