// The race-wide state words every part of the game reads: where the race loop stands, the ticks
// of this frame, the track and map running, the game type and the players' split of the screen,
// and the front end's exit code and item (the menus set them; the race and the scripted player read
// them).
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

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

extern int32_t mapNumber;      // 0..16: the map folder of the running track
extern int32_t trackIndex;     // 0..15 the tracks, 16 the front-end scene
extern int32_t chosenVehicle;  // a vehicle just unlocked or chosen, -1 none
extern int32_t freshFromFrontEnd;
extern int32_t twoViews;
extern int32_t raceLaps;
extern int32_t savedGameType;  // the game type kept over the save screen
extern int32_t sceneTrackIndex;
// The gate the player vehicle last teleported from; the next scene places the vehicle by it.
extern Gate sceneGateCopy;

struct TrackEntry {
  int32_t map;
  const char* name;
};
constexpr int kTrackTableSize = 17;
extern const TrackEntry trackTable[kTrackTableSize];

// Game types: 0 and 1 the two championships (one player against three computer racers), 2 timed
// laps, 3 split screen, 4 as 3 (in a network game: no bonus gates), 5 the vehicle-select scene.
extern int32_t gameType;
extern int32_t splitScreen;
// Exit code of the running page: 0 running, 1 back, 2 confirm, 3 start the race (inside RunFrontEnd
// only), -1 idle time-out or no controller (attract demo), -2 play the outro movie.
extern int32_t menuExitCode;
// The page's current item (99 the back button); the pause menu reuses it (0 closed).
extern int32_t menuItem;
// Non-zero while the save offer of a save point is open.
extern int32_t saveOfferOpen;
