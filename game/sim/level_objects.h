// The level's keyframed objects, the carriers that move with them, and the switch table.
#pragma once
#include <cstdint>

void FinishAnimatedObjects(int32_t first, int32_t last);
void MarkBoxCarriers();
void ResetAnimatedObjects(int32_t first, int32_t last);
void ClearSwitchRange(int32_t first, int32_t last);
void UpdateAnimatedObjects();
void MoveAnimatedBoxes();
void MoveAnimatedScenery();
void MoveAnimatedSolids();
void AgeSwitches();
