/*
 * Steps animated objects, their switches and their riders through known frames and checks the
 * exact key, frame and pose reached. An object walks its keys in UpdateAnimatedObjects, may wait
 * for a word in the switch table, and passes its pose to the boxes and scenery that name it by
 * index. The fixture owns all four tables as vectors, and Bind publishes them through levelTables,
 * so it has to be called again whenever a vector is replaced. Most expectations follow from
 * TwoKeys, whose keys last two frames each.
 */
#include "game/sim/level_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle_state.h"
#include "game/world/vehicle_records.h"

namespace {

void Identity(int16_t m[9]) {
  // Entries 0, 4 and 8 are the diagonal, and 4096 stands for 1.0.
  for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 4096 : 0;
}

// A level of its own: objects, switches and the riders that name the objects.
class LevelObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sized to the minimum so that the fixed indices used by the tests, up to 130, are within the
    // table.
    switches.assign(kSwitchTableMinimum, 0);
    levelTables = LevelTables{};
    Bind();
    ticksElapsed = 1;
    timeStopActive = 0;
    chosenVehicle = -1;
  }
  void TearDown() override { levelTables = LevelTables{}; }
  void Bind() {
    levelTables.switchTable = {static_cast<int32_t>(switches.size()), reinterpret_cast<uint8_t*>(switches.data())};
    levelTables.animatedObjects = {static_cast<int32_t>(objects.size()), reinterpret_cast<uint8_t*>(objects.data())};
    levelTables.collisionBoxes = {static_cast<int32_t>(boxes.size()), reinterpret_cast<uint8_t*>(boxes.data())};
    levelTables.sceneryInstances = {static_cast<int32_t>(scenery.size()), reinterpret_cast<uint8_t*>(scenery.data())};
  }
  // Two keys of two frames each from the base (0, 0, 0): key 0 to x = 4096, key 1 to x = 8192.
  static AnimatedObject TwoKeys(int8_t mode, uint16_t switchIndex) {
    AnimatedObject a{};
    // initialMode keeps the mode to return to, since a walk that ends overwrites mode with
    // kObjectStopped.
    a.initialMode = a.mode = mode;
    a.direction = 1;
    a.keyCount = 2;
    a.switchIndex = switchIndex;
    a.flags = kObjectMoves;
    for (int k = 0; k < 2; ++k) {
      a.keys[k].duration = 2;
      a.keys[k].position[0] = (k + 1) * 4096;
    }
    Identity(a.baseMatrix);
    Identity(a.currentMatrix);
    return a;
  }
  std::vector<uint32_t> switches;
  std::vector<AnimatedObject> objects;
  std::vector<CollisionBox> boxes;
  std::vector<SceneryInstance> scenery;
};

// The state after one tick; frame is read from the key that is current at that time.
struct Step {
  int key, frame, direction, mode;
};

