/*
 * Steps the start countdown and the end-of-race sequence, and keeps unlock progress in the level's
 * switch words. Both sequences work alike: a call takes ticksElapsed off a timer, and when that
 * runs out the step number goes down and a new wait begins, until step 0 ends it. RaceEnd waits
 * for the racers that count to finish, then passes later calls to the step function of the game
 * type. A switch has fired when its top byte is not zero; comparing that byte with the copy in
 * switchProgress shows a newly chosen game type or vehicle.
 */
#include "game/sim/race_progress.h"

#include <algorithm>
#include <cstring>

#include "game/sim/game_sound.h"
#include "game/sim/lap_progress.h"
#include "game/sim/level_objects.h"
#include "game/sim/random.h"
#include "game/sim/track_records.h"
#include "game/world/net_state.h"
#include "game/world/race_views.h"
#include "game/world/upcalls.h"
#include "game/world/vehicle_records.h"

int32_t raceClock = 0;
int32_t raceClockRunning = 0;
uint32_t typedCodes[6];
int32_t aiAggression = 7;
int32_t countdownTimer = 0;
int32_t countdownStep = 0;
int32_t raceOver = 0;
int32_t raceEndStep = 0;
int32_t raceEndTimer = 0;
int32_t raceEndFade = 0;
int32_t gameCompletion = 0;
int32_t raceExitRequest = 0;
int32_t unlockFanfareTimer = 0;
int32_t slowMotionFlag = 0;
const int32_t racePositionJingles[4] = {263, 211, 177, 189};
int32_t linkedRaceDistances[4];
uint32_t switchProgress[kSwitchProgressWords];
int8_t vehicleRoster[kRosterSize];
int8_t vehicleRosterIndex[kRosterSize];

