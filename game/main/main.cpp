// The `game` program: starts the host's driver (live or headless), then enters the game's WinMain.
#include <string>

#include "host/drivers/driver_choice.h"
#include "host/win/modules.h"
#include "platform/app_shell.h"

int main(int argc, char** argv) {
  HostStartDriver();
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
