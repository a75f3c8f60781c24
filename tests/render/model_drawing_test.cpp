// The model renderers: the group walk, the depth key and table entry, the off-screen band and
// facing tests, the lit, pre-lit and glowing colours, the texture words and the packets of every
// kind as the recording back-end gets them.
#include "game/render/model_drawing.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/world_test_support.h"

namespace {

class ModelDrawingTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    PrepareRaceModels();
    // Model space is view space: identity rotation, origin at the camera.
    const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    CopLoadMatrix(CopMatrix::Rotation, identity);
    GeometryRegisters.translation = {0, 0, 0};
  }
  // The model list of one test model (number 73) after the shared ones.
  const ModelRecord* Model(const ModelPlan& plan) {
    std::vector<ModelPlan> models = SharedModels();
    models.push_back(plan);
    Load(LayoutOf({}), models);
    return &modelTable[kSharedModelCount];
  }
  // One light along the view axis of colour `level` on every channel, and an ambient colour.
  void OneLight(int16_t level, int32_t ambient) {
    GeometryRegisterSet& G = GeometryRegisters;
    G.lightMatrix = Matrix{};
    G.lightMatrix.m[0][2] = -4096;  // light 0 shines along +z onto faces turned toward -z
    G.colourMatrix = Matrix{};
    for (int c = 0; c < 3; ++c) G.colourMatrix.m[c][0] = level;
    G.ambientColour = {ambient, ambient, ambient};
  }
};

// Points at (0, 0, z0), (100, 0, z1), (0, 100, z2): facing the camera; normal toward it.
ModelPlan Triangle(int group, const Bytes& entry, int16_t z0 = 300, int16_t z1 = 600, int16_t z2 = 900) {
  PrimitiveListBuilder list;
  list.Add(group, entry);
  return {list.Words(), PackPoints({0, 0, z0, 100, 0, z1, 0, 100, z2, 100, 100, z2}), PackPoints({0, 0, -4096})};
}
const uint16_t kTri[3] = {0, 6, 12};
const uint16_t kQuad[4] = {0, 6, 12, 18};
const uint16_t kNormals[4] = {0, 0, 0, 0};
uint32_t Tex(uint32_t u, uint32_t v, uint32_t high) { return u | v << 8 | high << 16; }

TEST_F(ModelDrawingTest, APolygonSortsAtAQuarterOfItsMeanDepthAndNearOnesAreNotDrawn) {
  struct Case {
    int16_t z0, z1, z2;
    int32_t bias;
    int entry;  // -1: not drawn
  } cases[] = {
      {300, 600, 900, 0, 1 + 37},    // key (1800 / 3) / 4 = 150
      {300, 600, 900, 96, 97 + 37},
      {100, 150, 160, 0, -1},        // no corner beyond the projection distance: key 0
      {100, 150, 900, 0, 1 + 18},    // only one corner divided: key (900 / 3) / 4 = 75
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    const ModelRecord* model = Model(Triangle(1, FlatTriangleEntry(0x20405060, 0, kTri), c.z0, c.z1, c.z2));
    DrawModelPrelit(view, model, c.bias, 0);
    const std::vector<WalkedPacket> packets = Walk();
    if (c.entry < 0) {
      EXPECT_TRUE(packets.empty()) << c.z0;
      continue;
    }
    ASSERT_EQ(packets.size(), 1u) << c.z0;
    EXPECT_EQ(packets[0].entry, c.entry) << c.z0 << " not the largest depth's key";
  }
}

