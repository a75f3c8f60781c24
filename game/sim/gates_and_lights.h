// The level's gates, animated textures and lights.
//
// Gates take their models by type at the start of every race. Fourteen texture slots copy one of
// eight frames into fixed places of the video memory as ticks pass (a move packet in the overlay
// table). Lit model instances take their lights once per race: the track's global light and the
// two level lights that reach them with the most to spare.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

struct TextureAnimation {
  uint16_t frameCount;
  uint16_t frame;
  int32_t period;        // ticks x 4096 per frame
  int32_t elapsed;       // ticks x 4096 since the last frame
  int16_t source[4];     // x, y, width, height of frame 0 in video memory; frame n at x + 8n
  uint16_t destination[2];
};
constexpr int kTextureAnimationSlots = 14;
extern TextureAnimation textureAnimations[kTextureAnimationSlots];
// Ticks x 4096 per frame of a slot on a map (0-16).
int32_t TextureAnimationPeriod(int32_t map, int32_t slot);

// Models of gates by type (1 red ... 7 special, 8 teleport); parts 1 and 2 show it, part 3 the next.
int32_t GateModelOfType(uint16_t type, int32_t previous);

void InitGates();
void HideSpecialGates();
void InitTextureAnimations(int32_t map);
void UpdateTextureAnimations();

// The light vectors of an instance at its position (vector 0 the global light, 1 and 2 from the
// two best level lights) and the level light whose colours it takes, or -1 when the level has no
// lights.
int32_t FindNearestLight(const ModelInstance* instance, int16_t lightVectors[3][4]);
void AssignLight(ModelInstance* instance);
void AssignLevelLights();

void ResetGatesAndLightsState();

struct RaceView;
// Draws the three model parts of a gate; non-zero when it was culled.
int32_t DrawGate(RaceView* view, const Gate* gate);
