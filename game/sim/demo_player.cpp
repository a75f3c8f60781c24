#include "game/sim/demo_player.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/frontend/end_of_race_dialogs.h"
#include "game/frontend/front_end.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/save_slots.h"
#include "game/shell/level_tables.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_views.h"
#include "game/sim/computer_drivers.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "host/win/input.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"
#include "port/config_files.h"
#include "port/input_mapping.h"

namespace {
constexpr int32_t kChoiceTicks = 50;
constexpr int32_t kSceneTicks = 100;
// A race is driven this long and then left for the menus, as from the pause menu, unless it has
// ended by then; a timed-laps run, worth only at its end, is driven to its end (or for the longest
// time a stuck run is given).
constexpr int32_t kRaceTicks = 350;
constexpr int32_t kLongestRace = 6000;
// Into a race this far, the player opens the pause menu once and resumes from it.
constexpr int32_t kPauseAt = 150;
// The game types: the first (points against the computer racers) and timed laps; their switches
// are the scene's game-type switches 0-5, the tracks' those from 29.
constexpr int32_t kPointsRace = 0;
constexpr int32_t kTimedLaps = 2;
constexpr int32_t kTrackSwitchFirst = 29;
// In the scene: how near (whole units) a point counts as reached, how far in front of a gate the
// player lines up with it, how far ahead on its axis the player aims and how far past the gate a
// vehicle that missed its opening turns back, and how long a choice may take.
constexpr int32_t kReached = 1000;
constexpr int32_t kLineUp = 4000;
constexpr int32_t kPastGate = 2000;
constexpr int32_t kLead = 1800;
constexpr int32_t kLongestChoice = 3000;
// The scene is small and its gates stand close together: the player keeps to a moderate speed,
// and crawls through its gate.
constexpr int32_t kSceneSpeed = 0x40000;
constexpr int32_t kGateSpeed = 0x28000;
constexpr int64_t kSlowFrom = 3500;
int32_t choiceStep = 0;  // 0 to the game type's switch, 1 lining up with the gate, 2 through it, 3 back
int32_t choiceTicks = 0;  // ticks the choice has taken on this visit (the demo timer stops at zero)
int32_t backingTicks = 0;  // ticks left of backing away from a gate not chosen
bool typeSaid = false;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
uint8_t heldKey = 0;
int32_t raceTicks = 0;
bool raceEndSaid = false;
int32_t pauseStep = 0;  // 0 not yet, 1 Esc pressed, 2 the menu is open, 3 resumed
int32_t answeredStep = 0;
bool retryAnswered = false;
// The save after the first race (DUNEX_SCRIPT_SAVE_SLOT names the slot): 0 not yet, 1 at the
// scene's save offer, 2 at the slot screen, 3 done.
int32_t saveStep = 0;
int32_t slotStep = 0;  // on the slot screen: 0 to the row, 1 naming, 2 confirming, 3 saved
int32_t offerShown = 0;  // frames the save offer has been open
int32_t initialsShown = 0;  // frames the initials entry has been on show
constexpr int32_t kInitialsReadFrames = 30;
constexpr int32_t kOfferReadFrames = 30;
// The slot's name as the player types it: its letters' scan codes.
constexpr char kScriptedSlotName[] = "SESSION";
constexpr uint8_t kSlotNameKeys[] = {0x1F, 0x12, 0x1F, 0x1F, 0x17, 0x18, 0x31};
static_assert(sizeof kSlotNameKeys == sizeof kScriptedSlotName - 1);
// A key tapped at the end-of-race dialogs: down for two frames, then up for two.
uint8_t tapKey = 0;
int32_t tapFrames = 0;
// The driving keys held (forward or reverse, then a steering key), the route node the driver
// aims at and the copy of the vehicle its decisions are made on.
uint8_t drivingKeys[2] = {0, 0};
bool drivingPostsMessages = true;
uint32_t drivingTarget = 0xFFFFFFFFu;
Vehicle drivingMind;

// Lets go of the key `held` holds and holds `key` instead (0: none).
void HoldKey(uint8_t& held, uint8_t key, bool postMessages) {
  if (held == key) return;
  if (held) HostKeyboardEvent(held, false, postMessages);
  held = key;
  if (key) HostKeyboardEvent(key, true, postMessages);
}
void Hold(uint8_t key) { HoldKey(heldKey, key, true); }

// Player 1's key of a slot (0 Left, 1 Right, 2 Forward, 3 Reverse) when it is bound to a key,
// else the cursor key.
uint8_t PlayerKey(int32_t slot, uint8_t cursorKey) {
  const int32_t code = controlBindings[slot];
  return (code > 0 && code < 256) ? static_cast<uint8_t>(code) : cursorKey;
}
uint8_t ForwardKey() { return PlayerKey(2, SCAN_UP); }

void HoldDrivingKey(int32_t which, uint8_t key) { HoldKey(drivingKeys[which], key, drivingPostsMessages); }

void Tap(uint8_t key) {
  tapFrames += 1;
  if (tapKey && tapFrames >= 2) {
    HostKeyboardEvent(tapKey, false);
    tapKey = 0;
    tapFrames = 0;
  } else if (!tapKey && tapFrames >= 2 && key) {
    HostKeyboardEvent(key, true);
    tapKey = key;
    tapFrames = 0;
  }
}

// One line on the terminal for each thing the player does.
void Say(const char* what) { HostScriptSay(what); }

// The slot the player saves into after its first race (1 to 8), or 0 for none.
int32_t SaveSlotChosen() {
  const std::string text = HostSetting("DUNEX_SCRIPT_SAVE_SLOT");
  const int32_t slot = text.size() == 1 ? text[0] - '0' : 0;
  return slot >= 1 && slot <= kSaveSlotCount ? slot : 0;
}

// Once a race the pause menu: Esc opens it, Enter on its first item (resume) closes it. True while
// the player is at the menu.
bool VisitPauseMenu() {
  if (pauseStep == 0 && (raceTicks < kPauseAt || menuItem != 0)) return false;
  if (pauseStep == 0) {
    Tap(SCAN_ESCAPE);
    if (tapKey == SCAN_ESCAPE) pauseStep = 1;
  } else if (pauseStep == 1) {
    Tap(0);
    if (menuItem != 0) {
      Say("the pause menu is open");
      pauseStep = 2;
    }
  } else if (pauseStep == 2) {
    Tap(menuItem == 1 ? SCAN_ENTER : SCAN_UP);
    if (menuItem == 0) {
      Say("the race goes on from the pause menu");
      pauseStep = 3;
    }
  } else {
    Tap(0);
    return false;
  }
  return true;
}

// Says the race's result once it is over: one line on the terminal.
void SayRaceOver(const Vehicle* vehicle) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "race over on track %d (game type %d), lap times %u %u %u", trackIndex,
                        gameType, vehicle->lapTimes[0], vehicle->lapTimes[1], vehicle->lapTimes[2]);
  if (vehicle->racePosition >= 0 && n > 0 && static_cast<size_t>(n) < sizeof line)
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", place %d", vehicle->racePosition + 1);
  Say(line);
}

