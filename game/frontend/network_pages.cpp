/*
 * Runs the network menus, from choosing a provider to joining or hosting a session, and hands over
 * to the race. Each mouse page handles one frame: it applies at most one field click, then draws
 * from the state that click left. A page ends by setting menuExitCode; NetworkPageTransition turns
 * the code into the next page and, on confirmation, calls FinishJoinPage or FinishCreatePage,
 * which open the session and set the shared net race state. RunNetworkScript takes the same path
 * without a mouse, and its message-pump hook then plays the keyboard through the races. The
 * console-style screens at the end draw with the menu kit and read the pad.
 */
#include "game/frontend/network_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frontend/console_front_end.h"
#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/mouse_waits.h"
#include "game/frontend/pause_menu.h"
#include "game/sim/game_sound.h"
#include "game/sim/pad_queries.h"
#include "game/sim/random.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"
#include "host/win/clock.h"
#include "host/win/input.h"
#include "host/win/settings.h"
#include "host/win/window.h"
#include "platform/net_sessions.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/video_memory.h"

const CustomTrack customTrackList[kCustomTrackCount] = {
    {0, "FUNGAL FREEWAY"}, {3, "MUDDY SLIPWAY"}, {4, "DUNEX BEACH"},   {6, "CREEPY COPSE"},
    {7, "CLAW SHORE"},     {10, "DUNEX NIGHTS"}, {11, "UP 'N' DUNE"}, {12, "FROSTY'S PARK"},
};

// 0 draws random tracks, any other value takes those marked in customTrackChosen.
// ResetNetworkSettings leaves it alone; ResetNetworkPagesState clears it.
int32_t netTrackSelect = 0;
int32_t netProviderRow = 0;
// Indexed by position in customTrackList, not by track number. customTrackCount has to equal the
// number of marked entries, so the two change together.
int32_t customTrackChosen[kCustomTrackCount];
int32_t customTrackCount = 0;
int32_t gameNameEditing = 0;
// Row in netSessionNames that FinishJoinPage joins; it has to be set before the page ends with
// code 2.
int32_t joinSessionRow = 0;

namespace {
// Lower-case letters are the page font's accented capitals; the French bonus-gates label ends
// with a tab, which the font has no glyph for and draws as nothing.
const char* const kTexts[NET_TEXT_COUNT][6] = {
    {"SERVER", "SERVEUR", "SERVER", "SERVIDOR", "SERVER", "SERVIDOR"},
    {"GAME NAME", "NOM PARTIE", "SPIELNAME", "NOMBRE", "NOME GIOCO", "NOME DO JOGO"},
    {"RACES", "COURSES", "RENNEN", "CARRERAS", "GARE", "CORRIDAS"},
    {"LAPS", "TOURS", "RUNDEN", "VUELTAS", "GIRI", "VOLTAS"},
    {"BONUS GATES", "PORTES BONUS\t", "BONUSTORE", "BONIFICACIONES", "PORTE BONUS", "PORTsES"},
    {"TRACK SELECT", "PARCOURS", "STRECKENAUSWAHL", "TRAMO", "TRACCIATO", "PISTA"},
    {"SEARCH FOR GAMES", "RECHERCHE PARTIE", "SUCHE NETZWERKSPIELE", "LOCALIZAR JUEGOS EN RED",
     "CERCA GIOCHI IN RETES", "PROCURAR JOGOS EM REDE"},
    {"NO NETWORK GAMES FOUND", "PARTIES EN RhSEAU INTROUVABLES", "KEINE NETZWERKSPIELE GEFUNDEN",
     "NO SE ENCONTRr NINGwN JUEGO EN RED", "IMPOSSIBILE TROVARE GIOCHI IN RETE", "NENHUM JOGO EM REDE ENCONTRADO"},
    {"CLICK TO SELECT NETWORK GAME", "CLIQUER POUR ShLhCTIONNER PARTIE  EN RhSEAU",
     "ANKLICKEN, UM EIN NETZWERKSPIEL ZU STARTEN", "PULSA PARA SELECCIONAR UN JUEGO EN RED",
     "FAI CLIC PER SELEZIONARE GIOCO IN RETE", "PRIMA PARA SELECCIONAR JOGO EM REDE"},
    {"RANDOM", "ALiATOIRE", "ZUFfLLIG", "CASUALE", "ALEATORIO", "AO ACASO"},
    {"CUSTOM", "AU CHOIX", "EIGENE", "A LA MEDIDA", "SU MISURA", "SOB MEDIDA"},
};

// A language outside the six columns falls back to the first, so the tables are never read past
// their end.
int32_t Language() { return language >= 0 && language < 6 ? language : 0; }
const char* Text(int32_t id) { return NetworkPageText(id, Language()); }

bool Clicked(int32_t x, int32_t y, int32_t w, int32_t h) { return mouseLeftClick && MouseInRect(x, y, w, h); }

const char* const kYesNo[12] = {"YES", "NO", "OUI", "NON", "JA", "NEIN", "Sl", "NO", "Sl", "NO", "SIM", "NdO"};
const char* YesNoWord(int32_t value) { return kYesNo[Language() * 2 + (value ? 1 : 0)]; }

void Text8(int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b) {
  DrawMenuText(x, y, text, 0, 0, r, g, b);
}

// netProviderLast is the last valid row, not a count: with 2 the rows go 0, 1, 2, 0.
void NextProviderRow() {
  netProviderRow += 1;
  if (netProviderRow > netProviderLast) netProviderRow = 0;
}

void DrawCentred(int32_t y, const char* text, int32_t r, int32_t g, int32_t b) {
  // The page is 640 wide, so a text 200 wide starts at 220.
  DrawMenuText(320 - MenuTextWidth(text, 0) / 2, y, text, 0, 0, r, g, b);
}

// Front-end samples: 0 a value change, 1 confirm and back; on voice 24 any free voice.
void PageSample(int32_t sample, int32_t voice = 24) { PlaySample(voice, sample, 4096, 8192, 8192, 0); }
}  // namespace

