/*
 * Runs the console-style menu: RunConsoleFrontEnd picks a screen number, RunMenuScreen loops
 * frames on it until menuExitCode is no longer 0, and the exit code and menuItem then choose the
 * next screen. Each frame reads the pads, swaps the two displays, lets MenuScreenStep take input
 * and queue packets, moves the sparks and presents the result. The screens share their state
 * through globals that RunMenuScreen resets on entry. SwapDisplay empties the ordering table and
 * the packet cursor, so whatever a frame draws has to be queued between the swap and the drawing
 * of the table.
 */
#include "game/frontend/console_front_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/frontend/best_times.h"
#include "game/frontend/front_end.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/mouse_waits.h"
#include "game/frontend/music_volume.h"
#include "game/frontend/network_pages.h"
#include "game/frontend/picture.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/sim/game_sound.h"
#include "game/sim/pad_queries.h"
#include "game/sim/random.h"
#include "game/world/packet_words.h"
#include "game/world/race_state.h"
#include "game/world/vehicle_records.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_maths.h"
#include "port/console_pads.h"
#include "port/renderer.h"

// Frames left of each row's zoom. RunMenuScreen starts entry i at 32 + 2 * i, so lower rows settle
// later, and DrawItem uses half the value as its zoom.
int32_t menuItemTimers[kMenuItemTimers];
// The picture position from before the adjustment, which Left brings back.
int32_t savedScreenOffsetX = 0, savedScreenOffsetY = 0;
// Lowest and highest stick values seen since the centre was confirmed.
int32_t calibrationMin = 0, calibrationMax = 0;
MenuSpark menuSparks[kMenuSparkCount];
// Both lists run through menuSparks: the free one is linked by next alone, the active one by next
// and previous.
MenuSpark* menuSparkFree = nullptr;
MenuSpark* menuSparkActive = nullptr;
int32_t creditsLineCount = 0;
int32_t currentMenuScreen = -1;

