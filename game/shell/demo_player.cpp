#include "game/shell/demo_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/frontend/end_of_race_dialogs.h"
#include "game/frontend/front_end.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/save_slots.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/computer_drivers.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/world/level_tables.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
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
// A network race is driven to its end; a run still racing this long after its start (the grid and
// the countdown included: a vehicle stuck for good) the host ends for everybody from its pause menu.
constexpr int32_t kNetRaceTicks = kLongestRace;
// Into a race this far, the player opens the pause menu once and resumes from it.
constexpr int32_t kPauseAt = 150;
// The game types: the first (points against the computer racers) and timed laps; their switches
// are the scene's game-type switches 0-5, the tracks' those from 29.
constexpr int32_t kPointsRace = 0;
constexpr int32_t kTimedLaps = 2;
constexpr int32_t kSplitScreenRace = 3;
constexpr int32_t kTrackSwitchFirst = 29;
constexpr int32_t kSavePointSwitch = 8;
// The choice in the scene: 0 to its middle, 1 facing the post, 2 out through it, 3 back to the
// middle, 4 facing the gate, 5 out through it; and whether the vehicle is backing.
int32_t choiceStep = 0;
int32_t choiceTicks = 0;  // ticks the choice has taken on this visit (the demo timer stops at zero)
bool sceneReversing = false;
// A turn on the spot: the part under way (1 forward, -1 back, 0 none), where it began, and the
// side the wheels turn to going forward.
int32_t shufflePart = 0;
int32_t shuffleSide = 0;
struct ScenePoint {
  double x, z;
};
ScenePoint shuffleFrom{0, 0};
bool typeSaid = false;
int32_t sceneVisits = 0;
int32_t sceneVisitStart = 0;
int32_t lastState = -1;
uint8_t heldKey = 0;
int32_t raceTicks = 0;
// In split screen, the second player's distance when its race began and the farthest it reached
// (its grid place lies behind the line, so the distance alone does not say it moved).
int32_t secondStartDistance = 0, secondFarthest = 0;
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
// Each player's driving keys held (forward or reverse, then a steering key), the route node the
// driver aims at and the copy of the vehicle its decisions are made on; the player whose hands
// are at work (0 the first, 1 the second in split screen).
uint8_t drivingKeys[2][2] = {};
bool drivingPostsMessages = true;
uint32_t drivingTarget[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
Vehicle drivingMind[2];
int32_t drivingPlayer = 0;

// Lets go of the key `held` holds and holds `key` instead (0: none).
void HoldKey(uint8_t& held, uint8_t key, bool postMessages) {
  if (held == key) return;
  if (held) HostKeyboardEvent(held, false, postMessages);
  held = key;
  if (key) HostKeyboardEvent(key, true, postMessages);
}
void Hold(uint8_t key) { HoldKey(heldKey, key, true); }

// The driving player's key of a slot (0 Left, 1 Right, 2 Forward, 3 Reverse) when it is bound to
// a key, else the first player's cursor key (the second player has none without a binding).
uint8_t PlayerKey(int32_t slot, uint8_t cursorKey) {
  const int32_t code = controlBindings[drivingPlayer * 7 + slot];
  return (code > 0 && code < 256) ? static_cast<uint8_t>(code) : drivingPlayer == 0 ? cursorKey : 0;
}
uint8_t ForwardKey() { return PlayerKey(2, SCAN_UP); }

void HoldDrivingKey(int32_t which, uint8_t key) {
  HoldKey(drivingKeys[drivingPlayer][which], key, drivingPostsMessages);
}

// Lets go of the second player's driving keys and forgets its route.
void ReleaseSecondPlayerKeys() {
  drivingPlayer = 1;
  HoldDrivingKey(0, 0);
  HoldDrivingKey(1, 0);
  drivingTarget[1] = 0xFFFFFFFFu;
  drivingMind[1] = Vehicle{};
  drivingPlayer = 0;
}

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

// A run whose races another driver drives at the keyboard (a test that steers by the picture
// presented) says so by DUNEX_SCRIPT_RACE_DRIVER=keyboard: the player then chooses a race for
// points on every visit of the scene, and in the race leaves the keys alone (it neither drives
// nor pauses nor leaves the race early) but still answers the race's end. DUNEX_SCRIPT_TRACK
// names the track it chooses (0 to 15): on every visit in such a run, else the tour's first.
bool AnotherDriverRaces() { return HostSetting("DUNEX_SCRIPT_RACE_DRIVER") == "keyboard"; }
int32_t ChosenTrack() {
  const std::string text = HostSetting("DUNEX_SCRIPT_TRACK");
  const bool number = !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
  const int32_t track = number ? std::stoi(text) : -1;
  const int32_t first = track >= 0 && track <= 15 ? track : 13;
  return AnotherDriverRaces() ? first : (first + sceneVisits / 2) % 16;
}

// The game type the player chooses in the scene when DUNEX_SCRIPT_GAME_TYPE names one (0 to 5;
// the player then drives every race to its end), or -1.
int32_t GameTypeChosen() {
  const std::string text = HostSetting("DUNEX_SCRIPT_GAME_TYPE");
  return text.size() == 1 && text[0] >= '0' && text[0] <= '5' ? text[0] - '0' : -1;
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
  char line[200];
  int n = std::snprintf(line, sizeof line, "race over on track %d (game type %d), lap times %u %u %u", trackIndex,
                        gameType, vehicle->lapTimes[0], vehicle->lapTimes[1], vehicle->lapTimes[2]);
  if (vehicle->racePosition >= 0 && n > 0 && static_cast<size_t>(n) < sizeof line)
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", place %d", vehicle->racePosition + 1);
  // Whether the player's vehicle crossed the finishing line (a race left early has not).
  if ((vehicle->controlWord & CONTROL_FINISHED) && n > 0 && static_cast<size_t>(n) < sizeof line)
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", finished at the line");
  // In split screen, how far the second player's vehicle went.
  const Vehicle* second = racerSlots[1].vehicle;
  if (splitScreen && second && n > 0 && static_cast<size_t>(n) < sizeof line)
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", player 2 distance %d laps %d gained %d%s",
                  second->distanceRun, second->lapsDone, secondFarthest - secondStartDistance,
                  (second->controlWord & CONTROL_FINISHED) ? " at the line" : "");
  Say(line);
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
// The scene as its player sees it, in whole units: its middle, and where things lie about it.
ScenePoint sceneMiddle{0, 0};