TEST_F(LevelObjectsTest, ObjectsWalkTheirKeysInEveryMode) {
  struct Case {
    const char* name;
    int8_t mode;
    uint16_t switchIndex;
    uint16_t endDelay;
    std::vector<Step> ticks;
  } cases[] = {
      {"loop", kObjectLoop, 0xFFFF, 0, {{0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}}},
      {"back and forth without a switch: no pause at either end",
       kObjectBackAndForth,
       0xFFFF,
       0,
       {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, -1, 1}, {1, 1, -1, 1}, {0, 2, -1, 1}, {0, 1, -1, 1},
        {0, 0, 1, 1}, {0, 1, 1, 1}}},
      {"once: stops at its end",
       kObjectOnce,
       0xFFFF,
       0,
       {{0, 1, 1, 2}, {1, 0, 1, 2}, {1, 1, 1, 2}, {1, 2, 1, 2}, {1, 2, 1, -1}, {1, 2, 1, -1}}},
      {"there and back: stops once home",
       kObjectThereAndBack,
       0xFFFF,
       0,
       {{0, 1, 1, 3}, {1, 0, 1, 3}, {1, 1, 1, 3}, {1, 2, -1, 3}, {1, 1, -1, 3}, {0, 2, -1, 3}, {0, 1, -1, 3},
        {0, 0, -1, 3}, {0, 0, -1, -1}, {0, 0, -1, -1}}},
      {"back and forth on a switch: waits its end delay at the end",
       kObjectBackAndForth,
       7,
       2,
       {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 1}, {1, 2, 1, 1}, {1, 2, 1, 1}, {1, 2, -1, 1},
        {1, 1, -1, 1}, {0, 2, -1, 1}, {0, 1, -1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}}},
  };
  // Going forwards, a full key hands over to frame 0 of the next, and going back, frame 0 hands
  // over to frame 2 of the one before; both name the same pose. At the far end the last key holds
  // frame 2. A one-way walk stops on the tick after arriving, not on arrival.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects = {TwoKeys(c.mode, c.switchIndex)};
    // With a delay of 2 the object arrives on tick 4, waits through ticks 5 and 6 and turns on
    // tick 7. Its start delay is 0, so it leaves home again without a pause.
    objects[0].endDelay = c.endDelay;
    switches[7] = kSwitchOn;  // latched on: triggers every frame
    Bind();
    for (size_t t = 0; t < c.ticks.size(); ++t) {
      UpdateAnimatedObjects();
      const AnimatedObject& a = objects[0];
      const Step& e = c.ticks[t];
      SCOPED_TRACE("tick " + std::to_string(t + 1));
      EXPECT_EQ(a.currentKey, e.key);
      EXPECT_EQ(a.keys[a.currentKey].currentFrame, e.frame);
      EXPECT_EQ(a.direction, e.direction);
      EXPECT_EQ(a.mode, e.mode);
    }
  }
}

TEST_F(LevelObjectsTest, SwitchesAgeAndTrigger) {
  struct Case {
    const char* name;
    uint32_t word;
    std::vector<int> touched;   // per frame
    std::vector<int> triggers;  // after that frame's ageing
  } cases[] = {
      {"plain, touched once: the next frame only", 0, {1, 0, 0}, {1, 0, 0}},
      {"plain, touched every frame", 0, {1, 1, 1}, {1, 1, 1}},
      {"edge: once per touch", 2, {1, 1, 1, 0, 1}, {1, 0, 0, 0, 1}},
      {"latched: keeps triggering", 1, {1, 0, 0}, {1, 1, 1}},
      {"an odd state counts as plain", 9, {1, 0}, {1, 0}},
      {"on stays on", kSwitchOn, {0, 0}, {1, 1}},
  };
  Vehicle racer{};
  racer.slotNumber = 2;
  // Each frame touches first, then ages, then tests. Ageing moves this frame's touches into the
  // place of the last ones, so a plain switch triggers while it is touched, and an edge switch
  // only if the frame before had no touch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    switches[30] = c.word;
    for (size_t f = 0; f < c.touched.size(); ++f) {
      if (c.touched[f]) TouchSwitch(&racer, 30);
      AgeSwitches();
      EXPECT_EQ(SwitchTriggers(switches[30]), c.triggers[f] != 0) << "frame " << f;
    }
  }
  switches[31] = kSwitchOn;
  AgeSwitches();
  EXPECT_EQ(switches[31], kSwitchOn);
  TouchSwitch(&racer, 32);
  AgeSwitches();
  // Racer 2 is bit 2, value 4, and ageing has moved it to the top four bits.
  EXPECT_EQ(switches[32] >> 28, 4u) << "the last touches are the racers' bits";
  switches[33] = 0x02410002;
  // The range includes its upper end, as 33 is cleared. The touch bits go and the state in the low
  // bits stays.
  ClearSwitchRange(32, 33);
  EXPECT_EQ(switches[33], 2u) << "the state stays";
  // This is the first index beyond the table; the call must return without writing.
  TouchSwitch(&racer, kSwitchTableMinimum);  // past the table: nothing
}