const char* NetworkPageText(int32_t text, int32_t lang) {
  if (text < 0 || text >= NET_TEXT_COUNT) return "";
  return kTexts[text][lang >= 0 && lang < 6 ? lang : 0];
}

void ResetNetworkSettings() {
  netRaceCount = 1;
  netLapCount = 3;
  netBonusGates = 0;
  netProviderRow = 0;
  std::memset(customTrackChosen, 0, sizeof customTrackChosen);
  customTrackCount = 0;
  gameNameEditing = 0;
  std::memset(netTracks, 0, sizeof netTracks);
  netRaceNumber = 0;
  netGameActive = 0;
  textEntryCursor = 0;
  // CreateGamePage copies this buffer into the game name while editing, so old letters left here
  // would come back as the start of a new name.
  std::memset(textEntryBuffer, 0, 8);
}

// Compares track numbers, not list positions: index 2 asks whether track 4 is among the races.
// Entries beyond netRaceCount are ignored, so leftovers of a longer series do not count.
int32_t IsNetTrackChosen(int32_t listIndex) {
  if (listIndex < 0 || listIndex >= kCustomTrackCount) return 0;
  const int32_t races = netRaceCount < kNetTrackCount ? netRaceCount : kNetTrackCount;
  for (int32_t r = 0; r < races; ++r)
    if (static_cast<uint32_t>(netTracks[r]) == customTrackList[listIndex].track) return 1;
  return 0;
}

void PickNetworkTracks() {
  const int32_t races = netRaceCount < kNetTrackCount ? netRaceCount : kNetTrackCount;
  if (netTrackSelect) {
    int32_t r = 0;
    // Custom tracks are raced in list order, whatever order they were clicked in. Their number is
    // not checked here; CreatePageOkAllowed has to have held before.
    for (int32_t i = 0; i < kCustomTrackCount && r < kNetTrackCount; ++i)
      if (customTrackChosen[i]) netTracks[r++] = static_cast<int32_t>(customTrackList[i].track);
    return;
  }
  int32_t candidate = 0;
  // Draws again until the track is not yet in the series. The create page allows five races at
  // most and the list has eight tracks, so a free one remains.
  for (int32_t r = 0; r < races; ++r) {
    do {
      // The wait makes the pick depend on time; a wait that counted no tick still moves it.
      const int32_t draws = (ticksThisFrame > 0 ? ticksThisFrame : 1) * 16;
      int32_t sum = 0;
      for (int32_t k = 0; k < draws; ++k) sum += GameRand();
      // The mask fits a list of exactly eight tracks. A candidate of 5 and a sum of 12 give 17 & 7
      // = 1.
      candidate = (candidate + sum) & 7;
      FrameSync(2);
    } while (IsNetTrackChosen(candidate));
    netTracks[r] = static_cast<int32_t>(customTrackList[candidate].track);
  }
}

// Picks the page after the network page: code 1 goes back to page 1, anything else starts the net
// layer afresh and opens page 12 (join) for item 0 or page 13 (create) otherwise.
int32_t LeaveNetworkPage(int32_t exitCode, int32_t item) {
  if (exitCode == 1) return 1;
  std::memset(netSessionNames, 0, sizeof netSessionNames);
  ResetNetworkSettings();
  // The net layer is started before the providers are listed, and the list is filled before either
  // page opens, because both show a provider name from their first frame.
  NetStartup();
  NetListProviders(netProviderNames);
  if (item == 0) return 12;
  ResetNetworkSettings();
  return 13;
}

