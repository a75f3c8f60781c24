/*
 * Runs the in-race pause menu and draws the vehicle-select overlay. RunPauseMenu is called with
 * the menu closed too: Escape opens it, the two panels slide, the parts in view are drawn, and
 * then one handler takes the input: the slider, the confirm box or the list. Handlers run after
 * the drawing, so what they change shows on the next frame. They share menuItem, where 0 means
 * closed and 1 to 6 is the selected row, and the open flags decide which handler runs.
 * DrawVehicleSelect stands apart: it compares the racer's vehicle with the one shown last and
 * restarts its animation when they differ.
 */
#include "game/frontend/pause_menu.h"

#include "game/frontend/in_game_text.h"
#include "game/frontend/music_volume.h"
#include "game/frontend/screen_particles.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "port/config_files.h"
#include "port/console_maths.h"
#include "port/input_mapping.h"
#include "port/renderer.h"

// Set to the first view when Escape opens the menu; SliderMode reads the pad bits through it and
// copes with null.
RaceView* pauseView = nullptr;
// The open flag says where the panel is heading, the slide how far it has come. A closed panel is
// still drawn until its slide is back to 0.
int32_t pauseSliderOpen = 0;
int32_t pauseSliderSlide = 0;
int32_t pauseSliderValue = 0;
// Nonzero makes the next tick update the sounding voice instead of playing the sample afresh.
int32_t pauseSliderHeld = 0;
int32_t pauseConfirmOpen = 0;
int32_t pauseConfirmSlide = 0;
// 1 is yes, 2 is no. Both ways of opening the box set it to 2, so a second press of Enter alone
// does not quit.
int32_t pauseConfirmChoice = 0;
// Makes a network game's confirmed quit take the front-end branch of BoxMode even when a race is
// running.
int32_t pauseQuitToMenus = 0;

// The gauge values as drawn, which ease toward the row of vehicleSelectStats and so lag behind it
// after a change of vehicle.
int16_t selectStatShown[4] = {0, 0, 0, 0};
int16_t selectVehicle = 0;
int16_t selectPrevVehicle = 0;
int16_t selectNameScale = 0;
int16_t selectNameBrightness = 0;
// Brightness of the outgoing vehicle's name; 0 means there is no outgoing name to draw.
int16_t selectOldNameFade = 0;

const char* const vehicleSelectNames[16] = {
    "CLOCK WAGON", "KRAVEN KULLER", "LUSH DNX", "BLOOP",          "VENOM",    "BLZ-808",
    "SOUL SHARK\nDUNEXEE",          "SKRATCH THRAX\nXS-2000",     "STOMP!",   "KEFFISH",
    "WASPEE",      "R-B-MK4000",    "CARAPACE", "MOOT-8",         "HARD CORPS", "TASTY!"};

// Rows follow the order of vehicleSelectNames and columns that of kGauges. 0x1000 fills the whole
// ring, so 0x400 (1024 of 4096) fills a quarter.
const int16_t vehicleSelectStats[16][4] = {
    {0x400, 0xB33, 0x333, 0xD99},  {0x400, 0xB33, 0x1000, 0xC00}, {0x333, 0xCCC, 0x1000, 0x400},
    {0x333, 0xCCC, 0x1000, 0x4CC}, {0xD99, 0x333, 0xCCC, 0x1000}, {0xB33, 0xF33, 0x1000, 0x333},
    {0x8CC, 0x999, 0xCCC, 0x800},  {0x1000, 0x1000, 0x1000, 0xC00}, {0xE66, 0x666, 0x999, 0xE66},
    {0xB33, 0xD99, 0x666, 0x4CC},  {0xA66, 0xE66, 0x999, 0x4CC},  {0x800, 0xD99, 0x999, 0x4CC},
    {0x999, 0x733, 0x999, 0xCCC},  {0xA66, 0xE66, 0xCCC, 0x800},  {0x999, 0xD99, 0x1000, 0x999},
    {0x666, 0xC00, 0x1000, 0x333}};

