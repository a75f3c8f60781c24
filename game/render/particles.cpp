/*
 * Keeps the particle effects of a race: emitters are created from presets, each with a linked list
 * of particles that are moved, may spawn others, and are drawn as small untextured shapes.
 * UpdateEffects advances everything once and recycles what has ended; DrawEffects runs per view,
 * loads that view's registers and calls each particle's own draw function. Both pass context
 * through file-level variables set just before the calls, so the particle functions must not be
 * called on their own. Records come from two fixed pools, and ResetEffects returns the whole state
 * to its start.
 */
#include "game/render/particles.h"

#include <algorithm>
#include <cstring>

#include "game/render/power_up_flash.h"
#include "game/render/trails.h"
#include "game/sim/random.h"
#include "game/sim/wheel_contact.h"
#include "game/world/geometry.h"
#include "game/world/level_tables.h"
#include "game/world/packet_words.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"
#include "port/console_maths.h"
#include "port/geometry_coprocessor.h"
#include "port/renderer.h"
#include "port/wrapping_arithmetic.h"

ParticleEmitter emitterPool[kEmitterPoolSize];
Particle particlePool[kParticlePoolSize];
ParticleEmitter* activeEmitters = nullptr;
// Counts of pool records handed out for the first time since the last reset, not of live ones;
// freed records go to the free lists and leave these counts alone.
int32_t emittersUsed = 0, particlesUsed = 0;
RaceView* effectsView = nullptr;
uint32_t* effectsTable = nullptr;
// 1 for the first view, 2 for the second. It is matched against both the valid bits (0-1) and the
// hide bits (4-5) of a particle's flags.
int32_t effectsViewMask = 1;

namespace {
// Both free lists are chained through prev.
ParticleEmitter* freeEmitters = nullptr;
Particle* freeParticles = nullptr;
// Position, drag and bounce of the emitter being updated. UpdateEffects sets them before it walks
// that emitter's particles, and the move functions read them.
int32_t currentEmitterPosition[3];
int32_t currentDrag = 1024, currentBounce = 256;

// Sizes include the tag word: a Gouraud quad is 4 + 4 * 8 = 36 bytes, a Gouraud triangle 4 + 3 * 8
// = 28, a dot 4 + 4 + 4 = 12.
constexpr size_t kQuadBytes = 36, kTriangleBytes = 28, kFlatTriangleBytes = 20, kLineBytes = 20, kDotBytes = 12;
constexpr size_t kBlendTriangleBytes = 32;
constexpr uint8_t kGouraudTriangle = 0x30, kGouraudQuad = 0x38, kGouraudLine = 0x50, kFlatTriangle = 0x20;
// Radii on the screen are held only where the shape builders' r x sin (a sine of at most 4096)
// would overflow 32 bits; a near shape keeps its full size.
constexpr int32_t kLargestScreenRadius = (int32_t{1} << 19) - 1;
// The nearest entry before the sky's: effects never sort behind it or past the table.
constexpr int32_t kLastEffectsEntry = 4349;

int32_t Rnd() { return GameRand(); }

bool EffectsActive() { return effectsEnabled && activeRenderer != RENDERER_SOFTWARE; }

int32_t Clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// size x d / sz in pixels; only a radius whose products would not fit 32 bits is held.
int32_t ScreenRadius(int32_t size, int32_t d, int32_t sz) {
  // A size of 100 at projection 160 and depth 400 gives 40 pixels. The largest radius, 524287,
  // times 4096 is 2147479552, which still fits in 32 bits.
  if (sz <= 0) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(size) * d / sz, -kLargestScreenRadius,
                                                  kLargestScreenRadius));
}

uint32_t* EntryAtKey(uint32_t* table, int32_t key) {
  // The table passed in starts at entry 1 of the depth-sort table, so the highest index, 4348, is
  // entry 4349 there. Key 1000 lands at index 250.
  return table + std::clamp(key / 4, 0, kLastEffectsEntry - 1);
}

struct Rgb {
  int32_t r, g, b;
};
Rgb ShapeColour(const ParticleShape* p) { return {p->colour[0] & 255, p->colour[1] & 255, p->colour[2] & 255}; }
// Shapes fade to black at the edge, or to a quarter of their colour when DimmedEdges holds.
Rgb EdgeOf(Rgb c) { return DimmedEdges() ? Rgb{c.r >> 2, c.g >> 2, c.b >> 2} : Rgb{0, 0, 0}; }
Rgb RimOf(const ParticleShape* p) { return {p->rimColour[0], p->rimColour[1], p->rimColour[2]}; }

struct Pt {
  int32_t x, y;
};

// Vertex i has its colour at byte 4 + 8 * i and its point at 8 + 8 * i. The packet code shares the
// first colour word, as its top byte.
void WriteQuad(uint8_t* q, uint8_t code, const Pt (&pt)[4], const Rgb (&c)[4]) {
  for (int i = 0; i < 4; ++i) {
    PutPacketRgb(q, 4 + 8 * i, c[i].r, c[i].g, c[i].b);
    PutPacketPoint(q, 8 + 8 * i, pt[i].x, pt[i].y);
  }
  q[7] = code;
}
void WriteTriangle(uint8_t* t, uint8_t code, const Pt (&pt)[3], const Rgb (&c)[3]) {
  for (int i = 0; i < 3; ++i) {
    PutPacketRgb(t, 4 + 8 * i, c[i].r, c[i].g, c[i].b);
    PutPacketPoint(t, 8 + 8 * i, pt[i].x, pt[i].y);
  }
  t[7] = code;
}

void LinkAt(uint32_t* entry, uint8_t* packet) { LinkPrimitiveWithLength(entry, packet, 0); }

// --- Emitters and particles ---------------------------------------------------------------------

ParticleEmitter* AllocEmitter() {
  // Freed records are reused before untouched ones are taken. Null means that the pool is
  // exhausted, and a reused record still holds its old contents.
  if (freeEmitters) {
    ParticleEmitter* e = freeEmitters;
    freeEmitters = e->prev;
    return e;
  }
  if (emittersUsed < kEmitterPoolSize) return &emitterPool[emittersUsed++];
  return nullptr;
}

// The record is not in any list and may hold stale data, so InitParticle must run before it is
// linked.
Particle* TakeParticle() {
  if (freeParticles) {
    Particle* p = freeParticles;
    freeParticles = p->prev;
    return p;
  }
  if (particlesUsed < kParticlePoolSize) return &particlePool[particlesUsed++];
  return nullptr;
}

// Unlinks from the emitter's list, then pushes onto the free list. This overwrites both links, so
// a caller walking the list must save next beforehand.
void FreeParticle(Particle* p, Particle** listHead) {
  if (p->prev)
    p->prev->next = p->next;
  else
    *listHead = p->next;
  if (p->next) p->next->prev = p->prev;
  p->next = nullptr;
  p->prev = freeParticles;
  freeParticles = p;
}

// The difference of two draws centres the offsets on 0 and makes small ones likelier. Spread 10
// with draws 512 and 256 gives 20 - 10 = 10.
int16_t SpreadOffset(int32_t spread) {
  int32_t r1 = Rnd(), r2 = Rnd();
  return static_cast<int16_t>(((r1 * spread) >> 8) - ((r2 * spread) >> 8));
}