int32_t FinishJoinPage() {
  // A join that fails (or a session whose settings are out of range) goes back to the network
  // page instead of starting a race with nobody.
  if (!NetJoinGame(joinSessionRow) || !NetCreateLocalPlayer("TURQ") || !NetReadSessionSettings()) {
    NetShutdown();
    menuExitCode = 1;
    return 1;
  }
  netGameActive = 1;
  netIsHost = 0;
  netLocalSlot = 0;
  netSeriesStarted = 1;
  netAcceptingJoins = 1;
  saveRacerSlotsRequest = 1;
  netStartAllowed = -1;
  netHostLost = 0;
  // The result and menuExitCode carry the same value, 3 for a started race and 1 for a failure, so
  // callers may go by either.
  menuExitCode = 3;
  return 3;
}

int32_t FinishCreatePage() {
  // The tracks are fixed before the session settings are packed and the game is created.
  PickNetworkTracks();
  if (!NetOpenConnection(netProviderRow)) {
    menuExitCode = 1;
    return 1;
  }
  NetFillSessionDesc();
  NetFindSessions(0);
  NetPackSessionSettings();
  if (!NetCreateGame() || !NetCreateLocalPlayer("QEV")) {
    NetShutdown();
    menuExitCode = 1;
    return 1;
  }
  netGameActive = 1;
  netIsHost = 1;
  netLocalSlot = 0;
  netSeriesStarted = 1;
  netAcceptingJoins = 1;
  saveRacerSlotsRequest = 1;
  netStartAllowed = -1;
  // The host itself sits in slot 0, so the next one to hand out is 1.
  netNextSlot = 1;
  splitScreen = 0;
  menuExitCode = 3;
  return 3;
}

void JoinPageNextProvider() {
  NextProviderRow();
  // The sessions found belong to the provider being left. With the count at 0 JoinGamePage neither
  // draws their names nor accepts clicks on them, and the net layer is closed and started again
  // for the new row.
  netSessionCount = 0;
  ExNetClose();
  NetStartup();
  NetListProviders(netProviderNames);
}

void JoinPageSearch() {
  // If the connection does not open, the session list on show stays as it was.
  if (!NetOpenConnection(netProviderRow)) return;
  NetFillSessionDesc();
  NetFindSessions(0);
  NetListSessions(netSessionNames);
}

// Changes one setting by its row, 0 to 5 from the top of the page. It works on state alone, with
// no mouse or drawing, which lets RunNetworkScript use it too.
void CreatePageClick(int32_t item) {
  switch (item) {
    case 0:
      NextProviderRow();
      break;
    case 1:
      gameNameEditing = 1;
      break;
    case 2:
      // The number of races goes 1, 3, 5 and back to 1, so it stays odd.
      netRaceCount += 2;
      if (netRaceCount > 5) netRaceCount = 1;
      break;
    case 3:
      netLapCount += 1;
      if (netLapCount > 3) netLapCount = 1;
      break;
    case 4:
      netBonusGates = netBonusGates ? 0 : 1;
      break;
    case 5:
      netTrackSelect = netTrackSelect ? 0 : 1;
      break;
    default:
      break;
  }
}

// Unmarking always works, marking only while fewer tracks than races are chosen: with three races
// and three marks, a click on a fourth track does nothing.
void CreatePageTrackClick(int32_t i) {
  if (i < 0 || i >= kCustomTrackCount) return;
  if (customTrackChosen[i]) {
    customTrackChosen[i] = 0;
    customTrackCount -= 1;
  } else if (customTrackCount < netRaceCount) {
    customTrackChosen[i] = 1;
    customTrackCount += 1;
  }
}

// Lowering the races can leave too many marks, since they are kept. With three marked and the
// races gone from 5 round to 1, this refuses until two are unmarked or the races are back at 3.
int32_t CreatePageOkAllowed() { return netTrackSelect == 0 || customTrackCount == netRaceCount; }

void NetworkGamePage() {
  static const Hotspot hotspots[] = {{204, 138, 247, 74, 0, 2}, {198, 215, 258, 74, 1, 2}, {14, 368, 72, 72, 99, 1}};
  static const int32_t highlightIndex[] = {12, 13};
  StandardPageStep(StandardPage{hotspots, 3, highlightIndex, 2, networkButtons, nullptr});
}

