// Race-wide state of the race rules that the game shell reads and resets: the start countdown,
// the race end, the level progress kept between runs and the vehicle roster.
#pragma once
#include <cstdint>

extern int32_t raceClock;
extern int32_t raceClockRunning;
// Six typed codes in their low three bytes, each one's used flag in its top byte (entries 1-6).
extern uint32_t typedCodes[6];

// 0..5: the game type of the race (5 the vehicle-choice scene).
extern int32_t gameType;
extern int32_t aiAggression;     // 0..15
extern int32_t countdownTimer;
extern int32_t countdownStep;
extern int32_t raceOver;
// The race-end sequence: its step, the ticks of the step and the results table's slide (0..4096).
extern int32_t raceEndStep, raceEndTimer, raceEndFade;
extern int32_t gameCompletion;   // 1 the end sequence follows, 2 the outro
// 0 stay in the frame loop, 1 leave it, 2 leave it and race again.
extern int32_t raceExitRequest;
extern int32_t unlockFanfareTimer;
// Turned on by one of the hidden typed codes: one tick a frame, four ticks of wait.
extern int32_t slowMotion;

// The level progress that survives between runs: words 0-127 mirror switch entries 0-127, words
// 128-269 switch entries 144-285.
constexpr int kSwitchProgressWords = 270;
extern uint32_t switchProgress[kSwitchProgressWords];
// The switch entry of progress word i, and the "on" word of a switch.
constexpr int SwitchEntryOfProgress(int i) { return i < 128 ? i : i + 16; }
constexpr uint32_t kSwitchOn = 0x2010001;

// The vehicles offered in the scenes, in roster order (-1 free places), and for each vehicle its
// roster place (-1 not offered).
constexpr int kRosterSize = 16;
extern int8_t vehicleRoster[kRosterSize];
extern int8_t vehicleRosterIndex[kRosterSize];

void RunStartCountdown();
void RunRaceEnd();
void RunLinkedRaceEnd();
void RankLinkedRacers();
void SelectGameType();
void UpdateUnlockFanfare();

void ResetRaceProgressState();
