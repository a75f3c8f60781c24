/*
 * Builds the 2D layer of a race view as packets taken from the frame's packet space and linked
 * into one overlay entry, where a packet linked later is drawn earlier and so lies underneath.
 * Times become glyph strings, glyphs become textured quads, and the panels place them by the
 * view's layout fields and the vehicle's state. The panels also advance the timers they show by
 * ticksElapsed, and DrawPowerUpPanel moves the hudLevel that slides the other panels in. The fades
 * of screen and sound both follow screenFade.
 */
#include "game/frontend/race_hud.h"

#include <algorithm>
#include <cstdio>

#include "game/frontend/in_game_text.h"
#include "game/frontend/pause_menu.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"
#include "game/sim/track_records.h"
#include "game/world/fixed_point.h"
#include "game/world/level_tables.h"
#include "game/world/packet_words.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/config_files.h"
#include "port/console_graphics.h"

int32_t screenFade = 0;
int32_t lapResultTimer = 0;
uint8_t finalSwitchFanfarePlayed = 0, switchFanfarePlayed = 0;
const uint8_t racePoints[4] = {4, 2, 1, 0};


namespace {
constexpr int kSpritePacketBytes = 40;
constexpr int kTilePacketBytes = 16;
constexpr int kFirstSpriteModel = kIconSprites, kLastSpriteModel = kSmallClockSprites;

uint32_t* OverlayEntry0() { return &currentFrameBlock->overlayTable[0]; }

uint32_t Rgb(int32_t r, int32_t g, int32_t b, uint32_t code) {
  return (static_cast<uint32_t>(r) & 255) | (static_cast<uint32_t>(g) & 255) << 8 |
         (static_cast<uint32_t>(b) & 255) << 16 | code;
}
uint32_t Grey(int32_t level, uint32_t code) { return Rgb(level, level, level, code); }
int32_t ChannelR(uint32_t c) { return static_cast<int32_t>(c & 255); }
int32_t ChannelG(uint32_t c) { return static_cast<int32_t>((c >> 8) & 255); }
int32_t ChannelB(uint32_t c) { return static_cast<int32_t>((c >> 16) & 255); }

// Turns a running cycle into a triangle wave: with span 50 and half 25, a value of 10 stays 10 and
// 40 comes back as 10.
int32_t Fold(int32_t value, int32_t span, int32_t half) { return value > half ? span - value : value; }

// A text of font 1 in the additive colour, with its darkening shadow two units right and down.
void ShadowedText(int32_t number, int32_t x, int32_t y, uint32_t colour, int32_t shadowGrey, int32_t scale) {
  DrawTextId(1, x, y, number, ChannelR(colour), ChannelG(colour), ChannelB(colour), TEXT_CENTRE, 1, scale, scale);
  DrawTextId(1, x + 2, y + 2, number, shadowGrey, shadowGrey, shadowGrey, TEXT_CENTRE, 2, scale, scale);
}
void ShadowedString(const char* text, int32_t x, int32_t y, uint32_t colour, int32_t shadowGrey) {
  DrawTextString(1, x, y, text, ChannelR(colour), ChannelG(colour), ChannelB(colour), TEXT_CENTRE, 1, kHudOne, kHudOne);
  DrawTextString(1, x + 2, y + 2, text, shadowGrey, shadowGrey, shadowGrey, TEXT_CENTRE, 2, kHudOne, kHudOne);
}

// Gives null when the view, its racer or the vehicle is missing; the panels draw nothing in that
// case.
Vehicle* ViewVehicle(RaceView* view) {
  if (!view || !view->racer) return nullptr;
  return view->racer->vehicle;
}

// Positions index tables of four; a vehicle not yet ranked (-1) or a damaged value reads as 0.
int32_t PositionIndex(const Vehicle* v) { return std::clamp<int32_t>(v->racePosition, 0, 3); }

// Slides a HUD row in from above: rows start 64 units higher at hudLevel 0.
int32_t Slid(int32_t base, const Vehicle* v) { return base + 64 * v->hudLevel / 4096; }

// Rises over the first 50 ticks, holds 50 until 150 and falls to 0 at 200, so t = 175 gives 25.
// Callers divide by 50 to get a level.
int32_t CaptionFade(int32_t t) { return t < 50 ? t : t < 150 ? 50 : 200 - t; }

void LinkTile(uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  uint8_t* p = TakePacketSpace(kTilePacketBytes);
  if (!p) return;
  PutPacket32(p, 4, colour);
  InitTilePrimitive(p);
  PutPacket16(p, 8, x);
  PutPacket16(p, 10, y);
  PutPacket16(p, 12, w);
  PutPacket16(p, 14, h);
  // The length counts the 32-bit words after the link word: 16 bytes are 4 words, so 3.
  LinkPrimitiveWithLength(OverlayEntry0(), p, 3);
}

struct BarTile {
  uint32_t colour;
  int16_t x, y, w, h;
};
constexpr uint32_t kBarGrey = 200 | 200 << 8 | 200 << 16 | 0x60000000u;
constexpr uint32_t kBarBlack = 0x60000000u;
// The order inside a row matters: the grey centre line is linked before the black band of the same
// width, so it is drawn after the band and stays visible on it.
constexpr BarTile kProgressBars[2][4] = {
    {{kBarGrey, 50, 15, 2, 4}, {kBarGrey, 52, 16, 216, 2}, {kBarBlack, 52, 15, 216, 4}, {kBarGrey, 268, 15, 2, 4}},
    {{kBarGrey, 16, 126, 2, 4}, {kBarGrey, 18, 127, 284, 2}, {kBarBlack, 18, 126, 284, 4}, {kBarGrey, 302, 126, 2, 4}},
};

void DrawTime(int32_t ticks, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t scale, int32_t model) {
  uint8_t glyphs[9];
  FormatRaceTime(ticks, glyphs);
  DrawGlyphString(glyphs, x, y, colour, pageFlag, scale, scale, 0, model);
}

// Dims the three channels by level / 4096 but keeps the top byte, which holds the packet code and
// must survive the fade.
uint32_t Scaled(uint32_t colour, int32_t level) {
  return Rgb(ChannelR(colour) * level / 4096, ChannelG(colour) * level / 4096, ChannelB(colour) * level / 4096,
             colour & 0xFF000000u);
}
}  // namespace

