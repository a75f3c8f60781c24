// The controls a player has after taking OK in the Settings program without changing anything:
// its "Default Keys" stand in the table until then, so OK saves them. A made machine has no
// controls saved until Settings has run once; whole-game tests that drive need them.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/sdl/child_process.h"

// Runs the Settings program headless on `registryPath` and takes OK. True when it ended well.
inline bool SaveDefaultControls(const std::string& registryPath, const std::string& folder) {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  const std::string script = folder + "/settings_ok.txt";
  std::ofstream(script) << "click 1\n";
  ChildProcess settings(std::string(bin ? bin : ".") + "/Settings", {},
                        {{"DUNEX_DRIVER", "headless"}, {"DUNEX_REGISTRY", registryPath},
                         {"DUNEX_RUNTIME", folder + "/windows"}, {"DUNEX_DIALOG_SCRIPT", script}},
                        folder);
  return settings.Started() && settings.Wait(60000) == 0;
}