// Clears the whole record, links included, so it has to come before linking and before
// SpawnParticle.
void InitParticle(Particle* p, int32_t hideMask, const EmitterPreset* preset) {
  *p = Particle{};
  p->offset[0] = SpreadOffset(preset->spreadX);
  p->offset[1] = 0;
  p->offset[2] = SpreadOffset(preset->spreadZ);
  p->gravity = static_cast<int16_t>(preset->gravity);
  // A timer of 1 makes a particle with a sub-preset spawn its first children on its first update;
  // SpawnParticle replaces the intervals but not the timer.
  p->subTimer = p->subInterval = p->subIntervalRange = 1;
  // Bits 4 and 5 hide the particle in the first and second view.
  p->flags = static_cast<uint16_t>((hideMask & 3) << 4);
}

// At the head of the list.
Particle* AllocParticle(int32_t hideMask, Particle** listHead, const EmitterPreset* preset) {
  Particle* p = TakeParticle();
  if (!p) return nullptr;
  InitParticle(p, hideMask, preset);
  p->next = *listHead;
  if (*listHead) (*listHead)->prev = p;
  *listHead = p;
  return p;
}

void MoveParticle(Particle* p);
void MoveBurstParticle(Particle* p);
void DrawStreakParticle(Particle* p, uint32_t* table);
void DrawSparkParticle(Particle* p, uint32_t* table);
void DrawDoubleSparkParticle(Particle* p, uint32_t* table);
void DrawRingParticle(Particle* p, uint32_t* table);
void DrawShardParticle(Particle* p, uint32_t* table);
void DrawStarParticle(Particle* p, uint32_t* table);
void DrawMotionGlowParticle(Particle* p, uint32_t* table);
void DrawDotParticle(Particle* p, uint32_t* table);
void DrawGlowParticle(Particle* p, uint32_t* table);

// Indexed by the kind clamped in SpawnParticle, so the order must match the cases of its switch.
constexpr ParticleDraw kKindDraw[12] = {DrawStreakParticle, DrawSparkParticle,      DrawSparkParticle,
                                        DrawSparkParticle,  DrawDoubleSparkParticle, DrawRingParticle,
                                        DrawShardParticle,  DrawStarParticle,        DrawStarParticle,
                                        DrawMotionGlowParticle, DrawDotParticle,     DrawGlowParticle};

// 0 to 31 angle units per update, where 4096 is a full turn.
int16_t SpinOfKind0() { return static_cast<int16_t>((Rnd() & 0x3E0) >> 5); }

// A negative blend makes the ring, star and glow shapes opaque; otherwise it is the blend mode
// given to LinkBlendTriangle.
void SetColour(Particle* p, int32_t r, int32_t g, int32_t b, int32_t blend) {
  p->colour[0] = static_cast<int16_t>(r);
  p->colour[1] = static_cast<int16_t>(g);
  p->colour[2] = static_cast<int16_t>(b);
  p->blend = static_cast<int16_t>(blend);
}

// Turns a preset's colour mode into a starting colour and blend. Unlisted modes, 0 among them,
// take the default: three separate channels of 128 to 255.
void ApplyColourRule(Particle* p, int32_t mode) {
  switch (mode) {
    case 1: {
      int32_t c = Rnd() % 3;
      if (c == 0) SetColour(p, 30, 30, 30, 1);
      if (c == 1) SetColour(p, 50, 50, 50, 1);
      if (c == 2) SetColour(p, 50, 50, 70, 2);
      return;
    }
    case 2:
      if ((Rnd() & 1) == 0)
        SetColour(p, 50, 50, 50, 2);
      else
        SetColour(p, 30, 30, 30, 2);
      return;
    case 3:
    case 6: SetColour(p, 255, 255, 255, 1); return;
    case 4: {
      // A random brightness scales a fixed tint: v = 200 gives 195, 100 and 100.
      int32_t v = (Rnd() & 127) + 128;
      SetColour(p, v * 250 >> 8, v * 128 >> 8, v * 128 >> 8, 1);
      return;
    }
    case 5: SetColour(p, (Rnd() & 127) + 128, 0, 0, 1); return;
    case 7: SetColour(p, 150, 150, 150, -1); return;
    case 8:
    case 9: {
      int32_t r, g, b;
      // Draws again until the channels add up to at least 255, so very dark colours do not occur.
      do {
        r = Rnd() & 255, g = Rnd() & 255, b = Rnd() & 255;
      } while (r + g + b < 255);
      SetColour(p, r, g, b, mode == 8 ? -1 : 1);
      return;
    }
    case 10:
    case 15: {
      int32_t g = (Rnd() & 127) + 128;
      int32_t b = (Rnd() & 63) + 192;
      SetColour(p, 100, g, b, mode == 10 ? 0 : 1);
      return;
    }
    case 11: SetColour(p, 72, 72, 64, 1); return;
    case 12: SetColour(p, 80, 100, 0, -1); return;
    case 13: SetColour(p, 255, 0, 0, 1); return;
    case 14: SetColour(p, 127, 127, 127, 1); return;
    case 16: SetColour(p, 40, 100, 0, -1); return;
    case 17: {
      int32_t v = (Rnd() & 127) + 128;
      SetColour(p, v * 64 >> 8, v * 64 >> 8, v * 250 >> 8, 1);
      return;
    }
    default: {
      int32_t r = (Rnd() & 127) + 128;
      int32_t g = (Rnd() & 127) + 128;
      int32_t b = (Rnd() & 127) + 128;
      SetColour(p, r, g, b, 1);
      return;
    }
  }
}

// Derives the rim from the colour already set: half, a quarter, half with the channels rotated, or
// white. Other modes leave it black.
void ApplyRimRule(Particle* p, int32_t mode) {
  int32_t r = p->colour[0], g = p->colour[1], b = p->colour[2];
  int32_t rim[3] = {0, 0, 0};
  if (mode == 1) rim[0] = r >> 1, rim[1] = g >> 1, rim[2] = b >> 1;
  if (mode == 2) rim[0] = r >> 2, rim[1] = g >> 2, rim[2] = b >> 2;
  if (mode == 3) rim[0] = b >> 1, rim[1] = r >> 1, rim[2] = g >> 1;
  if (mode == 4) rim[0] = rim[1] = rim[2] = 255;
  for (int i = 0; i < 3; ++i) p->rimColour[i] = static_cast<uint8_t>(rim[i]);
}