const uint8_t* HudSprite(int32_t model, int32_t n) {
  if (model < kFirstSpriteModel || model > kLastSpriteModel || n < 0) return nullptr;
  const uint8_t* list = modelTable[model].primitives;
  if (!list) return nullptr;
  // The quads start at byte 28 only when the six groups before them are empty.
  for (int g = 0; g < 6; ++g)
    if (GetPacket32(list, 4 * g) != 0) return nullptr;
  // The seventh count, at byte 24, is the number of quads. Since each takes 28 bytes, sprite 2
  // starts at 28 + 56 = 84.
  if (static_cast<uint32_t>(n) >= GetPacket32(list, 24)) return nullptr;
  return list + 28 + 28 * static_cast<size_t>(n);
}

int32_t DrawGlyphSprite(const uint8_t* entry, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t sx,
                        int32_t sy, int32_t slant, int32_t align, uint8_t* packet) {
  uint32_t w[4] = {GetPacket32(entry, 0), GetPacket32(entry, 4) | pageFlag, GetPacket32(entry, 8),
                   GetPacket32(entry, 12)};
  auto u = [&](int i) { return static_cast<int32_t>(w[i] & 255); };
  auto v = [&](int i) { return static_cast<int32_t>((w[i] >> 8) & 255); };
  // The size on screen comes from the texture coordinates, which name the first and last texel,
  // hence the + 1. For u from 0 to 15 the width is 16 and the centre 8, so the corners lie at -8
  // and 7 at scale 4096, and at -16 and 14 at 8192.
  int64_t width = u(1) - u(0) + 1, height = v(2) - v(0) + 1;
  int64_t cx = u(0) + width / 2, cy = v(0) + height / 2;
  auto left = static_cast<int32_t>((u(0) - cx) * sx / 4096), right = static_cast<int32_t>((u(1) - cx) * sx / 4096);
  auto top = static_cast<int32_t>((v(0) - cy) * sy / 4096), bottom = static_cast<int32_t>((v(2) - cy) * sy / 4096);
  // Magnified sprites lose one texel, so the edge texels of the neighbours stay out.
  auto lowerU = [&](int i) { w[i] = (w[i] & ~0xFFu) | ((w[i] - 1) & 0xFF); };
  auto lowerV = [&](int i) { w[i] = (w[i] & ~0xFF00u) | ((w[i] - 0x100) & 0xFF00); };
  // The corner offsets are already computed, so lowering the far texture coordinates here changes
  // what is sampled and not the size drawn. Doing it earlier would shrink the quad.
  if (sx > 4096) lowerU(1), lowerU(3);
  if (sy > 4096) lowerV(2), lowerV(3);
  auto scaledW = static_cast<int32_t>(width * sx / 4096), scaledH = static_cast<int32_t>(height * sy / 4096);
  // A slanted glyph has its top edge moved right and its bottom edge moved left by a quarter of
  // the height: 4 units each way for a height of 16.
  int32_t s = slant ? scaledH / 4 : 0;
  if (align) x += scaledW / 2;
  PutPacket32(packet, 4, colour);
  // Texture words and corner points alternate in the packet: points at bytes 8, 16, 24 and 32,
  // each followed by its texture word.
  for (int i = 0; i < 4; ++i) PutPacket32(packet, 12 + 8 * i, w[i]);
  PutPacketPoint(packet, 8, x + left + s, y + top);
  PutPacketPoint(packet, 16, x + right + s, y + top);
  PutPacketPoint(packet, 24, x + left - s, y + bottom);
  PutPacketPoint(packet, 32, x + right - s, y + bottom);
  LinkPrimitiveWithLength(OverlayEntry0(), packet, 9);
  return scaledW;
}

// Looks the sprite up before taking packet space, so an absent sprite costs none. Either failure
// returns a width of 0, which makes the rest of a string close up over the gap.
int32_t DrawGlyph(int32_t number, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t sx, int32_t sy,
                  int32_t slant, int32_t align, int32_t model) {
  const uint8_t* entry = HudSprite(model, number);
  if (!entry) return 0;
  uint8_t* packet = TakePacketSpace(kSpritePacketBytes);
  if (!packet) return 0;
  return DrawGlyphSprite(entry, x, y, colour, pageFlag, sx, sy, slant, align, packet);
}

