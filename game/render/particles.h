// The race's 3D particle effects: emitters that spawn particles of twelve kinds (wheel sparks,
// bubbles, the teleport ring, scenery smoke, flames, sparks and glows), their update once per race
// frame and their drawing into each view's depth-sort table after the world; and the shape
// builders and projection the trails and the power-up flash share. Effects run only while
// effectsEnabled is set and never with the software back-end.
#pragma once
#include <cstdint>
#include "game/world/upcalls.h"

struct RaceView;
struct SceneryInstance;

struct EmitterPreset {
  int16_t velocity[3];
  uint32_t velocityMask;  // low 16 bits used
  int16_t spreadX, spreadZ;
  int16_t life;           // negative -m: life mode m
  uint16_t lifeMask;
  int32_t drag;           // 1024 = 1.0
  int32_t gravity;
  int32_t bounce;         // 256 = 1.0
  int32_t size, sizeRange;
  int32_t count;
  int32_t kind;           // 0..11
  int32_t colourMode;     // 0..17
  int32_t rimMode;        // 0..4
  const EmitterPreset* subPreset;
  int32_t subInterval, subIntervalRange;
  int16_t colourStep[3];
};

// The fields every drawn shape has (a particle's head, and the flash's two star records).
struct ParticleShape {
  int16_t screenPos[2];
  int16_t colour[3];
  int16_t angle;
  int16_t size[2];
  int16_t points;
  int16_t blend;  // 0..3 semi-transparent mode, -1 opaque
  uint8_t rimColour[3];
};

struct Particle;
struct ParticleEmitter;
using ParticleMove = void (*)(Particle*);
using ParticleDraw = void (*)(Particle*, uint32_t* entry);

struct Particle : ParticleShape {
  ParticleMove update;
  ParticleDraw draw;
  int16_t life;
  int16_t spin;
  int16_t growth[2];      // sixteenths, added to the sizes every update
  int16_t velocity[3];    // whole units per update (kind 8: pixels)
  int16_t gravity;
  const EmitterPreset* subPreset;
  int16_t subTimer, subInterval, subIntervalRange;
  int16_t colourStep[3];
  int16_t offset[3];      // whole units from the emitter
  Particle* prev;
  Particle* next;
  int16_t lastScreen[2][2];
  uint16_t flags;         // 1, 2 lastScreen valid in view 0, 1; 4 moves on the screen; 8 placed; 16, 32 hidden
  int16_t lifeMode;       // 0 life, 1 colour, 2 size
  int32_t smoothedMotion[2];
};

struct ParticleEmitter {
  ParticleEmitter* prev;  // in the free list: the next free emitter
  ParticleEmitter* next;
  int32_t position[3];
  Particle* particles;
  int16_t drag;
  int16_t bounce;
};

constexpr int kEmitterPoolSize = 80;
constexpr int kParticlePoolSize = 200;
extern ParticleEmitter emitterPool[kEmitterPoolSize];
extern Particle particlePool[kParticlePoolSize];
extern ParticleEmitter* activeEmitters;
extern int32_t emittersUsed, particlesUsed;

constexpr int kSceneryPresetCount = 14;
extern EmitterPreset sceneryPresets[kSceneryPresetCount];

// The view being drawn, entry 1 of its depth-sort table and its mask (1 first view, 2 second).
extern RaceView* effectsView;
extern uint32_t* effectsTable;
extern int32_t effectsViewMask;

void SpawnEffectPreset(RaceView* view, const SceneryInstance& scenery);
void UpdateEffects();
void DrawEffects(RaceView* view);

// Shared by the trails and the flash.
// 1 when the world point is beyond the far distance or outside the view cone; otherwise 0, with the
// coprocessor's rotation the view matrix and its translation the point's view-space position.
int32_t EmitterViewTest(RaceView* view, const int32_t position[3]);
// The view-space position (whole units) of a world point; leaves the rotation the view matrix.
void ViewSpacePosition(const RaceView* view, const int32_t position[3], int32_t out[3]);
struct EffectPoint {
  int32_t x, y;   // screen point, clamped to -1024..1024
  int32_t z;      // screen z: 0 when the point was not divided
  int32_t view[3];  // view-space point
};
// The single projection of a point with the coprocessor's rotation, translation and projection.
EffectPoint ProjectEffectPoint(int32_t x, int32_t y, int32_t z);
// 1 when soft shapes fade to a quarter of their colour at the edge rather than to black.
bool DimmedEdges();
// A blend-mode triangle at `entry`: raw code 0x25 with the mode in its page half, or the
// semi-transparent code 0x26; false when it does not fit.
bool LinkBlendTriangle(uint32_t* entry, int32_t mode, bool translucentCode);
void DrawStarBurst(ParticleShape* p, int32_t sz, uint32_t* entry);
void DrawRing(ParticleShape* p, int32_t r1, int32_t r2, int32_t r3, int32_t sz, uint32_t* entry);
void DrawStretchedGlow(ParticleShape* p, int32_t m0, int32_t m1, int32_t m2, int32_t m3, int32_t sz, uint32_t* entry);

// Pools and lists empty, trails and flashes too; the race set-up calls it at every race start.
void ResetEffects();