// Fills in a particle that InitParticle has cleared: common random values first, then the
// overrides of its kind, then life and colours. `index` is its number within the batch and matters
// to kind 8 alone.
void SpawnParticle(Particle* p, const EmitterPreset* preset, int32_t index) {
  p->angle = static_cast<int16_t>(Rnd() & 1023);
  const int32_t mask = static_cast<int32_t>(preset->velocityMask & 0xFFFF);
  for (int c = 0; c < 3; ++c) {
    // Two masked draws spread the velocity to both sides of the preset's. Mask 0x7F gives up to
    // 127 either way; a single-bit mask such as 0x40 gives just -64, 0 or 64.
    int32_t plus = Rnd() & mask;
    int32_t minus = Rnd() & mask;
    p->velocity[c] = static_cast<int16_t>(preset->velocity[c] + plus - minus);
  }
  p->update = MoveParticle;
  p->blend = 1;
  p->growth[0] = p->growth[1] = 0;
  // Base plus a random share of the range: size 160, range 256 and a draw of 16384 give 128 + 160
  // = 288. Several kinds below replace these values.
  for (int16_t& s : p->size) s = static_cast<int16_t>(((static_cast<int64_t>(Rnd()) * preset->sizeRange) >> 15) + preset->size);
  p->subPreset = preset->subPreset;
  p->subInterval = static_cast<int16_t>(preset->subInterval);
  p->subIntervalRange = static_cast<int16_t>(preset->subIntervalRange);

  const int32_t kind = std::clamp(preset->kind, 0, 11);
  switch (kind) {
    case 0:
    case 10:
      p->size[0] = static_cast<int16_t>((Rnd() & 63) + 50);
      p->size[1] = 50;
      p->growth[0] = static_cast<int16_t>((Rnd() & 63) + 32);
      p->growth[1] = static_cast<int16_t>((Rnd() & 63) + 96);
      p->spin = SpinOfKind0();
      break;
    case 1:
    case 4:
      // 0x700 / 4096 is 0.4375, so a size of 256 becomes 112 before the growth shared with kind 2
      // is set.
      p->size[0] = static_cast<int16_t>(p->size[0] * 0x700 / 4096);
      p->size[1] = static_cast<int16_t>(p->size[1] * 0x700 / 4096);
      [[fallthrough]];
    case 2:
      p->growth[0] = static_cast<int16_t>((Rnd() & 127) + 128);
      // Stays within -64 to +63 of the first growth, so both axes grow at a similar rate.
      p->growth[1] = static_cast<int16_t>((Rnd() & 127) + p->growth[0] - 64);
      p->spin = SpinOfKind0();
      break;
    case 3:
      p->size[0] = static_cast<int16_t>((Rnd() & 31) + 20);
      p->size[1] = static_cast<int16_t>((Rnd() & 31) + 20);
      p->growth[0] = static_cast<int16_t>((Rnd() & 63) + 80);
      p->growth[1] = static_cast<int16_t>((Rnd() & 63) + 80);
      p->spin = SpinOfKind0();
      break;
    case 5:
      p->size[1] = static_cast<int16_t>(p->size[0] / 2);
      // Growth is applied in sixteenths, so this range of -4096 to 4095 changes a radius by up to
      // 256 per update, inward or outward.
      p->growth[0] = static_cast<int16_t>((Rnd() & 0x1FFF) - 4096);
      p->growth[1] = static_cast<int16_t>((Rnd() & 0x1FFF) - 4096);
      p->spin = static_cast<int16_t>((Rnd() & 0x3F8) >> 3);
      p->points = 10;
      break;
    case 6:
      p->size[0] = static_cast<int16_t>((Rnd() & 31) + 20);
      p->size[1] = static_cast<int16_t>((Rnd() & 31) + 30);
      p->spin = static_cast<int16_t>(Rnd() & 255);
      break;
    case 7:
      p->size[1] = static_cast<int16_t>(p->size[0] / 5);
      p->growth[0] = 0;
      p->growth[1] = static_cast<int16_t>((Rnd() & 511) + 128);
      p->spin = SpinOfKind0();
      p->points = static_cast<int16_t>((Rnd() & 7) + 5);
      break;
    case 8: {
      // Spreads the batch evenly round a circle: with a count of 16, particle 4 gets angle 1024, a
      // quarter turn, and flies sideways.
      int32_t a = preset->count > 0 ? index * 4096 / preset->count : 0;
      p->velocity[0] = static_cast<int16_t>(FixedSin(a) >> 8);
      p->velocity[1] = static_cast<int16_t>(FixedCos(a) >> 8);
      p->velocity[2] = 0;
      p->size[0] = 50, p->size[1] = 200;
      // In sixteenths these are -2 and -8 per update, so sizes 50 and 200 both reach 0 on the 25th
      // update.
      p->growth[0] = -32, p->growth[1] = -128;
      p->spin = 128;
      p->points = 6;
      // Flag 4 marks a particle that lives in screen space: its velocity is in pixels, and
      // DrawStarParticle projects it just once.
      p->flags |= 4;
      p->update = MoveBurstParticle;
      break;
    }
    case 9:
    case 11: p->spin = static_cast<int16_t>(Rnd() & 255); break;
    default: break;
  }
  p->draw = kKindDraw[kind];
  // A negative life selects an ending condition instead of a count: -1 ends the particle when its
  // colour is black, -2 when both sizes are 0.
  if (preset->life < 0)
    p->lifeMode = static_cast<int16_t>(-preset->life);
  else
    p->life = static_cast<int16_t>((Rnd() & preset->lifeMask) + preset->life);
  // The colour must be set before the rim, which is computed from it.
  ApplyColourRule(p, preset->colourMode);
  ApplyRimRule(p, preset->rimMode);
  for (int c = 0; c < 3; ++c) p->colourStep[c] = preset->colourStep[c];
}

void ApplyDrag(int16_t (&v)[3]) {
  for (int16_t& c : v) {
    // Scales by currentDrag / 1024 on the magnitude, so both signs round toward 0. With drag 900,
    // -5 becomes -4 and -1 becomes 0; shifting the negative value itself would hold it at -1.
    int32_t magnitude = (std::abs(static_cast<int32_t>(c)) * currentDrag) >> 10;
    c = static_cast<int16_t>(c < 0 ? -magnitude : magnitude);
  }
}

// Moves the particle in whole units relative to its emitter, applies drag and gravity, then
// bounces it off the ground. Y grows downward, so a world y above groundY means the particle has
// sunk below the surface.
void MoveParticle(Particle* p) {
  for (int c = 0; c < 3; ++c) p->offset[c] = static_cast<int16_t>(p->offset[c] + p->velocity[c]);
  ApplyDrag(p->velocity);
  p->velocity[1] = static_cast<int16_t>(p->velocity[1] + p->gravity);
  int32_t world[3];
  for (int c = 0; c < 3; ++c)
    world[c] = static_cast<int32_t>(static_cast<int64_t>(currentEmitterPosition[c]) + static_cast<int64_t>(p->offset[c]) * 4096);
  int32_t groundY = 0, normal[3] = {0, 0, 0};
  uint32_t surface = 0;
  if (GetGroundHeight(world, &groundY, normal, &surface) != 0 || world[1] <= groundY) return;
  // Below the surface: the step is undone and the velocity reflected and damped.
  for (int c = 0; c < 3; ++c) p->offset[c] = static_cast<int16_t>(p->offset[c] - p->velocity[c]);
  // The shift by 11 instead of 12 yields twice the dot product, as a reflection needs. With normal
  // (0, -4096, 0) and y velocity 100, d is -200 and the new velocity 100 - 200 = -100; a bounce of
  // 128 halves that to -50.
  int64_t d = (static_cast<int64_t>(p->velocity[0]) * normal[0] + static_cast<int64_t>(p->velocity[1]) * normal[1] +
               static_cast<int64_t>(p->velocity[2]) * normal[2]) >> 11;
  for (int c = 0; c < 3; ++c) {
    int64_t v = p->velocity[c] - ((normal[c] * d) >> 12);
    p->velocity[c] = static_cast<int16_t>((v * currentBounce) >> 8);
  }
  // On a slope the sideways part of the normal turns gravity into a downhill push; on level ground
  // it adds nothing.
  p->velocity[0] = static_cast<int16_t>(p->velocity[0] + ((p->gravity * normal[0]) >> 12));
  p->velocity[2] = static_cast<int16_t>(p->velocity[2] + ((p->gravity * normal[2]) >> 12));
}