void DrawGlyphString(const uint8_t* glyphs, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t sx,
                     int32_t sy, int32_t, int32_t model) {
  // The strings are the HUD's own, never longer than a formatted time; the bound only guards.
  constexpr int kLongest = 32;
  int32_t offset = 0;
  for (int i = 0; i < kLongest && glyphs[i] < 128; ++i) {
    int32_t width = DrawGlyph(glyphs[i], x + offset, y, colour, pageFlag, sx, sy, 0, i == 0 ? 0 : 1, model);
    // The first glyph is centred on x, so only half its width lies to the right; later ones are
    // placed by their left edge. With glyphs 12 wide, the second starts at x + 6 and the third at
    // x + 18.
    offset += i == 0 ? width / 2 : width;
  }
}

void SplitRaceTime(int32_t ticks, int32_t* minutes, int32_t* seconds, int32_t* hundredths) {
  // In 64 bits: a long race clock or an empty record would overflow ticks x 100 in 32.
  int64_t total = static_cast<int64_t>(ticks) * 100 / 50;
  // For 3125 ticks the total is 6250 hundredths, which splits into 62 seconds and 50 hundredths,
  // then into 1 minute and 2 seconds.
  int64_t s = total / 100;
  int64_t h = total - 100 * s;
  int64_t m = s / 60;
  s -= 60 * m;
  // Holding the minutes below 60 keeps each field within two digits, so the formatted string has a
  // fixed length.
  if (m >= 60) m = 59, s = 59, h = 99;
  *minutes = static_cast<int32_t>(m);
  *seconds = static_cast<int32_t>(s);
  *hundredths = static_cast<int32_t>(h);
}

uint8_t* PutTwoDigits(uint8_t* at, int32_t value) {
  // A negative time (an empty record read as signed) shows as zeros rather than as codes that
  // would end the string.
  value = std::clamp(value, 0, 99);
  at[0] = static_cast<uint8_t>(value / 10);
  at[1] = static_cast<uint8_t>(value % 10);
  return at + 2;
}

// The buffer must hold nine bytes. 3125 ticks give 0, 1, 11, 0, 2, 10, 5, 0, 255, where 11 and 10
// are the separator glyphs and 255 ends the string.
void FormatRaceTime(int32_t ticks, uint8_t* buffer) {
  int32_t m, s, h;
  SplitRaceTime(ticks, &m, &s, &h);
  uint8_t* p = PutTwoDigits(buffer, m);
  *p++ = 11;
  p = PutTwoDigits(p, s);
  *p++ = 10;
  p = PutTwoDigits(p, h);
  *p = 255;
}

uint32_t HudCyclingColour() {
  // The folded values peak at 25 and 12, so the divisors 12, 37 and 25 let each channel reach 255
  // at most. With hudCycle50 at 25 and hudCycle25 at 0 the colour is 0, 172, 255.
  int32_t a = Fold(hudCycle50, 50, 25), b = Fold(hudCycle25, 25, 12);
  return Rgb(b * 255 / 12, (a + b) * 255 / 37, a * 255 / 25, HUD_MODULATED);
}