namespace {
constexpr uint32_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000, kShoulder = 0x0004;
constexpr int32_t kIdleFrames = 1500;
constexpr size_t kScratchBytes = 640 * 480 * 2;

const char* creditsLines[kCreditsMaxLines];
// The 32 shapes behind the credits and their four colour sets.
struct CreditsShape {
  // x and y are the centre, size is half the side before the pulse, colour is a brightness that
  // scales the chosen set, and set indexes creditsColourSets.
  int32_t x, y, size, colour, set;
};
CreditsShape creditsShapes[32];
int32_t creditsColourSets[4][3];
// The language screen's camera, in 1/16 pixel.
int32_t flagCameraX = 0, flagCameraY = 0;

uint32_t Pressed() { return menuPads[0].pressed; }
uint32_t Held() { return menuPads[0].held; }
bool TwistPad(int port) { return (port == 0 ? GetPad1Type() : GetPad2Type()) == 2; }
bool TwistPadPresent() { return TwistPad(0) || TwistPad(1); }

// FixedSin takes 4096 steps to a turn and returns up to 4096 either way, so the level swings
// between 114 and 146 once every 32 frames.
int32_t Pulse() { return 130 + FixedSin(menuFrameCount * 128) / 256; }

// One item panel: current items pulse in style 2, the others are 128 in the glow.
void DrawItem(int32_t item, int32_t y, const char* text, int32_t styleOverride = 0, int32_t border = 0) {
  const bool current = item == menuItem;
  const int32_t level = current ? Pulse() : 128;
  int32_t style = current ? 2 : -1;
  if (styleOverride) style = styleOverride;
  const int32_t zoom = menuZoom;
  // menuZoom is global: the row's own zoom is put in for this one draw and the screen's value
  // restored after it. An item without a timer is drawn with zoom 0.
  menuZoom = item >= 0 && item < kMenuItemTimers ? menuItemTimers[item] / 2 : 0;
  DrawMenuItemPanel(2, y, text, level, level, level, style, border);
  menuZoom = zoom;
}

void SparksOnRow(int32_t y, int32_t count) {
  for (int i = 0; i < count; ++i) {
    // The difference of two random numbers gathers the sparks around the middle, x = 160, and
    // thins them out towards 33 and 287.
    const int32_t r1 = GameRand() & 127, r2 = GameRand() & 127;
    SpawnSpark(160 + r1 - r2, y + (GameRand() & 15));
  }
}

void ItemChanged(int32_t y) {
  PlayMenuSample0();
  SparksOnRow(y, 1 + (GameRand() & 7));
}

void CountTimersDown() {
  for (int32_t& t : menuItemTimers)
    if (t > 0) --t;
}

// Ends the screen with -1, which also ends the loop in RunConsoleFrontEnd. Only screens that call
// this time out; RunMenuScreen clears the count on pad or mouse input.
void IdleTimeOut() {
  if (menuIdleCount > kIdleFrames) menuExitCode = -1;
}

// The decoded pictures of the console-style screens. Not in the work surface's first rows, where
// the menu scratch pointer lies: the full-screen put converts the picture into those rows every
// frame, and would convert its own output again.
uint8_t* ScratchBytes() {
  alignas(4) static uint8_t pictures[kScratchBytes];
  return pictures;
}

void SwapDisplay() {
  MenuDisplay* d = MenuDisplays();
  // The display that was just shown is left alone while the other one's table is filled. Clearing
  // and resetting come first, or packets of an earlier frame would stay linked.
  menuDisplay = menuDisplay == &d[0] ? &d[1] : &d[0];
  ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
  ResetMenuPacketCursor();
}

void Tile(int32_t entry, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b, bool semi) {
  // The packet pool is finite. When it has no room the shape is left out for this frame, as in the
  // other packet builders here.
  uint8_t* p = TakeMenuPacket(16);
  if (!p) return;
  PutPacketHeader(p, r, g, b, static_cast<uint8_t>(0x60 | (semi ? 2 : 0)));
  PutPacketPoint(p, 8, x, y);
  PutPacketPoint(p, 12, w, h);
  LinkMenuPacket(entry, p);
}

void ShadedLine(int32_t entry, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, int32_t g, int32_t b) {
  uint8_t* p = TakeMenuPacket(20);
  if (!p) return;
  PutPacketHeader(p, r, g, b, 0x50);
  // The header's colour belongs to the first point and the second point is black, so the line
  // fades out towards (x1, y1).
  PutPacketPoint(p, 8, x0, y0);
  PutPacketRgb(p, 12, 0, 0, 0);
  PutPacketPoint(p, 16, x1, y1);
  LinkMenuPacket(entry, p);
}

void ShadedQuad(int32_t entry, const int32_t (&xy)[4][2], const int32_t (&rgb)[4][3], int32_t blend) {
  uint8_t* p = TakeMenuPacket(36);
  if (!p) return;
  for (int i = 0; i < 4; ++i) {
    PutPacketRgb(p, 4 + 8 * i, rgb[i][0], rgb[i][1], rgb[i][2]);
    PutPacketPoint(p, 8 + 8 * i, xy[i][0], xy[i][1]);
  }
  // The command byte shares a word with the first corner's colour, so it is set after the colours.
  // A negative blend means an opaque quad.
  p[7] = static_cast<uint8_t>(0x38 | (blend >= 0 ? 2 : 0));
  LinkMenuPacket(entry, p);
  if (blend >= 0) {
    // A shaded quad has no field for the blend mode, so a small textured triangle off the screen
    // at (-1, -1) carries it in its texture page word. It goes into the quad's own entry; keep the
    // two together and in this order. If there is no room for it, the quad is still drawn.
    uint8_t* t = TakeMenuPacket(32);
    if (!t) return;
    PutPacketHeader(t, 0, 0, 0, 0x26);
    for (int i = 0; i < 3; ++i) PutPacketPoint(t, 8 + 8 * i, -1, -1);
    PutPacket16(t, 22, MakeTexturePageWord(0, blend, 512, 0));
    LinkMenuPacket(entry, t);
  }
}

void Hint(int32_t x, int32_t y, int32_t icon, int32_t message, bool spaced, bool endAt) {
  char text[96];
  std::snprintf(text, sizeof text, spaced ? "%c %s" : "%c%s", icon, MenuMessage(message));
  // With endAt, x is the right edge: 288 and a text 60 wide start at 228. An x of -1 centres the
  // text on 160 instead.
  if (endAt) x -= FontTextWidth(text, 5);
  if (x == -1) x = 160 - FontTextWidth(text, 5) / 2;
  PrintFontText(0, x, y, text, 128, 128, 128, 5);
}

// ---- Screens ----

void DrawGameTypeScreen() {
  CountTimersDown();
  menuPanelWidth = 220;
  const int32_t messages[4] = {30, 31, 3, 4};
  // Until a game is in progress row 0 takes style -2, even while it is the current row.
  for (int i = 0; i < 4; ++i) DrawItem(i, 52 + 38 * i, MenuMessage(messages[i]), i == 0 && !gameInProgress ? -2 : 0);
  DrawButtonHints(196, 3);
}

void OptionsScreenInput() {
  const uint32_t p = Pressed();
  const int32_t old = menuItem;
  // Row 3, the calibration, exists only while a pad of type 2 is connected. The clamp below moves
  // the choice up when that pad is pulled out while row 3 is current.
  const int32_t last = TwistPadPresent() ? 3 : 2;
  if ((p & kUp) && menuItem > 0) --menuItem;
  if ((p & kDown) && menuItem < last) ++menuItem;
  if (menuItem > last) menuItem = last;
  if (menuItem != old) ItemChanged(44 + 40 * menuItem);
  // The offsets are saved on every frame spent on this row, so they are fresh when Right opens the
  // adjustment. Right stays inside this screen here, while on the other rows it leaves with code
  // 2.
  if (menuItem == 1) {
    savedScreenOffsetX = screenOffsetX;
    savedScreenOffsetY = screenOffsetY;
    if (p & kRight) {
      menuSubState = 1;
      menuItemTimers[4] = 32;
      SparksOnRow(84, 15 + GameRand() % 16);
      PlayMenuSample1();
    }
  } else if (p & kRight) {
    menuExitCode = 2;
  }
  if (p & kLeft) menuExitCode = 1;
  // An item of -1 with code 2 is how RunConsoleFrontEnd learns to open the credits. It is tested
  // after Left and so wins over it.
  if (Held() & kShoulder) {
    menuItem = -1;
    menuExitCode = 2;
  }
  IdleTimeOut();
}

void ScreenPositionInput() {
  DrawMenuPanel(16, 145, 288, 45, 32);
  PrintFontText(1, -1, 150, MenuMessage(25), 128, 128, 128, 1);
  PrintFontText(1, -1, 170, MenuMessage(14), 128, 128, 128, 1);
  const uint32_t h = Held(), p = Pressed();
  // Moves on odd frames only, which halves the speed. The sound depends on a real change, so it
  // stops once the offset is held at its limit.
  if (menuFrameCount & 1) {
    const int32_t x = screenOffsetX, y = screenOffsetY;
    if (h & kLeft) --screenOffsetX;
    if (h & kRight) ++screenOffsetX;
    if (h & kUp) --screenOffsetY;
    if (h & kDown) ++screenOffsetY;
    screenOffsetX = std::clamp(screenOffsetX, kScreenOffsetXMin, kScreenOffsetXMax);
    screenOffsetY = std::clamp(screenOffsetY, kScreenOffsetYMin, kScreenOffsetYMax);
    if (x != screenOffsetX || y != screenOffsetY) PlaySample(24, 2, 8192, 4096, 4096, 0);
  }
  Hint(32, 200, 1, 15, false, false);
  Hint(288, 200, 3, 23, true, true);
  // Left restores the offsets saved on the options list, Right keeps the new ones. Both go back to
  // the list and restart timer 4.
  if (p & (kLeft | kRight)) {
    if (p & kLeft) {
      screenOffsetX = savedScreenOffsetX;
      screenOffsetY = savedScreenOffsetY;
      PlayMenuSample2();
    } else {
      PlayMenuSample1();
    }
    menuSubState = 0;
    menuItemTimers[4] = 32;
  }
}

void DrawOptionsScreen() {
  CountTimersDown();
  PrintFontText(1, -1, 18, MenuMessage(2), 0, 128, 128, 1);
  // Language 2 gets wider panels. The width is global, so it is set back to 220 at the end.
  menuPanelWidth = language == 2 ? 250 : 220;
  const int32_t messages[4] = {24, 13, 19, 5};
  for (int i = 0; i < 4; ++i) {
    if (i == 3 && (menuSubState != 0 || !TwistPadPresent())) continue;
    DrawItem(i, 44 + 40 * i, MenuMessage(messages[i]));
  }
  if (menuSubState == 0) DrawButtonHints(200, 3);
  menuPanelWidth = 220;
}

void DrawLevelWave(int32_t x, int32_t y, int32_t amplitude, bool lit, int32_t phase) {
  for (int k = 0; k < 32; ++k) {
    const int32_t d = 8 * k - 128;
    // The rows trace a circle: at k = 16 d is 0 and the profile 127, while at k = 0 d * d is
    // 16384, and the max keeps the root from a negative number. With amplitude 128 the middle row
    // swings out to 63 pixels each side.
    const int32_t profile = static_cast<int32_t>(std::sqrt(static_cast<double>(std::max(0, 16320 - d * d))));
    const int32_t s = FixedSin(menuFrameCount * 64 + k * 256 + phase);
    const int32_t half = std::abs(s * amplitude / 4096) * profile / 128 / 2;
    // The chosen level pulses between 64 and 192; the other is steady and brighter with its
    // volume, 72 at amplitude 128.
    const int32_t v = lit ? 128 + FixedSin(menuFrameCount * 128 + k * 64) / 64 : (amplitude >> 2) + 40;
    const int32_t row = y - 16 + k;
    Tile(3, x - half, row, 2 * half + 1, 1, v, v / 2, 255 - v / 2, false);
    ShadedLine(3, x - half, row, x - profile / 2, row, v, v, v);
    ShadedLine(3, x + half, row, x + profile / 2, row, v, v, v);
  }
}

void SoundOptionsScreen() {
  CountTimersDown();
  const uint32_t p = Pressed(), h = Held();
  PrintFontText(1, -1, 18, MenuMessage(24), 0, 128, 128, 1);
  // The flip comes before the branches, so the press that turns the toggle on already counts
  // below: on row 2 it also sets musicOrder to 1.
  if (p & kRight) {
    menuToggle ^= 1;
    PlayMenuSample1();
  }
  if (!menuToggle) {
    const int32_t old = menuItem;
    if ((p & kUp) && menuItem > 0) --menuItem;
    if ((p & kDown) && menuItem < 2) ++menuItem;
    if (menuItem != old) {
      PlayMenuSample0();
      SparksOnRow(20 + 70 * menuItem, 1 + (GameRand() & 3));
    }
    if (p & kLeft) menuExitCode = 1;
  } else if (menuItem == 0 || menuItem == 1) {
    int32_t& volume = menuItem == 0 ? effectsVolume : musicVolume;
    const int32_t before = volume;
    // Music stays within the 0..255 the rest of the game keeps it to (256 overflows the CD level).
    // Effects rise only while below 253: 252 reaches 256, and 253 to 255 stay where they are.
    const int32_t top = menuItem == 0 ? 256 : 255;
    const int32_t risesBelow = menuItem == 0 ? 253 : 255;
    if ((h & kLeft) && volume >= 1) volume -= 4;
    if ((h & kRight) && volume < risesBelow) volume += 4;
    volume = std::clamp(volume, 0, top);
    // Every eighth frame while a direction is held a sample gives the player the new effects level
    // to hear.
    if (menuItem == 0 && (h & (kLeft | kRight)) && (menuFrameCount & 7) == 0)
      PlaySample(24, 0, (h & kLeft) ? 2048 : 4096, 8192, 8192, 0);
    if (menuItem == 1 && volume != before) ApplyMusicVolume(256);
  } else if (p & (kLeft | kRight)) {
    musicOrder = (p & kLeft) ? 0 : 1;
    StartMenuMusic();
    PlayMenuSample0();
  }
  menuPanelWidth = 220;
  DrawItem(0, 42, MenuMessage(17), 0, 3);
  DrawItem(1, 107, MenuMessage(18), 0, 3);
  DrawItem(2, 170, MenuMessage(musicOrder == 1 ? 27 : 26), 0, 3);
  DrawLevelWave(160, 61, effectsVolume / 2, menuToggle && menuItem == 0, 0);
  // The phase of 1024, a quarter turn, keeps the two waves out of step.
  DrawLevelWave(160, 127, musicVolume / 2, menuToggle && menuItem == 1, 1024);
  if (menuToggle) {
    PrintFontText(1, -1, 196, MenuMessage(25), 128, 128, 128, 5);
    PrintFontText(1, -1, 206, MenuMessage(14), 128, 128, 128, 5);
  } else {
    DrawButtonHints(196, 3);
  }
}

void DrawDial(int32_t value, int32_t centre, int32_t spread) {
  auto needle = [](int32_t v, int32_t r, int32_t g, int32_t b) {
    // A value of -128 gives angle 0 and points left, 0 gives 1024 and points straight up, and 127
    // gives 2040, almost fully right.
    const int32_t angle = 1024 + v * 8;  // -128..127 over a half turn
    ShadedLine(3, 160, 210, 160 - FixedCos(angle) * 40 / 4096, 210 - FixedSin(angle) * 40 / 4096, r, g, b);
  };
  needle(centre - spread, 0, 50, 255);
  needle(centre + spread, 0, 50, 255);
  needle(centre, 128, 128, 128);
  needle(value, 255, 255, 0);
}

void CalibrationScreen(int32_t port, int32_t setup) {
  const uint32_t p = menuPads[port].pressed;
  DrawMenuPanel(-1, 40, 322, 60, 64);
  PrintFontText(1, -1, 30, MenuMessage(port == 0 ? 9 : 10), 0, 128, 128, 1);
  // The pad reports a byte; subtracting 128 makes it -128 to 127, the scale of AxisSetup and the
  // dial.
  const int32_t value = static_cast<int32_t>(padBuffers[port].rest[0]) - 128;
  calibrationMin = std::min(calibrationMin, value);
  calibrationMax = std::max(calibrationMax, value);
  AxisSetup& a = axisSetups[setup];
  const int32_t texts[3][2] = {{6, 35}, {11, 35}, {8, 7}};
  if (menuSubState < 3) {
    PrintFontText(1, -1, 56, MenuMessage(texts[menuSubState][0]), 128, 128, 128, 5);
    PrintFontText(1, -1, 76, MenuMessage(texts[menuSubState][1]), 128, 128, 128, 5);
  }
  // Each Right confirms one step: centre, dead zone, full scale. With the centre at 4 and a range
  // of -6 to 10, the dead zone is 16 / 2 = 8. If the range then grows to -100 to 120, the full
  // scale is the smaller of 116 and 104, so the axis can reach it on both sides.
  if (p & kRight) {
    if (menuSubState == 0) {
      a.centre = value;
      calibrationMin = calibrationMax = value;
    } else if (menuSubState == 1) {
      a.deadZone = (calibrationMax - calibrationMin) / 2;
    } else if (menuSubState == 2) {
      a.fullScale = std::min(calibrationMax - a.centre, a.centre - calibrationMin);
      // A stick that was not moved leaves no range: the full scale stays above the dead zone, so
      // the axis never divides by zero and a save of this set-up can be loaded again.
      if (a.fullScale <= a.deadZone) a.fullScale = a.deadZone + 1;
    }
    // The range is not reset between steps 1 and 2, so the last step starts from what the dead
    // zone step saw.
    ++menuSubState;
    PlayMenuSample1();
  }
  if (menuSubState >= 3) menuExitCode = 1;
  Hint(-1, 200, 1, 15, false, false);
  // Left leaves at once. Steps confirmed before it stay in axisSetups, as they are written there
  // directly.
  if (p & kLeft) menuExitCode = 1;
  if (menuSubState >= 1)
    DrawDial(value, a.centre, menuSubState == 1 ? (calibrationMax - calibrationMin) / 2 : a.deadZone);
}

// Steps round the sixteen vehicles and passes over skip: from 4 with step 1 and skip 5 the result
// is 6. Adding 16 keeps the remainder positive, so 0 with step -1 gives 15. A skip of -1 excludes
// nothing.
int32_t StepVehicle(int32_t v, int32_t step, int32_t skip) {
  for (int i = 0; i < 16; ++i) {
    v = (v + step + 16) % 16;
    if (v != skip) break;
  }
  return v;
}

void VehicleSelectInput() {
  const uint32_t p = menuPads[0].pressed;
  if (p & kDown) {
    trackIndex = trackIndex > 0 ? trackIndex - 1 : 15;
    PlaySample(24, 0, 4300, 8192, 8192, 0);
  }
  if (p & kUp) {
    trackIndex = trackIndex < 15 ? trackIndex + 1 : 0;
    PlaySample(24, 0, 4500, 8192, 8192, 0);
  }
  trackIndex = std::clamp(trackIndex, 0, 15);
  RacerSlot& one = racerSlots[0];
  RacerSlot& two = racerSlots[1];
  const int32_t skipForOne = splitScreen ? two.vehicleIndex : -1;
  if (p & (kLeft | kRight)) {
    one.vehicleIndex = static_cast<decltype(one.vehicleIndex)>(
        StepVehicle(std::clamp<int32_t>(one.vehicleIndex, 0, 15), (p & kRight) ? 1 : -1, skipForOne));
    PlayMenuSample0();
  }
  // The first racer has already moved, so the second avoids the new choice: if one goes from 3 to
  // 4 while two steps left from 5, two lands on 3.
  if (splitScreen) {
    const uint32_t q = menuPads[1].pressed;
    // The second racer steps through the same sixteen vehicles as the first.
    if (q & (kLeft | kRight)) {
      two.vehicleIndex = static_cast<decltype(two.vehicleIndex)>(
          StepVehicle(std::clamp<int32_t>(two.vehicleIndex, 0, 15), (q & kRight) ? 1 : -1, one.vehicleIndex));
      PlaySample(24, 0, 3900, 8192, 8192, 0);
    }
  }
  Hint(32, 200, 3, 20, true, false);
  if (p & kRight) {
    menuExitCode = 1;
    PlayMenuSample1();
  }
  IdleTimeOut();
}

void DrawVehicleSelectScreen() {
  const int32_t level = 128 + FixedSin(menuFrameCount * 128) / 128;
  char text[32];
  std::snprintf(text, sizeof text, "TRACK %d", trackIndex + 1);
  PrintFontText(1, 32, 32, text, level, level, level, 2);
  PrintFontText(1, 32, 64, splitScreen ? "SELECT YOUR DUNEXES" : "SELECT YOUR DUNEX", level, level, level, 2);
  PrintFontText(1, 32, 96, "USING LEFT AND RIGHT", level, level, level, 2);
  std::snprintf(text, sizeof text, "DUNEX %d", std::clamp<int32_t>(racerSlots[0].vehicleIndex, 0, 15) + 1);
  PrintFontText(1, 32, 128, text, level, level, level, 2);
  if (splitScreen) {
    std::snprintf(text, sizeof text, "DUNEX %d", std::clamp<int32_t>(racerSlots[1].vehicleIndex, 0, 15) + 1);
    PrintFontText(1, 150, 128, text, level, level, level, 2);
  }
}

void DrawCreditsShape(const CreditsShape& s, int32_t k) {
  // The half side swings by half its size, so 64 runs from 32 to 96. Each shape is a little
  // further on in the wave than the one before.
  const int32_t grow = s.size + FixedSin(menuFrameCount * 32 + k * 128) * s.size / 8192;
  const int32_t* set = creditsColourSets[s.set & 3];
  int32_t c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = std::clamp(s.colour * set[i] / 256 + FixedSin(menuFrameCount * 64 + i * 1365) / 256, 0, 255);
  const int32_t xy[4][2] = {
      {s.x - grow, s.y - grow}, {s.x + grow, s.y - grow}, {s.x - grow, s.y + grow}, {s.x + grow, s.y + grow}};
  // The coloured corners are top left and bottom right, with black at the other two.
  const int32_t rgb[4][3] = {{c[0], c[1], c[2]}, {0, 0, 0}, {0, 0, 0}, {c[0], c[1], c[2]}};
  ShadedQuad(5, xy, rgb, 1);
}

void CreditsScreen() {
  const uint32_t h = Held();
  // The text moves one pixel a frame; holding Up cancels that and holding Down doubles it.
  creditsScroll += 1;
  if (h & kUp) creditsScroll -= 1;
  if (h & kDown) creditsScroll += 1;
  if (creditsScroll < 0) creditsScroll = 0;
  const int32_t first = ((creditsScroll / 32) & 511) - 6;
  const int32_t offset = -(creditsScroll & 31);
  const int32_t zoom = menuZoom;
  for (int k = -2; k <= 6; ++k) {
    const int32_t line = first + k + 2;
    const int32_t y = 32 * k + offset + 64;
    // Only lines the credits have: the scroll may point before the first or past the last.
    if (line < 0 || line >= creditsLineCount) continue;
    // Lines grow towards the top: no zoom from y = 64 down, 8 at y = 32 and 16 from the top edge
    // upwards.
    menuZoom = std::clamp(16 - y / 4, 0, 16);
    PrintFontText(1, -1, y, creditsLines[line], 128, 128, 128, 0);
  }
  menuZoom = zoom;
  for (int k = 0; k < 32; ++k) DrawCreditsShape(creditsShapes[k], k);
  // Once the text is through, all twelve colour values drop by one a frame. They start at a sum of
  // 1627 and fall by 12 each time, so the screen ends after 137 such frames. DrawCreditsShape
  // clamps the values that have gone below 0.
  if (first > creditsLineCount) {
    int32_t sum = 0;
    for (auto& set : creditsColourSets)
      for (int32_t& c : set) sum += --c;
    if (sum < -16) menuExitCode = 1;
  }
  if (Pressed() & kLeft) menuExitCode = 1;
}

void DrawFlagMesh(int32_t flag, int32_t x, int32_t y) {
  static const int32_t colours[6][3] = {{200, 30, 30},  {30, 30, 200}, {230, 200, 30},
                                        {230, 120, 30}, {30, 160, 60}, {30, 120, 30}};
  const int32_t* c = colours[flag];
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 5; ++i) {
      int32_t xy[4][2];
      int32_t rgb[4][3];
      for (int n = 0; n < 4; ++n) {
        // Bit 0 of n picks the row and bit 1 the column. Wave and light depend only on the grid
        // point, so neighbouring cells agree on shared corners and no gaps open in the cloth.
        const int32_t gi = i + (n & 1), gj = j + (n >> 1);
        const int32_t wave = FixedSin(menuFrameCount * 96 + gi * 400 + gj * 200) * 3 / 4096;
        xy[n][0] = x + gj * 7;
        xy[n][1] = y + gi * 9 + wave;
        const int32_t light = 96 + wave * 16;
        for (int ch = 0; ch < 3; ++ch) rgb[n][ch] = std::clamp(c[ch] * light / 128, 0, 255);
      }
      ShadedQuad(4, xy, rgb, -1);
    }
}

