// The `game` program: starts the host's driver (live or headless), then enters the game's WinMain.
#include <string>

#include "host/drivers/driver_choice.h"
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
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  // WinMain comes back only when the game did not start: another copy runs, or no window class.
  HostNoteExitReason("the game did not start (another copy is running, or its window class was refused)");
  HostExitProcess(status);
}