// Advances the vehicle's icon timers, combo pulse, hudLevel, wrong-way level and switch message as
// well as drawing them, so a second call for the same vehicle in a frame would run them at double
// speed. promptHalt freezes all of these but hudLevel.
void DrawPowerUpPanel(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  const int32_t t = ticksElapsed;
  const int32_t iconY = view->hudBottom - 12;
  if (raceState == 2 && gameType != 5 && hudCycle50 <= 37)
    DrawGlyph(21 + gameType, 28, 28, HUD_RAW, 0, kHudOne, kHudOne, 0, 0, kIconSprites);

  int32_t drawn = 0;
  for (int k = kPowerUpComboRows - 1; k >= 0; --k) {
    uint32_t p = v->activePowerUps[k];
    if (!(p & 0xFFCEA)) continue;
    int row = 6, sprite = 20;
    // The whole word is compared, so just these exact values get their own icon. Any other word
    // that touches the mask, 0xC0000 for instance, falls to row 6 and sprite 20.
    switch (p) {
      case 0x2: row = 0, sprite = 12; break;
      case 0x8: row = 0, sprite = 13; break;
      case 0x20: row = 0, sprite = 14; break;
      case 0xC0: row = 1, sprite = 15; break;
      case 0xC00: row = 2, sprite = 16; break;
      case 0x3000: row = 3, sprite = 17; break;
      case 0xC000: row = 4, sprite = 18; break;
      case 0x30000: row = 5, sprite = 19; break;
      default: break;
    }
    ++drawn;
    // Icons fill the row from the right edge: the first drawn stands at 296, the second at 272.
    int32_t slot = 320 - 24 * drawn;
    int32_t n = static_cast<int32_t>(powerUpCombos[row].gateCount);
    int32_t& timer = v->powerUpIconTimers[row];
    // Glides the icon from the place of the combo's last gate, 24 * n, to its slot as the timer
    // runs from 25 to 0. With n = 3 and slot 296 it starts at 72, is at 207 when the timer is 10,
    // and rests at 296.
    int32_t x = slot + timer * (24 * n - slot) / 25;
    if (!promptHalt) timer = std::max(0, timer - t);
    DrawGlyph(sprite, x, iconY, HUD_RAW, 0, kHudOne, kHudOne, 0, 0, kIconSprites);
  }

  if (v->comboIndex >= 0 && v->comboIndex < kPowerUpComboCount) {
    const PowerUpCombo& combo = powerUpCombos[v->comboIndex];
    // The row's gateCount must be at least 1, because the upper bound of the clamp below would
    // otherwise be -1, under its lower bound of 0. With three gates and comboGatesLeft at 3, m is
    // 1: one gate is drawn as passed and the second one pulses.
    auto n = static_cast<int32_t>(combo.gateCount);
    // The gates passed, within the row's four colours.
    int32_t m = std::clamp(4 - v->comboGatesLeft, 0, std::min(n, 4) - 1);
    for (int32_t i = 0; i < m; ++i)
      DrawGlyph(combo.colours[i] - 1, 24 + 24 * i, iconY, HUD_RAW, 0, kHudOne, kHudOne, 0, 0, kIconSprites);
    int16_t& phase = v->comboPulse[0];
    int16_t& step = v->comboPulse[1];
    if (!promptHalt) {
      // The sign of step is the direction in which phase swings between 0 and 48; its size plays
      // no part, as phase moves by the elapsed ticks.
      if (step < 1) {
        phase = static_cast<int16_t>(phase - t);
        if (phase < 0) phase = 0, step = static_cast<int16_t>(-step);
      } else {
        phase = static_cast<int16_t>(phase + t);
        if (phase > 48) phase = 48, step = static_cast<int16_t>(-step);
      }
    }
    // Folds phase into two shrink-and-grow pulses: full size at 0, 24 and 48, nothing at 12 and
    // 36. Phase 30 gives q = 6 and half size.
    int32_t q = phase > 24 ? phase - 24 : phase;
    if (q > 12) q = 24 - q;
    int32_t scale = (12 - q) * 4096 / 12;
    int32_t sprite = combo.colours[m] + 5;
    // On the last gate the reward's icon takes the place of the gate's between the two points of
    // zero size, so the swap itself is not seen.
    if (m == n - 1 && phase >= 13 && phase < 36) {
      sprite = static_cast<int32_t>(combo.rewardSprite);
      // Sprites 12, 13 and 14 belong to flags 0x2, 0x8 and 0x20, as in the switch above. A vehicle
      // that already has 0x2 is therefore shown 13, and one with 0x8 or 0x20 but not 0x2 is shown
      // 14.
      if (sprite == 12 && (v->powerUpFlags & 0x2A)) sprite = (v->powerUpFlags & 0x2) ? 13 : 14;
    }
    DrawGlyph(sprite, 24 + 24 * m, iconY, HUD_RAW, 0, scale, scale, 0, 0, kIconSprites);
  }

  // At 163 a tick the whole slide takes 26 ticks. The lap counter, points panel and race clock
  // take their height from this level, so they leave and return together.
  if (v->controlWord & CONTROL_LAPS_SUSPENDED)
    v->hudLevel = std::max(0, v->hudLevel - 163 * t);
  else
    v->hudLevel = std::min(4096, v->hudLevel + 163 * t);

  if (!raceOver) {
    // The lap message has priority: while its timer is non-zero, the wrong-way level is neither
    // moved nor drawn.
    if (int32_t m = v->lapMessageTimer; m != 0) {
      // Size and brightness share one ramp of 25 ticks at either end of the timer's range. At m =
      // 140, f is 10, which gives grey 40 and scale 1638.
      int32_t f = m < 25 ? m : m <= 125 ? 25 : 150 - m;
      int32_t grey = f * 100 / 25, scale = f * 4096 / 25;
      DrawTextId(1, 160, view->hudMiddle - 32, 25 + v->lapsDone, grey, grey, grey, TEXT_CENTRE, 1, scale, scale);
      DrawTextId(1, 162, view->hudMiddle - 30, 25 + v->lapsDone, grey / 2, grey / 2, grey / 2, TEXT_CENTRE, 2, scale,
                 scale);
    } else {
      if (!promptHalt) {
        // The count has to reach 100 before the warning grows, and it shrinks again over 25 ticks
        // instead of vanishing. At level 10 it has red 24 and scale 1638.
        if (v->wrongWayCount >= 100 && !(v->controlWord & CONTROL_LAPS_SUSPENDED))
          v->wrongWayLevel = static_cast<int16_t>(std::min(25, v->wrongWayLevel + t));
        else
          v->wrongWayLevel = static_cast<int16_t>(std::max(0, v->wrongWayLevel - t));
      }
      if (int32_t level = v->wrongWayLevel; level > 0) {
        int32_t scale = level * 4096 / 25, shadow = level * 50 / 25;
        DrawTextId(1, 160, view->hudLower, 17, level * 60 / 25, 0, 0, TEXT_CENTRE, 1, scale, scale);
        DrawTextId(1, 162, view->hudLower + 2, 17, shadow, shadow, shadow, TEXT_CENTRE, 2, scale, scale);
      }
    }
  }

  // Switch messages: the lowest of switches 144-189 the view's racer has set (bit 4 + slot of
  // the top byte).
  int32_t found = -1;
  // Slots above 3 have no bit in the top byte, so such a view finds no switch and its message
  // fades out.
  int32_t slot = view->slotNumber & 0xFF;
  if (slot < 4) {
    for (int32_t k = 144; k <= 189; ++k) {
      uint32_t top = LevelSwitch(k) >> 24;
      if (top && (top & (1u << (4 + slot)))) {
        found = k;
        break;
      }
    }
  }
  // Message state kept in the vehicle: whether a message is up, which switch it is for, and a
  // timer whose range from 50 to 75 is the visible fade. Values below 50 show nothing.
  uint16_t& shown = v->switchMessage[0];
  uint16_t& number = v->switchMessage[1];
  int32_t& timer = v->switchMessageTimer;
  if (!promptHalt) {
    if (found < 0) {
      timer -= t;
      if (timer <= 50) shown = 0;
    } else if (!shown) {
      // The timer has kept falling while no message was up, so it is set to 0 here. The new
      // message then waits 50 ticks before it begins to appear.
      shown = 1, number = static_cast<uint16_t>(found), timer = 0;
    } else if (found == number) {
      timer = std::min(75, timer + t);
    } else {
      // A different switch first fades the old text out and is taken over at 50, where the text is
      // black, so the words never change while visible.
      timer -= t;
      if (timer <= 50) number = static_cast<uint16_t>(found), timer = 50;
    }
  }
  if (shown && timer >= 50) {
    // Maps timer 50 to 75 onto grey 0 to 100. The text number follows the switch: 144 shows text
    // 64 and 189 shows text 109.
    int32_t grey = (timer - 50) * 100 / 25;
    DrawTextId(1, 160, view->hudUpper, number - 80, grey, grey, grey, TEXT_CENTRE, 1, kHudOne, kHudOne);
    DrawTextId(1, 162, view->hudUpper + 2, number - 80, grey / 2, grey / 2, grey / 2, TEXT_CENTRE, 2, kHudOne, kHudOne);
  }
  if (shown) {
    // Switch 176 has its own flag and switches 168 to 175 share one, so the group sounds once
    // however many of them are set. The sound starts as soon as the message is taken up, before
    // its text is visible.
    uint8_t* played = number == 176 ? &finalSwitchFanfarePlayed
                      : number >= 168 && number <= 175 ? &switchFanfarePlayed
                                                       : nullptr;
    if (played && !*played) {
      *played = 1;
      // Two halves in one word: 0x7F = 127 ticks to go in the low half and the ramp point 0x66 =
      // 102 in the high half. musicDuckTotal has to match the low half, since the ramps are 127 -
      // 102 = 25 ticks long. UpdateVolumeFade counts it down.
      musicDuck = 0x0066007F;
      musicDuckTotal = 127;
      PlaySample(24, 40, 4096, 8192, 8192, 0);
    }
  }
}