// Works on the screen position directly, in pixels, without a ground test. It relies on
// DrawStarParticle no longer projecting the particle once it is placed.
void MoveBurstParticle(Particle* p) {
  p->screenPos[0] = static_cast<int16_t>(p->screenPos[0] + p->velocity[0]);
  p->screenPos[1] = static_cast<int16_t>(p->screenPos[1] + p->velocity[1]);
  ApplyDrag(p->velocity);
  p->velocity[1] = static_cast<int16_t>(p->velocity[1] + p->gravity);
}

// One step of one particle: fade, spin and growth, then movement, children and the end-of-life
// test. It may free p, so p must not be used after the call.
void UpdateParticle(Particle* p, Particle** listHead) {
  for (int c = 0; c < 3; ++c) p->colour[c] = static_cast<int16_t>(std::max(0, p->colour[c] + p->colourStep[c]));
  p->angle = static_cast<int16_t>(p->angle + p->spin);
  // Growth is in sixteenths per update, and sizes stop at 0 so that the size-based ending can be
  // met.
  for (int s = 0; s < 2; ++s) p->size[s] = static_cast<int16_t>(std::max(0, p->size[s] + (p->growth[s] >> 4)));
  p->life = static_cast<int16_t>(p->life - 1);
  p->update(p);
  if (p->subPreset && --p->subTimer == 0) {
    // Reloads the timer with the interval plus a random share of its range.
    p->subTimer = static_cast<int16_t>(((static_cast<int64_t>(Rnd()) * p->subIntervalRange) >> 15) + p->subInterval);
    Particle* after = p;
    for (int32_t i = 0; i < p->subPreset->count; ++i) {
      Particle* q = TakeParticle();
      if (!q) break;
      InitParticle(q, (p->flags >> 4) & 3, p->subPreset);
      // Children go into the list right behind the parent. The caller saved the parent's next
      // before this update, so they are first updated on the following pass.
      q->prev = after;
      q->next = after->next;
      if (after->next) after->next->prev = q;
      after->next = q;
      SpawnParticle(q, p->subPreset, i);
      // Replaces the random spread from InitParticle, so children start where the parent is.
      std::memcpy(q->offset, p->offset, sizeof q->offset);
      after = q;
    }
  }
  // Life counts down in each mode, but modes 1 and 2 ignore it and watch the colour or the sizes.
  int32_t alive = p->lifeMode == 1 ? p->colour[0] + p->colour[1] + p->colour[2]
                  : p->lifeMode == 2 ? p->size[0] + p->size[1]
                                     : p->life;
  // A life that has passed 0 ends the particle as 0 does, so no record is kept for ever.
  if (alive <= 0) FreeParticle(p, listHead);
}

// --- Drawing ----------------------------------------------------------------------------------

int32_t Projection() { return effectsView ? effectsView->projection : 160; }

// Also stores the screen position in the particle, where the shape builders read it, so it has to
// run before them.
EffectPoint ProjectParticle(Particle* p) {
  EffectPoint pt = ProjectEffectPoint(p->offset[0], p->offset[1], p->offset[2]);
  p->screenPos[0] = static_cast<int16_t>(pt.x);
  p->screenPos[1] = static_cast<int16_t>(pt.y);
  return pt;
}

// The bit for the current view: set once the particle has been drawn in range there, cleared when
// it leaves the range.
uint16_t ValidBit() { return static_cast<uint16_t>(effectsViewMask & 3); }
int ViewIndex() { return effectsViewMask == 2 ? 1 : 0; }
int32_t Limit() { return landscapeDepthLimit; }

// Builds a rotated diamond from two quads that meet along one diagonal, bright at the centre and
// fading to the edge. Returns 0 when drawn and 1 when too near or out of packet space, so the
// caller knows whether to add the blend triangle.
int32_t DrawRhombus(ParticleShape* p, int32_t sz, uint32_t* entry) {
  if (PacketSpaceLeft() < 2 * kQuadBytes || sz < 16) return 1;
  int32_t d = Projection();
  int32_t r1 = ScreenRadius(p->size[0], d, sz), r2 = ScreenRadius(p->size[1], d, sz);
  int32_t s = FixedSin(p->angle), c = FixedCos(p->angle);
  // Two perpendicular half-diagonals. At angle 0, u is (r2, 0) and v is (0, r1), so size[0] is the
  // height and size[1] the width.
  Pt u{c * r2 >> 12, -s * r2 >> 12}, v{s * r1 >> 12, c * r1 >> 12};
  Pt P{p->screenPos[0], p->screenPos[1]};
  Rgb centre = ShapeColour(p), edge = EdgeOf(centre);
  uint8_t* a = TakePacketSpace(kQuadBytes);
  WriteQuad(a, 0x3A, {{P.x - u.x, P.y - u.y}, P, {P.x + v.x, P.y + v.y}, {P.x + u.x, P.y + u.y}},
            {edge, centre, edge, edge});
  LinkAt(entry, a);
  uint8_t* b = TakePacketSpace(kQuadBytes);
  WriteQuad(b, 0x3A, {{P.x + u.x, P.y + u.y}, P, {P.x - v.x, P.y - v.y}, {P.x - u.x, P.y - u.y}},
            {edge, centre, edge, edge});
  LinkAt(entry, b);
  return 0;
}

// A fan of triangles from a bright hub to the rim. The optional m maps the circle to a stretched
// ellipse, with 1024 as 1.0; null leaves it round.
void DrawGlowShape(ParticleShape* p, int32_t sz, uint32_t* entry, const int32_t* m) {
  if (sz <= 31) return;
  int32_t R = ScreenRadius(p->size[0], Projection(), sz);
  // The segment count grows with the radius and is even: R = 60 gives 18, then 19, then 20.
  int32_t n = ((R / 6 + 8) | 1) + 1;
  Rgb centre = ShapeColour(p);
  Pt C{p->screenPos[0], p->screenPos[1]};
  // The hub sits up and to the right of the centre, which makes the disc look lit from that side.
  Pt hub{C.x + R / 4, C.y - R / 4};
  bool translucent = p->blend >= 0;
  size_t tail = translucent ? kBlendTriangleBytes : 0;
  // The rim bytes are read signed and lit toward one side; results are held to a byte.
  auto rimAt = [&](int32_t a) {
    // f runs from 2048 to 10240, so after the shift by 13 the rim varies between 0.25 and 1.25 of
    // its colour, brightest at angle 1408.
    int32_t f = FixedCos(a - 1408) + 6144;
    auto ch = [&](uint8_t v) { return std::clamp((static_cast<int8_t>(v) * f) >> 13, 0, 255); };
    return Rgb{ch(p->rimColour[0]), ch(p->rimColour[1]), ch(p->rimColour[2])};
  };
  auto rimPoint = [&](int32_t a) {
    int32_t ks = R * FixedSin(a) >> 12, kc = R * FixedCos(a) >> 12;
    if (!m) return Pt{C.x + ks, C.y + kc};
    return Pt{C.x + Clamp16((static_cast<int64_t>(m[3]) * kc + static_cast<int64_t>(m[0]) * ks) >> 10),
              C.y + Clamp16((static_cast<int64_t>(m[2]) * kc + static_cast<int64_t>(m[1]) * ks) >> 10)};
  };
  int32_t a0 = 128;
  Pt previous = rimPoint(a0);
  Rgb previousColour = rimAt(a0);
  for (int32_t i = 1; i <= n; ++i) {
    // Keeps room for the closing blend triangle; when space runs short the fan stays incomplete
    // but the blend mode is still set.
    if (PacketSpaceLeft() < kTriangleBytes + tail) break;
    // The last step is 4096 + 128, a full turn past the first point, which closes the fan.
    int32_t a = i * 4096 / n + 128;
    Pt next = rimPoint(a);
    Rgb nextColour = rimAt(a);
    uint8_t* t = TakePacketSpace(kTriangleBytes);
    WriteTriangle(t, translucent ? 0x32 : kGouraudTriangle, {hub, previous, next}, {centre, previousColour, nextColour});
    LinkAt(entry, t);
    previous = next;
    previousColour = nextColour;
  }
  if (translucent) LinkBlendTriangle(entry, p->blend, false);
}

