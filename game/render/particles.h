// Particle emitters and trails.
#pragma once
#include <cstdint>

struct RaceView;

void UpdateEffects();
void DrawEffects(RaceView* view);

// The start values of an emitter's particles.
struct EmitterPreset;
extern const EmitterPreset teleportPreset, glidePreset, wheelSparkPresetA, wheelSparkPresetB, wheelSparkPresetC;
// An emitter at `position` (20.12) moving with `velocity` (20.12 per frame).
void CreateParticleEmitter(uint32_t hideMask, const int32_t position[3], const int32_t velocity[3],
                           const EmitterPreset* preset);
// A point at the newest end of trail k (0-3), coloured by the low 16 bits of red, green, blue.
void AddTrailPoint(const int32_t position[3], int32_t red, int32_t green, int32_t blue, int32_t k);