ScenePoint Whole(const int32_t p[3]) { return {p[0] / 4096.0, p[2] / 4096.0}; }
ScenePoint GateMiddle(const Gate& g) {
  const ScenePoint a = Whole(g.part1.position), b = Whole(g.part2.position);
  return {(a.x + b.x) / 2, (a.z + b.z) / 2};
}
// The middle is the place where the vehicle comes into the scene.
bool FindSceneMiddle() {
  if (levelTables.gates.count <= 0) return false;
  sceneMiddle = Whole(startSlots[16].position);
  return true;
}
double Radius(ScenePoint p) { return std::hypot(p.x - sceneMiddle.x, p.z - sceneMiddle.z); }
double Bearing(ScenePoint p) { return std::atan2(p.z - sceneMiddle.z, p.x - sceneMiddle.x); }
ScenePoint OnRing(double radius, double bearing) {
  return {sceneMiddle.x + radius * std::cos(bearing), sceneMiddle.z + radius * std::sin(bearing)};
}
// An angle brought into (-pi, pi].
double Turned(double a) {
  constexpr double kPi = 3.14159265358979323846;
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  return a;
}

// The vehicle's speed along its heading (backward below 0), in the measure of `Vehicle.speed`.
double ForwardSpeed(const Vehicle* vehicle) {
  const int16_t* m = vehicle->worldToLocal;
  return (m[6] * static_cast<double>(vehicle->velocity[0]) + m[8] * static_cast<double>(vehicle->velocity[2])) / 4096;
}