// At the scene's save offer: the vehicle stays on the save point (the made data set has none to
// drive onto, so its switch is touched as the vehicle would touch it), and the offer is taken.
void TakeSaveOffer(const Vehicle* vehicle) {
  TouchSwitch(vehicle, 8);
  if (!saveOfferOpen) return;
  if (saveStep == 0) TakeScriptedSaveOffer();
  // The question is read before it is answered.
  if (++offerShown < kOfferReadFrames) return;
  Tap(saveOfferChoice == 1 ? SCAN_ENTER : SCAN_UP);
}

// The dialogs after a race: the initials of a new record are left as they come and confirmed,
// and the race is not run again.
void AnswerRaceEnd() {
  if (raceEndStep != answeredStep) {
    if (answeredStep == 3 && gameType == 2) Say("initials of the new record entered");
    answeredStep = raceEndStep;
    initialsShown = 0;
  }
  if (gameType == 2 && raceEndStep == 3) {
    // The letters are looked at before the first is taken: a Down on the entry's first frame
    // would move on before the first letter is in the initials.
    if (++initialsShown >= kInitialsReadFrames) Tap(initialsOkStage ? SCAN_ENTER : SCAN_DOWN);
  } else if (raceEndStep == 1 && retryRaceChoice != 0) {
    const bool answer = retryRaceChoice == 2;
    Tap(answer ? SCAN_ENTER : SCAN_DOWN);
    if (answer && tapKey == SCAN_ENTER && !retryAnswered) {
      Say("not racing again");
      retryAnswered = true;
    }
  } else {
    Tap(0);
  }
}
int64_t WholeDistanceSquared(const int32_t a[3], const int32_t b[3]) {
  const int64_t dx = (a[0] - b[0]) / 4096, dz = (a[2] - b[2]) / 4096;
  return dx * dx + dz * dz;
}