void DrawPointsPanel(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  if (v->lapsDone < 0 && !raceOver) return;
  int32_t scale = raceOver ? 0 : kHudOne;
  // At full hudLevel the offset is 64, so the row rests at hudTop + 4; at level 0 it is at hudTop
  // - 60.
  int32_t y1 = Slid(view->hudTop - 60, v);
  int32_t position = PositionIndex(v);
  DrawGlyph(11, 292, y1, Rgb(127, 255, 127, HUD_MODULATED), 0, scale, scale, 0, 0, kLapSprites);
  bool finished = (v->controlWord & CONTROL_FINISHED) || raceOver;
  // After the finish the position number blinks, drawn at size 0 while the cycle is above 37.
  int32_t numberScale = finished && hudCycle50 > 37 ? 0 : scale;
  DrawGlyph(position + 1, 292, y1 + 28, Rgb(0, 168, 0, HUD_MODULATED_TRANSLUCENT), HUD_ADDITIVE_PAGE, numberScale,
            numberScale, 0, 0, kLapSprites);
  if (!finished) return;

  int32_t level = CaptionFade(raceEndTimer) * 4096 / 50;
  int32_t b = level * 100 / 4096;
  uint32_t grey = Grey(b, HUD_MODULATED);
  // These races show two captions after the end, with the first three positions flashing in the
  // second. The others go through position, points earned and total.
  if (gameType == 0 || gameType == 1 || netGameActive) {
    int32_t y = view->hudMiddle - 32;
    if (raceEndStep == 4) ShadowedText(29 + position, 160, y, grey, b / 2, kHudOne);
    if (raceEndStep == 3)
      ShadowedText(33 + position, 160, y, position < 3 ? Scaled(HudCyclingColour(), level) : grey, b / 2, kHudOne);
    return;
  }
  int32_t y = view->hudMiddle - 8;
  char text[48];
  if (raceEndStep == 5) {
    ShadowedText(29 + position, 160, y, grey, b / 2, kHudOne);
  } else if (raceEndStep == 4) {
    // Uses the same table and index as AddRacePoints, so the number shown is the number added.
    std::snprintf(text, sizeof text, "%s%d", "POINTS = ", racePoints[position]);
    ShadowedString(text, 160, y, grey, b / 2);
  } else if (raceEndStep == 3) {
    std::snprintf(text, sizeof text, "%s%d", "TOTAL = ", view->racer->points);
    ShadowedString(text, 160, y, grey, b / 2);
  }
}

namespace {
void LapCounter(RaceView* view, bool alternative) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  bool hostJoining = netGameActive && netIsHost && netAcceptingJoins;
  int32_t n = v->lapsDone;
  // The sprite drawn is n + 1, so netPlayerCount - 1 makes the counter show the number of players
  // instead of the lap.
  if (alternative)
    n = netPlayerCount - 1;
  else if (hostJoining)
    n = netPlayerCount - 1;
  if (n < 0 && !raceOver) return;
  int32_t scale = kHudOne;
  // A finished vehicle's counter shrinks away as markerLevel grows to 4096; the alternative
  // counter keeps its size.
  if (!alternative && ((v->controlWord & CONTROL_FINISHED) || raceOver)) scale = 4096 - v->markerLevel;
  uint32_t orange = Rgb(255, 127, 0, 0);
  if (!hostJoining)
    DrawGlyph(10, 28, Slid(view->hudTop - 60, v), orange | HUD_MODULATED, 0, scale, scale, 0, 0, kLapSprites);
  DrawGlyph(std::clamp(n + 1, 0, 127), 28, Slid(view->hudTop - 32, v), orange | HUD_MODULATED_TRANSLUCENT,
            HUD_ADDITIVE_PAGE, scale, scale, 0, 0, kLapSprites);
}
}  // namespace

