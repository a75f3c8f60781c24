// The level's gates, animated textures and lights.
#pragma once
#include <cstdint>

void AssignLevelLights();
void InitTextureAnimations(int32_t map);
void InitGates();
void UpdateTextureAnimations();
