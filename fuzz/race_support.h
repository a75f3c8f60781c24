// What the targets that carry their input into a race share: the data set's start-up files and
// track models, and a race of the race loop on the layout in levelTables.
#pragma once
#include <cstdint>

#include "tests/fixtures/byte_writer.h"

// The race's own state back as at the program's start (the vehicles, the race's progress, end
// and records, laps, lights, pads, the drawing's set-up), so that each input races alike; the
// progress and roster then come from the input where it gives them.
void FuzzResetRaceState();

// The data set's first layout (the ring track's MAP.PP0), as its map folder holds it.
const Bytes& FuzzDataSetLayout();

// A race on the layout parsed into levelTables, with the data set's models loaded after it as a
// track's load does (false, and nothing raced, when the layout names models the file lacks): the
// level's switches from the progress, the loaded track prepared, the racers placed on the start
// line, then `frames` frames of the race loop, each four ticks long (as on a slow machine), the last
// rasterised by the software back-end; the track run then ends. The attract demo races four computer
// racers; otherwise racer 0 is the player in the first roster vehicle (three computer racers
// against him, a championship race).
bool FuzzRaceOnLevel(bool attractDemo, int32_t frames);