void DrawLapCounter(RaceView* view) { LapCounter(view, false); }

void DrawLapCounterAlt(RaceView* view) { LapCounter(view, true); }

void DrawTimesPanel(RaceView* view) {
  Vehicle* v = ViewVehicle(view);
  if (!v) return;
  // Each start-line crossing restarts the two-second display. The timer is one global and not part
  // of the view, so calls for several views in a frame would run it down faster.
  if (v->controlWord & CONTROL_CROSSED_START) lapResultTimer = 100;
  if (!promptHalt && lapResultTimer >= 1) lapResultTimer -= ticksElapsed;

  if (lapResultTimer >= 1) {
    int32_t x = 188, y = view->hudTop + 11;
    if (lapResultFlags & 1) {
      DrawTime(static_cast<int32_t>(currentTrackRecord.bestLap.time), x, y,
               (HudCyclingColour() & 0xFFFFFF) | HUD_MODULATED_TRANSLUCENT, HUD_ADDITIVE_PAGE, kHudOne, kClockSprites);
    } else {
      // During the race lapsDone already counts the lap just finished, so its time is one slot
      // back. The clamp keeps the index inside lapTimes before the first lap and after the last.
      int32_t lap = std::clamp<int32_t>(raceOver ? v->lapsDone : v->lapsDone - 1, 0, kLapSlots - 1);
      DrawTime(static_cast<int32_t>(v->lapTimes[lap]), x, y, HUD_RAW_TRANSLUCENT, HUD_ADDITIVE_PAGE, kHudOne,
               kClockSprites);
    }
    if (!raceOver) {
      uint8_t glyphs[10];
      bool ahead = (lapResultFlags & 2) != 0;
      // One sign glyph goes in front of the nine bytes of the time, hence the buffer of ten. A
      // lead is green and blinks, a deficit is red and steady.
      glyphs[0] = ahead ? 13 : 12;
      FormatRaceTime(lapSplitDifference, glyphs + 1);
      uint32_t colour = ahead ? Rgb(0, 168, 0, HUD_MODULATED) : Rgb(228, 0, 0, HUD_MODULATED);
      if (!ahead || hudCycle25 < 19)
        DrawGlyphString(glyphs, 118, view->hudMiddle, colour, 0, kHudOne, kHudOne, 0, kSmallClockSprites);
    }
  } else if (!raceOver) {
    // At full hudLevel this is hudTop + 11, the height of the lap result, so clock and result
    // replace each other in place. At level 0 the clock is at -64, above the screen.
    DrawTime(raceClock, 188, (view->hudTop + 75) * v->hudLevel / 4096 - 64, HUD_RAW_TRANSLUCENT, HUD_ADDITIVE_PAGE,
             kHudOne, kClockSprites);
  }
  if (!raceOver) return;

  if (raceEndStep == 6 || raceEndStep == 5) {
    const int32_t f = raceEndFade;
    // Runs from the first position at raceEndFade 0 to the second at 4096. The three laps and the
    // race time enter from the top, left, right and bottom.
    auto slide = [f](int32_t from, int32_t to) { return from + (to - from) * f / 4096; };
    auto lapColour = [&](int lap) {
      if ((v->controlWord & CONTROL_BEST_LAP) && bestLapNumber == lap) return HudCyclingColour();
      return lap == 1 ? Rgb(127, 127, 127, HUD_MODULATED) : HUD_RAW;
    };
    const int32_t mid = view->hudMiddle;
    DrawTime(static_cast<int32_t>(v->lapTimes[0]), 118, slide(-12, mid - 24), lapColour(0), 0, kHudOne,
             kSmallClockSprites);
    DrawTime(static_cast<int32_t>(v->lapTimes[1]), slide(-90, 118), mid - 12, lapColour(1), 0, kHudOne,
             kSmallClockSprites);
    DrawTime(static_cast<int32_t>(v->lapTimes[2]), slide(326, 118), mid, lapColour(2), 0, kHudOne, kSmallClockSprites);
    uint8_t rule[11];
    std::fill(rule, rule + 10, 14);
    rule[10] = 255;
    // Size and start move together, from 160 at size 0 to 106 at full size, so the rule spreads
    // out from the middle.
    DrawGlyphString(rule, 160 - 54 * f / 4096, mid + 12, HUD_RAW, 0, f, f, 0, kSmallClockSprites);
    uint32_t raceColour = HUD_RAW;
    // The first record entry takes precedence and flashes; the other two share a steady green.
    if (v->controlWord & CONTROL_RECORD_ENTRY0)
      raceColour = HudCyclingColour();
    else if (v->controlWord & (CONTROL_RECORD_ENTRY2 | CONTROL_RECORD_ENTRY1))
      raceColour = Rgb(0, 168, 0, HUD_MODULATED);
    DrawTime(static_cast<int32_t>(v->splitTimes[2]), 118, slide(view->hudEdge + 12, mid + 24), raceColour, 0, kHudOne,
             kSmallClockSprites);
  } else if (raceEndStep == 4) {
    int32_t level = CaptionFade(raceEndTimer) * 4096 / 50;
    int32_t shadow = level * 50 / 4096;
    ShadowedText(28, 160, view->hudMiddle - 32, Scaled(HudCyclingColour(), level), shadow, kHudOne);
  }
}

