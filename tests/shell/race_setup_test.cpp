/*
 * Checks what has to be in place before a race or scene starts: the loading picture and track
 * layout, the vehicle and skill of each racer slot, the views, and the particle effects. The
 * placement tests fill the roster and slots, fix the random seed where a draw matters, call the
 * placement function and read back slots and vehicles. A slot and its vehicle refer to each other,
 * by pointer one way and by slotNumber the other, and both directions have to agree.
 */
#include "game/shell/race_setup.h"

#include <gtest/gtest.h>

#include <set>

#include "game/render/particles.h"
#include "port/renderer.h"
#include "tests/shell/game_state_fixture.h"

namespace {
using RaceSetupTest = RaceFrameFixture;

TEST(RaceSetupTables, LoadingPictureKindAndLayoutNumber) {
  // The rows show an order of precedence. A demo or a fresh start gives 0 even with a chosen
  // vehicle, a chosen vehicle gives 4 whatever follows, and with chosen at -1 the state decides.
  // In state 6 the game type picks the picture: 0 and 1 give 1, 2 gives 2, and 3 and 5 give 3.
  struct Kind {
    bool demo, fresh;
    int32_t chosen, state, split, type, kind;
  } kinds[] = {
      {true, false, 3, 6, 0, 0, 0}, {false, true, 3, 1, 0, 0, 0}, {false, false, 3, 1, 0, 0, 4},
      {false, false, -1, 11, 0, 0, 0}, {false, false, -1, 1, 0, 0, 7}, {false, false, -1, 2, 1, 0, 8},
      {false, false, -1, 6, 0, 0, 1}, {false, false, -1, 6, 0, 1, 1}, {false, false, -1, 6, 0, 2, 2},
      {false, false, -1, 6, 1, 3, 3}, {false, false, -1, 6, 0, 5, 3},
  };
  for (const Kind& k : kinds)
    EXPECT_EQ(LoadingPictureKind(k.demo, k.fresh, k.chosen, k.state, k.split, k.type), k.kind)
        << k.demo << k.fresh << " " << k.chosen << " " << k.state << " " << k.split << " " << k.type;

  // The game type counts in state 6 but not in state 1: type 5 gives layout 4 in the former and 0
  // in the latter.
  struct Layout {
    int32_t state, split, type, layout;
  } layouts[] = {{1, 0, 5, 0}, {2, 1, 0, 2}, {11, 0, 3, 0}, {6, 0, 0, 0}, {6, 1, 1, 1},
                 {6, 0, 2, 3}, {6, 1, 3, 2}, {6, 0, 4, 4}, {6, 0, 5, 4}};
  for (const Layout& l : layouts) EXPECT_EQ(TrackLayoutNumber(l.state, l.split, l.type), l.layout);
}

// A seed whose first draw, masked with 0xFFF, satisfies `want`.
uint32_t SeedFor(bool (*want)(int32_t)) {
  // There is no upper limit on the search, so the condition must be one that some seed can meet.
  for (uint32_t seed = 1;; ++seed) {
    GameSrand(seed);
    if (want(GameRand() & 0xFFF)) {
      // Testing the seed used up its first draw. Seeding again puts the generator back, so the
      // code under test receives that same draw.
      GameSrand(seed);
      return seed;
    }
  }
}

TEST_F(RaceSetupTest, ComputerRacersOfGameTypesZeroAndOne) {
  // The masked draw lies in 0..4095 and picks the favoured slot: 2730 of the values pick slot 1,
  // the next 1365 pick slot 2, and 4095 alone picks slot 3. In game type 1 the favoured racer has
  // skill 2 and the other two get 0 and 1 in slot order; in type 0 all three have skill 0.
  struct Case {
    bool (*draw)(int32_t);
    int32_t type, favoured;
    int32_t skills[3];
  } cases[] = {
      {[](int32_t r) { return r < 2730; }, 1, 1, {2, 0, 1}},
      {[](int32_t r) { return r >= 2730 && r < 4095; }, 1, 2, {0, 2, 1}},
      {[](int32_t r) { return r == 4095; }, 1, 3, {0, 1, 2}},
      {[](int32_t r) { return r == 4095; }, 0, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SetUp();
    raceState = 6;
    gameType = c.type;
    trackIndex = 3;
    racerSlots[0].vehicleIndex = 2;
    racerSlots[0].vehicle = &vehicles[2];
    vehicles[2].slotNumber = 0;  // as the vehicle-choice scene left it
    UnlockRosterVehicles();
    // Called for its side effect on the generator. It comes right before the placement, because a
    // draw in between would use up the value that was searched for.
    SeedFor(c.draw);
    PlaceRacersForRace();
    // The favoured racer takes the best free vehicle first: of the unlocked 0, 1 and 3, vehicle 1
    // has the highest rating.
    EXPECT_EQ(racerSlots[c.favoured].vehicleIndex, 1);
    // A set drops duplicates, so a size of 4 at the end means that no two slots share a vehicle.
    std::set<int32_t> taken;
    for (int s = 0; s < 4; ++s) {
      taken.insert(racerSlots[s].vehicleIndex);
      Vehicle* v = racerSlots[s].vehicle;
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->slotNumber, s);
      EXPECT_NE(v->controlWord & CONTROL_HELD, 0u);
      EXPECT_EQ(v->lap, -1);
      EXPECT_EQ(v->racePosition, -1);
      EXPECT_EQ(v->lapsDone, -1);
      // Slot 0 is the player's and has no expected skill, so the skills array starts at slot 1.
      if (s > 0) {
        EXPECT_EQ(v->computerSkill, c.skills[s - 1]) << "slot " << s;
        EXPECT_EQ(v->aggression, aggressionTable[c.type][3]);
      }
    }
    EXPECT_EQ(taken.size(), 4u);
    EXPECT_EQ(countdownTimer, 50);
    EXPECT_EQ(countdownStep, 5);
  }
}

TEST_F(RaceSetupTest, SplitScreenRacesKeepPlayerTwo) {
  struct Case {
    bool (*draw)(int32_t);
    int32_t favoured;
  } cases[] = {{[](int32_t r) { return r < 4094; }, 2}, {[](int32_t r) { return r >= 4094; }, 3}};
  for (const Case& c : cases) {
    SetUp();
    raceState = 6;
    gameType = 3;
    splitScreen = 1;
    // This value must reach the computer racers directly, where the races of types 0 and 1 read
    // aggressionTable.
    aiAggression = 11;
    racerSlots[0].vehicleIndex = 5;
    racerSlots[0].vehicle = &vehicles[5];
    racerSlots[1].vehicleIndex = 6;
    racerSlots[1].vehicle = &vehicles[6];
    UnlockRosterVehicles();
    SeedFor(c.draw);
    PlaceRacersForRace();
    EXPECT_EQ(racerSlots[1].vehicleIndex, 6);
    EXPECT_EQ(racerSlots[c.favoured].vehicleIndex, 1);
    EXPECT_EQ(racerSlots[c.favoured].vehicle->computerSkill, 2);
    // The computer racers sit in slots 2 and 3, so 5 - favoured names the other one: 5 - 2 = 3 and
    // 5 - 3 = 2.
    EXPECT_EQ(racerSlots[5 - c.favoured].vehicle->computerSkill, 0);
    EXPECT_EQ(racerSlots[2].vehicle->aggression, 11);
  }
}

TEST_F(RaceSetupTest, TheAttractDemoDrawsFourDistinctComputerVehicles) {
  // Several seeds are tried because the vehicles are drawn at random, and a single seed could
  // avoid a clash by luck.
  for (uint32_t seed : {353u, 1u, 99u}) {
    SetUp();
    raceState = 6;
    menuExitCode = -1;
    trackIndex = 1;
    GameSrand(seed);
    PlaceRacersForRace();
    std::set<int32_t> taken;
    for (int s = 0; s < 4; ++s) {
      taken.insert(racerSlots[s].vehicleIndex);
      Vehicle* v = racerSlots[s].vehicle;
      EXPECT_NE(v->controlWord & CONTROL_COMPUTER, 0u);
      EXPECT_EQ(v->computerSkill, 0);
      EXPECT_EQ(v->aggression, aggressionTable[1][1]);
    }
    EXPECT_EQ(taken.size(), 4u);
  }
}

TEST_F(RaceSetupTest, ScenesPlaceTheRosterFirstAndNeverPastTheirPlaces) {
  raceState = 1;
  const int8_t roster[4] = {2, 3, 0, 1};
  for (int p = 0; p < kRosterSize; ++p) {
    vehicleRoster[p] = p < 4 ? roster[p] : -1;
    vehicleRosterIndex[p] = -1;
  }
  // Builds the inverse of the roster: place 0 holds vehicle 2, so vehicleRosterIndex[2] is 0.
  // Vehicle 0 stands at place 2 and is therefore expected at startSlots[2], while vehicle 4, which
  // isn't offered, follows behind the four offered ones.
  for (int p = 0; p < 4; ++p) vehicleRosterIndex[roster[p]] = static_cast<int8_t>(p);
  racerSlots[0].vehicleIndex = 2;
  PlaceRacersForScene();
  EXPECT_EQ(racerSlots[0].vehicle, &vehicles[2]);
  // Place n lies n slots along the route: the offered vehicles in roster order, then the rest.
  EXPECT_EQ(vehicles[2].body.position[2], startSlots[0].position[2]);
  EXPECT_EQ(vehicles[0].body.position[2], startSlots[2].position[2]);
  EXPECT_EQ(vehicles[4].body.position[2], startSlots[4].position[2]);
  EXPECT_EQ(vehicles[15].body.position[2], startSlots[15].position[2]);
  EXPECT_EQ(playersToChoose, 1);

  // A damaged roster: every place offers vehicle 0 and no vehicle has a roster place.
  for (int p = 0; p < kRosterSize; ++p) vehicleRoster[p] = 0;
  splitScreen = 1;
  PlaceRacersForScene();
  EXPECT_EQ(playersToChoose, 2);
}

TEST_F(RaceSetupTest, ViewsOfScenesAndRaces) {
  struct Case {
    int32_t state, map;
    uint16_t camera;
    int32_t sky0, sky1, stateAfter;
  } cases[] = {{1, 15, 8, 2, 2, 1}, {2, 15, 1, 0, 2, 2}, {11, 15, 1, 0, 2, 2}, {6, 3, 1, 0, 0, 6}, {6, 16, 1, 2, 2, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    SetUp();
    raceState = c.state;
    mapNumber = c.map;
    savedGameType = 2;
    // Both views ask for camera mode 1, so the 8 expected in state 1 shows that this scene
    // overrides the player's choice.
    raceArena.views[0].chosenCameraMode = raceArena.views[1].chosenCameraMode = 1;
    SetupViewsAndSound();
    const RaceView& v0 = raceArena.views[0];
    EXPECT_EQ(v0.cameraMode, c.camera);
    EXPECT_EQ(v0.skyId, c.sky0);
    EXPECT_EQ(raceArena.views[1].skyId, c.sky1);
    EXPECT_EQ(v0.cameraCut, 0) << "the camera took the cut it was placed with";
    EXPECT_EQ(v0.cameraSphere[0], 400);
    // The second value is the square of the first, 400 * 400, so the two have to change together.
    EXPECT_EQ(v0.cameraSphere[1], 160000);
    EXPECT_EQ(raceState, c.stateAfter);
    EXPECT_EQ(screenFade, 4096);
    EXPECT_EQ(demoTimer, kDemoTimerStart);
    if (c.state == 1) {
      EXPECT_EQ(gameType, 5);
      EXPECT_EQ(LevelSwitch(5), kSwitchOn);
      EXPECT_EQ(LevelSwitch(4), 1u);
      EXPECT_EQ(switchProgress[5], 1u);
    }
    if (c.state == 6) {
      EXPECT_EQ(vehicles[0].powerUpFlags & 0x300000u, 0x100000u) << "the player arrives at the start";
      EXPECT_EQ(vehicles[0].displayFlags, 32u);
      EXPECT_EQ(voiceStates[7].looping, 1);
    }
  }
}
TEST_F(RaceSetupTest, EffectsOfTheLastRaceLiveOnAndTheSceneKeepsItsTeleportRing) {
  effectsEnabled = 1;
  activeRenderer = RENDERER_D3D;
  ResetEffects();
  const int32_t at[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  CreateParticleEmitter(0, at, still, &teleportPreset);
  const ParticleEmitter* leftOver = activeEmitters;
  ASSERT_NE(leftOver, nullptr);
  const auto count = [] {
    int n = 0;
    for (const ParticleEmitter* e = activeEmitters; e; e = e->next) ++n;
    return n;
  };
  // A race (state 6) starts nothing and keeps the emitter; the scene (state 2) adds the player's
  // teleport ring at its vehicle.
  struct Case {
    // The cases run in this order without a reset between them. The race must leave the count at
    // 1, and the scene then adds one emitter to the same list, giving 2.
    int32_t state, emitters;
  } cases[] = {{6, 1}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    raceState = c.state;
    SetupViewsAndSound();
    EXPECT_EQ(count(), c.emitters);
    bool kept = false;
    // The pointer itself is compared, since the count alone wouldn't notice the old emitter being
    // replaced by a new one.
    for (const ParticleEmitter* e = activeEmitters; e; e = e->next) kept = kept || e == leftOver;
    EXPECT_TRUE(kept);
  }
  bool ringAtPlayer = false;
  // The left-over emitter is excluded because it was made at the origin and would match by
  // accident if the vehicle stood there too.
  for (const ParticleEmitter* e = activeEmitters; e; e = e->next)
    ringAtPlayer = ringAtPlayer || (e != leftOver && e->position[0] == vehicles[0].body.position[0] &&
                                    e->position[2] == vehicles[0].body.position[2]);
  EXPECT_TRUE(ringAtPlayer);
  ResetEffects();
  effectsEnabled = 0;
  activeRenderer = RENDERER_SOFTWARE;
}
}  // namespace
