// Model instances: the far and cone culls, the turn toward the camera, scale and slope, the
// lights, the vehicle parts' renderer choice, the stereo levels and the marker model.
#include "game/render/model_drawing.h"
#include "game/render/model_instances.h"
#include "game/sim/gates_and_lights.h"
#include "game/world/vehicle_records.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/world_test_support.h"

namespace {

class ModelInstanceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::vector<ModelPlan> models = SharedModels();
    // Model 73: one flat textured quad facing the camera, 100 units across.
    PrimitiveListBuilder list;
    const uint32_t tex[4] = {0x78000000u, 0x00050000u | 63, 0x2C000000u | 63 << 8, 63 | 63 << 8};
    const uint16_t v[4] = {0, 6, 12, 18};
    list.Add(7, FlatTexturedQuadEntry(tex, 0, v));
    models.push_back({list.Words(), PackPoints({-50, -50, 0, 50, -50, 0, -50, 50, 0, 50, 50, 0}), PackPoints({0, 0, -4096})});
    Load(LayoutOf({}), models);
    PrepareRaceModels();
    view->coneEdgeLength = 256;
  }
  ModelInstance At(int32_t x, int32_t y, int32_t z, uint32_t flags = INSTANCE_LIT) {
    return MakeInstance(kSharedModelCount, x * 4096, y * 4096, z * 4096, flags);
  }
  Matrix Rotation() const { return GeometryRegisters.rotation; }
};

TEST_F(ModelInstanceTest, InstancesAreCulledBeyondTheFarDistanceAndOutsideTheirCone) {
  int32_t p[3];
  struct Case {
    int32_t x, z;
    int32_t instance, part;  // results of DrawModelInstance and DrawVehiclePart
  } cases[] = {
      {0, 16384, 0, 0},      // exactly at the far distance: drawn
      {0, 16385, 1, 1},      // one unit further: culled
      {0, -7000, 0, 1},      // behind: inside the instance cone (apex 7864 back), not the part's (655)
      {-20000, 2000, 1, 1},  // far to the side
  };
  Vehicle vehicle{};
  for (const Case& c : cases) {
    const ModelInstance m = At(c.x, 0, c.z);
    EXPECT_EQ(DrawModelInstance(view, &m, p, 1), c.instance) << c.x << "," << c.z;
    EXPECT_EQ(p[2], c.z);
    EXPECT_EQ(DrawVehiclePart(view, &m, &vehicle, p, 0), c.part) << c.x << "," << c.z;
  }
  // A negative model number or one that names no loaded model draws nothing and is not culled.
  ClearFrameTables(0);
  for (int32_t number : {-1, 400, kModelTableSize + 5}) {
    ModelInstance m = At(0, 0, 500);
    m.model = number;
    EXPECT_EQ(DrawModelInstance(view, &m, p, 1), 0) << number;
  }
  EXPECT_TRUE(Walk().empty());
}

TEST_F(ModelInstanceTest, TurnedInstancesFaceTheCameraAlongTheGroundAtEveryDistance) {
  SetFar(90000);
  struct Case {
    int32_t dx, dz;
    int16_t fz, fx;
  } cases[] = {
      {0, 0, 0, 0},                 // straight below the camera: r = 1
      {3000, 4000, 3276, 2457},
      {146, 179, 3173, 2588},       // r = 231 by three root steps (the floor root 230 gives 3187, 2600)
      {30000, 40000, 3276, 2457},   // past 46340 units of horizontal distance
      {-48000, 64000, 3276, -2457},
  };
  for (const Case& c : cases) {
    // Looking along z at it, or straight down at it when it lies under the camera.
    PlaceCamera(0, 0, 0, 0, c.dz == 0 ? -1024 : 0);
    const ModelInstance m = At(c.dx, c.dz == 0 ? 300 : 0, c.dz, INSTANCE_TURN_TO_VIEW);
    int32_t p[3];
    ASSERT_EQ(DrawModelInstance(view, &m, p, 0), 0) << c.dx;
    // rotation = view x B, B = rows (fz, 0, fx), (0, 4096, 0), (-fx, 0, fz).
    Matrix vm;
    std::memcpy(&vm, view->viewMatrix, sizeof vm);
    const int16_t B[3][3] = {{c.fz, 0, c.fx}, {0, 4096, 0}, {static_cast<int16_t>(-c.fx), 0, c.fz}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        const int32_t e = (vm.m[r][0] * B[0][k] + vm.m[r][1] * B[1][k] + vm.m[r][2] * B[2][k]) >> 12;
        EXPECT_EQ(Rotation().m[r][k], static_cast<int16_t>(e)) << c.dx << " " << r << k;
      }
  }
}