// Drives toward a point of the world as a player steering by eye, by the body's heading (not the
// steered front wheels'): straight on while the point lies within a few degrees ahead, else
// steering toward its side, braking into a sharp turn, and no faster than `topSpeed`. A point
// well to the side and nearer than twice the turning circle's radius lies inside the circle, where
// steering only circles it: the player first drives on straight, away from it, until there is
// room to turn (not for a point that moves on with the vehicle, as one aimed at ahead on a line).
void DriveTowards(const Vehicle* vehicle, const int32_t point[3], bool fixedPoint, int32_t topSpeed) {
  constexpr int64_t kTurnRoom = 4000;
  const int16_t* m = vehicle->worldToLocal;
  const int64_t dx = (point[0] - vehicle->body.position[0]) / 4096, dz = (point[2] - vehicle->body.position[2]) / 4096;
  const int64_t right = m[0] * dx + m[2] * dz, ahead = m[6] * dx + m[8] * dz;
  const int64_t off = right < 0 ? -right : right;
  const bool onLine = ahead > 0 && off * 16 < ahead;
  const bool cramped = fixedPoint && off > ahead && dx * dx + dz * dz < kTurnRoom * kTurnRoom;
  const bool straight = onLine || cramped;
  const bool fast = vehicle->speed > topSpeed;
  HoldDrivingKey(0, !fast ? ForwardKey() : !straight && off * 2 > ahead ? PlayerKey(3, SCAN_DOWN) : 0);
  HoldDrivingKey(1, straight ? 0 : right < 0 ? PlayerKey(0, SCAN_LEFT) : PlayerKey(1, SCAN_RIGHT));
}

// True when the vehicle is heading for the line of a gate other than the one on switch `own`
// and is nearer to it than it takes to stop (with room to spare), level with its opening or
// near it. A gate takes whatever drives through it: the player brakes, and backs away, rather
// than drive through a track it has not chosen, however coarse its frames.
bool HeadsIntoOtherGate(const Vehicle* vehicle, int32_t own) {
  constexpr int64_t kSideRoom = 800;
  constexpr int64_t kDepthRoom = 1500;
  constexpr int64_t kStopTicks = 30;
  for (int32_t i = 0; i < levelTables.gates.count; ++i) {
    const Gate g = ReadTrackRecord<Gate>(levelTables.gates, i);
    if (g.switchIndex == own) continue;
    const int16_t* m = g.worldToGate;
    const int64_t dx = (vehicle->body.position[0] - g.part1.position[0]) / 4096,
                  dz = (vehicle->body.position[2] - g.part1.position[2]) / 4096;
    const int64_t along = (m[0] * dx + m[2] * dz) / 4096, depth = (m[6] * dx + m[8] * dz) / 4096;
    const int64_t across = (m[6] * int64_t{vehicle->velocity[0]} + m[8] * int64_t{vehicle->velocity[2]}) / 4096 / 4096;
    const int64_t approach = depth > 0 ? -across : across;
    const int64_t distance = depth < 0 ? -depth : depth;
    if (along < -kSideRoom || along > int64_t{g.openingWidth} + kSideRoom) continue;
    if (approach > 0 && distance < kDepthRoom + approach * kStopTicks) return true;
  }
  return false;
}

// Drives toward `point` as DriveTowards does, but never into a gate other than the one on switch
// `own` (none: every gate is kept away from): before such a gate the player backs away a while,
// steering the other way, so that the nose swings round toward the point.
void DriveInScene(const Vehicle* vehicle, const int32_t point[3], bool fixedPoint, int32_t topSpeed, int32_t own) {
  constexpr int32_t kBackTicks = 40;
  DriveTowards(vehicle, point, fixedPoint, topSpeed);
  if (HeadsIntoOtherGate(vehicle, own)) backingTicks = kBackTicks;
  if (backingTicks <= 0) return;
  backingTicks -= ticksElapsed;
  const uint8_t left = PlayerKey(0, SCAN_LEFT), right = PlayerKey(1, SCAN_RIGHT);
  const uint8_t steer = drivingKeys[1] == left ? right : drivingKeys[1] == right ? left : 0;
  HoldDrivingKey(0, PlayerKey(3, SCAN_DOWN));
  HoldDrivingKey(1, steer);
}

