#include "game/shell/game_loop.h"

#include <cstdio>

#include "host/win/process.h"
#include "platform/app_shell.h"

uint8_t* loadBuffer = nullptr;

void GameLoop() {
  // PLACEHOLDER(GameLoop)
  // Until the game loop exists, the program says so plainly and ends through the shut-down road,
  // as closing the main window does.
  std::fprintf(stderr, "game: start-up done; the game loop is not built yet; ending.\n");
  ExWindowProc(mainWindow, WM_DESTROY, 0, 0);
  HostExitProcess(0);
}
