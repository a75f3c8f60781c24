#include "game/frontend/network_pages.h"

#include "game/frontend/front_end.h"
#include "port/video_memory.h"

void NetworkGamePage() {
  // PLACEHOLDER(NetworkGamePage)
  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  BackButtonClicked();
}

void JoinGamePage() {
  // PLACEHOLDER(JoinGamePage)
  BlitWorkSpaceImageBackbuffer();
  BackButtonClicked();
}

void CreateGamePage() {
  // PLACEHOLDER(CreateGamePage)
  BlitWorkSpaceImageBackbuffer();
  BackButtonClicked();
}

int32_t NetworkPageTransition(int32_t page) {
  // PLACEHOLDER(NetworkPageTransition)
  return page == 11 ? 1 : 11;
}

void DrawPlayersScreen() {
  // PLACEHOLDER(DrawPlayersScreen)
}

void SessionListInput() {
  // PLACEHOLDER(SessionListInput)
  menuExitCode = 1;
}