TEST_F(ModelDrawingTest, OffScreenBandAndFacingDecideEveryPolygon) {
  struct Case {
    int16_t x[3], y[3];  // screen positions at depth 160 x 2 (x, y halved)
    bool drawn;
  } cases[] = {
      {{400 - 160, 500 - 160, 395 - 160}, {0, 0, 50}, false},      // all three x >= 390
      {{389 - 160, 600 - 160, 500 - 160}, {0, 0, 50}, true},       // one on the screen's side
      {{-80 - 160, -75 - 160, -70 - 160}, {0, 50, 0}, false},      // all three x <= -70
      {{0, 50, 100}, {0, 0, 0}, true},                             // collinear: area 0
      {{0, 0, 100}, {0, 100, 0}, false},                           // facing away
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    PrimitiveListBuilder list;
    list.Add(1, FlatTriangleEntry(0x20404040, 0, kTri));
    // At depth 320 the projection halves x and y: place the points at twice their screen offset.
    std::vector<int16_t> points;
    for (int k = 0; k < 3; ++k) points.insert(points.end(), {static_cast<int16_t>(2 * c.x[k]), static_cast<int16_t>(2 * c.y[k]), 320});
    const ModelRecord* model = Model({list.Words(), PackPoints(points), PackPoints({0, 0, -4096})});
    DrawModelPrelit(view, model, 0, 0);
    EXPECT_EQ(Walk().size(), c.drawn ? 1u : 0u) << c.x[0];
  }
}

TEST_F(ModelDrawingTest, GroupsNothingReadsAreSteppedOverByTheirCounts) {
  PrimitiveListBuilder list;
  list.Add(2, Bytes(12, 0xFF));
  list.Add(4, Bytes(24, 0xFF));
  list.Add(6, Bytes(12, 0xFF));
  list.Add(6, Bytes(12, 0xFF));
  const uint32_t tex[4] = {Tex(0, 0, 0x7800), Tex(63, 0, 5), Tex(0, 63, 0x3C00), Tex(63, 63, 0)};
  list.Add(15, GouraudTexturedQuadEntry(tex, kNormals, kQuad));
  const ModelRecord* model = Model({list.Words(), PackPoints({0, 0, 300, 100, 0, 300, 0, 100, 300, 100, 100, 300}),
                                    PackPoints({0, 0, -4096})});
  const size_t before = PacketBytesUsed();
  DrawModelPrelit(view, model, 0, 0);
  const std::vector<WalkedPacket> packets = Walk();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].code(), 0x3D) << "the group-15 entry, raw";
  EXPECT_EQ(PacketBytesUsed() - before, 52u);
  // A list of empty groups writes nothing.
  ClearFrameTables(0);
  DrawModelLit(view, Model({PrimitiveListBuilder().Words(), {}, {}}), 0, 0);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(ModelDrawingTest, LitColoursAreTheFaceColourTimesTheLightCappedAt128) {
  struct Case {
    uint32_t face;    // red, green, blue of the entry
    int16_t light;    // colour of light 0
    int32_t ambient;
    uint8_t red;      // the packet's red
  } cases[] = {
      {128, 4096, 0, 128},        // full light: 128 x 4096 / 2048 = 256, held at 128
      {100, 2048, 0, 100},
      {128, 0, 16 << 4, 16},      // ambient only: 16 steps of 16 make 16
      {128, 0, -512, 0},          // below 0 is taken as 0
      {200, 4096, 0, 128},        // 200 computes to 400: 128
      // A level's ambient colour is any 32-bit value: far out of range it still holds the ends.
      {200, 0, -805287936, 0},
      {200, 4096, 0x7FFFFFF0, 128},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    OneLight(c.light, c.ambient);
    DrawModelLit(view, Model(Triangle(1, FlatTriangleEntry(0x20000000u | c.face, 0, kTri))), 0, 0);
    const std::vector<WalkedPacket> packets = Walk();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].bytes[4], c.red) << c.face << " " << c.light;
    EXPECT_EQ(packets[0].code(), 0x20);
  }
  // A textured entry is lit from 127, 127, 127 and keeps its code byte.
  ClearFrameTables(0);
  OneLight(2048, 0);
  const uint32_t tex[3] = {Tex(1, 2, 0x7800), Tex(3, 4, 5), Tex(5, 6, 0x2500)};
  DrawModelLit(view, Model(Triangle(3, FlatTexturedTriangleEntry(tex, 0, kTri))), 0, 0xE0000);
  const std::vector<WalkedPacket> packets = Walk();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].bytes[4], 127);
  EXPECT_EQ(packets[0].code(), 0x25);
  EXPECT_EQ(packets[0].word(3), Tex(1, 2, 0x7800 + 14)) << "palette offset 0xE0000 is palette 14";
  EXPECT_EQ(packets[0].word(5), Tex(3, 4, 5));
  EXPECT_EQ(GetWord(modelTable[kSharedModelCount].primitives + 12, 0), Tex(1, 2, 0x7800)) << "entry unchanged";
}