void DrawGlowDisc(ParticleShape* p, int32_t sz, uint32_t* entry) { DrawGlowShape(p, sz, entry, nullptr); }

// Draws a line from the particle's previous screen position in this view to the present one, grey
// at the tail. The first draw in range just records the position.
void DrawStreakParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4;
  const uint16_t bit = ValidBit();
  const int v = ViewIndex();
  if (key < 17 || key >= Limit()) {
    // Forgets the old position, so that on its return no line is drawn from a stale point.
    p->flags = static_cast<uint16_t>(p->flags & ~bit);
    return;
  }
  if ((p->flags & bit) && PacketSpaceLeft() >= kLineBytes) {
    uint8_t* line = TakePacketSpace(kLineBytes);
    int32_t x0 = p->lastScreen[v][0], y0 = p->lastScreen[v][1], x1 = pt.x, y1 = pt.y;
    // A line of no length is stretched by one pixel to keep it visible.
    if (x0 == x1 && y0 == y1) x1 += 1;
    Rgb c = ShapeColour(p);
    PutPacketHeader(line, 50, 50, 50, kGouraudLine);
    PutPacketPoint(line, 8, x0, y0);
    PutPacketRgb(line, 12, c.r, c.g, c.b);
    PutPacketPoint(line, 16, x1, y1);
    LinkAt(EntryAtKey(table, key), line);
  }
  p->lastScreen[v][0] = static_cast<int16_t>(pt.x);
  p->lastScreen[v][1] = static_cast<int16_t>(pt.y);
  p->flags |= bit;
}

void DrawSparkParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4;
  // Reserves both quads and the blend triangle at once, 2 * 36 + 32 = 104 bytes, so no diamond is
  // left without its blend mode.
  if (PacketSpaceLeft() < 2 * kQuadBytes + kBlendTriangleBytes || key <= 63 || key >= Limit()) return;
  uint32_t* entry = EntryAtKey(table, key);
  if (DrawRhombus(p, pt.view[2], entry) == 0) LinkBlendTriangle(entry, p->blend, true);
}

// Draws the same diamond twice in one entry: first in the grey mean of its colour with blend mode
// 2, then in its own colour with mode 1.
void DrawDoubleSparkParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4;
  if (PacketSpaceLeft() < 4 * kQuadBytes + 2 * kBlendTriangleBytes || key <= 63 || key >= Limit()) return;
  uint32_t* entry = EntryAtKey(table, key);
  int16_t real[3];
  std::memcpy(real, p->colour, sizeof real);
  auto mean = static_cast<int16_t>((p->colour[0] + p->colour[1] + p->colour[2]) / 3);
  p->colour[0] = p->colour[1] = p->colour[2] = mean;
  int32_t drawn = DrawRhombus(p, pt.view[2], entry);
  // The colour must be restored before any return, since the particle keeps it for later updates.
  std::memcpy(p->colour, real, sizeof real);
  if (drawn != 0) return;
  LinkBlendTriangle(entry, 2, true);
  if (DrawRhombus(p, pt.view[2], entry) == 0) LinkBlendTriangle(entry, 1, true);
}

void DrawRingParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  p->angle = static_cast<int16_t>(FixedAtan2(pt.view[0], pt.view[1]));
  int32_t key = pt.z / 4;
  if (key <= 16 || key >= Limit()) return;
  int32_t s0 = p->size[0], s1 = p->size[1];
  // The outer radius lies half the band's width beyond s1: sizes 100 and 200 give 250.
  DrawRing(p, s0, s1, s1 + ((s1 - s0) >> 1), pt.view[2], EntryAtKey(table, key));
}

// A flat triangle that seems to tumble, because its corners follow different multiples of one
// angle.
void DrawShardParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4, z = pt.view[2];
  if (key <= 15 || key >= Limit() || z <= 15 || PacketSpaceLeft() < kFlatTriangleBytes) return;
  int32_t a = p->angle, d = Projection();
  // f lies between 8192 and 16384, a factor of 0.5 to 1 that is applied to red three times: at its
  // lowest, red 200 falls to 100, 50, then 25.
  int32_t f = FixedSin(a * 4) + 12288;
  int32_t r1 = ScreenRadius(p->size[0], d, z), r2 = ScreenRadius(p->size[1], d, z);
  Pt P{pt.x, pt.y};
  Pt o1{FixedSin(a) * r1 >> 12, FixedCos(16 * a) * r1 >> 12};
  Pt o2{FixedCos(4 * a) * r2 >> 12, -FixedSin(8 * a) * r2 >> 12};
  // The third corner balances the other two, so the triangle turns about the particle's position.
  Pt o3{-(o1.x + o2.x) / 2, -(o1.y + o2.y) / 2};
  int32_t red = p->colour[0] & 255;
  for (int i = 0; i < 3; ++i) red = red * f >> 14;
  uint8_t* t = TakePacketSpace(kFlatTriangleBytes);
  PutPacketHeader(t, red, p->colour[1], p->colour[2], kFlatTriangle);
  PutPacketPoint(t, 8, P.x + o1.x, P.y + o1.y);
  PutPacketPoint(t, 12, P.x + o2.x, P.y + o2.y);
  PutPacketPoint(t, 16, P.x + o3.x, P.y + o3.y);
  LinkAt(EntryAtKey(table, key), t);
}

void DrawStarParticle(Particle* p, uint32_t* table) {
  int32_t key = 0, sz = 0;
  // Flag 8 means already placed. Such a particle skips the projection, so its stored screen
  // position stays under MoveBurstParticle's control.
  if (!(p->flags & 8)) {
    EffectPoint pt = ProjectParticle(p);
    p->angle = static_cast<int16_t>(FixedAtan2(pt.view[0], pt.view[1]));
    key = pt.z / 4;
    sz = pt.view[2];
  }
  if (p->flags & 4) {
    // Placed on the screen by its first draw, in whichever view draws it first.
    p->flags |= 8;
    // Screen-space stars take a fixed depth and key, so the range test below passes and their size
    // does not depend on distance.
    key = 200;
    sz = 1000;
  }
  if (key <= 16 || key >= Limit()) return;
  DrawStarBurst(p, sz, EntryAtKey(table, key));
}

