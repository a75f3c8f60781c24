// A scripted player for headless demo runs (the setting DUNEX_DEMO_RUNS is set, or a scripted user
// works the front-end pages): it works the
// host keyboard as a player at it would, so the race code reads it through the bindings and the
// pads like any key press. On the turntable it confirms its vehicle; in the front-end scene it
// drives forward for a while and then, on every other visit, picks a track through the track's
// switch (the made data set has no switch object to drive into) or leaves for the menus.
#pragma once

struct RaceView;

// Once per frame after the controls were applied; the keys act from the next frame's poll.
void RunDemoPlayer(const RaceView* view);
void ResetDemoPlayerState();