// Page 11 is the network page, 12 the join page and 13 the create page. The result is the page to
// show next, or -1 when a race has been set up and the menus are to end; a failed join or create
// returns to 11.
int32_t NetworkPageTransition(int32_t page) {
  if (page == 11) {
    if (menuExitCode == 1) return 1;
    return LeaveNetworkPage(menuExitCode, menuItem);
  }
  if (menuExitCode == 1) return 11;
  const int32_t end = page == 12 ? FinishJoinPage() : FinishCreatePage();
  return end == 3 ? -1 : 11;
}

void JoinGamePage() {
  if (BackButtonClicked()) {
    ExNetClose();
  } else if (Clicked(34, 124, 60, 34)) {
    PageSample(0, 8);
    // The wait also clears mouseLeftClick. Without it a button held for several frames would step
    // through several providers.
    WaitLeftButtonUp();
    JoinPageNextProvider();
  } else if (Clicked(190, 88, 260, 34)) {
    PageSample(0);
    WaitLeftButtonUp();
    JoinPageSearch();
  } else {
    // Bounded by the sessions found and by the rows drawn, so an empty frame cannot be picked.
    for (int32_t i = 0; i < netSessionCount && i < kNetSessionRows; ++i) {
      if (!Clicked(190, 128 + 36 * i, 260, 34)) continue;
      PageSample(1);
      WaitLeftButtonUp();
      // Stored before code 2 is set, because the join that follows reads the row from here.
      joinSessionRow = i;
      menuExitCode = 2;
      break;
    }
  }
  if (menuIdleCount > kMenuIdleLimit) menuExitCode = -1;

  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  Text8(32, 92, Text(NET_TEXT_SERVER), 255, 255, 255);
  // The row has to lie within the providers found and within the name table; otherwise the field
  // stays empty.
  if (netProviderRow >= 0 && netProviderRow <= netProviderLast && netProviderRow < kNetProviderRows)
    Text8(44, 128, netProviderNames[netProviderRow], 255, 0, 0);
  DrawBoxOutline(36, 124, 60, 34, 255, 255, 255);
  DrawCentred(92, Text(NET_TEXT_SEARCH), 255, 255, 255);
  DrawBoxOutline(170, 88, 300, 34, 255, 255, 255);
  for (int32_t i = 0; i < kNetSessionRows; ++i) {
    DrawBoxOutline(170, 124 + 36 * i, 300, 34, 255, 255, 255);
    if (i < netSessionCount) DrawCentred(128 + 36 * i, netSessionNames[i], 255, 0, 0);
  }
  // A count of 0 also covers the time before the first search, so the page opens with the text for
  // no games.
  DrawCentred(420, Text(netSessionCount == 0 ? NET_TEXT_NO_SESSIONS : NET_TEXT_SESSIONS_FOUND), 255, 0, 255);
}

