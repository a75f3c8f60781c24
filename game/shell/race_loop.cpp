#include "game/shell/race_loop.h"

int32_t promptHalt = 0;
int32_t demoTimer = 0;