// The middle of a language's flag on the grid, before the camera's slide.
int32_t FlagCentreX(int32_t l) { return 58 + 100 * (l % 3); }
// The top of the row, 45, plus half of the 45-pixel mesh; the second row is 90 lower.
int32_t FlagCentreY(int32_t l) { return 67 + 90 * (l / 3); }

void LanguageScreen() {
  const uint32_t p = Pressed();
  const int32_t old = language;
  language = std::clamp(language, 0, languageCount - 1);
  if ((p & kLeft) && language % 3 > 0) --language;
  if ((p & kRight) && language % 3 < 2) ++language;
  if ((p & kUp) && language >= 3) language -= 3;
  if ((p & kDown) && language < 3) language += 3;
  if (language != old) PlayMenuSample0();
  // The camera eases towards the chosen flag; the grid slides by half of what is left.
  flagCameraX = (flagCameraX * 14 + FlagCentreX(language) * 16 * 2) / 16;
  flagCameraY = (flagCameraY * 15 + FlagCentreY(language) * 16) / 16;
  // The middle column, 158, gives no slide; the outer ones settle at +50 and -50. The rows settle
  // at +11 and -11.
  const int32_t sx = (16 * 158 - flagCameraX) / 32, sy = (16 * 112 - flagCameraY) / 64;
  for (int f = 0; f < 6; ++f) DrawFlagMesh(f, 30 + 100 * (f % 3) + sx, 45 + 90 * (f / 3) + sy);
  DrawMenuPanel(30 + 100 * (language % 3) - 5 + sx, 45 + 90 * (language / 3) - 5 + sy, 67, 53, 32);
  PrintFontText(1, -1, 20, MenuMessage(28), 128, 128, 128, 5);
  PrintFontText(1, -1, 123, MenuMessage(20), 128, 128, 128, 5);
  // Pressed Right at the row's end confirms the choice.
  if ((p & kRight) && language == old) menuExitCode = 1;
  IdleTimeOut();
}