namespace {
constexpr int32_t kBeepSample = 35, kFirstJingle = 36, kFanfareSample = 40;
constexpr int32_t kIconSpriteModel = 68, kCountdownSprites = 25;
constexpr uint32_t kRecordBits = CONTROL_RECORD_ENTRY2 | CONTROL_RECORD_ENTRY1 | CONTROL_RECORD_ENTRY0 | CONTROL_BEST_LAP;
// The position records of the current game type (46 + 16 place + track) and the stored sets of
// types 0 and 1.
constexpr int32_t kPlaceRecords = 46, kStoredPlaceRecords = 190, kStoredSetWords = 48;

// Typed codes, three letters each, in table order.
constexpr char kCodes[6][4] = {"QZV", "KXJ", "WPF", "HYD", "MRB", "TNG"};
// Index into kCodes and typedCodes, counted from 0, so it stands for the fifth entry; it moves if
// the table is reordered.
constexpr int32_t kSlowMotionCode = 4;

// Packs three characters with the first in the low byte, so "ABC" gives 0x434241. The casts to
// uint8_t keep a negative char from spreading its sign into the upper bits, and the top byte stays
// 0 for the used flag.
uint32_t CodeWord(const char* c) {
  return static_cast<uint8_t>(c[0]) | static_cast<uint8_t>(c[1]) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16;
}

// Rewriting the words also clears their used flags, so codes already opened can be opened again.
void FillCodes() {
  for (int i = 0; i < 6; ++i) typedCodes[i] = CodeWord(kCodes[i]);
}

// Tests the state byte alone: kSwitchOn has 2 there and counts as on, kSwitchArmed has 0 there and
// counts as off although the word itself is 1.
bool On(int32_t entry) { return (LevelSwitch(entry) >> 24) != 0; }
void SetOn(int32_t entry) { SetLevelSwitch(entry, kSwitchOn); }
void SetArmed(int32_t entry) { SetLevelSwitch(entry, kSwitchArmed); }

Vehicle* Racer(int32_t slot) { return racerSlots[slot].vehicle; }
// Slots from firstOut up count as finished, while an empty slot below it counts as still racing.
bool Finished(int32_t slot, int32_t firstOut = kRacerSlotCount) {
  if (slot >= firstOut) return true;
  const Vehicle* v = Racer(slot);
  return v && (v->controlWord & CONTROL_FINISHED);
}
// Places run from 0 for first to 3 for last. The clamp makes the result a valid index into
// racePositionJingles, and an empty slot ranks last.
int32_t PlaceOf(int32_t slot) {
  const Vehicle* v = Racer(slot);
  return v ? std::clamp<int32_t>(v->racePosition, 0, 3) : 3;
}

void PlayCentred(int32_t sample, int32_t pitch) { PlaySample(kPoolVoice, sample, pitch, 8192, 8192, 0); }

// The low half of musicDuck is the full length and the high half the point 25 ticks later where
// the ramp begins: place 0 gives 263 and 238, the word 0x00EE0107.
void Jingle(int32_t place) {
  const int32_t j = racePositionJingles[place];
  musicDuck = ((j - 25) << 16) | j;
  musicDuckTotal = j;
  PlayCentred(kFirstJingle + place, 4096);
}

void Fanfare() {
  musicDuck = 0x0066007F;
  musicDuckTotal = 127;
  PlayCentred(kFanfareSample, 4096);
}

void Release(int32_t slot) {
  if (Vehicle* v = Racer(slot)) v->controlWord &= ~CONTROL_HELD;
}

// The figure grows and fades as the timer falls from 50 to 0. At 25 ticks left e is 25, so the
// scale is 6144 (2048 in a network game), the grey is 100 and the shadow lies 4 pixels off at half
// that grey.
void DrawCountdownFigure() {
  const int32_t e = 50 - countdownTimer;
  const int32_t scale = e * (netGameActive ? 4096 : 12288) / 50;
  const uint32_t grey = static_cast<uint32_t>(std::clamp(countdownTimer * 200 / 50, 0, 255));
  const int32_t d = e * 8 / 50;
  const int32_t sprite = kCountdownSprites + countdownStep;
  const uint32_t figure = grey * 0x010101u | 0x2Eu << 24;
  const uint32_t shadow = (grey / 2) * 0x010101u | 0x2Eu << 24;
  DrawGlyph(sprite, 160, 128, figure, 0x200000, scale, scale, 1, 0, kIconSpriteModel);
  DrawGlyph(sprite, 160 + d, 128 + d, shadow, 0x400000, scale, scale, 1, 0, kIconSpriteModel);
}

// The sequence starts: jingle, captions, and markers of those still racing.
void StartRaceEnd(bool linked) {
  // With two players in a network race firstOut is 2, so slots 2 and 3 count as finished and hold
  // nothing up. Outside a network race it is 4 and excludes no slot.
  const int32_t firstOut = linked ? std::clamp(netPlayerCount, 0, kRacerSlotCount) : kRacerSlotCount;
  bool starts;
  // One local player waits for slot 0 alone, a network race for all its players. Split screen
  // starts when slots 0 and 1 are both in, or when slots 2 and 3 and one of the two are in, since
  // the one racer still out can then only be last.
  if (!splitScreen)
    starts = linked ? Finished(0, firstOut) && Finished(1, firstOut) && Finished(2, firstOut) && Finished(3, firstOut)
                    : Finished(0, firstOut);
  else
    starts = (Finished(0, firstOut) && Finished(1, firstOut)) ||
             (Finished(2, firstOut) && Finished(3, firstOut) && (Finished(0, firstOut) || Finished(1, firstOut)));
  if (!starts) return;
  raceOver = 1;
  raceEndTimer = 100;
  // Each sequence counts down from its own first step, so these numbers must match the highest
  // case of ChampionshipStep, TimedLapsStep and SplitScreenStep. The 100 ticks set above are the
  // wait of that first step.
  if (gameType == 0 || gameType == 1) {
    raceEndStep = 5;
    Jingle(PlaceOf(0));
  } else if (gameType == 2) {
    raceEndStep = 7;
  } else {
    raceEndStep = 6;
    const bool first = Finished(0, firstOut), second = Finished(1, firstOut);
    // Two finished players share one jingle, that of the better place: places 2 and 1 play the
    // jingle of place 1.
    const int32_t place = first && second ? std::min(PlaceOf(0), PlaceOf(1)) : first ? PlaceOf(0) : PlaceOf(1);
    Jingle(place);
  }
  // In a network race the slots past the players count as finished: their markers stay.
  for (int32_t s = 0; s < kRacerSlotCount; ++s)
    if (Racer(s) && !Finished(s, firstOut)) Racer(s)->markerLevel = 0;
}

// True on the frame the step's wait runs out.
bool WaitDone() {
  // Call it once a frame at most, as each call takes the frame's ticks off. The timer is not
  // refilled here, so the answer stays true until the caller changes the step or sets a new wait.
  raceEndTimer -= ticksElapsed;
  return raceEndTimer <= 0;
}

void Goto(int32_t step, int32_t timer) {
  raceEndStep = step;
  raceEndTimer = timer;
}

// The attract demo: computer racers only, shown while the front end waits for a player.
bool AttractDemo() { return menuExitCode == -1; }

// Called again each frame while the step stays 1. An answer of 0 keeps the question open, a
// positive one asks for another race and a negative one starts the fade out; step 0 then stops
// RaceEnd from coming back here.
void AskRaceAgain() {
  // Nobody is there to answer in the attract demo: its race fades out and the demo ends.
  if (AttractDemo()) {
    raceExitFadeTimer = 50;
    raceEndStep = 0;
    return;
  }
  const int32_t answer = RunRetryRaceDialog();
  if (answer == 0) return;
  if (answer > 0)
    raceExitRequest = 2;
  else
    raceExitFadeTimer = 50;
  raceEndStep = 0;
}

// True when this place or a better one is already on record. Place 1 on track 5 looks at entries
// 51 and 67. The track must be 0 to 15, or the entry falls into another place's block.
bool PlaceRecorded(int32_t place, int32_t track) {
  // Fourth place has no record of its own: the records of places 1-3 are looked at.
  for (int32_t k = 0; k <= std::min(place, 2); ++k)
    if (On(kPlaceRecords + 16 * k + track)) return true;
  return false;
}

void ChampionshipStep() {
  switch (raceEndStep) {
    case 5:
      if (WaitDone()) Goto(4, 200);
      break;
    case 4:
      if (!WaitDone()) break;
      Goto(3, 200);
      // No result caption when the player did no better than the place on record.
      if (trackIndex >= 0 && trackIndex < kTrackCount)
        for (int32_t k = 0; k <= std::min(PlaceOf(0), 2); ++k)
          if (On(kPlaceRecords + 16 * k + trackIndex)) Goto(raceEndStep - 1, 25);
      break;
    case 3:
      if (WaitDone()) Goto(2, 25);
      break;
    case 2:
      if (!WaitDone()) break;
      // The step moves on before the progress is updated, so the update runs once. A new win then
      // overrides it with 0 and fades out without asking for another race.
      raceEndStep = 1;
      if (UpdateCupProgress() == 1) {
        raceExitFadeTimer = 50;
        raceEndStep = 0;
      }
      break;
    case 1:
      // A timer already at or below zero, as step 2 leaves it, opens the question at once with no
      // further wait.
      if (raceEndTimer <= 0 || WaitDone()) AskRaceAgain();
      break;
    default:
      break;
  }
}

// Fills 32 bits from three 15-bit draws: two bits of the first on top, the second in bits 15 to 29
// and the third below. The draws are made in the order written, and each moves the shared random
// sequence on.
uint32_t RecordTag() {
  const uint32_t r1 = static_cast<uint32_t>(GameRand()), r2 = static_cast<uint32_t>(GameRand()),
                 r3 = static_cast<uint32_t>(GameRand());
  return (r1 << 30) | (r2 << 15) | r3;
}

void StoreRecord() {
  if (trackIndex >= 0 && trackIndex < kTrackCount) CopyTrackRecord(&trackRecords[trackIndex], &currentTrackRecord);
}

// Runs each frame in step 3 until the initials are confirmed. With no record bit set it stores the
// current record as it stands and goes on after 25 ticks.
void TimedLapsInitials() {
  const uint32_t cw = Racer(0) ? Racer(0)->controlWord : 0;
  if (!(cw & kRecordBits)) {
    StoreRecord();
    Goto(2, 25);
    return;
  }
  // One entry is edited even when several bits are set, the best race place first. With the bits
  // for entry 1 and the best lap, races[1] takes the initials and the copy below hands them to
  // bestLap.
  RecordEntry* entry = (cw & CONTROL_RECORD_ENTRY0)   ? &currentTrackRecord.races[0]
                       : (cw & CONTROL_RECORD_ENTRY1) ? &currentTrackRecord.races[1]
                       : (cw & CONTROL_RECORD_ENTRY2) ? &currentTrackRecord.races[2]
                                                      : &currentTrackRecord.bestLap;
  // Zero means the entry is still going on: the step stays 3, and nothing reaches trackRecords
  // until the initials are confirmed.
  if (!RunInitialsEntry(entry->initials)) return;
  entry->initials[3] = 0;
  entry->tag = RecordTag();
  if ((cw & CONTROL_BEST_LAP) && entry != &currentTrackRecord.bestLap) {
    std::memcpy(currentTrackRecord.bestLap.initials, entry->initials, sizeof entry->initials);
    currentTrackRecord.bestLap.tag = RecordTag();
  }
  StoreRecord();
  // An opened code waits 150 ticks instead of 25, longer than the 127 ticks for which its fanfare
  // ducks the music.
  Goto(2, CheckTypedCode(entry->initials) ? 150 : 25);
}

void TimedLapsStep() {
  switch (raceEndStep) {
    case 7:
      if (!WaitDone()) break;
      raceEndStep = 6;
      raceEndFade = 0;
      break;
    case 6:
      // At 82 a tick the slide takes 50 ticks, as 50 x 82 = 4100; the clamp below brings it back
      // to exactly 4096.
      raceEndFade += 82 * ticksElapsed;
      if (raceEndFade >= 4096) {
        raceEndFade = 4096;
        Goto(5, 200);
      }
      break;
    case 5:
      if (!WaitDone()) break;
      // A new record adds step 4 with the first-place jingle before the initials; without one the
      // sequence goes straight to step 3, which does not read the timer.
      if (Racer(0) && (Racer(0)->controlWord & kRecordBits)) {
        Goto(4, 200);
        musicDuck = 0x00EE0107;
        musicDuckTotal = 263;
        PlayCentred(kFirstJingle, 4096);
      } else {
        Goto(3, 0);
      }
      break;
    case 4:
      if (WaitDone()) raceEndStep = 3;
      break;
    case 3:
      TimedLapsInitials();
      break;
    case 2:
      if (WaitDone()) raceEndStep = 1;
      break;
    case 1:
      AskRaceAgain();
      break;
    default:
      break;
  }
}

void SplitScreenStep() {
  switch (raceEndStep) {
    case 6:
      if (WaitDone()) Goto(5, 200);
      break;
    case 5:
      if (WaitDone()) Goto(4, 200);
      break;
    case 4:
      if (!WaitDone()) break;
      // The step moves on before the points are given, so they are added once, and the attract
      // demo still reaches the next step although it leaves here.
      Goto(3, 200);
      // The attract demo's racers score nothing and leave the computer's aggression as it was.
      if (AttractDemo()) break;
      for (int32_t s = 0; s < kRacerSlotCount; ++s)
        if (Racer(s)) AddRacePoints(&racerSlots[s]);
      {
        // Places count from 0, so a sum of 1 or less means the two took first and second and the
        // computer gets harder; 5 means third and fourth and it gets easier. Other sums change
        // nothing.
        const int32_t sum = PlaceOf(0) + PlaceOf(1);
        if (sum <= 1) aiAggression = std::min(aiAggression + 1, 15);
        if (sum >= 5) aiAggression = std::max(aiAggression - 1, 0);
      }
      break;
    case 3:
      if (WaitDone()) Goto(2, 25);
      break;
    case 2:
      if (WaitDone()) raceEndStep = 1;
      break;
    case 1:
      AskRaceAgain();
      break;
    default:
      break;
  }
}

// The call that starts the sequence runs no step yet. Once the step is 0 the calls do nothing, and
// raceOver staying set keeps the sequence from starting again.
void RaceEnd(bool linked) {
  if (!raceOver) {
    StartRaceEnd(linked);
    return;
  }
  if (raceEndStep <= 0) return;
  if (gameType == 0 || gameType == 1)
    ChampionshipStep();
  else if (gameType == 2)
    TimedLapsStep();
  else
    SplitScreenStep();
}

// Words 46-93 of the current type and its stored set.
void CopyPlaceRecords(int32_t from, int32_t to) {
  // The 48 words are three places of 16 tracks. The stored set of type 0 is entries 190 to 237 and
  // that of type 1 is 238 to 285.
  for (int32_t i = 0; i < kStoredSetWords; ++i) SetLevelSwitch(to + i, LevelSwitch(from + i));
}
// Leaves the entry as it was when the unlock is off, whereas FollowOrArm writes it in both cases.
void Follow(int32_t entry, int32_t unlock) {
  if (On(unlock)) SetOn(entry);
}
void FollowOrArm(int32_t entry, int32_t unlock) { On(unlock) ? SetOn(entry) : SetArmed(entry); }

// An entry already on starts no fanfare. Several new unlocks in one call set the same timer and so
// share one fanfare.
void NewUnlock(int32_t entry) {
  if (On(entry)) return;
  SetOn(entry);
  unlockFanfareTimer = 50;
}

int32_t FirstPlaces(int32_t firstTrack, int32_t lastTrack) {
  int32_t n = 0;
  for (int32_t t = firstTrack; t <= lastTrack; ++t) n += On(kPlaceRecords + t) ? 1 : 0;
  return n;
}
}  // namespace