// A glow stretched along its motion on the screen. The velocity is turned into view space and
// smoothed, three parts old to one part new, so the shape does not jump.
void DrawMotionGlowParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  const Matrix& r = GeometryRegisters.rotation;
  int32_t v[2];
  for (int row = 0; row < 2; ++row)
    v[row] = (r.m[row][0] * p->velocity[0] + r.m[row][1] * p->velocity[1] + r.m[row][2] * p->velocity[2]) >> 12;
  for (int c = 0; c < 2; ++c)
    p->smoothedMotion[c] = (3 * p->smoothedMotion[c] + static_cast<int16_t>(16 * v[c])) >> 2;
  int64_t sx = p->smoothedMotion[0], sy = p->smoothedMotion[1];
  auto len = static_cast<int32_t>(Sqrt64(static_cast<uint64_t>(sx * sx + sy * sy)));
  // With these values the stretch is the identity, so slow particles stay round.
  int32_t m[4] = {1024, 0, 1024, 0};
  if (len > 256) {
    int32_t s0 = static_cast<int32_t>(4 * sx), s1 = static_cast<int32_t>(4 * sy);
    // The first pair is the axis along the motion, scaled by len / 256; the second is
    // perpendicular to it and keeps length 1024. At len 512 the glow is twice as long as wide, and
    // near 256 it joins the round shape smoothly.
    m[0] = s0, m[1] = s1, m[2] = (s0 * 256) / len, m[3] = -(s1 * 256) / len;
  }
  int32_t key = pt.z / 4;
  const uint16_t bit = ValidBit();
  if (key < 17 || key >= Limit()) {
    p->flags = static_cast<uint16_t>(p->flags & ~bit);
    return;
  }
  // The first draw in range just sets the valid bit; the glow appears from the second one on.
  if (p->flags & bit) DrawGlowShape(p, pt.view[2], EntryAtKey(table, key), m);
  p->lastScreen[ViewIndex()][0] = static_cast<int16_t>(pt.x);
  p->lastScreen[ViewIndex()][1] = static_cast<int16_t>(pt.y);
  p->flags |= bit;
}

void DrawDotParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4;
  if (key <= 15 || key >= Limit() || PacketSpaceLeft() < kDotBytes) return;
  uint8_t* dot = TakePacketSpace(kDotBytes);
  Rgb c = ShapeColour(p);
  PutPacketHeader(dot, c.r, c.g, c.b, 0x68);
  PutPacketPoint(dot, 8, pt.x, pt.y);
  LinkAt(EntryAtKey(table, key), dot);
}

// Like the motion glow but round: it too skips the first draw after entering the range.
void DrawGlowParticle(Particle* p, uint32_t* table) {
  EffectPoint pt = ProjectParticle(p);
  int32_t key = pt.z / 4;
  const uint16_t bit = ValidBit();
  if (key < 17 || key >= Limit()) {
    p->flags = static_cast<uint16_t>(p->flags & ~bit);
    return;
  }
  if (p->flags & bit) DrawGlowDisc(p, pt.view[2], EntryAtKey(table, key));
  p->flags |= bit;
}
}  // namespace

const EmitterPreset teleportPreset = {{0, 0, 0}, 0, 0, 0, -1, 0, 1024, 0, 200, 2048, 2047, 2, 5, 9, 0, nullptr, 0, 0,
                                      {-16, -16, -16}};
const EmitterPreset glidePreset = {{0, -60, 0}, 0x7F, 0, 0, 3, 3, 950, 1, 160, 256, 0, 4, 2, 8, 1, nullptr, 0, 0,
                                   {0, 0, 0}};
const EmitterPreset wheelSparkPresetA = {{0, 0, 0}, 0x1F, 0, 0, 3, 3, 950, 1, 160, 256, 0, 2, 1, 4, 0, nullptr, 0, 0,
                                         {0, -32, -32}};
const EmitterPreset wheelSparkPresetB = {{0, 0, 0}, 0x1F, 0, 0, 3, 3, 950, 1, 160, 256, 0, 1, 2, 4, 0, nullptr, 0, 0,
                                         {0, -32, -32}};
const EmitterPreset wheelSparkPresetC = {{0, 0, 0}, 0x3F, 0, 0, 3, 3, 950, 1, 160, 256, 0, 2, 2, 4, 0, nullptr, 0, 0,
                                         {0, 0, 0}};
const EmitterPreset bubblePreset = {{0, 0, 0}, 0x3F, 0, 0, 16, 15, 1000, -10, 128, 64, 127, 1, 11, 10, 1, nullptr, 0, 0,
                                    {0, 0, 0}};

namespace {
// The scenery presets as built: velocity and spread are written before each use.
constexpr EmitterPreset kSceneryPresets[kSceneryPresetCount] = {
    {{0, 0, 0}, 0x40, 0, 0, 8, 8, 916, -4, 0, 384, 0, 8, 2, 4, 1, nullptr, 0, 0, {0, -4, -8}},
    {{0, 0, 0}, 0x40, 0, 0, 24, 8, 900, -8, 0, 384, 0, 4, 2, 3, 1, nullptr, 0, 0, {-8, -8, -8}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 8, 1012, 24, 128, 48, 0, 8, 9, 10, 1, nullptr, 0, 0, {-256, 0, 0}},
    {{0, 0, 0}, 0x40, 0, 0, 8, 4, 934, 24, 0, 384, 0, 16, 6, 3, 1, nullptr, 0, 0, {0, 0, 0}},
    {{0, 0, 0}, 0x20, 0, 0, 8, 0, 916, 0, 0, 384, 0, 2, 7, 4, 0, nullptr, 0, 0, {0, -4, -4}},
    {{0, 0, 0}, 0x40, 0, 0, 4, 4, 916, -4, 0, 384, 0, 2, 2, 4, 1, nullptr, 0, 0, {0, -4, -8}},
    {{0, 0, 0}, 0x40, 0, 0, 8, 4, 900, -8, 0, 384, 0, 1, 2, 14, 1, nullptr, 0, 0, {-8, -8, -8}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 4, 900, 8, 32, 64, 0, 4, 7, 3, 0, nullptr, 0, 0, {-12, -12, 0}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 8, 900, 0, 128, 80, 0, 4, 11, 10, 1, nullptr, 0, 0, {-1, -1, -1}},
    {{0, 0, 0}, 0x40, 0, 0, 4, 4, 916, -4, 0, 128, 0, 1, 2, 4, 1, nullptr, 0, 0, {0, -4, -8}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 4, 900, 8, 32, 64, 0, 1, 7, 3, 0, nullptr, 0, 0, {-12, -12, 0}},
    {{0, 0, 0}, 0, 0, 0, 32, 0, 1012, 0, 0, 32, 0, 16, 8, 9, 0, nullptr, 0, 0, {0, 0, 0}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 4, 1100, -40, 128, 400, 400, 1, 11, 8, 1, nullptr, 0, 0, {0, 0, 0}},
    {{0, 0, 0}, 0x40, 0, 0, 16, 4, 900, -20, 128, 200, 200, 1, 11, 16, 1, nullptr, 0, 0, {0, 0, 0}},
};
}  // namespace

// The working copy that SpawnEffectPreset writes velocity and spread into; ResetEffects restores
// it from the constants.
EmitterPreset sceneryPresets[kSceneryPresetCount] = {
    kSceneryPresets[0], kSceneryPresets[1], kSceneryPresets[2],  kSceneryPresets[3],  kSceneryPresets[4],
    kSceneryPresets[5], kSceneryPresets[6], kSceneryPresets[7],  kSceneryPresets[8],  kSceneryPresets[9],
    kSceneryPresets[10], kSceneryPresets[11], kSceneryPresets[12], kSceneryPresets[13]};

bool DimmedEdges() { return activeRenderer == RENDERER_PVR || (alphaBlendSupported && !colourBlendSupported); }