void CreateGamePage() {
  // Turns false once a field click has been handled. The single wait after the chain then uses up
  // the press, so that it neither repeats on the next frame nor reaches the OK button. The empty
  // first branch keeps a click on the back button from counting as a field click.
  bool released = true;
  if (BackButtonClicked()) {
  } else if (Clicked(216, 72, 100, 34)) {
    PageSample(0, 8);
    CreatePageClick(0);
    released = false;
  } else if (Clicked(216, 120, 120, 34)) {
    PageSample(0);
    CreatePageClick(1);
    released = false;
  } else if (Clicked(216, 168, 100, 34)) {
    PageSample(0);
    CreatePageClick(2);
    released = false;
  } else if (Clicked(216, 216, 100, 34)) {
    PageSample(0);
    CreatePageClick(3);
    released = false;
  } else if (Clicked(216, 264, 100, 34)) {
    PageSample(0);
    CreatePageClick(4);
    released = false;
  } else if (Clicked(216, 312, 130, 34)) {
    PageSample(0);
    CreatePageClick(5);
    released = false;
  } else if (netTrackSelect) {
    for (int32_t i = 0; i < kCustomTrackCount; ++i) {
      if (!Clicked(400, 76 + 48 * i, 150, 36)) continue;
      CreatePageTrackClick(i);
      released = false;
      break;
    }
  }
  if (!released) WaitLeftButtonUp();
  // The buffer is copied on each frame of editing, so the name on the page follows the typing. A
  // result of 2 ends the editing, and the copy still runs that time to keep the last state. Seven
  // characters are taken, with the eighth byte as the end.
  if (gameNameEditing == 1) {
    if (EditTextKey() == 2) gameNameEditing = 0;
    std::memcpy(netGameName, textEntryBuffer, 7);
    netGameName[7] = 0;
  }
  // OK ends the name editing even when it is refused. The page closes only if the custom tracks
  // match the number of races.
  if (Clicked(570, 400, 50, 53)) {
    gameNameEditing = 0;
    PageSample(1);
    if (CreatePageOkAllowed()) menuExitCode = 2;
  }
  if (menuIdleCount > kMenuIdleLimit) menuExitCode = -1;

  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  const ConsoleRect okSource{467, 572, 50, 53}, okTarget{570, 400, 50, 53};
  BlitOverlay(&okSource, &okTarget);
  Text8(32, 76, Text(NET_TEXT_SERVER), 255, 255, 255);
  if (netProviderRow >= 0 && netProviderRow <= netProviderLast && netProviderRow < kNetProviderRows)
    Text8(241, 76, netProviderNames[netProviderRow], 255, 0, 0);
  DrawBoxOutline(216, 72, 100, 34, 255, 255, 255);
  Text8(32, 124, Text(NET_TEXT_GAME_NAME), 255, 255, 255);
  Text8(220, 124, netGameName, 255, 0, 0);
  DrawBoxOutline(216, 120, 160, 34, 255, 255, 255);
  char number[16];
  Text8(32, 172, Text(NET_TEXT_RACES), 255, 255, 255);
  std::snprintf(number, sizeof number, "%d", netRaceCount);
  Text8(266, 172, number, 255, 0, 0);
  DrawBoxOutline(216, 168, 100, 34, 255, 255, 255);
  Text8(32, 220, Text(NET_TEXT_LAPS), 255, 255, 255);
  std::snprintf(number, sizeof number, "%d", netLapCount);
  Text8(266, 220, number, 255, 0, 0);
  DrawBoxOutline(216, 216, 100, 34, 255, 255, 255);
  Text8(32, 268, Text(NET_TEXT_BONUS_GATES), 255, 255, 255);
  Text8(241, 268, YesNoWord(netBonusGates ? 1 : 0), 255, 0, 0);
  DrawBoxOutline(216, 264, 100, 34, 255, 255, 255);
  Text8(32, 316, Text(NET_TEXT_TRACK_SELECT), 255, 255, 255);
  const char* choice = Text(netTrackSelect ? NET_TEXT_CUSTOM : NET_TEXT_RANDOM);
  // Column 2 has short words here, so its frame is narrower and starts further right. It still
  // ends at 346, the right edge of the click area, which is the same for all languages.
  if (Language() == 2) {
    Text8(250, 316, choice, 255, 0, 0);
    DrawBoxOutline(246, 312, 100, 34, 255, 255, 255);
  } else {
    Text8(220, 316, choice, 255, 0, 0);
    DrawBoxOutline(216, 312, 160, 34, 255, 255, 255);
  }
  if (netTrackSelect) {
    for (int32_t i = 0; i < kCustomTrackCount; ++i) {
      // Chosen tracks are magenta (255, 0, 255), the others mid grey.
      const bool chosen = customTrackChosen[i] != 0;
      Text8(400, 76 + 48 * i, customTrackList[i].name, chosen ? 255 : 128, chosen ? 0 : 128, chosen ? 255 : 128);
    }
  }
}

