// Vehicles: body, wheels, chains and their end models, dust, the shadow and the sound levels.
#include "game/render/model_instances.h"
#include "game/render/vehicle_drawing.h"
#include "game/sim/random.h"
#include "game/world/vehicle_records.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/world_test_support.h"

namespace {

// Draws a posed vehicle into the view's depth-sort table and checks the packets that land there by
// their code: 0x50 for chain segments, 0x2F for the shadow, 0x2A for dust. SetUp builds the world
// and calls Place, which resets the vehicle and its one effect; a test then sets the fields it
// needs, draws and counts. ClearFrameTables empties the table between draws, so that a count
// covers one draw only.
class VehicleDrawingTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::vector<ModelPlan> models = MakeWorldTrackModels(0);
    // The layout is given no tiles or mesh blocks, and the models must be in modelTable before the
    // race models are prepared.
    Load(LayoutOf({}), models);
    PrepareRaceModels();
    view->coneEdgeLength = 256;
    blendingEnabled = 1;
    ResetGameRandom();
    // Overrides the base fixture's camera at the origin: 600 units behind the vehicle and 150
    // above it (negative y is up), pitched down 200/4096 of a turn, about 17.6 degrees.
    PlaceCamera(0, -150, -600, 0, -200);
    Place(0, 0, 0);
  }
  // Vehicle 0 standing at (x, y, z) with its wheels on the ground and one effect of six segments.
  void Place(int32_t x, int32_t y, int32_t z) {
    // Wipes whatever an earlier case set, so a test must call Place before it sets speed, flags or
    // surfaces.
    v = Vehicle{};
    v.body = MakeInstance(0, x * 4096, y * 4096, z * 4096, INSTANCE_LIT);
    static const int16_t kMounts[4][3] = {{-60, 0, 90}, {60, 0, 90}, {-60, 0, -90}, {60, 0, -90}};
    for (int w = 0; w < 4; ++w) {
      WheelState& wheel = v.wheels[w];
      wheel.model = MakeInstance(w < 2 ? 1 : 2, (x + kMounts[w][0]) * 4096, (y + 10) * 4096, (z + kMounts[w][2]) * 4096,
                                 INSTANCE_LIT);
      wheel.groundY = (y + 40) * 4096;
      wheel.flags = WHEEL_ON_GROUND;
      // The surface class sits in the top four bits, so this is class 1.
      wheel.surface = 1 << 12;
    }
    effect = AttachedEffect{};
    effect.mount[0] = 30, effect.mount[1] = -25, effect.mount[2] = -80;
    const int16_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    std::memcpy(effect.baseMatrix, identity, sizeof identity);
    effect.segmentCount = 6;
    effect.segmentLength = 20;
    effect.model = MakeInstance(48, 0, 0, 0, INSTANCE_LIT);
    effect.colour = 0x50282828;
    v.effects = &effect;
  }
  // Walk only reads the links, so counting can be repeated on the same table.
  int Count(uint8_t code) {
    int n = 0;
    for (const WalkedPacket& p : Walk()) n += p.code() == code;
    return n;
  }
  Vehicle v;
  AttachedEffect effect;
};

TEST_F(VehicleDrawingTest, AVisibleVehicleDrawsBodyWheelsChainShadowAndIsHeard) {
  DrawVehicle(view, &v);
  EXPECT_GT(Walk().size(), 10u);
  EXPECT_EQ(Count(0x50), 6) << "six chain segments";
  EXPECT_EQ(Count(0x2F), 1) << "the shadow";
  EXPECT_GT(v.soundLeft, 0);
  // The end model sits at the chain's tip: straight up six segments of 20 from the mount.
  EXPECT_EQ(effect.model.position[0], 30 * 4096);
  EXPECT_EQ(effect.model.position[1], (-25 - 120) * 4096);
  EXPECT_EQ(effect.model.position[2], -80 * 4096);
  // The shadow's texture is the shadow model's first quad, subtracting.
  for (const WalkedPacket& p : Walk()) {
    if (p.code() != 0x2F) continue;
    // The shadow model is entry 49, and its first quad's words start 28 bytes into the primitive
    // data.
    const uint8_t* quad = modelTable[49].primitives + 28;
    EXPECT_EQ(p.word(3), GetWord(quad, 0));
    // Bit 22 is bit 6 of the page half-word, which selects the subtracting blend.
    EXPECT_EQ(p.word(5), GetWord(quad, 1) | 0x400000);
    // The code fills the top byte and the colour below it is zero.
    EXPECT_EQ(p.word(1), 0x2F000000u);
  }
}

TEST_F(VehicleDrawingTest, ACulledBodyDrawsNothingButStillSetsItsSound) {
  // The camera stands at z = -600 facing +z, so the vehicle is 2400 units behind it.
  Place(0, 0, -3000);  // behind the camera
  DrawVehicle(view, &v);
  EXPECT_TRUE(Walk().empty());
  EXPECT_GT(v.soundLeft, 0);
  EXPECT_GT(v.soundRight, 0);
}

