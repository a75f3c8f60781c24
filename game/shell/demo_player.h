// A scripted player for headless runs whose front-end pages a scripted user works: it works the
// host keyboard as a player at it would, so the race code reads it through the bindings and the
// pads like any key press. On the turntable it confirms its vehicle; in the front-end scene, on
// every other visit, it chooses a race by driving: over the switch of a game type (timed laps on
// the first visit, a race for points after it) and then through the gate of a track; on the other
// visits it looks at the scene for a while and leaves for the menus.
// In a race it drives along the route, opens the pause menu once and resumes; a timed-laps run
// it drives to its end, enters the new record's initials and declines to race again, other races
// it leaves for the menus after a while. With DUNEX_SCRIPT_SAVE_SLOT set, on its first visit of the
// scene after a race it takes the save offer and saves on the slot screen before it leaves. Each
// of these steps says one line on standard output ("script: ...").
// DUNEX_SCRIPT_TRACK names the track of its first race (else track 13); with
// DUNEX_SCRIPT_RACE_DRIVER=keyboard another driver drives its races at the keyboard (a test that
// steers by the picture): the player then chooses a race for points on that track on every visit
// of the scene and leaves the race's keys alone.
#pragma once
#include <cstdint>
#include "game/world/upcalls.h"

struct RaceView;
struct Vehicle;

