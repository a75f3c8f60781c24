#include "game/shell/race_setup.h"

int32_t mapNumber = 0;