TEST_F(VehicleDrawingTest, DustNeedsSpeedGroundAndASurfaceAndComesOnlyFromTheRearWheels) {
  // The first two rows bracket the class 1 threshold: 32767 gives none, 32768 does. Classes 7 and
  // 8 need 16384, or 8192 with control bit 0x100. Rows that expect no dust keep class 1 under the
  // grounded front wheels, so dust from those would fail at 40000.
  struct Case {
    int32_t speed;
    uint32_t control;
    int surface;
    uint32_t wheelFlags;
    int frontSurface;   // the front wheels' class (never dust)
    bool dust;
  } cases[] = {
      {32767, 0, 1, WHEEL_ON_GROUND, 1, false},
      {32768, 0, 1, WHEEL_ON_GROUND, 1, true},
      {16384, 0, 7, WHEEL_ON_GROUND, 0, true},       // classes 7 and 8 at half the speed
      {8192, 0x100, 8, WHEEL_ON_GROUND, 0, true},    // and a quarter with the spin turn
      {8192, 0, 8, WHEEL_ON_GROUND, 0, false},
      {40000, 0, 0, WHEEL_ON_GROUND, 1, false},      // class 0
      {40000, 0, 11, WHEEL_ON_GROUND, 1, false},     // class 11 and above
      {40000, 0, 1, WHEEL_ON_GROUND | WHEEL_ON_BOX, 1, false},
      {40000, 0, 1, 0, 1, false},                    // in the air
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    Place(0, 0, 0);
    v.speed = c.speed;
    v.controlWord = c.control;
    v.velocity[2] = 200 * 4096;
    for (int w = 0; w < 4; ++w) {
      v.wheels[w].surface = static_cast<uint16_t>((w < 2 ? c.frontSurface : c.surface) << 12);
      v.wheels[w].flags = w < 2 ? WHEEL_ON_GROUND : c.wheelFlags;
    }
    DrawVehicle(view, &v);
    EXPECT_EQ(Count(0x2A) > 0, c.dust) << c.speed << " class " << c.surface;
  }
  // A frozen vehicle throws none; the spin turn makes up to 32 a wheel.
  ClearFrameTables(0);
  v.powerUpFlags = 0x200;
  v.speed = 90000;
  DrawVehicle(view, &v);
  EXPECT_EQ(Count(0x2A), 0);
}

TEST_F(VehicleDrawingTest, ShadowsNeedBlendingAndNoTeleport) {
  struct Case {
    int32_t blending;
    uint32_t display;
    int shadows;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {1, DISPLAY_TELEPORT, 0}};
  for (const Case& c : cases) {
    ClearFrameTables(0);
    // This is a global; SetUp sets it back to 1 for the next test.
    blendingEnabled = c.blending;
    v.displayFlags = c.display;
    v.teleportColour = 0x202020;
    DrawVehicle(view, &v);
    EXPECT_EQ(Count(0x2F), c.shadows) << c.blending << " " << c.display;
  }
}

TEST_F(VehicleDrawingTest, PulsesColourTheirSegmentsRandomWhenAskedGreyWhenFrozen) {
  effect.pulseActive = 1;
  effect.pulseSegment = 3;
  effect.pulseColour = 0x0000FF;
  DrawAttachedEffect(view, &v, &effect, 0, 0);
  std::vector<uint32_t> starts, ends;
  std::vector<WalkedPacket> lines;
  for (const WalkedPacket& p : Walk())
    if (p.code() == 0x50) lines.push_back(p);
  ASSERT_EQ(lines.size(), 6u);
  int pulsed = 0;
  // Word 1 holds the colour of a line's start and word 3 that of its end, so both ends of all six
  // lines are checked.
  for (const WalkedPacket& p : lines) pulsed += (p.word(1) == 0x500000FFu) + (p.word(3) == 0x500000FFu);
  EXPECT_EQ(pulsed, 2) << "the end of segment 2 and the start of segment 3";
  // Random colours, one per drawn segment; grey (85) when frozen.
  ClearFrameTables(0);
  effect.pulseColour = 0x800000FF;
  DrawAttachedEffect(view, &v, &effect, 0, 0);
  ClearFrameTables(0);
  // The pulse colour still asks for random, so grey here shows that the frozen bit 0x200 wins.
  DrawAttachedEffect(view, &v, &effect, 0x200, 0);
  int grey = 0;
  for (const WalkedPacket& p : Walk())
    if (p.code() == 0x50) grey += (p.word(1) == 0x50555555u) + (p.word(3) == 0x50555555u);
  EXPECT_EQ(grey, 2);
}

TEST_F(VehicleDrawingTest, TheFlashReplacesOnlyTheFirstEffectsEndModel) {
  // Copied before the link is set: the other way round, second.next would point to itself and the
  // list would never end.
  AttachedEffect second = effect;
  effect.next = &second;
  v.flashLevel = 4096;
  DrawVehicle(view, &v);
  const size_t withFlash = Walk().size();
  ClearFrameTables(0);
  v.flashLevel = 0;
  DrawVehicle(view, &v);
  const size_t without = Walk().size();
  EXPECT_GT(without, withFlash) << "one end model more";
  ClearFrameTables(0);
  DrawAttachedEffect(view, &v, &second, 0, 1);
  const size_t secondAlone = Walk().size();
  // The chain accounts for six packets, so anything beyond them shows that more than the segments
  // was drawn.
  EXPECT_GT(secondAlone, 6u) << "the later effects keep theirs";
}

}  // namespace
