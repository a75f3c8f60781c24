// The flash of an activated power-up: a flickering double star at the tip of a vehicle's first
// attached effect while its flash level lasts, a screen streak behind it in the vehicle's own view,
// and for one vehicle per view a lens flare of four rings strung along the line from the screen
// centre through the flash.
#pragma once
#include <cstdint>

#include "game/render/particles.h"

struct RaceView;

extern ParticleShape flashStarOuter, flashStarInner;
// Flicker phases; kept within one turn (only their angle is read).
extern int32_t flashPhases[2];
extern int32_t flashWobblePhases[2];

// The flash step of DrawEffects for one view.
void DrawPowerUpFlashes(RaceView* view);
void DrawOwnFlash(const int32_t position[3], int32_t level);
void DrawOtherFlash(const int32_t position[3], int32_t level);
void DrawTargetFlare(const int32_t position[3], int32_t level);
void DrawFlashStar(ParticleShape* record, int32_t mode, const int32_t position[3], int32_t depthBias);
void DrawLensFlare(const int32_t position[3], int32_t intensity);
void StepFlashPhases();

void ResetPowerUpFlash();