// The display settings change only after drawing is done and the frame has turned. The still
// picture covers the whole display, so it has to go down before the table or it would hide the
// menu.
void PresentScreen() {
  WaitDrawingDone(0);
  FrameSync(0);
  menuDisplay->display.screenX = static_cast<int16_t>(screenOffsetX);
  menuDisplay->display.screenY = static_cast<int16_t>(screenOffsetY);
  ApplyDrawEnv(&menuDisplay->draw);
  ApplyDisplayEnv(&menuDisplay->display);
  const ConsoleRect full{0, 0, 640, 480};
  ShowStillPicture(&full, MenuScratchPicture());
  DrawDepthSortTable(&menuDisplay->orderingTable[0]);
  PresentIfPending();
}

// A quad over the whole display in (8, 8, 8), subtracted from what is shown.
void DarkenQuad(int32_t x0, int32_t x1, int32_t slant) {
  // The corners run top left, top right, bottom left, bottom right; slant pushes the top edge to
  // the right.
  const int32_t xy[4][2] = {{x0 + slant, 0}, {x1 + slant, 0}, {x0, 256}, {x1, 256}};
  const int32_t rgb[4][3] = {{8, 8, 8}, {8, 8, 8}, {8, 8, 8}, {8, 8, 8}};
  ShadedQuad(0, xy, rgb, 2);
}