// Step 0 means no countdown is under way. Timed laps release slot 0 at step 4 and start the clock
// at step 0, so the vehicle can move before its time counts; the other types release all slots at
// step 1.
void RunStartCountdown() {
  if ((gameType == 2 && raceClockRunning) || countdownStep == 0) return;
  countdownTimer -= ticksElapsed;
  // One call drops one step at most, and ticks beyond zero are not carried into the next 50.
  if (countdownTimer <= 0) {
    countdownStep -= 1;
    switch (countdownStep) {
      case 4:
        PlayCentred(kBeepSample, 4096);
        if (gameType == 2) Release(0);
        countdownTimer = 50;
        break;
      case 3:
      case 2:
        PlayCentred(kBeepSample, 4096);
        countdownTimer = 50;
        break;
      case 1:
        PlayCentred(kBeepSample, 5120);
        if (gameType != 2)
          for (int32_t s = 0; s < kRacerSlotCount; ++s) Release(s);
        countdownTimer = 50;
        break;
      case 0:
        if (gameType == 2) raceClockRunning = 1;
        break;
      default:
        break;
    }
  }
  // A network game draws the figure of step 1 alone; the earlier steps are heard but not seen.
  if (netGameActive && countdownStep >= 2) return;
  if (countdownStep >= 1 && countdownStep <= 4) DrawCountdownFigure();
}