// Drives toward `target` as a player steering by eye, by the body's heading (not the steered
// front wheels'): straight on while the target lies within a few degrees ahead, else steering
// toward its side, braking into a sharp turn, and no faster than `topSpeed` (the vehicle's own
// speed measure). A target well behind is backed to (the tail swings toward the side the wheels
// are turned to), until it lies beside the vehicle. Returns the distance left.
double DriveTo(const Vehicle* vehicle, ScenePoint target, int32_t topSpeed) {
  const int16_t* m = vehicle->worldToLocal;
  const ScenePoint at = Whole(vehicle->body.position);
  const double dx = target.x - at.x, dz = target.z - at.z;
  const double right = (m[0] * dx + m[2] * dz) / 4096, ahead = (m[6] * dx + m[8] * dz) / 4096;
  const double forward = ForwardSpeed(vehicle);
  const double off = std::fabs(right);
  const uint8_t left = PlayerKey(0, SCAN_LEFT), rightKey = PlayerKey(1, SCAN_RIGHT), back = PlayerKey(3, SCAN_DOWN);
  sceneReversing = sceneReversing ? ahead < off * 0.3 : ahead < -off * 1.5;
  if (sceneReversing) {
    HoldDrivingKey(0, -forward > topSpeed ? 0 : back);
    HoldDrivingKey(1, off * 16 < -ahead ? 0 : right < 0 ? left : rightKey);
  } else {
    const bool onLine = ahead > 0 && off * 16 < ahead;
    HoldDrivingKey(0, forward <= topSpeed ? ForwardKey() : !onLine && off * 2 > ahead ? back : 0);
    HoldDrivingKey(1, onLine ? 0 : right < 0 ? left : rightKey);
  }
  return std::hypot(dx, dz);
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

// How the player finds its way in a scene laid out as a star about its middle, as the made one is:
// every post and every gate lies straight out from the middle, with nothing else on the way. The
// player goes to the middle, turns there on the spot (forward one way, back the other, a little
// at a time: a vehicle turns on a wide circle) until it faces what it wants, and drives straight
// out to it; from a post it backs straight in to the middle again. Distances in whole units.
constexpr double kMiddleReached = 600;
constexpr double kFaced = 0.05;     // radians off the bearing that count as facing it
constexpr double kShuffle = 600;    // how far each forward or backward part of a turn on the spot goes
constexpr double kRayLead = 1500;   // how far ahead on its line the player aims
constexpr double kPastPost = 1000;  // past its post without taking it, the player tries again
constexpr double kPastGate = 1200;  // past its gate without going through, the player backs in
constexpr int32_t kSceneSpeed = 0x18000;
constexpr int32_t kShuffleSpeed = 0xC000;
constexpr int32_t kLongestChoice = 6000;  // ticks
// The race: the angle off the nose (radians) within which the player holds the wheel straight;
// how far the road ahead turns (radians over two stretches of the route) for a bend and a sharp
// bend, and the speeds the player takes them at (the vehicle's own speed measure).
constexpr int32_t kLongFrameTicks = 4;
constexpr double kRaceOnLine = 0.06;
constexpr double kRaceBend = 0.2;
constexpr double kRaceSharpBend = 0.45;
constexpr double kRaceBendSpeed = 0x60000;
constexpr double kRaceSharpSpeed = 0x48000;

double Heading(const Vehicle* vehicle) {
  return std::atan2(static_cast<double>(vehicle->worldToLocal[8]), static_cast<double>(vehicle->worldToLocal[6]));
}

// One frame of turning on the spot toward `bearing`: true once the vehicle faces it.
bool FaceBearing(const Vehicle* vehicle, double bearing) {
  const ScenePoint at = Whole(vehicle->body.position);
  const double off = Turned(bearing - Heading(vehicle));
  if (std::fabs(off) < kFaced) {
    shufflePart = 0;
    HoldDrivingKey(0, 0);
    HoldDrivingKey(1, 0);
    return true;
  }
  // The side the wheels turn to for the nose to come round forward; near the opposite bearing
  // the side first taken is kept.
  const int16_t* m = vehicle->worldToLocal;
  const double right = m[0] * std::cos(bearing) + m[2] * std::sin(bearing);
  if (std::fabs(off) < 2.6 || shuffleSide == 0) shuffleSide = right < 0 ? -1 : 1;
  if (shufflePart == 0 || std::hypot(at.x - shuffleFrom.x, at.z - shuffleFrom.z) > kShuffle) {
    shufflePart = shufflePart == 1 ? -1 : 1;
    shuffleFrom = at;
  }
  const uint8_t left = PlayerKey(0, SCAN_LEFT), rightKey = PlayerKey(1, SCAN_RIGHT);
  const double forward = ForwardSpeed(vehicle);
  if (shufflePart == 1) {
    HoldDrivingKey(0, forward < kShuffleSpeed ? ForwardKey() : 0);
    HoldDrivingKey(1, shuffleSide < 0 ? left : rightKey);
  } else {
    HoldDrivingKey(0, -forward < kShuffleSpeed ? PlayerKey(3, SCAN_DOWN) : 0);
    HoldDrivingKey(1, shuffleSide < 0 ? rightKey : left);
  }
  return false;
}

// One frame of the way out from the middle along `bearing`: aiming a little ahead on the line.
void DriveOut(const Vehicle* vehicle, double bearing, int32_t topSpeed) {
  const double r = Radius(Whole(vehicle->body.position));
  DriveTo(vehicle, OnRing(r + kRayLead, bearing), topSpeed);
}

// One frame of the way to a post (steps 0 to 2 of `choiceStep`): to the middle, round to face the
// post, out through it and on; `stopOnIt` stops the vehicle on the post instead.
void DriveToPost(const Vehicle* vehicle, const SolidScenery& post, bool stopOnIt) {
  const ScenePoint at = Whole(vehicle->body.position), postAt = Whole(post.model.position);
  const double r = Radius(at);
  if (choiceStep == 0 && r < kMiddleReached) choiceStep = 1;
  if (choiceStep == 2 && r > Radius(postAt) + kPastPost) choiceStep = 0;
  if (choiceStep == 0) {
    DriveTo(vehicle, sceneMiddle, kSceneSpeed);
  } else if (choiceStep == 1) {
    if (FaceBearing(vehicle, Bearing(postAt))) choiceStep = 2;
  } else if (!stopOnIt || r < Radius(postAt) - 400) {
    DriveOut(vehicle, Bearing(postAt), kSceneSpeed);
  } else {
    HoldDrivingKey(0, ForwardSpeed(vehicle) > 0x2000 ? PlayerKey(3, SCAN_DOWN) : 0);
    HoldDrivingKey(1, 0);
  }
}

// On every other visit of the scene the player chooses a race as the scene offers it: it drives
// over the switch of its game type (timed laps on the first visit, a race for points after it)
// until the scene has taken the type, and then through the gate of its track. The tour starts at
// track 13, whose map clears its view in a colour of its own. A scene without the switches, or a
// choice that takes too long, is left for the menus.
void ChooseRaceByDriving(const Vehicle* vehicle) {
  drivingPostsMessages = true;
  choiceTicks += ticksElapsed;
  const bool late = choiceTicks > kLongestChoice;
  const int32_t asked = GameTypeChosen();
  const int32_t type = asked >= 0        ? asked
                       : splitScreen     ? kSplitScreenRace
                       : sceneVisits == 1 && !AnotherDriverRaces() ? kTimedLaps
                                                                    : kPointsRace;
  const int32_t track = ChosenTrack();
  SolidScenery post;
  Gate gate;
  if (!SolidOfSwitch(type, &post) || !GateOfSwitch(kTrackSwitchFirst + track, &gate) || !FindSceneMiddle() || late) {
    ReleaseScriptedKeys();
    Say(late ? "no race chosen in time: leaves the scene for the menus"
             : "the scene has no switches to choose a race by: leaves it for the menus");
    raceState = 0;
    raceExitRequest = 1;
    return;
  }
  // Another post touched on the way takes its type: the player goes back for its own.
  if (gameType != type) {
    if (choiceStep >= 3) choiceStep = 0;
    DriveToPost(vehicle, post, false);
    return;
  }
  if (choiceStep < 3) {
    char line[64];
    std::snprintf(line, sizeof line, "the game type chosen by driving over its switch: %d", type);
    if (!typeSaid) Say(line);
    typeSaid = true;
    choiceStep = 3;
  }
  const ScenePoint gateAt = GateMiddle(gate);
  const double r = Radius(Whole(vehicle->body.position));
  if (choiceStep == 3 && r < kMiddleReached) choiceStep = 4;
  if (choiceStep == 5 && r > Radius(gateAt) + kPastGate) choiceStep = 3;
  if (choiceStep == 3) {
    DriveTo(vehicle, sceneMiddle, kSceneSpeed);
  } else if (choiceStep == 4) {
    if (FaceBearing(vehicle, Bearing(gateAt))) choiceStep = 5;
  } else {
    DriveOut(vehicle, Bearing(gateAt), kSceneSpeed);
  }
}

// At the scene's save offer: the vehicle drives onto the save point and stays on it, and the offer
// is taken. A scene without a save point is left for the menus.
void TakeSaveOffer(const Vehicle* vehicle) {
  SolidScenery point;
  if (!SolidOfSwitch(kSavePointSwitch, &point) || !FindSceneMiddle()) {
    ReleaseScriptedKeys();
    Say("the scene has no save point: leaves it for the menus");
    saveStep = 3;
    return;
  }
  drivingPostsMessages = true;
  DriveToPost(vehicle, point, true);
  if (!saveOfferOpen) return;
  if (saveStep == 0) TakeScriptedSaveOffer();
  // The question is read before it is answered.
  if (++offerShown < kOfferReadFrames) return;
  Tap(saveOfferChoice == 1 ? SCAN_ENTER : SCAN_UP);
}

// The point a route node's line is aimed at (its lateral aim between the ends), in whole units.
bool RouteAim(uint32_t node, ScenePoint* out, uint32_t* next) {
  const LevelTable& nodes = levelTables.routeNodes;
  if (node >= static_cast<uint32_t>(nodes.count)) return false;
  const RouteNode n = ReadTrackRecord<RouteNode>(nodes, static_cast<int32_t>(node));
  const ScenePoint a = Whole(n.pointA), b = Whole(n.pointB);
  const double f = n.lateralAim / 255.0;
  *out = {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f};
  *next = n.next[0];
  return true;
}

// The race as a player at the keys drives it: toward the aim of the route node after the one the
// driver heads for, steering as soon as that point lies a few degrees off the nose and lifting
// off the throttle into a bend. The computer racers' own decisions steer only once their target
// lies far off the nose, and their grip never drops below full on any ground: a player's vehicle,
// at the network game's longer frames (four ticks between two looks at the road), runs wide
// with them off the road and its lap lines. False when the route gives no point to aim at.
bool FollowRoute(const Vehicle* vehicle, uint32_t target) {
  ScenePoint aim, beyond, further;
  uint32_t next = 0, after = 0, last = 0;
  if (!RouteAim(target, &aim, &next) || !RouteAim(next, &beyond, &after) || !RouteAim(after, &further, &last))
    return false;
  const int16_t* m = vehicle->worldToLocal;
  const ScenePoint at = Whole(vehicle->body.position);
  const double dx = beyond.x - at.x, dz = beyond.z - at.z;
  const double right = (m[0] * dx + m[2] * dz) / 4096, ahead = (m[6] * dx + m[8] * dz) / 4096;
  const double off = std::atan2(std::fabs(right), ahead);
  // How far the road turns over the next two stretches of the route.
  const auto way = [](ScenePoint from, ScenePoint to) { return std::atan2(to.z - from.z, to.x - from.x); };
  const double bend =
      std::fabs(Turned(way(aim, beyond) - way(at, aim))) + std::fabs(Turned(way(beyond, further) - way(aim, beyond)));
  const double top = bend > kRaceSharpBend ? kRaceSharpSpeed : bend > kRaceBend ? kRaceBendSpeed : 1e12;
  const double forward = ForwardSpeed(vehicle);
  const uint8_t left = PlayerKey(0, SCAN_LEFT), rightKey = PlayerKey(1, SCAN_RIGHT);
  HoldDrivingKey(1, off < kRaceOnLine ? 0 : right < 0 ? left : rightKey);
  HoldDrivingKey(0, forward < top ? ForwardKey() : forward > top * 1.25 ? PlayerKey(3, SCAN_DOWN) : 0);
  return true;
}
void DriveAsPlayer(const Vehicle* vehicle);
void RunSecondPlayer(const RaceView* view);
}  // namespace