// The first solid, or gate, of the scene on switch `index`, copied out: false when there is none.
bool SolidOfSwitch(int32_t index, SolidScenery* out) {
  for (int32_t i = 0; i < levelTables.solidScenery.count; ++i) {
    *out = ReadTrackRecord<SolidScenery>(levelTables.solidScenery, i);
    if (out->switchIndex == index) return true;
  }
  return false;
}
bool GateOfSwitch(int32_t index, Gate* out) {
  for (int32_t i = 0; i < levelTables.gates.count; ++i) {
    *out = ReadTrackRecord<Gate>(levelTables.gates, i);
    if (out->switchIndex == index) return true;
  }
  return false;
}

// On every other visit of the scene the player chooses a race as the scene offers it: it drives
// over the switch of its game type (timed laps on the first visit, a race for points after it)
// until the scene has taken the type, and then through the gate of its track. The tour starts at
// track 13, whose map clears its view in a colour of its own. A scene without the switches, or a
// choice that takes too long, is left for the menus.
void ChooseRaceByDriving(const Vehicle* vehicle) {
  choiceTicks += ticksElapsed;
  const bool late = choiceTicks > kLongestChoice;
  const int32_t type = sceneVisits == 1 ? kTimedLaps : kPointsRace;
  const int32_t track = (13 + sceneVisits / 2) % 16;
  SolidScenery post;
  Gate gate;
  if (!SolidOfSwitch(type, &post) || !GateOfSwitch(kTrackSwitchFirst + track, &gate) || late) {
    ReleaseScriptedKeys();
    Say(late ? "no race chosen in time: leaves the scene for the menus"
             : "the scene has no switches to choose a race by: leaves it for the menus");
    raceState = 0;
    raceExitRequest = 1;
    return;
  }
  if (gameType != type) {
    choiceStep = 0;
    DriveInScene(vehicle, post.model.position, true, kSceneSpeed, -1);
    return;
  }
  if (!typeSaid) {
    char line[64];
    std::snprintf(line, sizeof line, "the game type chosen by driving over its switch: %d", type);
    Say(line);
    typeSaid = true;
  }
  // Taken (again, after the vehicle crossed another post on its way): it lines up with the gate.
  if (choiceStep == 0) choiceStep = 1;
  // The gate's opening between its posts, and its z axis (into the scene) in 4096ths. The player
  // lines up in front of the gate and then follows the axis through the opening, aiming a little
  // ahead on it; a vehicle that missed the opening comes back through it the other way (a gate
  // takes its vehicle either way).
  int32_t middle[3], target[3];
  for (int a = 0; a < 3; ++a)
    middle[a] = gate.part1.position[a] + (gate.part2.position[a] - gate.part1.position[a]) / 2;
  const int32_t zx = gate.worldToGate[6], zz = gate.worldToGate[8];
  const int64_t into = ((static_cast<int64_t>(vehicle->body.position[0] - middle[0]) / 4096) * zx +
                        (static_cast<int64_t>(vehicle->body.position[2] - middle[2]) / 4096) * zz) /
                       4096;
  if (choiceStep == 2 && into < -kPastGate) choiceStep = 3;
  if (choiceStep == 3 && into > kPastGate) choiceStep = 2;
  const int64_t reach = choiceStep == 1 ? kLineUp : choiceStep == 2 ? into - kLead : into + kLead;
  target[0] = middle[0] + static_cast<int32_t>(zx * reach);
  target[1] = middle[1];
  target[2] = middle[2] + static_cast<int32_t>(zz * reach);
  if (choiceStep == 1 && WholeDistanceSquared(vehicle->body.position, target) < int64_t{kReached} * kReached)
    choiceStep = 2;
  // Near the gate the player slows down, so that a frame of several ticks does not carry it far
  // off the axis: it goes through the opening at a crawl.
  const bool near = choiceStep != 1 && into > -kPastGate && into < kSlowFrom;
  if (choiceStep == 1)
    DriveInScene(vehicle, target, true, kSceneSpeed, -1);
  else
    DriveInScene(vehicle, target, false, near ? kGateSpeed : kSceneSpeed, gate.switchIndex);
}
}  // namespace

