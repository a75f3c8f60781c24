/*
 * Constant table of gate-colour runs and what each one requests.
 */
#include "game/world/power_up_combos.h"

// Colours past gateCount are filler: {2, {3, 1, 0, 0}} uses only 3 and 1.
const PowerUpCombo powerUpCombos[kPowerUpComboCount] = {
    {2, {3, 1, 0, 0}, 0x1, 12},       {3, {1, 5, 3, 0}, 0x40, 15},     {2, {4, 2, 0, 0}, 0x400, 16},
    {3, {6, 1, 4, 0}, 0x1000, 17},    {4, {5, 3, 2, 5}, 0x4000, 18},   {4, {2, 4, 1, 6}, 0x10000, 19},
    {1, {7, 0, 0, 0}, 0x40000, 0},
};
