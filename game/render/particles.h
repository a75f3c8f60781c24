// Particle emitters and trails.
#pragma once
#include <cstdint>

struct RaceView;

void UpdateEffects();
void DrawEffects(RaceView* view);

// The bubbles of vehicle 9's step.
constexpr int32_t kBubblePreset = 0;
// Starts an emitter of the preset at the position (20.12) with the velocity (20.12 per frame).
void CreateParticleEmitter(int32_t hideMask, const int32_t position[3], const int32_t velocity[3], int32_t preset);