void RunRaceEnd() { RaceEnd(false); }

void RunLinkedRaceEnd() { RaceEnd(true); }

int32_t CheckTypedCode(const char* initials) {
  if (!initials) return 0;
  const PadInput* pad = raceArena.views[0].padInput;
  if (!pad) return 0;
  const bool held = (pad->held & 0x1000) || ((pad->type == 4 || pad->type == 2 || pad->type == 7) && (pad->held & 0x0C));
  if (!held) return 0;
  const uint32_t word = CodeWord(initials);
  for (int32_t i = 0; i < 6; ++i) {
    // A code whose top byte is set has been used and is passed over, so it opens once until
    // FillCodes runs again.
    if ((typedCodes[i] >> 24) || (typedCodes[i] & 0xFFFFFF) != word) continue;
    typedCodes[i] |= 0x01000000;
    if (i == 0) {
      for (int32_t entry = 10; entry <= 18; ++entry) SetOn(entry);
      for (int32_t entry = 21; entry <= 25; ++entry) SetOn(entry);
      SetOn(115);
    }
    if (i == kSlowMotionCode) slowMotionFlag = 1;
    Fanfare();
    return 1;
  }
  return 0;
}

int32_t UpdateCupProgress() {
  // A computer racer of the attract demo in slot 0 wins the player nothing.
  if (AttractDemo() || !Finished(0) || trackIndex < 0 || trackIndex >= kTrackCount) return 0;
  const int32_t p = PlaceOf(0), t = trackIndex;
  // A place no better than the one on record changes nothing, which also makes a repeated win
  // return 0.
  if (PlaceRecorded(p, t)) return 0;
  if (p < 3) {
    // Clears second and third place for the track before writing the new one, so an improvement
    // replaces the old place. Going from third to second on track 5 arms entries 67 and 83, then
    // turns 67 on.
    SetArmed(62 + t);
    SetArmed(78 + t);
    SetOn(kPlaceRecords + 16 * p + t);
    // The stored sets exist for the two championships only.
    if (gameType == 0 || gameType == 1) {
      const int32_t g = gameType;
      SetArmed(206 + kStoredSetWords * g + t);
      SetArmed(222 + kStoredSetWords * g + t);
      SetOn(kStoredPlaceRecords + kStoredSetWords * g + 16 * p + t);
    }
  }
  // Counted after the new place is written, so this win is included. The groups hold 3, 3, 4 and 6
  // tracks, and the thresholds below are first places within them.
  const int32_t g1 = FirstPlaces(0, 2), g2 = FirstPlaces(3, 5), g3 = FirstPlaces(6, 9), g4 = FirstPlaces(10, 15);
  if (gameType == 0) {
    if (g1 >= 2) SetOn(20), NewUnlock(10);
    if (g2 >= 3) SetOn(23), NewUnlock(11);
    if (g3 >= 3) SetOn(24), NewUnlock(12);
    if (g4 >= 4) {
      SetOn(25);
      // The test on the entry makes gameCompletion fire the first time only; later wins find the
      // switch on.
      if (!On(13)) {
        SetOn(13);
        gameCompletion = 1;
      }
      SetOn(14);
    }
  } else if (gameType == 1) {
    if (g1 >= 3) SetOn(20), SetOn(22), NewUnlock(15);
    if (g2 >= 3) SetOn(23), NewUnlock(16);
    if (g3 >= 4) SetOn(24), NewUnlock(17);
    if (g4 >= 5) {
      if (!On(18)) {
        SetOn(18);
        gameCompletion = 2;
      }
      if (g4 == 6) SetOn(19);
    }
  }
  return p == 0 ? 1 : 0;
}