void DrawProgressMarkers(int32_t layout) {
  layout = layout ? 1 : 0;
  const int32_t length = layout ? 283 : 215, leftEnd = layout ? 16 : 50, row = layout ? 125 : 14;
  for (int i = 0; i < kRacerSlotCount; ++i) {
    const Vehicle* v = racerSlots[i].vehicle;
    if (!v) continue;
    int32_t p = length;
    if (!(v->controlWord & CONTROL_FINISHED)) {
      // A lap chain that measures nothing leaves everyone at the start.
      int64_t run = std::max(v->distanceRun, 0);
      // Only the part of the current lap counts: with lapLength 10000, a run of 12500 and layout
      // 0, 2500 * 215 / 10000 puts the marker at 53. The 64-bit run keeps the product from
      // overflowing.
      p = lapLength > 0 ? static_cast<int32_t>(run % lapLength * length / lapLength) : 0;
    }
    uint32_t colour = Rgb(200, 0, 0, 0x60000000u);
    if (netGameActive) {
      if (i >= netPlayerCount) continue;
      if (i == netLocalSlot) colour = Rgb(0, 200, 0, 0x60000000u);
    } else {
      if (i == 0) colour = Rgb(0, 200, 0, 0x60000000u);
      // Slot 1 gets its own yellow in split screen, where it belongs to the second view.
      if (i == 1 && layout == 1) colour = Rgb(200, 200, 0, 0x60000000u);
    }
    // The coloured tile is linked before its black 6 x 6 frame and is therefore drawn on top of
    // it. The bars come after the loop for the same reason, and lower slots cover higher ones.
    LinkTile(colour, leftEnd + p + 1, row + 1, 4, 4);
    LinkTile(0x60000000u, leftEnd + p, row, 6, 6);
  }
  for (const BarTile& tile : kProgressBars[layout]) LinkTile(tile.colour, tile.x, tile.y, tile.w, tile.h);
}

void DrawScreenFade() {
  if (screenFade == 0) return;
  // One request for all three packets, 12 + 24 + 12 bytes, so the blend mode is never changed
  // without the packet that puts it back.
  uint8_t* block = TakePacketSpace(48);
  if (!block) return;
  uint8_t* restore = block;       // mode 0 again, met last
  uint8_t* quad = block + 12;     // the darkening quad
  uint8_t* subtract = block + 36; // mode 2, met first
  InitDrawModePacket(restore, 0, 0, 0, nullptr);
  InitDrawModePacket(subtract, 0, 0, 0x40, nullptr);
  // The quad's grey follows the fade: nothing subtracted at 0, all of it at 4096.
  int32_t grey = std::clamp(screenFade, 0, 4096) * 255 / 4096;
  PutPacketHeader(quad, grey, grey, grey, 0x2A);
  PutPacketPoint(quad, 8, 0, 0);
  PutPacketPoint(quad, 12, 320, 0);
  PutPacketPoint(quad, 16, 0, 256);
  PutPacketPoint(quad, 20, 320, 256);
  // Linked in the reverse of the drawing order: the subtract mode takes effect first, then the
  // quad, then mode 0 for whatever follows.
  LinkPrimitiveWithLength(OverlayEntry0(), restore, 2);
  LinkPrimitiveWithLength(OverlayEntry0(), quad, 5);
  LinkPrimitiveWithLength(OverlayEntry0(), subtract, 2);
}

int32_t DuckedMusicLevel(int32_t volume, int32_t left, int32_t ramp, int32_t total) {
  int32_t span = total - ramp;
  // At or below the rest level the music stays; a ducking word without ramps (span 0 or less)
  // leaves it as it is rather than dividing by nothing.
  if (volume <= 8192 || span <= 0) return volume;
  // w is the share of the volume above 8192 that remains. With total 127 and ramp 102 it falls
  // from 25 to 0 as left goes from 127 to 102, stays 0 down to 25, then climbs back. At left = 10
  // a volume of 16384 gives 15 * 8192 / 25 + 8192 = 13107.
  int32_t w = span < left ? std::max(left - ramp, 0) : span - std::max(left, 0);
  return static_cast<int32_t>(static_cast<int64_t>(w) * (volume - 8192) / span + 8192);
}

