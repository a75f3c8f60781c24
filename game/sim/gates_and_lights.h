// The level's gates, animated textures and lights.
#pragma once
#include <cstdint>

void AssignLevelLights();
void InitTextureAnimations(int32_t map);
void InitGates();
void UpdateTextureAnimations();

struct RaceView;
struct Gate;
// Draws the three model parts of a gate; non-zero when it was culled.
int32_t DrawGate(RaceView* view, const Gate* gate);