void RunDemoPlayer(const RaceView* view) {
  // A scripted user at the front-end pages leaves the race session between them to this player.
  if (HostInputScriptLeft() == 0 || !view || view != &raceArena.views[0]) return;
  // The attract demo is the computer's alone: a key pressed there would end it.
  if (menuExitCode == -1) return;
  Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  // A vehicle that has finished drives on by itself; the player still answers the race's end.
  const bool racing = raceState == 6 || raceState == 7;
  if (!vehicle || ((vehicle->controlWord & CONTROL_COMPUTER) && !(racing && raceOver))) {
    Hold(0);
    ReleaseScriptedKeys();
    return;
  }
  if (raceState == 2 && saveStep == 2) {
    // Back from the slot screen the player is still on the same visit; the key that left the
    // screen goes up.
    saveStep = 3;
    lastState = 2;
    sceneVisitStart = demoTimer;
    if (tapKey) HostKeyboardEvent(tapKey, false);
    tapKey = 0;
    tapFrames = 0;
  }
  if (raceState == 2 && lastState != 2) {
    ++sceneVisits;
    sceneVisitStart = demoTimer;
    choiceStep = 0;
    choiceTicks = 0;
    backingTicks = 0;
    typeSaid = false;
  }
  if (raceState == 4 && lastState == 2) {
    // The scene took the track from the gate the vehicle drove through.
    char line[64];
    std::snprintf(line, sizeof line, "the track chosen by driving through its gate: track %d", trackIndex);
    Say(line);
  }
  if ((raceState == 6 || raceState == 7) && lastState != 6 && lastState != 7) {
    raceTicks = 0;
    raceEndSaid = false;
    pauseStep = 0;
    answeredStep = 0;
    retryAnswered = false;
  }
  lastState = raceState;
  if (raceState == 1) {
    ReleaseScriptedKeys();
    const bool teleporting = (vehicle->powerUpFlags & POWERUP_TELEPORT_ANY) != 0;
    // Enter down for a frame once the choice has been on show, then up again.
    Hold(!teleporting && kDemoTimerStart - demoTimer >= kChoiceTicks && heldKey != SCAN_ENTER ? SCAN_ENTER : 0);
  } else if (raceState == 2) {
    const int32_t shown = sceneVisitStart - demoTimer;
    Hold(0);
    if (sceneVisits & 1) {
      ChooseRaceByDriving(vehicle);
      return;
    }
    // Back from a race the vehicle stands before the gate it left by, facing it: the player looks
    // at the scene a while without driving (ahead lies the gate, which would start the race again).
    ReleaseScriptedKeys();
    if (shown < kSceneTicks) return;
    if (saveStep < 2 && sceneVisits == 2 && SaveSlotChosen()) {
      TakeSaveOffer(vehicle);
    } else {
      raceState = 0;
      raceExitRequest = 1;
    }
  } else if (raceState == 6 || raceState == 7) {
    Hold(0);
    raceTicks += ticksElapsed;
    if (raceOver) {
      ReleaseScriptedKeys();
      if (!raceEndSaid) SayRaceOver(vehicle);
      raceEndSaid = true;
      AnswerRaceEnd();
      return;
    }
    if (VisitPauseMenu()) {
      ReleaseScriptedKeys();
      return;
    }
    // Without a Forward key bound the vehicle goes nowhere: such a run is left like any other.
    const bool drivesToTheEnd = gameType == 2 && controlBindings[2] > 0 && controlBindings[2] < 256;
    const bool leave = raceTicks >= (drivesToTheEnd ? kLongestRace : kRaceTicks);
    if (!leave) {
      DriveScriptedRacer(vehicle, true);
      return;
    }
    ReleaseScriptedKeys();
    Say("leaves the race for the menus");
    raceState = 0;
    raceExitRequest = 1;
  } else {
    Hold(0);
    ReleaseScriptedKeys();
  }
}

void TakeScriptedSaveOffer() {
  Say("the save offer: yes");
  saveStep = 1;
  offerShown = 0;
}