void UpdateVolumeFade() {
  // The faded values exist in masterLevels just for the SetMasterLevels call. Without restoring
  // them, each frame would fade the already faded volume again.
  const int16_t keptLeft = masterLevels.masterLeft, keptRight = masterLevels.masterRight;
  const uint32_t keptMask = masterLevels.mask;
  const int32_t keep = 4096 - std::clamp(screenFade, 0, 4096);
  masterLevels.masterLeft = static_cast<int16_t>(keep * keptLeft >> 12);
  masterLevels.masterRight = static_cast<int16_t>(keep * keptRight >> 12);

  auto left = static_cast<int16_t>(musicDuck & 0xFFFF);
  // Tested before the subtraction, so the step that brings the count to 0 or below is still sent
  // and returns the music to its full level.
  if (left > 0) {
    left = static_cast<int16_t>(left - ticksElapsed);
    musicDuck = static_cast<int32_t>((static_cast<uint32_t>(musicDuck) & 0xFFFF0000u) | static_cast<uint16_t>(left));
    int32_t ramp = static_cast<int16_t>(static_cast<uint32_t>(musicDuck) >> 16);
    for (int16_t* cd : {&masterLevels.cdLeft, &masterLevels.cdRight})
      *cd = static_cast<int16_t>(DuckedMusicLevel(static_cast<uint16_t>(*cd), left, ramp, musicDuckTotal));
    masterLevels.mask |= 0xC0;
  }
  SetMasterLevels(&masterLevels);
  masterLevels.masterLeft = keptLeft;
  masterLevels.masterRight = keptRight;
  masterLevels.mask = keptMask;
  // The CD levels are rebuilt from the music volume, so the next ducking step starts from the
  // undimmed level and not from this one.
  masterLevels.cdLeft = masterLevels.cdRight = CdLevelFromMusicVolume(musicVolume);
}

// Overwrites the track load area with the compressed file, so it must run before track data that
// is still needed is read there.
void ShowLoadingPicture(int32_t kind) {
  int32_t number = kind == 4 ? racerSlots[0].vehicleIndex : kind == 8 ? 17 : kind == 7 ? 16 : trackIndex;
  bool lores = !frontEndMode && activeRenderer == RENDERER_D3D;
  const char* stem = kind == 4 ? (lores ? "\\LOADINGS\\LORES\\DUNEXES\\LOAD" : "\\LOADINGS\\HIRES\\DUNEXES\\LOAD")
                               : (lores ? "\\LOADINGS\\LORES\\LEVELS\\LOAD" : "\\LOADINGS\\HIRES\\LEVELS\\LOAD");
  char name[64];
  // Kind 7 in the high resolution folder gives \LOADINGS\HIRES\LEVELS\LOAD16.MGL;1, which the data
  // path rule then turns into the path to read.
  std::snprintf(name, sizeof name, "%s%d%s", stem, number, ".MGL;1");
  char path[kDataPathCapacity];
  ApplyDataPathRule(name, path, sizeof path);
  // The read is bounded by the load area; a picture that does not fit is not shown.
  int32_t size = ReadCdFileRetry(path, raceArena.trackLoadArea, static_cast<int32_t>(kTrackLoadAreaSize));
  if (size > 0) DisplayPicture(raceArena.trackLoadArea, size);
}

void CheckSavePoint() {
  // The low four bits of the switch's top byte drive the offer: 0 closes it, 1 opens it and higher
  // values leave it alone. A refused offer thus stays closed until a call reads 1 again.
  uint32_t age = (LevelSwitch(8) >> 24) & 0xF;
  int32_t open = saveOfferOpen;
  if (age == 0) open = 0;
  if (age == 1) open = 1;
  if (open) {
    // Runs once per call while the offer is open; an answer of 0 keeps it open for the next call.
    int32_t answer = RunSaveOfferDialog();
    if (answer > 0) {
      raceState = 10;
      savedGameType = gameType;
    } else if (answer < 0) {
      open = 0;
    }
  }
  saveOfferOpen = open;
}

void DrawBlinkPrompt(RaceView* view, int32_t player) {
  // Visible for cycle values below 38, then hidden for the rest of the cycle.
  if (!view || promptCycle50 >= 38) return;
  int32_t number = 18 + (player ? 1 : 0);
  DrawTextId(1, 160, view->hudMiddle - 32, number, 140, 10, 10, TEXT_CENTRE, 1, kHudOne, kHudOne);
  DrawTextId(1, 162, view->hudMiddle - 30, number, 80, 80, 80, TEXT_CENTRE, 2, kHudOne, kHudOne);
}

namespace {
void PulsingText(int32_t number, int32_t x, int32_t y) {
  // The fold gives 0 to 100, so the text pulses between grey 75 and 175 and its shadow between 38
  // and 88, neither going fully dark.
  int32_t g = Fold(hudCycle50, 50, 25) * 100 / 25;
  DrawTextId(1, x, y, number, g + 75, g + 75, g + 75, TEXT_CENTRE, 1, kHudOne, kHudOne);
  DrawTextId(1, x + 2, y + 2, number, g / 2 + 38, g / 2 + 38, g / 2 + 38, TEXT_CENTRE, 2, kHudOne, kHudOne);
}
}  // namespace

void DrawSelectPrompts(int32_t n) {
  PulsingText(20, 160, 176);
  // The second line is text 21 for n = 1 and 22 for n = 2; other values leave just the first line.
  if (n == 1 || n == 2) PulsingText(20 + n, 160, 80);
}

void DrawSelectPrompt() { PulsingText(23, 160, 92); }

void AddRacePoints(RacerSlot* racer) {
  if (!racer || !racer->vehicle) return;
  // Each call adds again, so it belongs to one place per finished race. The total stops at 90000:
  // 89999 plus 4 gives 90000.
  racer->points = std::min(racer->points + racePoints[PositionIndex(racer->vehicle)], 90000);
}

// Needed before each race: fanfare flags left set would keep switches 168 to 176 silent, and a
// leftover fade would darken the picture and lower the sound.
void ResetRaceHudState() {
  screenFade = 0;
  saveOfferOpen = 0;
  lapResultTimer = 0;
  finalSwitchFanfarePlayed = switchFanfarePlayed = 0;
}
