// Three small 2D kits of the in-race menus and dialogs, drawn into entry 0 of the current frame
// block's overlay table in the console screen's 320 x 256: screen sparks that burst from a point,
// fly under gravity and fade; arc gauges (fans of Gouraud triangles); bevelled panels.
#pragma once
#include <cstdint>

struct ScreenParticle {
  ScreenParticle* next;
  ScreenParticle* previous;
  int16_t x, y;    // sixteenths of a screen unit
  int16_t vx, vy;  // sixteenths per tick
  int16_t red, green, blue;
  uint8_t gravity;  // non-zero: vy grows by 2 a tick
  int8_t blend;     // 0..3 semi-transparent in that mode; negative opaque
  int16_t size;     // arm length of the star, screen units
  int16_t life;     // brightness; 0 ends the particle
};

constexpr int kScreenParticleCount = 63;
extern ScreenParticle screenParticles[kScreenParticleCount];
extern ScreenParticle* screenParticleFree;
extern ScreenParticle* screenParticleLive;  // newest first

// All records on the free list, none live; the race set-up calls it.
void InitScreenParticles();
// One random spark at screen point (x, y); nothing when the pool is used up.
void SpawnScreenParticle(int32_t x, int32_t y);
// A free record at the head of the live list with the template's values; nothing when none is free.
void AddScreenParticle(const ScreenParticle* particle);
void FreeScreenParticle(ScreenParticle* particle);
void UpdateScreenParticles();
void DrawScreenParticles();

// Gauge colour modes.
constexpr int32_t GAUGE_PLAIN = 0;
constexpr int32_t GAUGE_CYCLING = 1;
constexpr int32_t GAUGE_DIM = 2;
// A fan of Gouraud triangles from (cx, cy) over `sweep` from `start` (4096 a turn); blend -1
// opaque, 0..3 semi-transparent in that mode.
void DrawArcGauge(int32_t cx, int32_t cy, int32_t sweep, int32_t start, int32_t radius, int32_t r, int32_t g,
                  int32_t b, int32_t mode, int32_t blend);
// A box of five opaque Gouraud quads with a light top-left and a dark bottom-right rim 12 wide.
void DrawBevelPanel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
void DrawCentredPanel(int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);

// The blend-setting triangle every semi-transparent overlay shape links after its packets: a
// textured triangle at (-1, -1) whose page word selects `mode`. Returns false when it does not fit.
bool LinkOverlayBlendTriangle(int32_t mode);

void ResetScreenParticlesState();