TEST_F(ModelInstanceTest, ScaleAndSlopeShapeTheModelAndTheLightsComeFromTheInstanceOrTheLevel) {
  int32_t p[3];
  ModelInstance m = At(0, 0, 500);
  m.scale[0] = 8192;
  m.shearX = 4096;
  DrawModelInstance(view, &m, p, 0);
  // P = scale (2, 1, 1) then shear: column 0 gains column 1; with the view's 16/15 on row 1.
  EXPECT_EQ(Rotation().m[0][0], 8192);
  EXPECT_EQ(Rotation().m[1][0], static_cast<int16_t>(4369));
  EXPECT_EQ(Rotation().m[1][1], static_cast<int16_t>(4369));
  // Own light: the instance's vectors turned into model axes, its colours, ambient x 16.
  m = At(0, 0, 500, INSTANCE_LIT | INSTANCE_OWN_LIGHT);
  m.lightVectors[0][0] = 4096, m.lightVectors[0][1] = 0;
  Matrix turn;
  BuildRotationMatrix(0, &turn, 1024, 0);  // a quarter turn about y
  std::memcpy(m.matrix, &turn, sizeof turn);
  DrawModelInstance(view, &m, p, 0);
  const GeometryRegisterSet& G = GeometryRegisters;
  EXPECT_EQ(G.lightMatrix.m[0][0], (turn.m[0][0] * 4096) >> 12);
  EXPECT_EQ(G.lightMatrix.m[0][2], (turn.m[0][2] * 4096) >> 12);
  EXPECT_EQ(G.colourMatrix.m[0][0], m.lightColours[0]);
  EXPECT_EQ(G.ambientColour.red, m.ambientColour[0] << 4);
  // The level's words at their ends: the sum of three products past 32 bits is kept in 16.
  for (int16_t& e : m.matrix) e = -32768;
  m.lightVectors[0][0] = m.lightVectors[0][1] = m.lightVectors[0][2] = -32768;
  DrawModelInstance(view, &m, p, 0);
  EXPECT_EQ(G.lightMatrix.m[0][0], static_cast<int16_t>((int64_t{3} << 30) >> 12));
  // Without its own light and with no level light the instance keeps the colours it came with;
  // vector 0 is the global light.
  m = At(0, 0, 500, INSTANCE_LIT);
  m.lightColours[0] = 1234;
  DrawModelInstance(view, &m, p, 0);
  EXPECT_EQ(G.colourMatrix.m[0][0], 1234);
}