void RankLinkedRacers() {
  int32_t keys[kRacerSlotCount] = {0, 1, 2, 3};
  // The keys start as slot numbers; after the ranking keys[place] is read as the slot holding that
  // place.
  RankByDistance(linkedRaceDistances, keys);
  for (int32_t place = 0; place < kRacerSlotCount; ++place)
    if (Vehicle* v = Racer(keys[place])) v->racePosition = static_cast<int16_t>(place);
}

void SelectGameType() {
  int32_t k = 0;
  while (k < 6 && (LevelSwitch(k) >> 24) == (switchProgress[k] >> 24)) ++k;
  if (k == 6) return;
  // Mends a two-player game that could take a one-player type: a race of timed laps (type 2) or
  // of the vehicle choice (5) steps player 1 alone and never ends, and one of a championship (0, 1)
  // has no HUD or camera for player 2 and files its places in player 1's records. In split screen
  // only the two-player types (3, 4) are taken; another type's gate fired is armed again.
  if (splitScreen && k != 3 && k != 4) {
    SetArmed(k);
    switchProgress[k] = kSwitchArmed;
    return;
  }
  // The outgoing championship is saved before gameType changes and before its words are
  // overwritten. Choosing the same championship again saves the set and loads it straight back.
  if (gameType == 0) CopyPlaceRecords(kPlaceRecords, kStoredPlaceRecords);
  if (gameType == 1) CopyPlaceRecords(kPlaceRecords, kStoredPlaceRecords + kStoredSetWords);
  gameType = k;
  if (k == 0) {
    CopyPlaceRecords(kStoredPlaceRecords, kPlaceRecords);
    Follow(20, 10), Follow(23, 11), Follow(24, 12);
    SetArmed(21), SetArmed(22);
  } else if (k == 1) {
    CopyPlaceRecords(kStoredPlaceRecords + kStoredSetWords, kPlaceRecords);
    FollowOrArm(20, 15), FollowOrArm(22, 15), FollowOrArm(23, 16), FollowOrArm(24, 17);
    SetOn(21);
  } else {
    for (int32_t i = 0; i < kStoredSetWords; ++i) SetArmed(kPlaceRecords + i);
    Follow(20, 10), Follow(23, 11), Follow(24, 12);
    Follow(21, 25), Follow(22, 25);
  }
  // Takes over the state byte of the fired gate, so the next call sees no difference. The other
  // gates are armed in both tables, which leaves a single type chosen.
  switchProgress[k] = (switchProgress[k] & 0x00FFFFFF) | (LevelSwitch(k) & 0xFF000000);
  for (int32_t other = 0; other < 6; ++other) {
    if (other == k) continue;
    SetArmed(other);
    switchProgress[other] = kSwitchArmed;
  }
  ResetAnimatedObjects(46, 93);
  ResetAnimatedObjects(0, 4);
  ResetAnimatedObjects(20, 24);
}

