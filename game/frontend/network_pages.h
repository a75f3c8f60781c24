// The front end's network pages: the network page (join or create), the join page (service
// provider, search, pick a session) and the create page (provider, game name, races, laps, bonus
// gates, random or custom tracks), the network race settings they fill, and the track pick of a
// series. The front end runs them as pages 11, 12 and 13 and calls the transitions below when a
// page ends; the session glue itself is the game shell's (game/shell/net_game.h).
#pragma once
#include <cstdint>

constexpr int kCustomTrackCount = 8;
struct CustomTrack {
  uint32_t track;  // index of the track table
  const char* name;
};
extern const CustomTrack customTrackList[kCustomTrackCount];

extern int32_t netTrackSelect;  // 0 random tracks, 1 custom choice
extern int32_t netProviderRow;
extern int32_t customTrackChosen[kCustomTrackCount];
extern int32_t customTrackCount;
extern int32_t gameNameEditing;
extern int32_t joinSessionRow;

// Page handlers, one call per frame while their page runs.
void NetworkGamePage();
void JoinGamePage();
void CreateGamePage();

void ResetNetworkSettings();
void PickNetworkTracks();
int32_t IsNetTrackChosen(int32_t listIndex);

// The transitions of the front end when a page ends (`menuExitCode` other than -1):
// the network page left back (returns page 1), or with item 0 (page 12) or item 1 (page 13).
int32_t LeaveNetworkPage(int32_t exitCode, int32_t item);
// The join page ends with 2: join the chosen session. 3 (the race starts) on success; on a failed
// join, player or settings read the network layer is closed and 1 sends the page back.
int32_t FinishJoinPage();
// The create page ends with 2: pick the tracks and host the session. 3 on success, else 1.
int32_t FinishCreatePage();

// The page actions a click causes (the handlers call them; so does the scripted player).
void JoinPageNextProvider();
void JoinPageSearch();
void CreatePageClick(int32_t item);  // 0 provider, 2 races, 3 laps, 4 bonus gates, 5 track choice
void CreatePageTrackClick(int32_t listIndex);
int32_t CreatePageOkAllowed();

// The calls made when network page `page` (11, 12 or 13) ends with menuExitCode 1 or 2; returns
// the page to run next, or -1 when the race starts.
int32_t NetworkPageTransition(int32_t page);

// A scripted player for headless network runs (the setting DUNEX_NET_SCRIPT, "host" or "join"):
// it takes the network pages as a player would and starts the race (1); 0 when no script is set;
// 2 once the series is over (the front end then quits).
int32_t RunNetworkScript();

// Texts of the pages by language (0..5).
const char* NetworkPageText(int32_t text, int32_t language);
enum NetworkPageTextId {
  NET_TEXT_SERVER,
  NET_TEXT_GAME_NAME,
  NET_TEXT_RACES,
  NET_TEXT_LAPS,
  NET_TEXT_BONUS_GATES,
  NET_TEXT_TRACK_SELECT,
  NET_TEXT_SEARCH,
  NET_TEXT_NO_SESSIONS,
  NET_TEXT_SESSIONS_FOUND,
  NET_TEXT_RANDOM,
  NET_TEXT_CUSTOM,
  NET_TEXT_COUNT
};

void ResetNetworkPagesState();

// The console-style network screens: the panels drawn over the players page (console screen 1) and
// the input of the session list (console screen 14); the network screen and the session list's
// drawing, which nothing shows.
void DrawPlayersScreen();
void SessionListInput();
void DrawNetworkScreen();
void DrawSessionList();
