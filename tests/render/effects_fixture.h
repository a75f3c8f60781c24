// One race view for the effects: the camera at the origin looking along +z with the identity view
// matrix, effects on with a hardware back-end, this frame's tables empty and the pools clean.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/render/particles.h"
#include "game/render/power_up_flash.h"
#include "game/render/trails.h"
#include "game/shell/data_files.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/geometry_coprocessor.h"
#include "port/packet_arena.h"
#include "port/renderer.h"

constexpr int32_t kWhole = 4096;

class EffectsFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEffects();
    ResetGameRandom();
    ResetVehicleState();
    // No level: no ground under the particles, whatever ran before in this process.
    ResetDataFilesState();
    SetupRaceViews(0, 0);
    ClearFrameTables(1);
    for (RaceView& v : raceArena.views) {
      for (int i = 0; i < 9; ++i) v.viewMatrix[i] = static_cast<int16_t>(i % 4 == 0 ? 4096 : 0);
      v.cameraPosition[0] = v.cameraPosition[1] = v.cameraPosition[2] = 0;
      v.coneEdgeLength = 256;
    }
    effectsEnabled = 1;
    activeRenderer = RENDERER_D3D;
    alphaBlendSupported = colourBlendSupported = 1;
    farDistance = 16384;
    landscapeDepthLimit = farDistance / 4;
    raceState = 7;
  }
  void TearDown() override {
    effectsEnabled = 0;
    ResetEffects();
  }
  RaceView* View(int i = 0) { return &raceArena.views[i]; }
  uint32_t* Table(int i = 0) { return View(i)->currentDrawBlock->depthSortTable; }
  // Every packet linked into the view's table, by entry, in drawing order within an entry.
  struct Linked {
    int entry;
    const uint8_t* packet;
  };
  std::vector<Linked> LinkedPackets(int view = 0) {
    std::vector<Linked> out;
    uint32_t* table = Table(view);
    for (int e = kDepthSortTableSize - 1; e >= 0; --e) {
      uint32_t link = table[e];
      while (link & kPrimitiveLinkBit) {
        const uint8_t* p = LinkTarget(link);
        out.push_back({e, p});
        link = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
      }
    }
    return out;
  }
  static int16_t At16(const uint8_t* p, int offset) { return static_cast<int16_t>(p[offset] | p[offset + 1] << 8); }
};

inline void WorldPoint(int32_t out[3], int32_t x, int32_t y, int32_t z) {
  out[0] = x * kWhole, out[1] = y * kWhole, out[2] = z * kWhole;
}
