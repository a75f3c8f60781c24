/*
 * Keeps a fixed pool of sparks on two linked lists and turns sparks, gauges and panels into
 * packets taken from the frame's packet space. InitScreenParticles has to run before the first
 * spawn, because the free list starts out null and spawning then does nothing. A record moves to
 * the live list in AddScreenParticle and back in FreeScreenParticle, which UpdateScreenParticles
 * calls on burnt-out sparks. Drawing only reads the live list.
 */
#include "game/frontend/screen_particles.h"

#include <algorithm>

#include "game/frontend/front_end.h"
#include "game/sim/random.h"
#include "game/world/packet_words.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/console_maths.h"
#include "port/renderer.h"
#include "port/wrapping_arithmetic.h"

ScreenParticle screenParticles[kScreenParticleCount];
// Free records are chained through next alone; live ones use both links, so one can leave the
// middle of the list without a search.
ScreenParticle* screenParticleFree = nullptr;
ScreenParticle* screenParticleLive = nullptr;

namespace {
constexpr uint8_t kGouraudTriangle = 0x30;
constexpr uint8_t kGouraudQuad = 0x38;
constexpr uint8_t kFlatTexturedTriangle = 0x24;
// Each size is a 4-byte tag plus the words counted in the link call: 28 = 4 + 6 x 4, 36 = 4 + 8 x
// 4, 32 = 4 + 7 x 4.
constexpr size_t kTriangleBytes = 28;
constexpr size_t kQuadBytes = 36;
constexpr size_t kBlendTriangleBytes = 32;

uint32_t* OverlayEntry0() { return &currentFrameBlock->overlayTable[0]; }

struct Rgb {
  int32_t r, g, b;
};

// Gouraud triangle: colour and point per corner at 4/8, 12/16, 20/24.
void WriteGouraudTriangle(uint8_t* p, bool translucent, const int32_t (&xy)[3][2], const Rgb (&c)[3]) {
  for (int i = 0; i < 3; ++i) {
    PutPacketRgb(p, 4 + 8 * i, c[i].r, c[i].g, c[i].b);
    PutPacketPoint(p, 8 + 8 * i, xy[i][0], xy[i][1]);
  }
  p[7] = static_cast<uint8_t>(kGouraudTriangle | (translucent ? 2 : 0));
}

// Soft tips are black unless the back-end can only blend by alpha (or is the PowerVR one).
bool DimmedTips() {
  return activeRenderer == RENDERER_PVR || (alphaBlendSupported && !colourBlendSupported);
}
}  // namespace

bool LinkOverlayBlendTriangle(int32_t mode) {
  uint8_t* p = TakePacketSpace(kBlendTriangleBytes);
  if (!p) return false;
  p[7] = kFlatTexturedTriangle | 2;
  // The three corners coincide, so the triangle covers no pixels; it matters only for the page
  // word, in the upper half of the second texture word at byte 22.
  PutPacketPoint(p, 8, -1, -1);
  PutPacketPoint(p, 16, -1, -1);
  PutPacketPoint(p, 24, -1, -1);
  PutPacket16(p, 22, MakeTexturePageWord(0, mode, 512, 0));
  LinkPrimitiveWithLength(OverlayEntry0(), p, 7);
  return true;
}

void InitScreenParticles() {
  screenParticleLive = nullptr;
  screenParticleFree = nullptr;
  // Pushing from the last record down leaves record 0 at the head, so a fresh pool hands records
  // out in array order.
  for (int i = kScreenParticleCount - 1; i >= 0; --i) {
    screenParticles[i] = ScreenParticle{};
    screenParticles[i].next = screenParticleFree;
    screenParticleFree = &screenParticles[i];
  }
}

void AddScreenParticle(const ScreenParticle* particle) {
  ScreenParticle* p = screenParticleFree;
  if (!p || !particle) return;
  // The head has to move on before the copy, which overwrites next with the template's value; both
  // links are then set again.
  screenParticleFree = p->next;
  *p = *particle;
  p->previous = nullptr;
  p->next = screenParticleLive;
  if (screenParticleLive) screenParticleLive->previous = p;
  screenParticleLive = p;
}

// The record must be live. A null previous is taken to mean the head of the live list, so freeing
// a record twice would point that head into the free list.
void FreeScreenParticle(ScreenParticle* p) {
  if (!p) return;
  if (p->previous)
    p->previous->next = p->next;
  else
    screenParticleLive = p->next;
  if (p->next) p->next->previous = p->previous;
  p->previous = nullptr;
  p->next = screenParticleFree;
  screenParticleFree = p;
}