namespace {
// 0 before the script has started, 1 while its series is under way, higher once the result has
// been printed.
int32_t scriptRuns = 0;
int32_t scriptRacersWanted = 2;
int32_t scriptRacersSeen = 0;
constexpr int32_t kScriptChoiceTicks = 50;
// Frames of racing after which the host player ends the race from its pause menu (its keys take
// a few frames more).
constexpr int32_t kScriptRaceFrames = 2;
// Waits seen (each frame of the game goes through one), and the scripted keys on that count.
uint32_t scriptWaitMark = 0;
int32_t scriptWaits = 0;
uint8_t scriptTapKey = 0;
// Far enough back that the first key may go down at once, without the usual gap.
int32_t scriptTapAt = -100;
int32_t scriptRaceFrames = 0;
// How far the other racers' vehicles moved on this machine, from where each was first seen racing.
int32_t scriptSeenFrom[kRacerSlotCount][3];
// One bit for each racer slot whose starting position is stored in scriptSeenFrom. Clearing the
// mask starts the measuring afresh for the next race.
uint32_t scriptSeenMask = 0;
int64_t scriptOthersMoved = 0;
// Races in which this machine's racer crossed the finishing line, and whether this race's crossing
// has been counted.
int32_t scriptRacesFinished = 0;
bool scriptFinishCounted = false;

// A key goes down for two waits, then stays up for two before the next, so that every frame's
// poll sees each press and each release.
void Tap(uint8_t scan) {
  // A press that comes too early is dropped, not queued; callers ask again on later waits. A key
  // pressed at wait 10 comes up at 12, and the next can go down at 16.
  if (scriptTapKey || scriptWaits - scriptTapAt < 4) return;
  HostKeyboardEvent(scan, true, false);
  scriptTapKey = scan;
  scriptTapAt = scriptWaits;
}
void ReleaseTap() {
  if (!scriptTapKey || scriptWaits - scriptTapAt < 2) return;
  HostKeyboardEvent(scriptTapKey, false, false);
  scriptTapKey = 0;
  scriptTapAt = scriptWaits;
}
// True only for the part of a race that is driven: the field is closed, all are ready and the fade
// at the end has not begun.
bool Racing() { return netGameActive && raceState == 7 && !netAcceptingJoins && netAllReady && !raceExitFadeTimer; }

void WatchOwnFinish() {
  // Leaving the race state arms the count again. Within a race the vehicle's finished bit may be
  // seen on many waits, and the flag makes them count as one.
  if (!netGameActive || raceState != 7) {
    scriptFinishCounted = false;
    return;
  }
  const Vehicle* v = netLocalSlot >= 0 && netLocalSlot < kRacerSlotCount ? racerSlots[netLocalSlot].vehicle : nullptr;
  if (scriptFinishCounted || !v || !(v->controlWord & CONTROL_FINISHED)) return;
  scriptFinishCounted = true;
  scriptRacesFinished += 1;
}

void WatchOthers() {
  if (!Racing()) return;
  for (int32_t s = 0; s < kRacerSlotCount; ++s) {
    const Vehicle* v = racerSlots[s].vehicle;
    if (s == netLocalSlot || !v) continue;
    const int32_t* p = v->body.position;
    // The first sight of a racer only stores the position to measure from; distances start with
    // the next wait.
    if (!(scriptSeenMask & (1u << s))) {
      scriptSeenMask |= 1u << s;
      std::memcpy(scriptSeenFrom[s], p, sizeof scriptSeenFrom[s]);
      continue;
    }
    int64_t d = 0;
    // Adds the distances along the three axes: from (0, 0, 0) to (300, -50, 20) is 370. The sum is
    // 64-bit because the difference of two 32-bit positions can exceed 32 bits. The largest value
    // of any racer is kept, over all races.
    for (int i = 0; i < 3; ++i) d += p[i] > scriptSeenFrom[s][i] ? int64_t{p[i]} - scriptSeenFrom[s][i] : int64_t{scriptSeenFrom[s][i]} - p[i];
    if (d > scriptOthersMoved) scriptOthersMoved = d;
  }
}

// The host player's way out of a race it ends: Esc opens the pause menu, Up goes round to the
// last item (quit), Enter asks, Up picks YES, Enter confirms.
void QuitFromPauseMenu() {
  // Each call looks at the menu as it stands and asks for the one key that leads on, so a press
  // that Tap drops is simply tried again. Once the exit fade runs there is nothing left to press.
  if (raceExitFadeTimer) return;
  if (menuItem == 0)
    Tap(SCAN_ESCAPE);
  else if (!pauseConfirmOpen)
    Tap(menuItem == 6 ? SCAN_ENTER : SCAN_UP);
  else
    Tap(pauseConfirmChoice == 1 ? SCAN_ENTER : SCAN_UP);
}

// The player at the keyboard, run from the message pump, which every frame wait goes through:
// it confirms the vehicle shown once the choice has been on show a moment; the host closes the
// field once the wanted racers are in; every player drives forward while racing, and the host
// ends the race from its pause menu after a while.
bool ScriptedKeyboard(MSG*, HWND, UINT, UINT, bool) {
  // The pump can call this several times within one tick. Only the first call of a new tick counts
  // as a wait; otherwise a key could go down and up again before the game polls it.
  if (tickBase == scriptWaitMark) return false;
  scriptWaitMark = tickBase;
  scriptWaits += 1;
  if (netGameActive && netPlayerCount > scriptRacersSeen) scriptRacersSeen = netPlayerCount;
  // Runs before the state tests, so that a key comes up on time even in a state that presses
  // nothing.
  ReleaseTap();
  WatchOthers();
  WatchOwnFinish();
  if (!netGameActive) {
    ReleaseScriptedKeys();
    return false;
  }
  if (raceState == 1) {
    const RacerSlot* racer = raceArena.views[0].controlledRacer;
    const Vehicle* v = racer ? racer->vehicle : nullptr;
    // demoTimer counts down from kDemoTimerStart, so the difference is the time the choice has
    // been on show. Enter is held back for 50 ticks and while the vehicle is teleporting.
    if (v && !(v->powerUpFlags & POWERUP_TELEPORT_ANY) && kDemoTimerStart - demoTimer >= kScriptChoiceTicks)
      Tap(SCAN_ENTER);
    return false;
  }
  if (raceState != 7) {
    // Between races the held keys are let go, and the frame count and the starting positions are
    // dropped, so the next race begins clean.
    ReleaseScriptedKeys();
    scriptRaceFrames = 0;
    scriptSeenMask = 0;
    return false;
  }
  // The field is still open here, so the host does not drive yet; Enter closes it once enough
  // racers are in.
  if (netIsHost && netAcceptingJoins) {
    if (netPlayerCount >= scriptRacersWanted) Tap(SCAN_ENTER);
    return false;
  }
  if (!Racing()) {
    ReleaseScriptedKeys();
    return false;
  }
  const RacerSlot* racer = raceArena.views[0].controlledRacer;
  DriveScriptedRacer(racer ? racer->vehicle : nullptr, false);
  scriptRaceFrames += 1;
  // The host starts quitting on its third racing frame and keeps driving while the menu keys go
  // through. The other players only drive.
  if (netIsHost && scriptRaceFrames > kScriptRaceFrames) QuitFromPauseMenu();
  return false;
}
int32_t SessionPlayers() {
  // DirectPlay returns the description with its strings behind the structure, so the buffer is
  // larger than DPSESSIONDESC2. If they do not fit, the call fails and the count is 0.
  alignas(8) uint8_t buffer[256];
  DWORD size = sizeof buffer;
  if (!netInterface || netInterface->GetSessionDesc(buffer, &size) != DP_OK) return 0;
  DPSESSIONDESC2 desc;
  std::memcpy(&desc, buffer, sizeof desc);
  return static_cast<int32_t>(desc.dwCurrentPlayers);
}
}  // namespace