namespace {
// x and y are the corner the parts are offset from: the rings centre on x + 22, y + 36 and the
// label sits at y + 56. label is a text id.
struct Gauge {
  int32_t x, y, label, r, g, b;
};
constexpr Gauge kGauges[4] = {
    {16, 60, 11, 255, 127, 0}, {16, 120, 12, 127, 255, 0}, {260, 60, 13, 0, 127, 255}, {260, 120, 52, 255, 0, 0}};

constexpr int32_t kAdditive = 1, kSubtractive = 2;
// Menu sounds share this one voice, so the order of calls within a frame matters.
constexpr int32_t kMenuVoice = 15;

void Sound(int32_t sample) { PlaySample(kMenuVoice, sample, 4096, 8192, 8192, 0); }

bool Pressed(int32_t now, int32_t before) { return now && !before; }

// Brightness of the selected row. If FixedSin swings between -4096 and 4096, this runs from 127 to
// 191, well above the 64 of the other rows.
int32_t Pulse() { return (FixedSin(menuFrameCount * 256) >> 7) + 159; }

// Moves a sliding panel toward its open or closed place and throws sparks along its edge.
void Slide(int32_t& slide, bool open, int32_t limit, void (*sparks)(int32_t)) {
  const int32_t t = ticksElapsed;
  bool moved = false;
  if (open && slide < limit) {
    slide += 16 * t;
    moved = true;
  } else if (!open && slide > 0) {
    slide -= 16 * t;
    moved = true;
  }
  // Sparks are thrown before the clamp, so they can start past the end place: a slide of 125 with
  // limit 130 and one tick throws them at 141, then settles at 130.
  if (moved) sparks(slide);
  if (slide < 0) slide = 0;
  if (slide > limit) slide = limit;
}

void SliderSparks(int32_t s) {
  for (int i = 0; i < 4; ++i) SpawnScreenParticle(s, 150);
  for (int i = 0; i < 4; ++i) SpawnScreenParticle(s, 246);
}

void BoxSparks(int32_t s) {
  for (int i = 0; i < 4; ++i) SpawnScreenParticle(160, 256 - s);
  for (int i = 0; i < 4; ++i) SpawnScreenParticle(240, 256 - s);
}

// The item shown at a list place: item 2 only in a race.
bool ItemShown(int32_t item, int32_t mode) { return item != 2 || mode == 1; }

int32_t ItemText(int32_t item, int32_t mode) {
  switch (item) {
    case 1: return 8;
    case 2: return 7;
    case 3: return 5;
    case 4: return 6;
    // In a network race this row offers the quit to the menus instead of the language, matching
    // case 5 of ListMode.
    case 5: return netGameActive && mode == 1 ? 10 : 15;
    default: return mode == 1 ? 9 : 10;
  }
}

int32_t BoxTitle(int32_t mode) {
  if (netGameActive) return pauseQuitToMenus ? 10 : 9;
  return mode == 0 ? 10 : 9;
}

void Tick() {
  if (pauseSliderHeld != 0)
    UpdateVoice(kMenuVoice, 13, 4096, 8192, 8192, 0);
  else
    PlaySample(kMenuVoice, 13, 4096, 8192, 8192, 0);
}

void ListMode(int32_t mode) {
  const FixedKeyState& k = fixedKeys;
  if (Pressed(k.up, k.previousUp)) {
    Sound(44);
    menuItem = menuItem > 1 ? menuItem - 1 : 6;
    // Row 2 is hidden outside a race, so the selection steps over it: up from 3 lands on 1, and
    // down from 1 lands on 3.
    if (mode == 0 && menuItem == 2) menuItem = 1;
  }
  if (Pressed(k.down, k.previousDown)) {
    Sound(44);
    menuItem = menuItem < 6 ? menuItem + 1 : 1;
    if (mode == 0 && menuItem == 2) menuItem = 3;
  }
  if (!Pressed(k.enter, k.previousEnter)) return;
  Sound(43);
  switch (menuItem) {
    case 1:
      // Setting the item to 0 is what closes the menu; RunPauseMenu then returns before it draws
      // the panels or the list.
      menuItem = 0;
      if (netGameActive && netIsHost) NetSendResume();
      break;
    case 2:
      // Restart does nothing in a network game, though Enter still sounds.
      if (!netGameActive) raceExitRequest = 2;
      break;
    case 3:
    case 4:
      pauseSliderOpen = 1;
      pauseSliderHeld = 0;
      break;
    case 5:
      if (netGameActive) {
        pauseConfirmChoice = 2;
        pauseConfirmOpen = 1;
        pauseQuitToMenus = 1;
      } else {
        // Steps to the next language and wraps to 0 after the last; a negative language also goes
        // to 0.
        language = language + 1 >= languageCount || language < 0 ? 0 : language + 1;
      }
      break;
    default:
      pauseConfirmChoice = 2;
      pauseConfirmOpen = 1;
      break;
  }
}

void SliderMode() {
  const FixedKeyState& k = fixedKeys;
  const int32_t musicBefore = musicVolume;
  const bool left = k.left != 0, right = k.right != 0;
  if (menuItem == 3) {
    if (left) {
      // The volume moves by 8 per frame while the key is held, without scaling by ticksElapsed,
      // and stops at 0.
      if (effectsVolume > 0) effectsVolume = effectsVolume - 8 < 0 ? 0 : effectsVolume - 8;
      Tick();
    }
    if (right) {
      // Effects reach 256 but music stops at 255: from 248 a step gives 256 here and 255 there.
      if (effectsVolume < 253) effectsVolume = effectsVolume + 8 > 256 ? 256 : effectsVolume + 8;
      Tick();
    }
    pauseSliderValue = effectsVolume;
  } else if (menuItem == 4) {
    // Tick plays at the effects level, so the music branch borrows that variable. The saved value
    // must be put back before leaving, or the effects volume would be lost.
    const int32_t effects = effectsVolume;
    // The tick of the music slider sounds at the music level being set.
    if (left) {
      if (musicVolume > 0) musicVolume = musicVolume - 8 < 0 ? 0 : musicVolume - 8;
      effectsVolume = musicVolume;
      Tick();
    }
    if (right) {
      if (musicVolume < 253) musicVolume = musicVolume + 8 > 255 ? 255 : musicVolume + 8;
      effectsVolume = musicVolume;
      Tick();
    }
    pauseSliderValue = musicVolume;
    effectsVolume = effects;
  }
  // This comes before the Enter test because both use the menu voice: the sound of closing the
  // slider has to be the later call.
  if ((menuItem == 3 || menuItem == 4) && !left && !right) PlaySample(kMenuVoice, -1, 4096, 8192, 8192, 0);
  if (musicVolume != musicBefore) ApplyMusicVolume(256);
  if (Pressed(k.enter, k.previousEnter)) {
    Sound(43);
    pauseSliderOpen = 0;
  }
  // The pause view's pad bits on which Up and Down land, not the Left and Right the slider moves
  // on: the next tick is a fresh sample unless one of those was held this frame.
  const PadInput* pad = pauseView ? pauseView->padInput : nullptr;
  pauseSliderHeld = pad ? static_cast<int32_t>(pad->held & 0x5000) : 0;
}

void BoxMode(int32_t mode) {
  const FixedKeyState& k = fixedKeys;
  // The key is not tested for a fresh press, but the limit on the choice lets a held key move and
  // sound just once.
  if (k.up && pauseConfirmChoice > 1) {
    Sound(44);
    pauseConfirmChoice -= 1;
  }
  if (k.down && pauseConfirmChoice < 2) {
    Sound(44);
    pauseConfirmChoice += 1;
  }
  if (!Pressed(k.enter, k.previousEnter)) return;
  pauseConfirmOpen = 0;
  // Any choice but yes closes the box and leaves menuItem alone, so the list is back with the same
  // row selected.
  if (pauseConfirmChoice != 1) {
    Sound(42);
    return;
  }
  Sound(43);
  const int32_t q = netGameActive && pauseQuitToMenus ? 0 : mode;
  if (q == 0) {
    raceExitFadeTimer = 50;
    // State 0 makes RaceModeQuery return -1, so RunPauseMenu ignores Escape while the fade runs.
    raceState = 0;
    menuItem = 0;
    if (netGameActive && netIsHost) NetSendQuitRace();
  } else if (q == 1) {
    raceExitFadeTimer = 50;
    menuItem = 0;
    // The host ends this race: the guests' pause ends, and when the fade has run out the race's
    // own end tells them it is over (the end-of-race message), so the series goes on for all.
    if (netGameActive && netIsHost) NetSendResume();
  }
}
}  // namespace

