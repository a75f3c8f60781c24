// The race frame loop and the race states.
#pragma once
#include <cstdint>

// 0 to the front end, 1 vehicle choice, 2 front-end scene, 3 and 4 scene sub-states, 5 fade out
// before a race, 6 race start (also the attract demo), 7 race running, 8 and 9 fade out after an
// unlock, 10 fade out before the save screen, 11 back from it, 12 outro, 13 end sequence.
extern int32_t raceState;
extern int32_t promptHalt;   // a controller prompt or the pause menu holds the race
extern int32_t demoTimer;    // ticks left of the attract demo
constexpr int32_t kDemoTimerStart = 1500;
extern int32_t ticksElapsed;       // 1..4: ticks the simulation advances this frame
extern int32_t raceFadeTimer;      // ticks of the current fade-in or fade-out
extern int32_t raceExitFadeTimer;  // ticks of the fade before the frame loop ends
// Players still to choose a vehicle in the vehicle-choice scene.
extern int32_t playersToChoose;
inline int32_t& vehicleChoicesLeft = playersToChoose;

// Ticks the simulation advances for a frame that took `frameTicks`, and ticks a frame asks for.
int32_t FrameTicks(int32_t frameTicks, int32_t slow);
int32_t FrameWaitTicks();
// The screen fade of a fade-out with `timer` ticks left over `span` ticks (6 ticks of black).
int32_t FadeOutLevel(int32_t timer, int32_t span);

// One frame; false when the frame left the loop at once (network leave).
bool RunRaceFrame();
// Frames while raceExitRequest is 0.
void RunFrameLoop();
// The HUD panels of the frame, after the views: the order of the calls decides what covers what.
void DrawHud();
// The next race of a network series, or raceState 0 past the last.
void NextSeriesTrack();
// Racer slots after the players' (from 1, from 2 in split screen) lose their vehicles.
void EmptySlotsAfterPlayers();

void ResetRaceLoopState();