TEST_F(ModelDrawingTest, PrelitAndGlowingColoursAndCodes) {
  // Pre-lit Gouraud: the stored word, code and all, in every colour.
  const uint16_t n3[3] = {0, 0, 0};
  DrawModelPrelit(view, Model(Triangle(9, GouraudTriangleEntry(0x300A0AC8, n3, kTri))), 0, 0);
  std::vector<WalkedPacket> packets = Walk();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].word(1), 0x300A0AC8u);
  EXPECT_EQ(packets[0].word(3), 0x300A0AC8u);
  EXPECT_EQ(packets[0].word(5), 0x300A0AC8u);
  struct Case {
    uint8_t code;
    bool glow;
    uint32_t page;     // stored page word
    uint8_t expectedCode;
    uint32_t expectedPage;
  } cases[] = {
      {0x24, false, 5, 0x25, 5},
      {0x26, false, 5, 0x27, 5},
      {0x25, true, 5, 0x26, 5 | 0x20},                    // mode 0 glows in mode 1
      {0x24, true, 5 | 0x40, 0x26, 5 | 0x60},             // mode 2 in mode 3
      {0x24, true, 5 | 0x20, 0x26, 5 | 0x20},             // mode 1 stays
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    const uint32_t tex[3] = {Tex(1, 2, 0x7800), Tex(3, 4, c.page), Tex(5, 6, uint32_t{c.code} << 8)};
    const ModelRecord* model = Model(Triangle(3, FlatTexturedTriangleEntry(tex, 0, kTri)));
    if (c.glow)
      DrawModelGlow(view, model, 0, 0xF0000, 0x102030);
    else
      DrawModelPrelit(view, model, 0, 0);
    packets = Walk();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].code(), c.expectedCode);
    EXPECT_EQ(packets[0].word(5) >> 16, c.expectedPage);
    if (c.glow) {
      EXPECT_EQ(packets[0].word(1), 0x26102030u) << "the glow colour, modulating";
      EXPECT_EQ(packets[0].word(3) >> 16, 0x7800u + 15);
    }
  }
  // Glowing draws only textured groups.
  ClearFrameTables(0);
  DrawModelGlow(view, Model(Triangle(1, FlatTriangleEntry(0x20405060, 0, kTri))), 0, 0, 0xFFFFFF);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(ModelDrawingTest, EveryDrawnGroupReachesItsExportWithItsLayout) {
  // The all-groups box in front of the camera, turned so that its top, front and left show.
  const ModelRecord* model = Model(AllGroupsModel(60, 60, 60, 0x406080, kVehiclePalette, kVehiclePage));
  Matrix m;
  BuildRotationMatrix(300, &m, 400, 0);
  CopLoadMatrix(CopMatrix::Rotation, &m.m[0][0]);
  GeometryRegisters.translation = {0, 0, 400};
  DrawModelPrelit(view, model, 0, 0);
  std::set<std::string> exports;
  for (const std::string& line : Recorded()) exports.insert(line.substr(0, line.find(' ')));
  // Three faces face the camera and the fin shows one side.
  EXPECT_GE(exports.size(), 3u);
  for (const std::string& name : exports)
    EXPECT_TRUE(name == "DrawGouraudTexture4" || name == "DrawFlatTexture4" || name == "DrawGouraud4" ||
                name == "DrawFlat4" || name == "DrawGouraud" || name == "DrawFlat" || name == "DrawFlatTexture" ||
                name == "DrawGouraudTexture")
        << name;
}

}  // namespace