void ResetMenuItem() { menuItem = 0; }

void MenuItemNoOp() {}

int32_t RaceModeQuery() {
  if (raceState == 2) return 0;
  if (raceState == 6 || raceState == 7) return 1;
  return -1;
}

void DrawPauseItems() {
  const int32_t mode = RaceModeQuery();
  const int32_t p = Pulse();
  hudProportional = 1;
  // Text goes first because the draw calls return the widths from which the panel behind is sized.
  int32_t widest = DrawTextId(1, 160, 84, 4, 127, 127, 127, TEXT_CENTRE, kAdditive, 4096, 4096);
  DrawTextId(1, 162, 86, 4, 127, 127, 127, TEXT_CENTRE, kSubtractive, 4096, 4096);
  int32_t y = 108;
  for (int32_t item = 1; item <= 6; ++item) {
    if (!ItemShown(item, mode)) continue;
    const int32_t c = item == menuItem ? p : 64;
    const int32_t w = DrawTextId(0, 160, y, ItemText(item, mode), c, c / 2, c / 4, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
    if (w > widest) widest = w;
    y += 12;
  }
  // Leaves 16 units on each side of the widest line: a width of 100 gives a panel of 132 starting
  // at 94.
  const int32_t w = widest + 32;
  if (mode == 1)
    DrawBevelPanel(160 - w / 2, 59, w, 132, 63, 127, 127);
  else
    DrawBevelPanel(160 - w / 2, 59, w, 120, 191, 191, 63);
}

void DrawPauseGauge(int32_t s, int32_t v) {
  // The volume times 8 matches the full arc drawn below: 256 gives 2048, and 128 gives half of it.
  DrawArcGauge(s - 60, 212, v * 8, -2048, 46, 223, 223, 223, GAUGE_CYCLING, TEXT_OPAQUE);
  DrawArcGauge(s - 60, 212, 2048, -2048, 44, 80, 80, 212, GAUGE_PLAIN, TEXT_OPAQUE);
  // The slide is the panel's right edge: at 0 it spans -120 to 0, off the screen, and at 130 it
  // spans 10 to 130.
  DrawBevelPanel(s - 120, 140, 120, 96, 127, 127, 63);
}

void RunPauseMenu(int32_t twoViews) {
  (void)twoViews;  // the second view's way to open the menu tests the same key and never opens it
  // While the network pause holds, the list is drawn but no input is read, so this player cannot
  // move or close it.
  if (netGameActive && netPaused) {
    DrawPauseItems();
    return;
  }
  const int32_t mode = RaceModeQuery();
  if (mode < 0) return;
  menuFrameCount += 1;
  const FixedKeyState& k = fixedKeys;
  if (menuItem == 0 && k.escape) {
    if (netGameActive && netIsHost) NetSendPause();
    pauseView = &raceArena.views[0];
    menuItem = 1;
    // A panel may have been part way out when the menu last closed; clearing the slides keeps it
    // from reappearing on opening.
    pauseSliderSlide = pauseSliderOpen = pauseConfirmOpen = pauseConfirmSlide = pauseQuitToMenus = 0;
    Sound(43);
  }
  // Runs before the test for a closed menu, so sparks already thrown go on moving after it closes.
  if (activeRenderer != RENDERER_SOFTWARE) {
    UpdateScreenParticles();
    DrawScreenParticles();
  }
  if (menuItem == 0) return;
  Slide(pauseSliderSlide, pauseSliderOpen != 0, 130, SliderSparks);
  Slide(pauseConfirmSlide, pauseConfirmOpen != 0, 120, BoxSparks);
  if (pauseSliderOpen || pauseSliderSlide > 0) DrawPauseGauge(pauseSliderSlide, pauseSliderValue);
  if (pauseConfirmOpen || pauseConfirmSlide > 0) {
    const int32_t s = pauseConfirmSlide, p = Pulse();
    // The box rises with the slide: its panel top goes from 248 when closed to 128 at the full
    // slide of 120, and the lines move with it.
    int32_t w = DrawTextId(0, 200, 268 - s, BoxTitle(mode), 127, 127, 0, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
    const int32_t yes = pauseConfirmChoice == 1 ? p : 64, no = pauseConfirmChoice == 2 ? p : 64;
    const int32_t wy = DrawTextId(0, 200, 280 - s, 2, yes, yes, yes, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
    const int32_t wn = DrawTextId(0, 200, 290 - s, 3, no, no, no, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
    if (wy > w) w = wy;
    if (wn > w) w = wn;
    w += 32;
    DrawBevelPanel(200 - w / 2, 248 - s, w, 64, 191, 31, 31);
  }
  DrawPauseItems();
  // A slider or box opened in this frame takes input from the next frame on.
  if (pauseSliderOpen)
    SliderMode();
  else if (pauseConfirmOpen)
    BoxMode(mode);
  else
    ListMode(mode);
}

void DrawVehicleSelect() {
  const int32_t t = ticksElapsed;
  const int32_t k = (FixedSin(menuFrameCount * 256) >> 2) + 3072;
  menuFrameCount += 1;
  UpdateScreenParticles();
  DrawScreenParticles();
  // The new name takes 16 ticks to reach full scale, the old one up to 16 to fade out, and the new
  // brightness 22 to reach 255.
  if (selectNameScale < 4096) selectNameScale = static_cast<int16_t>(selectNameScale + 256 * t > 4096 ? 4096 : selectNameScale + 256 * t);
  if (selectOldNameFade > 0) selectOldNameFade = static_cast<int16_t>(selectOldNameFade - 16 * t < 0 ? 0 : selectOldNameFade - 16 * t);
  if (selectNameBrightness < 255)
    selectNameBrightness = static_cast<int16_t>(selectNameBrightness + 12 * t > 255 ? 255 : selectNameBrightness + 12 * t);
  const RacerSlot* racer = raceArena.views[0].controlledRacer;
  int32_t v = racer ? racer->vehicleIndex : selectVehicle;
  // A vehicle number outside the tables shows the vehicle shown last.
  if (v < 0 || v > 15) v = selectVehicle >= 0 && selectVehicle <= 15 ? selectVehicle : 0;
  if (v != selectVehicle) {
    // Order matters: the previous vehicle and the old brightness are saved before being
    // overwritten. A change after 10 ticks starts the old name fading from 120, not 255, so it
    // does not flash.
    selectPrevVehicle = selectVehicle;
    selectNameScale = 0;
    selectOldNameFade = selectNameBrightness;
    selectVehicle = static_cast<int16_t>(v);
    selectNameBrightness = 0;
  }
  for (int g = 0; g < 4; ++g) {
    const int32_t d = vehicleSelectStats[v][g] - selectStatShown[g];
    // Closes a quarter of the gap each frame: from 0 to 1024 it adds 256, then 192. The division
    // drops fractions, so it rests when the gap is under 4, up to 3 short of the table value.
    if (d != 0) selectStatShown[g] = static_cast<int16_t>(selectStatShown[g] + d / 4);
  }
  hudProportional = 1;
  const int32_t f = selectOldNameFade;
  if (f != 0) {
    for (int g = 0; g < 4; ++g) {
      // Blue ghosts of the labels swell as the old name fades: the first and third gauges grow to
      // three times normal scale, the others to five.
      const int32_t grow = 4096 + ((g == 0 || g == 2) ? 2 : 4) * selectNameScale;
      DrawTextId(0, kGauges[g].x + 22, kGauges[g].y + 56, kGauges[g].label, 0, 0, f, TEXT_CENTRE | TEXT_SLANT,
                 kAdditive, grow, grow);
    }
  }
  for (const Gauge& g : kGauges) {
    DrawTextId(0, g.x + 22, g.y + 56, g.label, 192, 192, 192, TEXT_CENTRE | TEXT_SLANT, TEXT_OPAQUE, 4096, 4096);
    DrawTextId(0, g.x + 23, g.y + 57, g.label, 31, 31, 31, TEXT_CENTRE | TEXT_SLANT, TEXT_OPAQUE, 4096, 4096);
  }
  DrawTextId(1, 224, 128, 58, 192, 192, 192, TEXT_CENTRE, TEXT_OPAQUE, k, k);
  DrawTextId(1, 225, 129, 58, 31, 31, 31, TEXT_CENTRE, TEXT_OPAQUE, k, k);
  DrawTextId(1, 96, 128, 59, 192, 192, 192, TEXT_CENTRE, TEXT_OPAQUE, k, k);
  DrawTextId(1, 97, 129, 59, 31, 31, 31, TEXT_CENTRE, TEXT_OPAQUE, k, k);
  const int32_t c = selectNameBrightness, S = selectNameScale;
  const char* name = vehicleSelectNames[selectVehicle];
  const int32_t nameFlags = TEXT_CENTRE | TEXT_SLANT;
  // One scale stays at 4096 while the other follows selectNameScale from 0, so the name unfolds
  // along one direction.
  DrawTextString(1, 160, 24, name, c, c, c, nameFlags, kAdditive, 4096, S);
  DrawTextString(1, 162, 26, name, c, c, c, nameFlags, kSubtractive, 4096, S);
  DrawTextString(1, 160, 24, name, 0, 0, c / 2, nameFlags, kAdditive, 4096, 2 * S);
  if (f != 0 && selectPrevVehicle >= 0 && selectPrevVehicle <= 15) {
    const char* old = vehicleSelectNames[selectPrevVehicle];
    DrawTextString(1, 160, 24, old, f, f, f, nameFlags, kAdditive, 4096, 4096 + 4 * S);
    DrawTextString(1, 160, 24, old, 0, 0, f / 2, nameFlags, kAdditive, 4096, 8192 + 4 * S);
  }
  // The rings open along with the name: 2048 gives 11 and 4096 gives 22. The value ring stays 2
  // inside the grey one.
  const int32_t R = (selectNameScale * 22) >> 12;
  for (int g = 0; g < 4; ++g) {
    const Gauge& gg = kGauges[g];
    DrawArcGauge(gg.x + 22, gg.y + 36, selectStatShown[g], -1024, R - 2, gg.r, gg.g, gg.b, GAUGE_DIM, TEXT_OPAQUE);
    DrawArcGauge(gg.x + 22, gg.y + 36, 4096, -1024, R, 95, 95, 95, GAUGE_DIM, TEXT_OPAQUE);
  }
}

void ResetPauseMenuState() {
  menuItem = 0;
  pauseView = nullptr;
  pauseSliderOpen = pauseSliderSlide = pauseSliderValue = pauseSliderHeld = 0;
  pauseConfirmOpen = pauseConfirmSlide = pauseConfirmChoice = pauseQuitToMenus = 0;
  for (int16_t& s : selectStatShown) s = 0;
  // With scale and brightness at 0, the next DrawVehicleSelect plays the opening animation from
  // its start, even for vehicle 0.
  selectVehicle = selectPrevVehicle = selectNameScale = selectNameBrightness = selectOldNameFade = 0;
}
