// The shell's small routines, each in the file of what it is: geometry (game/world/geometry.h),
// the pad queries (game/sim/pad_queries.h), the music volume (game/frontend/music_volume.h) and the
// mouse waits (game/frontend/mouse_waits.h). Kept so that code naming this header still compiles; name
// the one you use.
#pragma once
#include "game/frontend/mouse_waits.h"
#include "game/frontend/music_volume.h"
#include "game/sim/pad_queries.h"
#include "game/world/geometry.h"