void RunScriptedSlotScreen(int32_t mode, int32_t row, bool naming, bool confirming) {
  const int32_t slot = SaveSlotChosen() - 1;
  if (HostInputScriptLeft() == 0 || mode != 1 || slot < 0) return;
  if (saveStep == 1) {
    char line[48];
    std::snprintf(line, sizeof line, "the slot screen: slot %d", slot + 1);
    Say(line);
    saveStep = 2;
    slotStep = 0;
  }
  if (saveStep != 2) return;
  if (slotStep == 0 && naming) slotStep = 1;
  if (slotStep == 1 && confirming) slotStep = 2;
  if (slotStep == 2 && !confirming) {
    // The confirmed save is done: the screen's message tells whether the file was written.
    char line[96];
    if (saveScreenMessage && saveScreenMessage[0])
      std::snprintf(line, sizeof line, "the save screen says \"%s\"", saveScreenMessage);
    else
      std::snprintf(line, sizeof line, "saved into slot %d as \"%s\"", slot + 1, kScriptedSlotName);
    Say(line);
    slotStep = 3;
  }
  if (slotStep == 0) {
    Tap(row < slot ? SCAN_DOWN : row > slot ? SCAN_UP : SCAN_ENTER);
  } else if (slotStep == 1) {
    const size_t typed = textEntryCursor >= 0 ? static_cast<size_t>(textEntryCursor) : 0;
    Tap(typed < sizeof kSlotNameKeys ? kSlotNameKeys[typed] : SCAN_ENTER);
  } else if (slotStep == 2) {
    Tap(SCAN_ENTER);
  } else {
    Tap(SCAN_ESCAPE);
  }
}

void DriveScriptedRacer(const Vehicle* vehicle, bool postMessages) {
  drivingPostsMessages = postMessages;
  if (!vehicle) {
    HoldDrivingKey(0, ForwardKey());
    HoldDrivingKey(1, 0);
    return;
  }
  // The player reads the road as a computer racer does: the computer driver decides on a copy of
  // the vehicle (its route target and stuck watch carried over from frame to frame), and its
  // control bits become the keys the player holds.
  Vehicle& mind = drivingMind;
  const uint32_t target = drivingTarget;
  const int8_t stuckTimer = mind.stuckTimer;
  const uint8_t stuck = mind.stuck;
  const int16_t stuckSteer = mind.stuckSteer;
  int32_t stuckSample[3];
  std::memcpy(stuckSample, mind.stuckSample, sizeof stuckSample);
  mind = *vehicle;
  mind.routeTarget = target;
  mind.stuckTimer = stuckTimer;
  mind.stuck = stuck;
  mind.stuckSteer = stuckSteer;
  std::memcpy(mind.stuckSample, stuckSample, sizeof stuckSample);
  mind.controlWord = (vehicle->controlWord | CONTROL_COMPUTER) & ~CONTROL_HELD;
  RacerSlot slot{};
  slot.vehicle = &mind;
  // The decision draws no number of the game's own sequence.
  const uint32_t random = GameRandState();
  DriveComputerRacer(&slot);
  GameSrand(random);
  drivingTarget = mind.routeTarget;
  const uint32_t cw = mind.controlWord;
  HoldDrivingKey(0, cw & CONTROL_ACCELERATE ? ForwardKey() : cw & CONTROL_BRAKE ? PlayerKey(3, SCAN_DOWN) : 0);
  HoldDrivingKey(1, cw & CONTROL_LEFT ? PlayerKey(0, SCAN_LEFT) : cw & CONTROL_RIGHT ? PlayerKey(1, SCAN_RIGHT) : 0);
}

void ReleaseScriptedKeys() {
  HoldDrivingKey(0, 0);
  HoldDrivingKey(1, 0);
  drivingTarget = 0xFFFFFFFFu;
  drivingMind = Vehicle{};
}

void ResetDemoPlayerState() {
  choiceStep = 0;
  choiceTicks = 0;
  typeSaid = false;
  saveStep = 0;
  slotStep = 0;
  offerShown = 0;
  initialsShown = 0;
  raceTicks = 0;
  raceEndSaid = false;
  pauseStep = 0;
  answeredStep = 0;
  retryAnswered = false;
  tapKey = 0;
  tapFrames = 0;
  drivingKeys[0] = drivingKeys[1] = 0;
  drivingTarget = 0xFFFFFFFFu;
  drivingMind = Vehicle{};
  drivingPostsMessages = true;
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
  heldKey = 0;
}
