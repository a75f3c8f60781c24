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

struct RaceView;
struct Vehicle;

// Once per frame after the controls were applied; the keys act from the next frame's poll.
void RunDemoPlayer(const RaceView* view);
void ResetDemoPlayerState();
// Once per frame of the slot screen after a race (mode 1 saves; the row chosen, and whether the
// name is being typed or the save confirmed): with DUNEX_SCRIPT_SAVE_SLOT naming a slot (1 to 8),
// the player who took the scene's save offer after its first race saves there under a name of its
// own and leaves the screen.
void RunScriptedSlotScreen(int32_t mode, int32_t row, bool naming, bool confirming);
// The scripted player's yes to the save offer: the slot screen that follows is its to work.
void TakeScriptedSaveOffer();
// Drives `vehicle` for a frame as a player at the keyboard does: player 1's Forward, Reverse,
// Left and Right keys held as the computer driver would steer the vehicle along the route (with
// no vehicle, Forward only). `postMessages` as for HostKeyboardEvent.
void DriveScriptedRacer(const Vehicle* vehicle, bool postMessages);
// Lets go of the driving keys; the next drive starts again from the start node.
void ReleaseScriptedKeys();
