// The race HUD: the 2D layer over each race view (power-up icons and combo progress, lap counter,
// position and points, the timed-laps clock and results, the progress bar, the lap, wrong-way and
// switch messages, the prompts), the HUD's glyph sprites and time format, the screen fade and the
// music ducking, the loading pictures, the save point and the championship points. Everything is
// drawn into entry 0 of the current frame block's overlay table in the console screen's 320 x 256.
#pragma once
#include <cstdint>
#include "game/world/power_up_combos.h"
#include "game/world/upcalls.h"

struct RaceView;
struct RacerSlot;

// 0 clear .. 4096 black.
extern int32_t screenFade;
// Ticks the timed-laps lap result stays up (100 after each start-line crossing).
extern int32_t lapResultTimer;
// The unlock fanfares of switch 176 and of switches 168-175 have played in this race.
extern uint8_t finalSwitchFanfarePlayed, switchFanfarePlayed;
// Championship points of finishing positions 0-3.
extern const uint8_t racePoints[4];


// Colour words: red, green, blue in bytes 0-2, the packet code in byte 3.
constexpr uint32_t HUD_MODULATED = 0x2C000000;
constexpr uint32_t HUD_RAW = 0x2D000000;
constexpr uint32_t HUD_MODULATED_TRANSLUCENT = 0x2E000000;
constexpr uint32_t HUD_RAW_TRANSLUCENT = 0x2F000000;
// ORed into the word of corner 1's texture coordinates: blend mode 1 (additive).
constexpr uint32_t HUD_ADDITIVE_PAGE = 0x200000;
constexpr int32_t kHudOne = 4096;
// The sprite models.
constexpr int32_t kIconSprites = 68, kLapSprites = 69, kClockSprites = 70, kSmallClockSprites = 71;

// The 28-byte flat textured quad that is sprite `n` of sprite model `model` (68-71), or null when
// the loaded model has no such sprite (its list must hold only flat textured quads).
const uint8_t* HudSprite(int32_t model, int32_t n);
// Fills a 40-byte packet from a sprite entry at (x, y), its centre (align 0) or its left edge
// (align non-zero), and links it into overlay entry 0; returns the scaled width.
int32_t DrawGlyphSprite(const uint8_t* entry, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t scaleX,
                        int32_t scaleY, int32_t slant, int32_t align, uint8_t* packet);
// A glyph string (sprite numbers ended by a byte with bit 7 set), the first glyph centred on x.
void DrawGlyphString(const uint8_t* glyphs, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t scaleX,
                     int32_t scaleY, int32_t ignored, int32_t model);
// Minutes, seconds, hundredths of a race time in ticks (50 a second), held at 59:59.99.
void SplitRaceTime(int32_t ticks, int32_t* minutes, int32_t* seconds, int32_t* hundredths);
uint8_t* PutTwoDigits(uint8_t* at, int32_t value);
// Nine bytes: m/10, m%10, 11, s/10, s%10, 10, h/10, h%10, 255.
void FormatRaceTime(int32_t ticks, uint8_t* buffer);
// The flashing colour word of the points and times panels, from the HUD cycles.
uint32_t HudCyclingColour();

// Kind 4 the chosen vehicle, 7 and 8 the scenes' level pictures, 1-3 the picture of the track.
void ShowLoadingPicture(int32_t kind);
void DrawBlinkPrompt(RaceView* view, int32_t player);
void DrawScreenFade();
void UpdateVolumeFade();
// The CD level of the music ducking with `left` ticks to go, ramp point `ramp` and length `total`:
// down to 8192 over the first total - ramp ticks, back over the last as many.
int32_t DuckedMusicLevel(int32_t volume, int32_t left, int32_t ramp, int32_t total);
void DrawSelectPrompts(int32_t n);
void DrawSelectPrompt();
void DrawPowerUpPanel(RaceView* view);
void DrawLapCounter(RaceView* view);
void DrawLapCounterAlt(RaceView* view);
void DrawPointsPanel(RaceView* view);
// Layout 0 one view, 1 split screen.
void DrawProgressMarkers(int32_t layout);
void DrawTimesPanel(RaceView* view);
void CheckSavePoint();

void ResetRaceHudState();
