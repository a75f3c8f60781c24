// The shell's small routines, each in the file of what it is: geometry (game/shell/shell_geometry.h),
// the pad queries (game/shell/pad_queries.h), the music volume (game/shell/music_volume.h) and the
// mouse waits (game/shell/mouse_waits.h). Kept so that code naming this header still compiles; name
// the one you use.
#pragma once
#include "game/shell/mouse_waits.h"
#include "game/shell/music_volume.h"
#include "game/shell/pad_queries.h"
#include "game/shell/shell_geometry.h"