void RunDemoPlayer(const RaceView* view) {
  // A scripted user at the front-end pages leaves the race session between them to this player.
  if (HostInputScriptLeft() == 0 || !view) return;
  // The attract demo is the computer's alone: a key pressed there would end it.
  if (menuExitCode == -1) return;
  if (view == &raceArena.views[1]) {
    RunSecondPlayer(view);
    return;
  }
  if (view != &raceArena.views[0]) return;
  // Out of a split-screen race the second player's hands leave the keys.
  if (!twoViews) ReleaseSecondPlayerKeys();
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
    sceneReversing = false;
    shufflePart = shuffleSide = 0;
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
    if (const Vehicle* second = racerSlots[1].vehicle) secondStartDistance = secondFarthest = second->distanceRun;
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
    if ((sceneVisits & 1) || AnotherDriverRaces()) {
      ChooseRaceByDriving(vehicle);
      return;
    }
    // Back from a race the vehicle stands before the gate it left by, facing it: the player looks
    // at the scene a while without driving (ahead lies the gate, which would start the race
    // again), then backs away to the save point when it saves, else leaves for the menus.
    if (shown < kSceneTicks) {
      ReleaseScriptedKeys();
      return;
    }
    if (saveStep < 2 && sceneVisits == 2 && SaveSlotChosen()) {
      TakeSaveOffer(vehicle);
    } else {
      ReleaseScriptedKeys();
      raceState = 0;
      raceExitRequest = 1;
    }
  } else if (raceState == 6 || raceState == 7) {
    Hold(0);
    raceTicks += ticksElapsed;
    if (const Vehicle* second = racerSlots[1].vehicle) secondFarthest = std::max(secondFarthest, second->distanceRun);
    if (raceOver) {
      ReleaseScriptedKeys();
      if (!raceEndSaid) SayRaceOver(vehicle);
      raceEndSaid = true;
      AnswerRaceEnd();
      return;
    }
    if (AnotherDriverRaces()) return;
    if (netGameActive) {
      // A network race: at the grid the host closes the field with Enter once another racer is
      // in (the field waits for that, or for its window to run out); then every player drives
      // the race to the line.
      if (netAcceptingJoins) {
        ReleaseScriptedKeys();
        raceTicks = 0;
        Tap(netIsHost && netPlayerCount >= 2 ? SCAN_ENTER : 0);
        return;
      }
      if (!netIsHost || raceTicks < kNetRaceTicks) {
        DriveScriptedRacer(vehicle, true);
        return;
      }
      // The host ends the race for everybody from its pause menu: Esc opens it, Up goes round to
      // its last item (quit), Enter asks, Up picks YES and Enter confirms.
      ReleaseScriptedKeys();
      if (!raceEndSaid) Say("the host ends the race from its pause menu");
      raceEndSaid = true;
      if (menuItem == 0)
        Tap(SCAN_ESCAPE);
      else if (!pauseConfirmOpen)
        Tap(menuItem == 6 ? SCAN_ENTER : SCAN_UP);
      else
        Tap(pauseConfirmChoice == 1 ? SCAN_ENTER : SCAN_UP);
      return;
    }
    if (VisitPauseMenu()) {
      ReleaseScriptedKeys();
      return;
    }
    // Without a Forward key bound the vehicle goes nowhere: such a run is left like any other.
    const bool drivesToTheEnd =
        (gameType == 2 || GameTypeChosen() >= 0) && controlBindings[2] > 0 && controlBindings[2] < 256;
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
  drivingPlayer = 0;
  DriveAsPlayer(vehicle);
}