// Returns 0 without a script or when the start failed, 1 when a race has been set up, and 2 on
// later calls, after the series.
int32_t RunNetworkScript() {
  const std::string script = HostSetting("DUNEX_NET_SCRIPT");
  if (script.empty()) return 0;
  if (scriptRuns > 0) {
    // Back from the series: say what it exchanged; the front end then quits.
    if (scriptRuns == 1)
      std::printf("net: series over, racers %d states %d dropped %d moved %lld finished %d\n", scriptRacersSeen,
                  netStatesApplied, netBadMessages, static_cast<long long>(scriptOthersMoved), scriptRacesFinished);
    std::fflush(stdout);
    // Counting on keeps the result line from being printed again, while later calls still return
    // 2.
    scriptRuns += 1;
    return 2;
  }
  scriptRuns += 1;
  // Only the start of the text is tested, and any other non-empty script joins.
  const bool host = script.rfind("host", 0) == 0;
  // "host:N:R": close the field at N racers, a series of R races.
  int32_t races = 1;
  // For "host:3:5" the number read from character 5 stops at the colon and gives 3 racers; the
  // second colon, at 6, leads to 5 races. Without these parts it stays at two racers and one race.
  if (host && script.size() > 5) scriptRacersWanted = std::atoi(script.c_str() + 5);
  const size_t second = script.find(':', 5);
  if (host && second != std::string::npos) races = std::atoi(script.c_str() + second + 1);
  // Installed before the first frame wait, since the keys are driven from the waits themselves.
  HostSetMessageSource(ScriptedKeyboard);
  // The network page: item 1 (create) or 0 (join).
  int32_t page = LeaveNetworkPage(2, host ? 1 : 0);
  if (page == 13) {
    // The TCP/IP row; one race of one lap, random tracks, the name as the player types it.
    while (netProviderRow <= netProviderLast && std::strcmp(netProviderNames[netProviderRow], "TCP") != 0)
      CreatePageClick(0);
    // The race loop below goes 1, 3, 5 and stops at 5 in any case, so a request for 2 or 4 races
    // gives five.
    netLapCount = 1;
    while (netRaceCount != races && netRaceCount != 5) CreatePageClick(2);
    std::snprintf(netGameName, sizeof netGameName, "%s", "NETRUN");
    const int32_t started = FinishCreatePage() == 3;
    std::printf("net: %s %s\n", started ? "hosting" : "could not host", netGameName);
    std::fflush(stdout);
    // As a host player does, wait (a while at most) for the others to be in the game first.
    const int32_t others = scriptRacersWanted < 2 ? scriptRacersWanted : 2;
    // At most 120 * 72 = 8640 ticks in steps of 10. When the time runs out the result is still
    // that of the hosting.
    for (int32_t waited = 0; started && waited < 120 * 72 && SessionPlayers() < others; waited += 10)
      FrameSync(10);
    return started;
  }
  while (netProviderRow <= netProviderLast && std::strcmp(netProviderNames[netProviderRow], "TCP") != 0)
    JoinPageNextProvider();
  // Search until the host's game is listed (the host may start a moment later), as a player would.
  for (int32_t tries = 0; tries < 40 && netSessionCount == 0; ++tries) {
    JoinPageSearch();
    // Only an empty search is followed by a wait; a found game ends the loop at once.
    if (netSessionCount == 0) FrameSync(20);
  }
  joinSessionRow = 0;
  // The count is tested first, so a join is not tried with row 0 of an empty list.
  const int32_t joined = netSessionCount > 0 && FinishJoinPage() == 3;
  std::printf("net: %s %s\n", joined ? "joined" : "could not join", netSessionCount > 0 ? netSessionNames[0] : "");
  std::fflush(stdout);
  return joined;
}

