// The small dialogs drawn over the race view while the race loop runs on: the save offer at a save
// point, the race-again question after a race and the initials entry for a new best time. Each is
// called once per frame until it answers, keeps its state between calls and starts afresh once it
// has answered.
#pragma once
#include <cstdint>
#include "game/world/upcalls.h"

extern int32_t saveOfferChoice;  // 0 not started, 1 YES, 2 NO
extern int32_t retryRaceChoice;
extern const char initialsAlphabet[28];
extern int32_t initialsLetter;   // 0 not started, 1..27 the character chosen
extern int32_t initialsRing;
extern int32_t initialsPos;      // 0..2
extern int32_t initialsTimer;    // ticks left of the current animation
extern int32_t initialsOkStage;

// 1 YES, -1 NO, 0 still open.
int32_t RunSaveOfferDialog();
// Closes the save offer without an answer: its next use starts on NO again.
void CloseSaveOfferDialog();
// The entry's own test run: Enter toggles it on and off.
void InitialsEntryTestDriver();

void ResetEndOfRaceDialogsState();
