#include "game/shell/startup.h"

#include <cstdio>

#include "host/win/process.h"
#include "platform/app_shell.h"

void GameMain() {
  // PLACEHOLDER(GameMain)
  // Until the game's start-up exists, the program says so plainly and ends through the shut-down
  // road, as closing the main window does.
  std::fprintf(stderr, "game: the game's start-up is not built yet; ending.\n");
  ExWindowProc(mainWindow, WM_DESTROY, 0, 0);
  HostExitProcess(0);
}
