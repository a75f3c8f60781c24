// The rules around a race: the start countdown, the end-of-race sequence of each game type
// (jingles, captions, points, records with initials, championship progress, the race-again
// question), the choice of game type in the front-end scene, the unlock fanfare and the ranking
// of a network race. The progress of the whole game lives in the level's switch words and goes
// from level to level through switchProgress. The game types are listed beside gameType
// (game/world/race_state.h).
#pragma once
#include <cstdint>

#include "game/world/race_state.h"

extern int32_t raceClock;
extern int32_t raceClockRunning;
// Six typed codes in their low three bytes, each one's used flag in its top byte (entries 1-6).
extern uint32_t typedCodes[6];

extern int32_t aiAggression;     // 0..15
extern int32_t countdownTimer;
extern int32_t countdownStep;    // 5 down to 0
extern int32_t raceOver;
extern int32_t raceEndStep;
extern int32_t raceEndTimer;
extern int32_t raceEndFade;      // 0..4096: the timed-laps results slide
extern int32_t gameCompletion;   // 1 the end sequence follows, 2 the outro
// 0 stay in the frame loop, 1 leave it, 2 leave it and race again.
extern int32_t raceExitRequest;
extern int32_t unlockFanfareTimer;
// Turned on by one of the hidden typed codes: one tick a frame, four ticks of wait.
extern int32_t slowMotionFlag;
// Duck lengths (ticks) of the finishing-position jingles, game samples 36-39.
extern const int32_t racePositionJingles[4];
// The distances run of racer slots 0-3 in a network race, filled by the race loop.
extern int32_t linkedRaceDistances[4];

// The level progress that survives between runs: words 0-127 mirror switch entries 0-127, words
// 128-269 switch entries 144-285.
constexpr int kSwitchProgressWords = 270;
extern uint32_t switchProgress[kSwitchProgressWords];
// The switch entry of progress word i, and the "on" word of a switch.
constexpr int SwitchEntryOfProgress(int i) { return i < 128 ? i : i + 16; }
constexpr uint32_t kSwitchOn = 0x2010001;
constexpr uint32_t kSwitchArmed = 1;

// The vehicles offered in the scenes, in roster order (-1 free places), and for each vehicle its
// roster place (-1 not offered).
constexpr int kRosterSize = 16;
extern int8_t vehicleRoster[kRosterSize];
extern int8_t vehicleRosterIndex[kRosterSize];

void RunStartCountdown();
void RunRaceEnd();
void RunLinkedRaceEnd();
// 1 when the three initials just confirmed opened a typed code.
int32_t CheckTypedCode(const char* initials);
// Records the player's finishing place and opens what it earns; 1 for a new win.
int32_t UpdateCupProgress();
void RankLinkedRacers();
void SelectGameType();
void UpdateUnlockFanfare();
// The vehicle (0-15) whose switch (99-114) has fired since the progress was kept, the first
// one; -1 when none has.
int32_t FindUnlockedVehicle();
// Vehicle v is chosen and added to the roster (switches 116 and 115 once places 0-8 and 9-15
// are all used); the race fades out (state 9 from 7, else 8) and the computer racers' slots are
// emptied.
void TakeUnlockedVehicle(int32_t v);
// The same for the first fired vehicle switch, with the music ducked (206 ticks); nothing calls it.
void RecordUnlockedVehicle();

void ResetRaceProgressState();
