#include "game/sim/race_progress.h"

#include <cstring>

#include "game/frontend/front_end.h"
#include "game/shell/race_loop.h"

int32_t raceClock = 0;
int32_t raceClockRunning = 0;
uint32_t typedCodes[6];
int32_t gameType = 0;
int32_t aiAggression = 7;
int32_t countdownTimer = 0;
int32_t countdownStep = 0;
int32_t raceOver = 0;
int32_t gameCompletion = 0;
int32_t raceExitRequest = 0;
int32_t unlockFanfareTimer = 0;
int32_t slowMotion = 0;
uint32_t switchProgress[kSwitchProgressWords];
int8_t vehicleRoster[kRosterSize];
int8_t vehicleRosterIndex[kRosterSize];

namespace {
// Ticks of race before the placeholder race end: the racers stand, so nobody finishes by driving.
constexpr int32_t kPlaceholderRaceTicks = 350;
}  // namespace

void RunStartCountdown() {
  // PLACEHOLDER(RunStartCountdown)
  if (countdownStep > 0) countdownStep = 0;
}

void RunRaceEnd() {
  // PLACEHOLDER(RunRaceEnd)
  // The race ends after a fixed time and fades out; the attract demo runs until its own time-out.
  if (menuExitCode == -1 || raceState != 7 || raceOver || raceExitFadeTimer) return;
  if (kDemoTimerStart - demoTimer >= kPlaceholderRaceTicks) {
    raceOver = 1;
    raceExitFadeTimer = 50;
  }
}

void RunLinkedRaceEnd() {
  // PLACEHOLDER(RunLinkedRaceEnd)
  RunRaceEnd();
}

void RankLinkedRacers() {
  // PLACEHOLDER(RankLinkedRacers)
}

void SelectGameType() {
  // PLACEHOLDER(SelectGameType)
}

void UpdateUnlockFanfare() {
  // PLACEHOLDER(UpdateUnlockFanfare)
}

void ResetRaceProgressState() {
  raceClock = raceClockRunning = 0;
  std::memset(typedCodes, 0, sizeof typedCodes);
  gameType = 0;
  aiAggression = 7;
  countdownTimer = countdownStep = 0;
  raceOver = gameCompletion = 0;
  raceExitRequest = 0;
  unlockFanfareTimer = 0;
  slowMotion = 0;
  std::memset(switchProgress, 0, sizeof switchProgress);
  std::memset(vehicleRoster, -1, sizeof vehicleRoster);
  std::memset(vehicleRosterIndex, -1, sizeof vehicleRosterIndex);
}

int32_t raceEndStep = 0, raceEndTimer = 0, raceEndFade = 0;