// Links a triangle whose three corners coincide at (-1, -1). It covers no pixels and serves to
// carry the blend mode in its texture page word. Returns false when packet space is short.
bool LinkBlendTriangle(uint32_t* entry, int32_t mode, bool translucentCode) {
  if (PacketSpaceLeft() < kBlendTriangleBytes) return false;
  uint8_t* t = TakePacketSpace(kBlendTriangleBytes);
  // The first four bytes are left for the tag that linking fills in.
  std::memset(t + 4, 0, kBlendTriangleBytes - 4);
  t[7] = translucentCode ? 0x26 : 0x25;
  PutPacketPoint(t, 8, -1, -1);
  PutPacketPoint(t, 16, -1, -1);
  PutPacketPoint(t, 24, -1, -1);
  // Byte 22 is the upper half of the second vertex's texture word, where the page word belongs.
  // The plain form puts the mode in bits 5-6: mode 2 gives 0x40.
  PutPacket16(t, 22, translucentCode ? MakeTexturePageWord(0, mode, 0, 0) : (mode & 3) << 5);
  LinkAt(entry, t);
  return true;
}

// The difference wraps at 32 bits, then drops to whole units. The view's rotation stays in the
// registers, which ProjectEffectPoint depends on.
void ViewSpacePosition(const RaceView* view, const int32_t position[3], int32_t out[3]) {
  Vector d{WrapSub(position[0], view->cameraPosition[0]) / 4096, WrapSub(position[1], view->cameraPosition[1]) / 4096,
           WrapSub(position[2], view->cameraPosition[2]) / 4096};
  std::memcpy(&GeometryRegisters.rotation, view->viewMatrix, sizeof GeometryRegisters.rotation);
  Vector p;
  ApplyRotation(&d, &p);
  out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

// Returns 0 when the emitter may be visible. It must run before the emitter's particles are drawn:
// it leaves the view rotation and the emitter's view position in the registers, and particles are
// projected relative to them.
int32_t EmitterViewTest(RaceView* view, const int32_t position[3]) {
  int32_t p[3];
  ViewSpacePosition(view, position, p);
  if (p[2] > farDistance) return 1;
  GeometryRegisters.translation = Vector{p[0], p[1], p[2]};
  int32_t halfDiagonal = view->coneHalfDiagonal > 0 ? view->coneHalfDiagonal : 1;
  int32_t edge = view->coneEdgeLength > 0 ? view->coneEdgeLength : 1;
  // Moves the test point forward so that a sphere of 512 units touching the cone still passes.
  // Edge 200 and half-diagonal 120 give 853.
  int32_t bias = static_cast<int32_t>(static_cast<int64_t>(edge) * 512 / halfDiagonal);
  Vector q{p[0], p[1], static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(p[2]) + bias, INT32_MIN, INT32_MAX))};
  NormalizeVector(&q);
  int32_t threshold = static_cast<int32_t>(static_cast<int64_t>(view->projection) * 4096 / edge);
  return q.z < threshold ? 1 : 0;
}

// Projects an offset from the current emitter. A point not beyond the projection plane keeps z =
// 0, so its key is 0 and fails the drawers' range tests. Screen coordinates are held to -1024 to
// 1024.
EffectPoint ProjectEffectPoint(int32_t x, int32_t y, int32_t z) {
  const GeometryRegisterSet& g = GeometryRegisters;
  const int32_t in[3] = {x, y, z};
  const int32_t t[3] = {g.translation.x, g.translation.y, g.translation.z};
  EffectPoint out{};
  for (int r = 0; r < 3; ++r) {
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c) sum += static_cast<int64_t>(g.rotation.m[r][c]) * in[c];
    out.view[r] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sum >> 12)) + static_cast<uint32_t>(t[r]));
  }
  int64_t sx = out.view[0], sy = out.view[1];
  if (out.view[2] > g.projection) {
    // With projection 160, a view position of (100, 50, 400) gives 40 and 20 before the screen
    // offset.
    sx = static_cast<int64_t>(g.projection) * out.view[0] / out.view[2];
    sy = static_cast<int64_t>(g.projection) * out.view[1] / out.view[2];
    out.z = out.view[2];
  }
  out.x = static_cast<int32_t>(std::clamp<int64_t>(sx + g.screenOffset.x, -1024, 1024));
  out.y = static_cast<int32_t>(std::clamp<int64_t>(sy + g.screenOffset.y, -1024, 1024));
  return out;
}

// A band of n segments, bright at r2 and fading toward r1 and r3, with two quads per segment. It
// reads the centre from screenPos, so the particle must have been projected.
void DrawRing(ParticleShape* p, int32_t r1, int32_t r2, int32_t r3, int32_t sz, uint32_t* entry) {
  int32_t n = p->points;
  bool translucent = p->blend >= 0;
  if (sz <= 15 || n <= 0) return;
  // The whole ring is reserved or nothing is drawn, so the packets taken in the loop need no test.
  // Ten translucent segments need 10 * 72 + 32 = 752 bytes.
  if (PacketSpaceLeft() < static_cast<size_t>(n) * 2 * kQuadBytes + (translucent ? kBlendTriangleBytes : 0)) return;
  int32_t d = Projection();
  const int32_t radii[3] = {ScreenRadius(r1, d, sz), ScreenRadius(r2, d, sz), ScreenRadius(r3, d, sz)};
  Pt C{p->screenPos[0], p->screenPos[1]};
  auto at = [&](int32_t a, int k) { return Pt{C.x + (radii[k] * FixedSin(a) >> 12), C.y + (radii[k] * FixedCos(a) >> 12)}; };
  Rgb centre = ShapeColour(p), edge = EdgeOf(centre);
  uint8_t code = translucent ? 0x3A : kGouraudQuad;
  Pt prev[3] = {at(0, 0), at(0, 1), at(0, 2)};
  for (int32_t i = 1; i <= n; ++i) {
    int32_t a = i * 4096 / n;
    Pt next[3] = {at(a, 0), at(a, 1), at(a, 2)};
    uint8_t* q1 = TakePacketSpace(kQuadBytes);
    WriteQuad(q1, code, {prev[0], next[0], prev[1], next[1]}, {edge, edge, centre, centre});
    LinkAt(entry, q1);
    uint8_t* q2 = TakePacketSpace(kQuadBytes);
    WriteQuad(q2, code, {prev[2], prev[1], next[2], next[1]}, {edge, centre, edge, centre});
    LinkAt(entry, q2);
    std::copy(next, next + 3, prev);
  }
  if (translucent) LinkBlendTriangle(entry, p->blend, false);
}

