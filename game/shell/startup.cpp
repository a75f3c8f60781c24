#include "game/shell/startup.h"

#include <cstdio>

#include "host/win/process.h"
#include "host/win/window.h"

void GameMain() {
  // PLACEHOLDER(GameMain)
  // Until the game's start-up exists, the program says so plainly and ends through the shut-down road.
  std::fprintf(stderr, "game: the game's start-up is not built yet; ending.\n");
  for (HWND w : HostWindows()) {
    DestroyWindow(w);
    break;
  }
  HostExitProcess(0);
}
