#include "game/frontend/race_hud.h"

#include <gtest/gtest.h>

#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/sim/game_sound.h"
#include "game/sim/track_records.h"
#include "port/config_files.h"
#include "tests/frontend/hud_fixture.h"

namespace {
// A packet of the probe reduced to what the panels decide: code, first corner, colour and the
// sprite's texture corner.
struct Drawn {
  int code;
  std::pair<int, int> corner;
  uint32_t colour;
  bool operator==(const Drawn&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << "{0x" << std::hex << d.code << std::dec << ", (" << d.corner.first << ", " << d.corner.second
            << "), 0x" << std::hex << d.colour << std::dec << "}";
}

// In link order (the order the panel drew them).
std::vector<Drawn> Drawing() {
  std::vector<Drawn> out;
  for (const ProbedPacket& p : ProbeOverlay()) out.insert(out.begin(), {p.code, p.points.at(0), p.colours.at(0)});
  return out;
}

class RaceHudTest : public ::testing::Test {
 protected:
  void Start(int split) {
    LoadHudData(split);
    for (int s = 0; s < 4; ++s) {
      racerSlots[s].vehicle = &vehicles[s];
      racerSlots[s].vehicleIndex = s;
      vehicles[s].slotNumber = s;
      vehicles[s].hudLevel = 4096;
      vehicles[s].comboIndex = -1;
      vehicles[s].comboPulse[1] = 1;
      vehicles[s].lapsDone = 0;
      vehicles[s].racePosition = static_cast<int16_t>(s);
    }
    for (int v = 0; v < 2; ++v) {
      raceArena.views[v].racer = &racerSlots[v];
      raceArena.views[v].slotNumber = v;
    }
    raceState = 7;
    ticksElapsed = 1;
  }
  RaceView* View(int v) { return &raceArena.views[v]; }
};

constexpr uint32_t kOrange = 255 | 127 << 8;
constexpr uint32_t kPositionGreen = 168 << 8;

TEST_F(RaceHudTest, PanelsPerViewAndGameType) {
  struct Case {
    const char* what;
    int split, view;
    void (*draw)(RaceView*);
    std::vector<Drawn> expected;
  } cases[] = {
      // Lap caption and number, one view and each view of a split screen.
      {"laps, one view", 0, 0, DrawLapCounter, {{0x2C, {11, 9}, kOrange}, {0x2E, {23, 37}, kOrange}}},
      {"laps, view 0 of two", 1, 0, DrawLapCounter, {{0x2C, {11, 9}, kOrange}, {0x2E, {23, 37}, kOrange}}},
      {"laps, view 1 of two", 1, 1, DrawLapCounter, {{0x2C, {11, 133}, kOrange}, {0x2E, {23, 161}, kOrange}}},
      // Position caption and number (racer 1 lies second).
      {"points, view 1 of two", 1, 1, DrawPointsPanel,
       {{0x2C, {275, 133}, 127 | 255 << 8 | 127 << 16}, {0x2E, {287, 161}, kPositionGreen}}},
      {"points, one view", 0, 0, DrawPointsPanel,
       {{0x2C, {275, 9}, 127 | 255 << 8 | 127 << 16}, {0x2E, {287, 37}, kPositionGreen}}},
  };
  for (const Case& c : cases) {
    Start(c.split);
    c.draw(View(c.view));
    EXPECT_EQ(Drawing(), c.expected) << c.what;
    for (const ProbedPacket& p : ProbeOverlay())
      if (p.code == 0x2E) EXPECT_TRUE(p.texture[1] & HUD_ADDITIVE_PAGE) << c.what;
  }
}

TEST_F(RaceHudTest, SplitScreenHudDrawsBothPointsPanelsBeforeTheSecondPowerUpPanel) {
  // Offline type 3 and network type 4: points (views 0 and 1), power-ups (view 1), laps (view 1),
  // and offline the progress markers, after view 0's power-ups and laps.
  for (int net : {0, 1}) {
    SCOPED_TRACE(net);
    const auto start = [&] {
      Start(1);
      gameType = net ? 4 : 3;
      netGameActive = net;
      vehicles[1].activePowerUps[0] = 0xC0;  // an icon in view 1's power-up panel
    };
    start();
    DrawPowerUpPanel(View(0));
    DrawLapCounter(View(0));
    DrawPointsPanel(View(0));
    DrawPointsPanel(View(1));
    DrawPowerUpPanel(View(1));
    DrawLapCounter(View(1));
    if (!net) DrawProgressMarkers(1);
    const std::vector<Drawn> expected = Drawing();
    start();
    DrawPowerUpPanel(View(0));
    DrawLapCounter(View(0));
    DrawPointsPanel(View(0));
    DrawPowerUpPanel(View(1));
    DrawPointsPanel(View(1));
    DrawLapCounter(View(1));
    if (!net) DrawProgressMarkers(1);
    const std::vector<Drawn> swapped = Drawing();
    ASSERT_NE(expected, swapped) << "the two orders must be told apart";
    start();
    DrawHud();
    EXPECT_EQ(Drawing(), expected);
  }
  netGameActive = 0;
  gameType = 0;
}

TEST_F(RaceHudTest, PowerUpIconsFlyInAndTheComboPulses) {
  Start(0);
  Vehicle& v = vehicles[0];
  v.activePowerUps[0] = 0xC0;          // time stop: row 1 of three gates
  v.activePowerUps[1] = 0x8;           // speed-up level 2
  v.powerUpIconTimers[1] = 25;         // just won: at the place of the combo's last gate
  v.comboIndex = 3;                    // colours 6, 1, 4
  v.comboGatesLeft = 2;                // two passed
  v.comboPulse[0] = 0;
  DrawPowerUpPanel(View(0));
  std::vector<Drawn> d = Drawing();
  ASSERT_EQ(d.size(), 5u);
  // Held icons from the newest slot: k = 1 (speed-up 13) at slot 296, then k = 0 (time stop 15)
  // flying in from 24 x 3 = 72.
  auto centreX = [](const Drawn& x) { return x.corner.first + 8; };
  EXPECT_EQ(centreX(d[0]), 296);
  EXPECT_EQ(centreX(d[1]), 72);
  EXPECT_EQ(v.powerUpIconTimers[1], 24);
  // Passed gates 6 and 1 (sprites 5 and 0), then the next gate 4 + 5 at the pulse's phase 1.
  EXPECT_EQ(centreX(d[2]), 24);
  EXPECT_EQ(centreX(d[3]), 48);
  EXPECT_EQ(v.comboPulse[0], 1);
  for (const Drawn& x : d) EXPECT_EQ(x.code, 0x2D);
  // promptHalt freezes the pulse and the flying icons.
  promptHalt = 1;
  DrawPowerUpPanel(View(0));
  EXPECT_EQ(v.comboPulse[0], 1);
  EXPECT_EQ(v.powerUpIconTimers[1], 24);
  promptHalt = 0;
}

TEST_F(RaceHudTest, TheLastGateAlternatesWithTheReward) {
  struct Case {
    int phase;
    uint32_t flags;
    int sprite;
  } cases[] = {{12, 0, 6}, {13, 0, 12}, {35, 0, 12}, {36, 0, 6}, {20, 0x2, 13}, {20, 0x20, 14}};
  for (const Case& c : cases) {
    Start(0);
    Vehicle& v = vehicles[0];
    v.comboIndex = 0;      // colours 3, 1
    v.comboGatesLeft = 3;  // one passed: the last gate is next
    v.comboPulse[0] = static_cast<int16_t>(c.phase - 1);
    v.powerUpFlags = c.flags;
    DrawPowerUpPanel(View(0));
    std::vector<ProbedPacket> p = ProbeOverlay();
    ASSERT_GE(p.size(), 2u);
    const uint8_t* entry = HudSprite(68, c.sprite);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(p[0].texture[0] & 0xFFFF, ProbeRead32(entry) & 0xFFFF) << c.phase;
  }
}

TEST_F(RaceHudTest, RaceTimesFormatAndTheRunningClock) {
  struct Case {
    int32_t ticks;
    uint8_t glyphs[9];
  } cases[] = {
      {0, {0, 0, 11, 0, 0, 10, 0, 0, 255}},        {50, {0, 0, 11, 0, 1, 10, 0, 0, 255}},
      {3049, {0, 1, 11, 0, 0, 10, 9, 8, 255}},     {179999, {5, 9, 11, 5, 9, 10, 9, 8, 255}},
      {180000, {5, 9, 11, 5, 9, 10, 9, 9, 255}},   {10000000, {5, 9, 11, 5, 9, 10, 9, 9, 255}},
      {2147483647, {5, 9, 11, 5, 9, 10, 9, 9, 255}}, {-1, {0, 0, 11, 0, 0, 10, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    uint8_t out[9];
    FormatRaceTime(c.ticks, out);
    EXPECT_TRUE(std::equal(out, out + 9, c.glyphs)) << c.ticks;
  }
  Start(0);
  gameType = 2;
  raceClock = 3049;
  DrawTimesPanel(View(0));
  std::vector<Drawn> d = Drawing();
  ASSERT_EQ(d.size(), 8u);
  // The first glyph centred on 188 at (12 + 75) - 64, the rest from its right edge on.
  EXPECT_EQ(d[0], (Drawn{0x2F, {183, 16}, 0}));
  EXPECT_EQ(d[1].corner.first, 193);
}

TEST_F(RaceHudTest, ProgressBarUnderItsMarkers) {
  Start(0);
  lapLength = 1000;
  vehicles[0].distanceRun = 1500;   // half a lap into the second
  vehicles[1].distanceRun = -5;     // before the start line
  vehicles[2].controlWord = CONTROL_FINISHED;
  vehicles[3].distanceRun = 250;
  DrawProgressMarkers(0);
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 12u);
  // Walk order: the bar first (linked last), then the markers from racer 3 to racer 0.
  EXPECT_EQ(p[0].points[0], std::make_pair(268, 15));
  EXPECT_EQ(p[3].points[0], std::make_pair(50, 15));
  struct Marker {
    int x;
    uint32_t colour;
  } markers[4] = {{50 + 107, 200 << 8}, {50, 200}, {50 + 215, 200}, {50 + 53, 200}};
  for (int r = 0; r < 4; ++r) {
    const ProbedPacket& black = p[4 + 2 * (3 - r)];
    const ProbedPacket& colour = p[5 + 2 * (3 - r)];
    EXPECT_EQ(black.points[0], std::make_pair(markers[r].x, 14)) << r;
    EXPECT_EQ(black.colours[0], 0u);
    EXPECT_EQ(colour.points[0], std::make_pair(markers[r].x + 1, 15)) << r;
    EXPECT_EQ(colour.colours[0], markers[r].colour) << r;
  }
  // A lap chain of length 0 puts everyone at the start instead of dividing by it.
  lapLength = 0;
  ClearFrameTables(0);
  DrawProgressMarkers(1);
  EXPECT_EQ(ProbeOverlay()[11].points[0], std::make_pair(16 + 1, 126));
}

TEST_F(RaceHudTest, SwitchMessageShowsBrightensAndFades) {
  Start(0);
  std::vector<uint32_t> switches(kSwitchTableMinimum, 0);
  levelTables.switchTable = {static_cast<int32_t>(switches.size()), reinterpret_cast<uint8_t*>(switches.data())};
  Vehicle& v = vehicles[0];
  auto frame = [&] {
    ClearFrameTables(0);
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    DrawPowerUpPanel(View(0));
  };
  switches[150] = 0x10u << 24;  // racer 0's bit
  frame();
  EXPECT_EQ(v.switchMessage[0], 1);
  EXPECT_EQ(v.switchMessage[1], 150);
  for (int i = 0; i < 49; ++i) frame();
  EXPECT_TRUE(ProbeOverlay().empty());
  frame();  // timer 50: the text shows, at grey 0
  EXPECT_EQ(v.switchMessageTimer, 50);
  EXPECT_FALSE(ProbeOverlay().empty());
  // A different switch takes over without a second delay.
  switches[150] = 0;
  switches[170] = 0x10u << 24;
  frame();
  EXPECT_EQ(v.switchMessage[1], 170);
  EXPECT_EQ(v.switchMessageTimer, 50);
  EXPECT_EQ(switchFanfarePlayed, 1);
  EXPECT_EQ(musicDuck, 0x0066007F);
  musicDuck = 0;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(v.switchMessageTimer, 75);
  EXPECT_EQ(musicDuck, 0);  // the fanfare plays once a race
  levelTables.switchTable = {};
}

TEST_F(RaceHudTest, MusicDucksToTheRestLevelAndBack) {
  // The usual ducking word: 127 ticks, ramp point 102, total 127, at music volume 255.
  const int32_t full = CdLevelFromMusicVolume(255);
  EXPECT_EQ(DuckedMusicLevel(full, 126, 102, 127), 31662);
  for (int left : {102, 60, 25}) EXPECT_EQ(DuckedMusicLevel(full, left, 102, 127), 8192) << left;
  EXPECT_EQ(DuckedMusicLevel(full, 0, 102, 127), 32640);
  // Quiet music is left alone; no ramp at all divides by nothing.
  EXPECT_EQ(DuckedMusicLevel(CdLevelFromMusicVolume(64), 126, 102, 127), 8192);
  EXPECT_EQ(DuckedMusicLevel(full, 50, 127, 127), full);

  Start(0);
  musicVolume = 256;
  masterLevels.cdLeft = masterLevels.cdRight = CdLevelFromMusicVolume(256);
  masterLevels.masterLeft = masterLevels.masterRight = 0x3FFF;
  masterLevels.mask = 3;
  musicDuck = 0x0066007F;
  musicDuckTotal = 127;
  screenFade = 2048;
  UpdateVolumeFade();
  // The fade halved the masters that were applied; the record keeps its own, and the CD level
  // of music volume 256 does not wrap.
  EXPECT_EQ(masterVolumeLeft, 0x3FFF / 2);
  EXPECT_EQ(masterLevels.masterLeft, 0x3FFF);
  EXPECT_EQ(masterLevels.mask, 3u);
  EXPECT_EQ(masterLevels.cdLeft, 32767);
  EXPECT_EQ(musicDuck & 0xFFFF, 126);
}

TEST_F(RaceHudTest, ScreenFadeIsThreePacketsInWalkOrder) {
  Start(0);
  screenFade = 4096;
  DrawScreenFade();
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].code, 0x14);
  EXPECT_EQ(p[0].texture[0] >> 16, 0x40u);
  EXPECT_EQ(p[1].code, 0x2A);
  EXPECT_EQ(p[1].points[3], std::make_pair(320, 256));
  EXPECT_EQ(p[1].colours[0], 0xFFFFFFu);
  EXPECT_EQ(p[2].texture[0] >> 16, 0u);
  screenFade = 0;
  ClearFrameTables(0);
  DrawScreenFade();
  EXPECT_TRUE(ProbeOverlay().empty());
}

TEST_F(RaceHudTest, PointsAreCappedAndUnrankedRacersReadAsFirst) {
  Start(0);
  racerSlots[0].points = 89998;
  vehicles[0].racePosition = 0;
  AddRacePoints(&racerSlots[0]);
  EXPECT_EQ(racerSlots[0].points, 90000);
  racerSlots[1].points = 0;
  vehicles[1].racePosition = -1;
  AddRacePoints(&racerSlots[1]);
  EXPECT_EQ(racerSlots[1].points, 4);
}
}  // namespace