TEST_F(LevelObjectsTest, ASwitchStartsAnObjectAfterItsStartDelay) {
  objects = {TwoKeys(kObjectBackAndForth, 7)};
  objects[0].startDelay = 3;
  Bind();
  UpdateAnimatedObjects();  // the switch is off: the object waits, its delay armed
  EXPECT_EQ(objects[0].countdown, 3);
  EXPECT_EQ(objects[0].keys[0].currentFrame, 0);
  switches[7] = kSwitchOn;
  // The countdown of 3 runs out on the third triggered frame, and the object takes its first step
  // in that same frame.
  for (int t = 1; t <= 3; ++t) {
    UpdateAnimatedObjects();
    bool left = t == 3;
    EXPECT_EQ(objects[0].keys[0].currentFrame, left ? 1 : 0) << t;
    EXPECT_EQ(objects[0].flags & (kObjectTriggered | kObjectLeftStart | kObjectAdvanced),
              left ? kObjectTriggered | kObjectLeftStart | kObjectAdvanced : 0)
        << t;
  }
  UpdateAnimatedObjects();
  EXPECT_EQ(objects[0].flags & kObjectTriggered, 0) << "the flags are rebuilt every frame";
}

TEST_F(LevelObjectsTest, ElapsedTicksAndFreezes) {
  objects = {TwoKeys(kObjectLoop, 0xFFFF), TwoKeys(kObjectLoop, 0xFFFF)};
  objects[1].flags |= kObjectCarriesBox;
  Bind();
  // Three ticks in one update must give the same result as three updates: (0,1), (1,0), (1,1).
  ticksElapsed = 3;
  UpdateAnimatedObjects();
  EXPECT_EQ(objects[0].currentKey, 1);
  EXPECT_EQ(objects[0].keys[1].currentFrame, 1);
  EXPECT_EQ(objects[0].flags & kObjectAdvanced, kObjectAdvanced);
  EXPECT_EQ(objects[1].currentKey, 1);
  timeStopActive = 1;
  // From (1,1) three more ticks lead through (0,0) and (0,1) to (1,0), so frame 0 of key 1 is
  // proof of movement.
  UpdateAnimatedObjects();
  EXPECT_EQ(objects[0].keys[1].currentFrame, 0) << "scenery moves on in a time stop: round to key 1 again";
  EXPECT_EQ(objects[1].keys[1].currentFrame, 1) << "a vehicle carrier stands";
  EXPECT_EQ(objects[1].flags & kObjectCarriesBox, kObjectCarriesBox);
  timeStopActive = 0;
  // A chosen vehicle holds carriers still just as a time stop does, even with timeStopActive off.
  chosenVehicle = 4;
  UpdateAnimatedObjects();
  EXPECT_EQ(objects[1].keys[1].currentFrame, 1);
}

TEST_F(LevelObjectsTest, RidersTakeTheLastPoseAndTheObjectTheNext) {
  AnimatedObject a = TwoKeys(kObjectLoop, 0xFFFF);
  a.flags = kObjectMoves | kObjectTurns;
  a.keys[0].angles[1] = 1024;  // a quarter turn about y over key 0
  a.keys[0].currentFrame = 1;  // half-way along key 0
  a.currentPosition[0] = 1000;
  objects = {a};
  CollisionBox box{};
  box.animatedObject = 0;
  SceneryInstance first{}, second{};
  first.animatedObject = second.animatedObject = 0;
  boxes = {box};
  scenery = {first, second};
  Bind();

  // Order matters: a rider copies the object's pose first, and only then is the object moved to
  // its new one. Boxes are therefore one pose behind the scenery, which is moved after them.
  MoveAnimatedBoxes();
  EXPECT_EQ(boxes[0].model.position[0], 1000) << "the box shows the previous pose";
  EXPECT_EQ(boxes[0].model.matrix[0], 4096);
  // Frame 1 of 2 gives half of 4096. The angle is halved too: 512 of 4096 to a full turn, or 45
  // degrees.
  EXPECT_EQ(objects[0].currentPosition[0], 2048);
  EXPECT_EQ(objects[0].motion[0], (2048 - 1000) / 4);
  EXPECT_EQ(objects[0].currentMatrix[0], 2896) << "an eighth of a turn: cos 45";
  EXPECT_EQ(objects[0].currentMatrix[2], 2896);
  EXPECT_EQ(objects[0].turn[0], 2896) << "this frame's turn from the identity";
  EXPECT_EQ(boxes[0].worldToLocal[0], 4096);

  MoveAnimatedScenery();
  EXPECT_EQ(scenery[0].model.position[0], 2048) << "later riders see the new pose";
  EXPECT_EQ(scenery[1].model.matrix[2], 2896);
  // The scenery pass works out the same pose again, so the difference from the last one is 0.
  // Whoever needs the motion must read it before another rider of the same object is moved.
  EXPECT_EQ(objects[0].motion[0], 0) << "the last rider leaves the motion";

  // With no frames there is no fraction of the key to work out, and a division by the duration
  // would be by zero.
  objects[0].keys[0].duration = 0;
  objects[0].currentPosition[0] = 77;
  MoveAnimatedScenery();
  EXPECT_EQ(objects[0].currentPosition[0], 77) << "a key of no frames holds the pose";
}