void DrawOnDisplayedPicture() {
  DrawEnv env;
  DefaultDrawEnv(&env, displayArea[0], displayArea[1], 320, 256);
  // Without the clear each pass subtracts from the result of the last one, which is what makes the
  // fades build up.
  env.clear = 0;
  ApplyDrawEnv(&env);
  DrawDepthSortTable(&menuDisplay->orderingTable[0]);
  PresentIfPending();
  FrameSync(0);
}
}  // namespace

// ---- Sparks ----

void InitSparks() {
  menuSparkActive = nullptr;
  menuSparkFree = nullptr;
  // Filled from the end, so the free list hands out entry 0 first.
  for (int i = kMenuSparkCount - 1; i >= 0; --i) {
    menuSparks[i] = MenuSpark{};
    menuSparks[i].next = menuSparkFree;
    menuSparkFree = &menuSparks[i];
  }
}

// With no free entry the spark is dropped without notice, so callers may ask for any number.
void SpawnSpark(int32_t x, int32_t y) {
  MenuSpark* s = menuSparkFree;
  if (!s) return;
  menuSparkFree = s->next;
  *s = MenuSpark{};
  // Positions and speeds are in 1/128 pixel: a speed of 255 is just under two pixels a frame.
  s->x = x * 128;
  s->y = y * 128;
  s->red = static_cast<uint8_t>(GameRand());
  s->green = static_cast<uint8_t>(GameRand());
  s->blue = static_cast<uint8_t>(GameRand());
  // Up to +-255 and +-63: 511 and 127 values about 0.
  s->vx = GameRand() % 511 - 255;
  s->vy = GameRand() % 511 - 255;
  s->size = 6 + (GameRand() & 3);
  s->spin = GameRand() % 127 - 63;
  s->blend = 1;
  s->next = menuSparkActive;
  if (menuSparkActive) menuSparkActive->previous = s;
  menuSparkActive = s;
}