// Puts the page and script state back to its starting values, so a script set in the environment
// would run again. The race settings, such as laps and races, belong to ResetNetworkSettings.
void ResetNetworkPagesState() {
  netTrackSelect = 0;
  netProviderRow = 0;
  std::memset(customTrackChosen, 0, sizeof customTrackChosen);
  customTrackCount = 0;
  gameNameEditing = 0;
  joinSessionRow = 0;
  scriptRuns = 0;
  scriptRacersWanted = 2;
  scriptRacersSeen = 0;
  scriptWaitMark = 0;
  scriptWaits = 0;
  scriptTapKey = 0;
  scriptTapAt = -100;
  scriptRaceFrames = 0;
  std::memset(scriptSeenFrom, 0, sizeof scriptSeenFrom);
  scriptSeenMask = 0;
  scriptOthersMoved = 0;
  scriptRacesFinished = 0;
  scriptFinishCounted = false;
}

// ---- The console-style network screens ----

namespace {
constexpr uint32_t kPadUp = 0x1000, kPadDown = 0x4000, kPadLeft = 0x8000, kPadRight = 0x2000;
bool SecondPadPlugged() { return IsSupportedPadType(GetPad2Type()) != 0; }
void Title(const char* text) { PrintFontText(1, -1, 18, text, 0, 128, 128, 1); }
}  // namespace

void DrawPlayersScreen() {
  // The panel width is shared by all item panels, so it is widened to 180 for these three and put
  // back afterwards.
  const int32_t width = menuPanelWidth;
  menuPanelWidth = 180;
  // Entries that need a second pad get -2 instead of 0 while none is plugged in.
  const int32_t second = SecondPadPlugged() ? 0 : -2;
  DrawConsoleMenuItem(0, 52, MenuMessage(0), 0);
  DrawConsoleMenuItem(1, 90, MenuMessage(1), second);
  DrawConsoleMenuItem(2, 128, "NETWORK GAME", second);
  menuPanelWidth = width;
  DrawButtonHints(196, 3);
}

void DrawNetworkScreen() {
  Title("NETWORK GAME");
  const int32_t second = SecondPadPlugged() ? 0 : -2;
  DrawConsoleMenuItem(0, 68, "JOIN GAME", second);
  DrawConsoleMenuItem(1, 138, "CREATE GAME", second);
  DrawButtonHints(196, 3);
}

void SessionListInput() {
  // Item 0 is the search and item n is session n - 1, so the last valid item equals
  // netSessionCount. Moving down also needs a second pad.
  const uint32_t p = menuPads[0].pressed;
  const int32_t before = menuItem;
  if ((p & kPadUp) && menuItem > 0) {
    menuItem -= 1;
    PlayMenuSample0();
  }
  if ((p & kPadDown) && menuItem < netSessionCount && SecondPadPlugged()) {
    menuItem += 1;
    PlayMenuSample0();
  }
  // Compared after both moves, so Up and Down pressed together in mid list bring no sparks.
  if (menuItem != before) ConsoleItemSparks(menuItem * 74 + 32);
  // Left goes back and Right goes on; with both pressed, the later test wins and the page goes on.
  if (p & kPadLeft) menuExitCode = 1;
  if (p & kPadRight) menuExitCode = 2;
  ConsoleIdleTimeOut();
}

void DrawSessionList() {
  Title("SELECT CURRENT GAME");
  DrawConsoleMenuItem(0, 68, "SEARCH FOR GAMES", 0);
  // Session i is drawn as item i + 1, matching the numbering of SessionListInput. The rows start
  // at 106 and are 38 apart.
  for (int32_t i = 0; i < netSessionCount && i < kNetSessionRows; ++i)
    DrawConsoleMenuItem(i + 1, 106 + 38 * i, netSessionNames[i], 0);
}
