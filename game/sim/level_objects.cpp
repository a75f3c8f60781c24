#include "game/sim/level_objects.h"

void FinishAnimatedObjects(int32_t, int32_t) {
  // PLACEHOLDER(FinishAnimatedObjects)
}

void MarkBoxCarriers() {
  // PLACEHOLDER(MarkBoxCarriers)
}

void ResetAnimatedObjects(int32_t, int32_t) {
  // PLACEHOLDER(ResetAnimatedObjects)
}

void ClearSwitchRange(int32_t, int32_t) {
  // PLACEHOLDER(ClearSwitchRange)
}

void UpdateAnimatedObjects() {
  // PLACEHOLDER(UpdateAnimatedObjects)
}

void MoveAnimatedBoxes() {
  // PLACEHOLDER(MoveAnimatedBoxes)
}

void MoveAnimatedScenery() {
  // PLACEHOLDER(MoveAnimatedScenery)
}

void MoveAnimatedSolids() {
  // PLACEHOLDER(MoveAnimatedSolids)
}

void AgeSwitches() {
  // PLACEHOLDER(AgeSwitches)
}