TEST_F(LevelObjectsTest, FinishResetAndClassify) {
  objects = {TwoKeys(kObjectThereAndBack, 100), TwoKeys(kObjectOnce, 101), TwoKeys(kObjectLoop, 130)};
  objects[1].keys[1].angles[2] = 300;
  Bind();
  switches[100] = kSwitchOn;
  switches[101] = 1;  // armed, not on
  // The two numbers are a range of switch indices. Object 0 jumps to its end because switch 100 is
  // on, object 1 is left alone because 101 is not, and object 2's switch 130 is outside the range.
  FinishAnimatedObjects(99, 114);
  EXPECT_EQ(objects[0].mode, kObjectStopped);
  EXPECT_EQ(objects[0].currentKey, 1);
  EXPECT_EQ(objects[0].keys[1].currentFrame, 2);
  EXPECT_EQ(objects[1].mode, kObjectOnce);

  // Reset must also turn the object forwards again; still facing home at key 0, frame 0, it would
  // not set off in the update below.
  objects[0].direction = -1;  // stopped facing home, as a finished there-and-back walk is
  ResetAnimatedObjects(99, 114);
  EXPECT_EQ(objects[0].mode, kObjectThereAndBack);
  EXPECT_EQ(objects[0].currentKey, 0);
  EXPECT_EQ(objects[0].keys[0].currentFrame, 0);
  switches[100] = 0;
  // Frees the object from its switch, so the next update moves it without a trigger.
  objects[0].switchIndex = 0xFFFF;
  UpdateAnimatedObjects();
  EXPECT_EQ(objects[0].keys[0].currentFrame, 1) << "a restarted object sets off again";
  EXPECT_EQ(objects[2].mode, kObjectLoop);

  EXPECT_EQ(ClassifyAnimatedObject(0), kObjectMoves);
  // A single key with an angle is enough to make the object a turning one.
  EXPECT_EQ(ClassifyAnimatedObject(1), kObjectMoves | kObjectTurns);
  objects[2].keys[0].position[0] = objects[2].keys[1].position[0] = 0;
  EXPECT_EQ(ClassifyAnimatedObject(2), 0);
  objects[2].keyCount = 200;  // more keys than the record holds are not read
  EXPECT_EQ(ClassifyAnimatedObject(2), 0);
  // There are three objects, so index 5 is out of range and yields no flags.
  EXPECT_EQ(ClassifyAnimatedObject(5), 0);

  CollisionBox box{};
  box.animatedObject = 2;
  boxes = {box};
  Bind();
  // Goes from the boxes to the objects they name, which is how UpdateAnimatedObjects later knows
  // whom to hold still in a time stop.
  MarkBoxCarriers();
  EXPECT_EQ(objects[2].flags & kObjectCarriesBox, kObjectCarriesBox);
}

}  // namespace
