// The network game pages of the PC front end (pages 11 network, 12 join, 13 create).
#pragma once
#include <cstdint>

void NetworkGamePage();
void JoinGamePage();
void CreateGamePage();

// The calls made when network page `page` (11, 12 or 13) ends with menuExitCode 1 or 2; returns
// the page to run next, or -1 when the race starts.
int32_t NetworkPageTransition(int32_t page);

// The console-style network screens: the panels drawn over the players page (console screen 1) and
// the input of the session list (console screen 14).
void DrawPlayersScreen();
void SessionListInput();