void SpawnScreenParticle(int32_t x, int32_t y) {
  ScreenParticle t{};
  t.x = static_cast<int16_t>(16 * x);
  t.y = static_cast<int16_t>(16 * y);
  // Gives -31 to 32 sixteenths a tick, about two screen units at most. The template is filled
  // before the pool is tried, so a spawn makes its seven random draws even when no record is free.
  t.vx = static_cast<int16_t>(((GameRand() & 127) - 63) / 2);
  t.vy = static_cast<int16_t>(((GameRand() & 127) - 63) / 2);
  t.red = static_cast<int16_t>(GameRand() & 255);
  t.green = static_cast<int16_t>(GameRand() & 255);
  t.blue = static_cast<int16_t>(GameRand() & 255);
  t.gravity = 1;
  t.blend = 1;
  // 255 to 510, which at 6 a tick lasts 43 to 85 ticks.
  t.life = static_cast<int16_t>((GameRand() & 255) + 255);
  t.size = static_cast<int16_t>((GameRand() & 3) + 1);
  AddScreenParticle(&t);
}

void UpdateScreenParticles() {
  const int32_t t = ticksElapsed;
  for (ScreenParticle* p = screenParticleLive; p;) {
    // Saved first, because FreeScreenParticle redirects p->next into the free list.
    ScreenParticle* next = p->next;
    p->x = static_cast<int16_t>(p->x + p->vx * t);
    p->y = static_cast<int16_t>(p->y + p->vy * t);
    if (p->gravity) p->vy = static_cast<int16_t>(p->vy + 2 * t);
    // A life of 10 after 2 ticks becomes 0, not -2. The spark stays live until the next update
    // frees it, so a draw in between still meets it, in black.
    if (p->life >= 1)
      p->life = static_cast<int16_t>(std::max(0, p->life - 6 * t));
    else
      FreeScreenParticle(p);
    p = next;
  }
}

void DrawScreenParticles() {
  const bool dimmed = DimmedTips();
  for (ScreenParticle* p = screenParticleLive; p; p = p->next) {
    // Room for the whole star and its blend triangle, so no star is left half built or without
    // the mode its triangles are drawn in.
    size_t need = 4 * kTriangleBytes + (p->blend >= 0 ? kBlendTriangleBytes : 0);
    // A blended star needs 4 x 28 + 32 = 144 bytes, an opaque one 112. This check is why the
    // packets below are used without a null test. Stopping here drops the older sparks, as the
    // newest come first.
    if (PacketSpaceLeft() < need) return;
    int32_t x = p->x >> 4, y = p->y >> 4, s = p->size;
    // Life scales the colour in 256ths: life 128 with red 200 gives 100.
    Rgb k{(p->life * p->red >> 8) & 255, (p->life * p->green >> 8) & 255, (p->life * p->blue >> 8) & 255};
    Rgb tip = dimmed ? Rgb{k.r / 4, k.g / 4, k.b / 4} : Rgb{0, 0, 0};
    const int32_t tips[4][2] = {{x + s, y}, {x, y + s}, {x - s, y}, {x, y - s}};
    for (int i = 0; i < 4; ++i) {
      uint8_t* packet = TakePacketSpace(kTriangleBytes);
      const int32_t xy[3][2] = {{x, y}, {tips[i][0], tips[i][1]}, {tips[(i + 1) & 3][0], tips[(i + 1) & 3][1]}};
      WriteGouraudTriangle(packet, p->blend >= 0, xy, {k, tip, tip});
      LinkPrimitiveWithLength(OverlayEntry0(), packet, 6);
    }
    if (p->blend >= 0) LinkOverlayBlendTriangle(p->blend);
  }
}