// Plays the fanfare on the frame the timer passes below 1; from then on the first test returns.
void UpdateUnlockFanfare() {
  if (unlockFanfareTimer <= 0) return;
  unlockFanfareTimer -= ticksElapsed;
  if (unlockFanfareTimer < 1) Fanfare();
}

// The entry number indexes switchProgress directly because words below 128 mirror the entries of
// the same number.
int32_t FindUnlockedVehicle() {
  for (int32_t entry = 99; entry <= 114; ++entry)
    if ((LevelSwitch(entry) >> 24) != (switchProgress[entry] >> 24)) return entry - 99;
  return -1;
}

void TakeUnlockedVehicle(int32_t v) {
  if (v < 0 || v >= kRosterSize) return;
  chosenVehicle = v;
  // A roster that already offers every vehicle has no place to take it.
  for (int32_t p = 0; p < kRosterSize; ++p) {
    // The first free place is taken, and the two tables are written together so that each stays
    // the inverse of the other.
    if (vehicleRoster[p] >= 0) continue;
    vehicleRoster[p] = static_cast<int8_t>(v);
    vehicleRosterIndex[v] = static_cast<int8_t>(p);
    break;
  }
  auto placesUsed = [](int32_t first, int32_t last) {
    for (int32_t p = first; p <= last; ++p)
      if (vehicleRoster[p] < 0) return false;
    return true;
  };
  if (placesUsed(0, 8)) {
    SetOn(116);
    if (placesUsed(9, 15)) SetOn(115);
  }
  raceState = raceState == 7 ? 9 : 8;
  EmptySlotsAfterPlayers();
}

void RecordUnlockedVehicle() {
  const int32_t v = FindUnlockedVehicle();
  if (v < 0) return;
  musicDuck = 0x00B500CE;  // 206 ticks, the ramp from 181
  musicDuckTotal = 206;
  TakeUnlockedVehicle(v);
}

void ResetRaceProgressState() {
  raceClock = raceClockRunning = 0;
  FillCodes();
  gameType = 0;
  aiAggression = 7;
  countdownTimer = countdownStep = 0;
  raceOver = raceEndStep = raceEndTimer = raceEndFade = 0;
  gameCompletion = 0;
  raceExitRequest = 0;
  unlockFanfareTimer = 0;
  slowMotionFlag = 0;
  std::memset(linkedRaceDistances, 0, sizeof linkedRaceDistances);
  std::memset(switchProgress, 0, sizeof switchProgress);
  // Filling bytes with -1 gives -1 in each element only because these tables are int8_t.
  std::memset(vehicleRoster, -1, sizeof vehicleRoster);
  std::memset(vehicleRosterIndex, -1, sizeof vehicleRosterIndex);
}

namespace {
// The codes are in place from the start of the program.
struct CodeTable {
  CodeTable() { FillCodes(); }
} codeTable;
}  // namespace