void MoveSpark(MenuSpark* s) {
  if (!s) return;
  s->x += s->vx;
  s->y += s->vy;
  // Only the vertical speed is damped, by an eighth a frame; below 8 the division gives 0 and it
  // stays.
  s->vy -= s->vy / 8;
  // The fade sets the lifetime: a channel at 255 is down to 3 after 63 moves, and RunMenuScreen
  // frees the spark once all three are below 5.
  for (uint8_t* c : {&s->red, &s->green, &s->blue}) *c = static_cast<uint8_t>(std::max(0, *c - 4));
  s->angle = (s->angle + s->spin) & 4095;
  s->size += s->growth;
}

void DrawSpark(const MenuSpark* s) {
  if (!s) return;
  const int32_t x = s->x / 128, y = s->y / 128, r = s->size;
  const int32_t cx = FixedCos(s->angle) * r / 4096, sy = FixedSin(s->angle) * r / 4096;
  // Each corner is the first one turned by quarter turns. The first and last lie opposite each
  // other and carry the colour.
  const int32_t xy[4][2] = {{x + cx, y + sy}, {x - sy, y + cx}, {x + sy, y - cx}, {x - cx, y - sy}};
  const int32_t rgb[4][3] = {{s->red, s->green, s->blue}, {0, 0, 0}, {0, 0, 0}, {s->red, s->green, s->blue}};
  ShadedQuad(6, xy, rgb, s->blend);
}

// The spark must be on the active list. One without a previous is taken for the head, so freeing
// it twice would tangle both lists.
void FreeSpark(MenuSpark* s) {
  if (!s) return;
  if (s->previous)
    s->previous->next = s->next;
  else
    menuSparkActive = s->next;
  if (s->next) s->next->previous = s->previous;
  s->previous = nullptr;
  s->next = menuSparkFree;
  menuSparkFree = s;
}

// ---- Credits ----

void InitCredits() {
  creditsLineCount = 0;
  size_t at = 0;
  // Lines up to the closing empty line, or to the buffer's end when it has none.
  while (at < kCreditsDataSize && creditsLineCount < kCreditsMaxLines) {
    // A last line without its closing zero is left out, as it could not be printed as a string.
    // The stored lines point into creditsData and are valid only while that buffer is unchanged.
    const void* end = std::memchr(creditsData + at, 0, kCreditsDataSize - at);
    if (!end || creditsData[at] == 0) break;
    creditsLines[creditsLineCount++] = reinterpret_cast<const char*>(creditsData + at);
    at = static_cast<size_t>(static_cast<const uint8_t*>(end) - creditsData) + 1;
  }
  int32_t size = 64;
  for (int k = 1; k <= 32; ++k) {
    CreditsShape& s = creditsShapes[k - 1];
    // The colour held to a byte (it would reach 286).
    s.colour = std::min((37 * k * 3 - k) % 255 + 32, 255);
    s.x = GameRand() % 320;
    s.y = GameRand() % 256;
    s.size = size;
    size = size * 15 / 16;
    s.set = GameRand() & 3;
  }
  const int32_t sets[4][3] = {{255, 64, 32}, {32, 255, 64}, {64, 32, 255}, {255, 255, 64}};
  // Filled anew each time, because the end of the credits counts these values down.
  std::memcpy(creditsColourSets, sets, sizeof sets);
}