void DrawArcGauge(int32_t cx, int32_t cy, int32_t sweep, int32_t start, int32_t radius, int32_t r, int32_t g,
                  int32_t b, int32_t mode, int32_t blend) {
  // Longer arcs get more segments, rounded down to an even count: radius 100 over a full turn
  // gives 25 + 16 = 41, so 40. A sweep negative enough to leave none draws nothing.
  int64_t segments = ((static_cast<int64_t>(radius / 4) * sweep) / 4096 + 16) & ~int64_t{1};
  if (segments <= 0) return;
  const int32_t f = menuFrameCount;
  auto colourAt = [&](int32_t a) -> Rgb {
    if (mode == GAUGE_DIM) return {r / 4, g / 4, b / 4};
    if (mode != GAUGE_CYCLING) return {r, g, b};
    // The frame count runs on for ever: the angles wrap, and only their low 12 bits matter.
    int32_t s1 = FixedSin(WrapAdd(WrapMul(f, 64), WrapMul(4, a)));
    int32_t s2 = FixedSin(WrapSub(WrapMul(5, WrapAdd(WrapMul(f, 64), a)), WrapMul(32, f)));
    // Each sine of -4096 to 4096 is shifted to 0 to 8192, so a channel runs from 0 to its full
    // value. Blue uses -s1 and is brightest where red is darkest.
    return {((s1 + 4096) * r) >> 13, ((s2 + 4096) * g) >> 13, ((4096 - s1) * b) >> 13};
  };
  auto rimAt = [&](int32_t a, int32_t (&out)[2]) {
    out[0] = cx + static_cast<int32_t>((static_cast<int64_t>(FixedCos(a)) * radius) >> 12);
    out[1] = cy + static_cast<int32_t>((static_cast<int64_t>(FixedSin(a)) * radius) >> 12);
  };
  size_t tail = blend >= 0 ? kBlendTriangleBytes : 0;
  int32_t previous[2];
  rimAt(start, previous);
  Rgb previousColour = colourAt(start);
  for (int64_t i = 0; i < segments; ++i) {
    // Holding back the tail in each round means a gauge cut short still has room for its blend
    // triangle.
    if (PacketSpaceLeft() < kTriangleBytes + tail) break;
    // Computed from the whole sweep, so rounding does not build up and the last segment ends
    // exactly at start + sweep: 100 over 16 segments gives 6, 12, 18 and finally 100.
    auto a1 = static_cast<int32_t>(start + ((i + 1) * sweep) / segments);
    int32_t rim[2];
    rimAt(a1, rim);
    Rgb colour = colourAt(a1);
    uint8_t* packet = TakePacketSpace(kTriangleBytes);
    const int32_t xy[3][2] = {{previous[0], previous[1]}, {cx, cy}, {rim[0], rim[1]}};
    WriteGouraudTriangle(packet, blend >= 0, xy, {previousColour, Rgb{r, g, b}, colour});
    LinkPrimitiveWithLength(OverlayEntry0(), packet, 6);
    previous[0] = rim[0];
    previous[1] = rim[1];
    previousColour = colour;
  }
  if (blend >= 0) LinkOverlayBlendTriangle(blend);
}

void DrawBevelPanel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  const Rgb half{r / 2, g / 2, b / 2}, quarter{r / 4, g / 4, b / 4}, white{255, 255, 255}, grey{191, 191, 191},
      full{r, g, b};
  const int32_t ox0 = x, oy0 = y, ox1 = x + w, oy1 = y + h;
  // Width and height need to be at least 24, or the inner corners cross over.
  const int32_t ix0 = x + 12, iy0 = y + 12, ix1 = x + w - 12, iy1 = y + h - 12;
  struct Quad {
    int32_t xy[4][2];
    Rgb c[4];
  };
  // Corners go in Z order, the first pair and then the opposite pair in the same direction;
  // swapping the last two would twist the quad.
  const Quad quads[5] = {
      {{{ox0, oy0}, {ox1, oy0}, {ix0, iy0}, {ix1, iy0}}, {half, half, white, half}},          // top rim
      {{{ox0, oy0}, {ix0, iy0}, {ox0, oy1}, {ix0, iy1}}, {half, white, half, half}},          // left rim
      {{{ix0, iy0}, {ix1, iy0}, {ix0, iy1}, {ix1, iy1}}, {grey, full, full, half}},           // face
      {{{ix1, iy0}, {ox1, oy0}, {ix1, iy1}, {ox1, oy1}}, {half, quarter, half, quarter}},     // right rim
      {{{ix0, iy1}, {ix1, iy1}, {ox0, oy1}, {ox1, oy1}}, {half, half, quarter, quarter}},     // bottom rim
  };
  for (const Quad& q : quads) {
    uint8_t* p = TakePacketSpace(kQuadBytes);
    // Quads already linked stay, so a panel short of space is drawn in part.
    if (!p) return;
    for (int i = 0; i < 4; ++i) {
      PutPacketRgb(p, 4 + 8 * i, q.c[i].r, q.c[i].g, q.c[i].b);
      PutPacketPoint(p, 8 + 8 * i, q.xy[i][0], q.xy[i][1]);
    }
    p[7] = kGouraudQuad;
    LinkPrimitiveWithLength(OverlayEntry0(), p, 8);
  }
}

void DrawCentredPanel(int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
  DrawBevelPanel(160 - w / 2, 128 - h / 2, w, h, r, g, b);
}

void ResetScreenParticlesState() { InitScreenParticles(); }