namespace {
void DriveAsPlayer(const Vehicle* vehicle) {
  if (!vehicle) {
    HoldDrivingKey(0, ForwardKey());
    HoldDrivingKey(1, 0);
    return;
  }
  // The player reads the road as a computer racer does: the computer driver decides on a copy of
  // the vehicle (its route target and stuck watch carried over from frame to frame), and its
  // control bits become the keys the player holds.
  Vehicle& mind = drivingMind[drivingPlayer];
  const uint32_t target = drivingTarget[drivingPlayer];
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
  drivingTarget[drivingPlayer] = mind.routeTarget;
  const uint32_t cw = mind.controlWord;
  // At long frames (the network game's) the player steers by the route's aims; at the short ones
  // it keeps the computer driver's keys, which win a race there. The second player in split
  // screen steers by the aims always: with the computer driver's keys it fell a lap behind.
  if ((ticksElapsed >= kLongFrameTicks || drivingPlayer == 1) && !mind.stuck && !mind.reverseTurn &&
      FollowRoute(vehicle, mind.routeTarget))
    return;
  HoldDrivingKey(0, cw & CONTROL_ACCELERATE ? ForwardKey() : cw & CONTROL_BRAKE ? PlayerKey(3, SCAN_DOWN) : 0);
  HoldDrivingKey(1, cw & CONTROL_LEFT ? PlayerKey(0, SCAN_LEFT) : cw & CONTROL_RIGHT ? PlayerKey(1, SCAN_RIGHT) : 0);
}

// In split screen the second player drives its own vehicle with its own keys, as a second person
// at the keyboard, while the race runs and nobody is at the pause menu; it leaves the menus and
// the race's end to the first player.
void RunSecondPlayer(const RaceView* view) {
  const Vehicle* vehicle = view->racer ? view->racer->vehicle : nullptr;
  const bool racing = (raceState == 6 || raceState == 7) && splitScreen && !raceOver && !netGameActive;
  if (!racing || !vehicle || (vehicle->controlWord & CONTROL_COMPUTER) || menuItem != 0 || raceExitFadeTimer ||
      AnotherDriverRaces()) {
    ReleaseSecondPlayerKeys();
    return;
  }
  drivingPostsMessages = true;
  drivingPlayer = 1;
  DriveAsPlayer(vehicle);
  drivingPlayer = 0;
}
}  // namespace

void ReleaseScriptedKeys() {
  drivingPlayer = 0;
  HoldDrivingKey(0, 0);
  HoldDrivingKey(1, 0);
  drivingTarget[0] = 0xFFFFFFFFu;
  drivingMind[0] = Vehicle{};
}

void ResetDemoPlayerState() {
  choiceStep = 0;
  choiceTicks = 0;
  sceneReversing = false;
  shufflePart = shuffleSide = 0;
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
  std::memset(drivingKeys, 0, sizeof drivingKeys);
  drivingTarget[0] = drivingTarget[1] = 0xFFFFFFFFu;
  drivingMind[0] = drivingMind[1] = Vehicle{};
  drivingPlayer = 0;
  drivingPostsMessages = true;
  sceneVisits = 0;
  sceneVisitStart = 0;
  lastState = -1;
  heldKey = 0;
}
