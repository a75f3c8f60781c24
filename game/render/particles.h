// Particle emitters and trails.
#pragma once

struct RaceView;

void UpdateEffects();
void DrawEffects(RaceView* view);

struct SceneryInstance;
// Starts the effect preset of a scenery instance that the view draws.
void SpawnEffectPreset(RaceView* view, const SceneryInstance* scenery);
