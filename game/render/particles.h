// Particle emitters and trails.
#pragma once

struct RaceView;

void UpdateEffects();
void DrawEffects(RaceView* view);
