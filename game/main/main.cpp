// The `game` program: starts the host's driver (live or headless), then enters the game's WinMain.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/drivers/driver_choice.h"
#include "host/win/files.h"
#include "host/win/modules.h"
#include "host/win/process.h"
#include "platform/app_shell.h"

int main(int argc, char** argv) {
  HostStartDriver();
  // One line at the end, with the status and why (WinMain writes one at the start).
  HostAnnounceExit("dunex");
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  // One copy of the game to a data folder (the current directory): a second one would overwrite
  // the first one's config.dat and saved games. The window check in WinMain sees another copy only
  // while that copy is starting (its window is then retitled), and none on another display.
  std::string why;
  if (!HostHoldFolder(".", "game.lock", &why)) {
    char folder[4096] = ".";
    if (!::getcwd(folder, sizeof folder)) std::snprintf(folder, sizeof folder, ".");
    std::fprintf(stderr, "dunex: another copy of the game is running in the data folder %s (%s); this copy stops\n",
                 folder, why.c_str());
    HostNoteExitReason("another copy of the game is running in this data folder");
    HostExitProcess(1);
  }
  WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  // WinMain comes back only when the game did not start: another copy runs, or no window class.
  // It returns 0 then; a game that did not start is a failure for whoever started it.
  std::fprintf(stderr, "dunex: the game did not start: another copy of it is starting, or its window class was refused\n");
  HostNoteExitReason("the game did not start (another copy is running, or its window class was refused)");
  HostExitProcess(1);
}