void DrawStarBurst(ParticleShape* p, int32_t sz, uint32_t* entry) {
  int32_t points = std::max<int32_t>(p->points, 0);
  // Two angle steps per ray and one ray more than `points`: 6 points give n = 14 and 7 quads. The
  // space test's n * 18 is the same as 36 bytes per quad.
  int32_t n = 2 * points + 2;
  bool translucent = p->blend >= 0;
  if (sz <= 15 || PacketSpaceLeft() < static_cast<size_t>(n) * 18 + kBlendTriangleBytes) return;
  int32_t d = Projection();
  int32_t r1 = ScreenRadius(p->size[0], d, sz), r2 = ScreenRadius(p->size[1], d, sz);
  Pt C{p->screenPos[0], p->screenPos[1]};
  auto at = [&](int32_t a, int32_t r) { return Pt{C.x + (FixedSin(a) * r >> 12), C.y + (FixedCos(a) * r >> 12)}; };
  Rgb centre = ShapeColour(p), rim = RimOf(p);
  uint8_t code = translucent ? 0x3A : kGouraudQuad;
  int32_t a0 = p->angle;
  Pt inner = at(a0, r1), outer{};
  for (int32_t i = 0; i < n; ++i) {
    int32_t a = a0 + (i + 1) * 4096 / n;
    // Even steps just record the outer tip; the odd step after it closes the ray with a quad from
    // the previous inner point over the tip to the next inner point.
    if ((i & 1) == 0) {
      outer = at(a, r2);
      continue;
    }
    // Room for this quad and the blend triangle after it.
    if (PacketSpaceLeft() < kQuadBytes + (translucent ? kBlendTriangleBytes : 0)) break;
    Pt next = at(a, r1);
    uint8_t* q = TakePacketSpace(kQuadBytes);
    WriteQuad(q, code, {inner, C, outer, next}, {rim, centre, rim, rim});
    LinkAt(entry, q);
    inner = next;
  }
  if (translucent) LinkBlendTriangle(entry, p->blend, false);
}

void DrawStretchedGlow(ParticleShape* p, int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t sz, uint32_t* entry) {
  const int32_t m[4] = {m0, m1, m2, m3};
  DrawGlowShape(p, sz, entry, m);
}

// Sets up an emitter with its first batch of particles and puts it at the head of the active list.
// Nothing happens while effects are off, without a preset, or with no emitter record left.
void CreateParticleEmitter(int32_t hideMask, const int32_t position[3], const int32_t velocity[3],
                           const EmitterPreset* preset) {
  if (!EffectsActive() || !preset) return;
  ParticleEmitter* e = AllocEmitter();
  if (!e) return;
  std::memcpy(e->position, position, sizeof e->position);
  // Fields are set one by one because a reused record keeps its old values; the list head must be
  // null before the first particle is linked.
  e->particles = nullptr;
  e->drag = static_cast<int16_t>(preset->drag);
  e->bounce = static_cast<int16_t>(preset->bounce);
  for (int32_t i = 0; i < preset->count; ++i) {
    Particle* p = AllocParticle(hideMask, &e->particles, preset);
    // With the particle pool exhausted the emitter keeps the particles it has. An empty one is
    // recycled by the next UpdateEffects.
    if (!p) break;
    SpawnParticle(p, preset, i);
    // Particles inherit the source's velocity, 2048 adding 2, except screen-space ones, whose
    // velocity is in pixels.
    if (!(p->flags & 4))
      for (int c = 0; c < 3; ++c) p->velocity[c] = static_cast<int16_t>(p->velocity[c] + (velocity[c] >> 10));
  }
  e->prev = nullptr;
  e->next = activeEmitters;
  if (activeEmitters) activeEmitters->prev = e;
  activeEmitters = e;
}

// Launches a scenery preset along the instance's own upward axis, with the spread taken from the
// instance.
void SpawnEffectPreset(RaceView*, const SceneryInstance& scenery) {
  if (!EffectsActive()) return;
  int k = scenery.effectPreset;
  if (k >= kSceneryPresetCount) return;
  Matrix m;
  std::memcpy(&m, scenery.model.matrix, sizeof m);
  // Y grows downward, so this vector points up: an instance that is not rotated launches at y
  // velocity -256.
  Vector down{0, -256, 0}, up;
  TransformVector(&m, &down, &up);
  // The shared preset is modified in place. Its velocity and spread are copied into the particles
  // at creation, so later changes do not affect live ones.
  EmitterPreset& preset = sceneryPresets[k];
  if (k == 11) {
    preset.spreadX = preset.spreadZ = 0;
    preset.velocity[0] = preset.velocity[1] = preset.velocity[2] = 0;
  } else {
    preset.spreadX = scenery.spreadX;
    preset.spreadZ = scenery.spreadZ;
    preset.velocity[0] = static_cast<int16_t>(up.x);
    preset.velocity[1] = static_cast<int16_t>(up.y);
    preset.velocity[2] = static_cast<int16_t>(up.z);
  }
  const int32_t still[3] = {0, 0, 0};
  CreateParticleEmitter(0, scenery.model.position, still, &preset);
}

// Advances the effects by one step. Run it once per step, not per view, or everything would move
// and age too fast.
void UpdateEffects() {
  if (!EffectsActive()) return;
  for (ParticleEmitter* e = activeEmitters; e;) {
    // Saved first because recycling the emitter clears its next link.
    ParticleEmitter* next = e->next;
    std::memcpy(currentEmitterPosition, e->position, sizeof currentEmitterPosition);
    currentDrag = e->drag;
    currentBounce = e->bounce;
    // An emitter is recycled on the pass after its last particle ended, since this test comes
    // before the particles are updated.
    if (!e->particles) {
      if (e->prev)
        e->prev->next = e->next;
      else
        activeEmitters = e->next;
      if (e->next) e->next->prev = e->prev;
      e->next = nullptr;
      e->prev = freeEmitters;
      freeEmitters = e;
    } else {
      for (Particle* p = e->particles; p;) {
        // UpdateParticle may free p and relink it, so the successor is read beforehand.
        Particle* following = p->next;
        UpdateParticle(p, &e->particles);
        p = following;
      }
    }
    e = next;
  }
  FadeRibbons();
  StepFlashPhases();
}

// Draws the effects for one view. The view variables and projection registers are set first
// because the particle drawers and shape builders read them; the emitter test then loads rotation
// and translation for each emitter.
void DrawEffects(RaceView* view) {
  if (!EffectsActive() || !view || !view->currentDrawBlock) return;
  effectsView = view;
  // Starts at entry 1, which EntryAtKey's upper limit takes into account.
  effectsTable = &view->currentDrawBlock->depthSortTable[1];
  effectsViewMask = view == &raceArena.views[1] ? 2 : 1;
  GeometryRegisters.projection = view->projection;
  GeometryRegisters.screenOffset = {view->screenCentre[0], view->screenCentre[1]};
  if (raceState != 1) DrawPowerUpFlashes(view);
  for (ParticleEmitter* e = activeEmitters; e; e = e->next) {
    if (EmitterViewTest(view, e->position) != 0) continue;
    // Shifting the view mask by 4 lines it up with the hide bits: view 2 tests 0x20.
    for (Particle* p = e->particles; p; p = p->next)
      if (!(p->flags & (effectsViewMask << 4))) p->draw(p, effectsTable);
  }
  DrawStreaks(view);
  LinkBlendTriangle(effectsTable, 1, true);
  DrawTrails(view);
}

// Pools, lists and counts must be reset together. A leftover free list would hand out records that
// the restarted counts hand out again, and one record would end up in two places.
void ResetEffects() {
  std::memset(static_cast<void*>(emitterPool), 0, sizeof emitterPool);
  std::memset(static_cast<void*>(particlePool), 0, sizeof particlePool);
  activeEmitters = nullptr;
  freeEmitters = nullptr;
  freeParticles = nullptr;
  emittersUsed = particlesUsed = 0;
  effectsView = nullptr;
  effectsTable = nullptr;
  effectsViewMask = 1;
  std::copy(std::begin(kSceneryPresets), std::end(kSceneryPresets), sceneryPresets);
  ResetTrails();
  ResetPowerUpFlash();
}
