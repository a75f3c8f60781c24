// The power-up combinations: the bonus gates' colours a vehicle passes in a row, the power-up each
// asks for and the HUD sprite that shows it. The race grants them; the HUD draws them.
#pragma once
#include <cstdint>

struct PowerUpCombo {
  uint32_t gateCount;
  uint8_t colours[4];
  uint32_t requestBit;
  uint32_t rewardSprite;
};
constexpr int kPowerUpComboCount = 7;
extern const PowerUpCombo powerUpCombos[kPowerUpComboCount];