// ---- Pictures and effects ----

uint16_t* MenuScratchPicture() { return reinterpret_cast<uint16_t*>(ScratchBytes()); }

// The decoded picture stays in the scratch buffer, and PresentScreen shows that buffer every
// frame. Decoding another picture during a screen therefore changes its background. The picture
// has to cover rect, whose size is not compared with the decoded length.
bool ShowMenuPicture(const ConsoleRect& rect, const uint8_t* picture, size_t size) {
  if (!picture) return false;
  if (DecompressPicture(picture, size, ScratchBytes(), kScratchBytes) < 0) return false;
  const int16_t r[4] = {rect.x, rect.y, rect.w, rect.h};
  UploadImage(r, ScratchBytes());
  return true;
}

bool ShowTimPicture(const uint8_t* picture, size_t size) {
  if (!picture) return false;
  const int32_t n = DecompressPicture(picture, size, ScratchBytes(), kScratchBytes);
  return n > 0 && UploadTimImage(ScratchBytes(), static_cast<size_t>(n)) == 1;
}

void ScreenWipeStub(int32_t, int32_t, int32_t) {}

void FadeScreenOut() {
  // 32 passes of 8 take off 256, enough to bring full brightness to black.
  for (int frame = 0; frame < 32; ++frame) {
    SwapDisplay();
    DarkenQuad(0, 320, 0);
    DrawOnDisplayedPicture();
  }
}

void WipeScreenOut(int32_t width, int32_t step) {
  // A step of zero or less would keep the loop from ending.
  if (step <= 0) step = 1;
  // The extra 128 makes up for the slant, so the band starts wholly left of the display. A pixel
  // is darkened about width / step times: 256 with step 8 gives 32 passes, which is black.
  for (int32_t x = -width - 128; x < 320; x += step) {
    SwapDisplay();
    DarkenQuad(x, x + width, 128);
    DrawOnDisplayedPicture();
  }
}

void ShowWarningScreen() {
  // The display is off during decoding and upload, so the picture appears complete.
  SetDisplayEnabled(0);
  DisplayEnv display;
  DefaultDisplayEnv(&display, 0, 0, 640, 256);
  ApplyDisplayEnv(&display);
  ShowTimPicture(warningPicture, sizeof warningPicture);
  FrameSync(4);
  SetDisplayEnabled(1);
  FrameSync(250);
}

// ---- The screen runner ----

void MenuScreenStep(int32_t screen) {
  // Where input and drawing are separate calls, input goes first so that the frame shows the new
  // choice. An unknown number leaves with code 1 instead of looping without end.
  switch (screen) {
    case 0: MainMenuPage(); break;
    case 1:
      PlayersPage();
      DrawPlayersScreen();
      break;
    case 2:
      if (menuSubState == 0)
        OptionsScreenInput();
      else
        ScreenPositionInput();
      DrawOptionsScreen();
      break;
    case 3:
      GameTypePage();
      DrawGameTypeScreen();
      break;
    case 4:
      VehicleSelectInput();
      DrawVehicleSelectScreen();
      break;
    case 5: BestTimesPage(); break;
    case 6: CalibrationScreen(0, 0); break;
    case 7: CalibrationScreen(1, 1); break;
    case 8: SoundOptionsScreen(); break;
    case 9: CreditsScreen(); break;
    case 10: LanguageScreen(); break;
    case 11: NetworkGamePage(); break;
    case 12: JoinGamePage(); break;
    case 13: CreateGamePage(); break;
    case 14: SessionListInput(); break;
    default: menuExitCode = 1; break;
  }
}

// Blocks until the screen ends and returns menuExitCode, leaving menuItem as the choice for the
// caller. In RunConsoleFrontEnd 1 means back, 3 starts the race and negative values leave the
// menu.
int32_t RunMenuScreen(int32_t screen) {
  currentMenuScreen = screen;
  menuItem = menuExitCode = menuFrameCount = creditsScroll = menuIdleCount = menuSubState = menuToggle = 0;
  menuZoom = 16;
  InitSparks();
  for (int i = 0; i < kMenuItemTimers; ++i) menuItemTimers[i] = 32 + 2 * i;
  if (screen == 1) menuItem = splitScreen;
  if (screen == 9) {
    InitCredits();
    StartMusic(11);
  }
  ShowMenuPicture(ConsoleRect{512, 0, 640, 480}, saveScreenPicture, sizeof saveScreenPicture);
  if (screen == 10) {
    // The camera starts on the current flag, so the grid does not slide when the screen opens.
    const int32_t l = std::clamp(language, 0, languageCount - 1);
    flagCameraX = 16 * FlagCentreX(l);
    flagCameraY = 16 * FlagCentreY(l);
  }
  const int16_t icons[4] = {512, 0, 66, 16};
  UploadMenuImage(icons, padButtonGraphics);
  UploadMenuFonts();
  if (!menuDisplay) menuDisplay = &MenuDisplays()[0];
  while (menuExitCode == 0) {
    menuFrameCount += 1;
    menuIdleCount += 1;
    if (menuZoom > 0) menuZoom -= 1;
    // Set-ups 0 and 1 serve the two ports while the first pad is of type 2, otherwise 2 and 3 do.
    const int32_t setups = TwistPad(0) ? 0 : 2;
    for (int p = 0; p < 2; ++p)
      ParseMenuPad(reinterpret_cast<const uint8_t*>(&padBuffers[p]), &menuPads[p], &axisSetups[setups + p]);
    // Losing the first pad leaves at once, without the closing sound and swap. The main menu,
    // screen 0, goes on without a pad.
    if (screen != 0 && !IsSupportedPadType(GetPad1Type())) return menuExitCode = -1;
    if (menuPads[0].held != 0) menuIdleCount = 0;
    if (IsSupportedPadType(GetPad2Type()) && menuPads[1].held != 0) menuIdleCount = 0;
    if (MenuInputSeen()) menuIdleCount = 0;
    SwapDisplay();
    ClampMouse();
    MenuScreenStep(screen);
    for (MenuSpark* s = menuSparkActive; s;) {
      // Taken first, because FreeSpark relinks s->next into the free list.
      MenuSpark* next = s->next;
      if (s->red < 5 && s->green < 5 && s->blue < 5) {
        FreeSpark(s);
      } else {
        MoveSpark(s);
        DrawSpark(s);
      }
      s = next;
    }
    PresentScreen();
  }
  if (screen != 9) PlayMenuSample1();
  ScreenWipeStub(0, 0, 0);
  SwapDisplay();
  if (screen == 9) StartMenuMusic();
  currentMenuScreen = -1;
  return menuExitCode;
}