TEST_F(ModelInstanceTest, VehiclePartsTakeTheRendererTheirDisplayFlagsAsk) {
  Vehicle own{}, other{};
  own.teleportColour = 0x0000F0;
  own.ghostColour = 0x00F000;
  own.aggressionPalette = 0x30000;
  RacerSlot slot{};
  slot.vehicle = &own;
  view->racer = &slot;
  view->paletteOffset = 0xE0000;
  struct Case {
    uint32_t flags, frozen;
    bool ownView;
    int code;           // 0: nothing drawn
    uint32_t palette;   // added to the palette word 0x7800
    uint32_t colour;    // the packet's colour bytes (lit: 127 x light / 2048)
  } cases[] = {
      {DISPLAY_TELEPORT, 0, true, 0x2E, 15, 0x0000F0},
      {0, 0x200, true, 0x2C, 14, 0},
      {0, 0, true, 0x2C, 0, 0},
      {DISPLAY_GHOST_FADE, 0, false, 0x2E, 15, 0x00F000},
      {DISPLAY_GHOST, 0, true, 0x2E, 1, 0x00F000},
      {DISPLAY_GHOST, 0, false, 0, 0, 0},
      {DISPLAY_AGGRESSION, 0, false, 0x2C, 3, 0},
      {DISPLAY_AGGRESSION | DISPLAY_GHOST_FADE, 0, true, 0x2E, 3, 0x00F000},
      {DISPLAY_AGGRESSION | DISPLAY_GHOST, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    Vehicle& v = c.ownView ? own : other;
    v.displayFlags = c.flags;
    v.teleportColour = own.teleportColour, v.ghostColour = own.ghostColour, v.aggressionPalette = own.aggressionPalette;
    const ModelInstance m = At(0, 0, 500);
    int32_t p[3];
    EXPECT_EQ(DrawVehiclePart(view, &m, &v, p, c.frozen), 0);
    const std::vector<WalkedPacket> packets = Walk();
    if (c.code == 0) {
      EXPECT_TRUE(packets.empty()) << std::hex << c.flags;
      continue;
    }
    ASSERT_EQ(packets.size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(packets[0].code(), c.code) << std::hex << c.flags;
    EXPECT_EQ(packets[0].word(3) >> 16, 0x7800u + c.palette) << std::hex << c.flags;
    if (c.code == 0x2E) EXPECT_EQ(packets[0].word(1) & 0xFFFFFF, c.colour) << std::hex << c.flags;
  }
}

TEST_F(ModelInstanceTest, SoundLevelsAreRaisedNeverLoweredByDistanceAndSide) {
  struct Case {
    int32_t v[3];
    uint16_t left0, right0;
    uint16_t left, right;
    bool reverbWritten;
  } cases[] = {
      {{0, 0, 100}, 0, 0, 8167, 8167, true},
      {{0, 0, 1}, 0, 0, 8191, 8191, true},
      {{0, 0, 0}, 0, 0, 8192, 8192, true},          // at the listener: straight ahead
      {{0, 0, 32768}, 5, 6, 5, 6, false},           // out of hearing: nothing changes
      {{-1000, 0, 0}, 0, 0, 7942, 0, true},         // hard left
      {{0, 0, 100}, 9000, 9000, 9000, 9000, false}, // louder levels stay
      {{1000, 0, 0}, 8000, 0, 8000, 7942, true},    // only the right one rises
  };
  raceArena.views[0].surfaceFlags = 8;
  for (const Case& c : cases) {
    uint16_t left = c.left0, right = c.right0;
    uint8_t reverb = 77;
    AccumulateSoundLevels(&raceArena.views[1], c.v, &left, &right, &reverb);
    EXPECT_EQ(left, c.left) << c.v[0] << "," << c.v[2];
    EXPECT_EQ(right, c.right) << c.v[0] << "," << c.v[2];
    EXPECT_EQ(reverb, c.reverbWritten ? 8 : 77) << "from the first view's surface bits";
  }
}

TEST_F(ModelInstanceTest, TheMarkerFloatsAboveTheVehicleAndGrowsWithItsLevel) {
  Vehicle v{};
  v.body.position[1] = 1000 * 4096;
  v.body.position[2] = 800 * 4096;
  for (int32_t level : {0, 4096}) {
    v.markerLevel = level;
    DrawVehicleEffectModel(view, &v);
    EXPECT_EQ(markerInstance.position[1], (1000 - (level ? 1000 : 200)) * 4096) << level;
    EXPECT_EQ(markerInstance.scale[0], level ? 1536 : 1024);
    EXPECT_EQ(markerInstance.model, kMarkerModel);
    EXPECT_EQ(markerInstance.flags, INSTANCE_LIT);
  }
}

// A gate draws its own part, then its two posts; when its own part is culled nothing is drawn.
TEST_F(ModelInstanceTest, AGateDrawsItsPostsOnlyWhenItsOwnPartIsDrawn) {
  struct Case {
    int32_t gateZ;
    int32_t result;
    size_t packets;
  } cases[] = {{500, 0, 3}, {20000, 1, 0}};
  for (const Case& c : cases) {
    ClearFrameTables(0);
    Gate gate{};
    gate.part3 = At(0, 0, c.gateZ);
    gate.part1 = At(-100, 0, 600);
    gate.part2 = At(100, 0, 600);
    EXPECT_EQ(DrawGate(view, &gate), c.result) << c.gateZ;
    EXPECT_EQ(Walk().size(), c.packets) << c.gateZ;
  }
}

}  // namespace