void RunConsoleFrontEnd() {
  ScreenWipeStub(0, 0, 0);
  ShutdownGameSound();
  InitGameSound();
  RegisterMenuSamples(nullptr);
  StartMenuMusic();
  InitMenuDisplay();
  menuDisplay = &MenuDisplays()[0];
  int32_t screen = 0;
  menuExitCode = 0;
  while (menuExitCode != 3 && menuExitCode >= 0) {
    RunMenuScreen(screen);
    WaitLeftButtonUp();
    if (menuExitCode == -1) break;
    // Kept now, as branches below overwrite the code. A leftover 1 or 2 does no harm: the loop
    // runs on and RunMenuScreen clears it.
    const bool back = menuExitCode == 1;
    switch (screen) {
      case 0:
        if (menuItem == 0)
          screen = 3;
        else if (menuItem == 1)
          screen = 2;
        else if (menuItem == 2)
          menuExitCode = -2;
        break;
      case 1:
        if (back)
          screen = 3;
        else if (menuItem == 0 || menuItem == 1)
          splitScreen = menuItem, menuExitCode = 3;
        else if (menuItem == 2)
          screen = 11;
        break;
      case 2:
        if (back)
          screen = 0;
        else if (menuItem == -1)
          screen = 9;
        else if (menuItem == 0)
          screen = 8;
        else if (menuItem == 2)
          bestTimesTrack = 0, screen = 5;
        else if (menuItem == 3) {
          for (int port = 0; port < 2; ++port) {
            if (!TwistPad(port)) continue;
            // The range starts at the known centre, so values from the other port's run do not
            // count.
            calibrationMin = calibrationMax = axisSetups[port].centre;
            RunMenuScreen(6 + port);
          }
          // The calibration may have ended with -1, which would otherwise end the whole menu here.
          menuExitCode = 0;
          screen = 2;
        } else {
          screen = 0;
        }
        break;
      case 3:
        if (back)
          screen = 0;
        else if (menuItem == 0)
          newGameChosen = 0, screen = 1;
        else if (menuItem == 1)
          newGameChosen = 1, screen = 1;
        else if (menuItem == 2 || menuItem == 3) {
          // The PC slot page's picture (the save page's for item 2, the load page's for 3).
          const PagePictureSet& set = pagePictureSets[menuItem == 2 ? 9 : 8];
          LoadPagePictures(set.picture, set.sheetA, set.sheetB, set.loadSheets);
          InitMenuDisplay();
          if (menuItem == 2)
            RunSavePage();
          else
            RunLoadPage();
          // The slot pages run with their own pictures, so the pads and the display are set up
          // again before the next console screen, and the exit code they left is dropped.
          RegisterPadBuffers(&padBuffers[0], 34, &padBuffers[1], 34);
          StartPadReading();
          InitMenuDisplay();
          menuExitCode = 0;
        }
        break;
      case 11:
      case 12:
      case 13: {
        if (back) {
          // Back leads from 11 to the players screen, and from 12 or 13 to 11.
          screen = screen == 11 ? 1 : 11;
          break;
        }
        // The network layer's transitions, as the PC pages take them; the race starts only when
        // the session was opened (a failed connection is not taken as a started game).
        const int32_t next = NetworkPageTransition(screen);
        if (next < 0)
          menuExitCode = 3;
        else
          screen = next;
        break;
      }
      // Best times, sound and credits, screens 5, 8 and 9, all return to the options.
      default: screen = 2; break;
    }
  }
  // A race start is reported to the caller as 1, so a positive code means play and a negative one
  // that the menu was left.
  if (menuExitCode == 3) {
    gameInProgress = 1;
    menuExitCode = 1;
  }
  mapNumber = trackIndex;
}

// Shows the credits outside the menu loop. RunMenuScreen relies on sound, samples and display
// being ready, so they are set up here first.
void StartCreditsScreen() {
  WaitDrawingDone(0);
  ScreenWipeStub(0, 0, 0);
  ShutdownGameSound();
  InitGameSound();
  RegisterMenuSamples(nullptr);
  StartMenuMusic();
  InitMenuDisplay();
  menuDisplay = &MenuDisplays()[0];
  RunMenuScreen(9);
}

void StartPictureScreen() {
  WaitDrawingDone(0);
  ScreenWipeStub(0, 0, 0);
  ShutdownGameSound();
  InitGameSound();
  RegisterMenuSamples(nullptr);
  InitMenuDisplay();
  menuDisplay = &MenuDisplays()[0];
  // The language screen; unlike the credits it starts without menu music.
  RunMenuScreen(10);
}

void ResetConsoleFrontEndState() {
  std::memset(menuItemTimers, 0, sizeof menuItemTimers);
  savedScreenOffsetX = savedScreenOffsetY = 0;
  calibrationMin = calibrationMax = 0;
  // Until this has run the free list is empty and SpawnSpark does nothing.
  InitSparks();
  creditsLineCount = 0;
  flagCameraX = flagCameraY = 0;
  currentMenuScreen = -1;
}

// These three open the helpers of the unnamed namespace to other pages; the panel's border stays
// 0.
void DrawConsoleMenuItem(int32_t item, int32_t y, const char* text, int32_t style) { DrawItem(item, y, text, style); }
void ConsoleItemSparks(int32_t y) { SparksOnRow(y, 1 + (GameRand() & 7)); }
void ConsoleIdleTimeOut() { IdleTimeOut(); }
