// A machine of the played tests: a folder with the made data set and the default controls, the
// host settings a headless `game` runs with there, and the lines it says.
#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/fixtures/data_set.h"
#include "tests/sdl/child_process.h"
#include "tests/support/default_controls.h"
#include "tests/support/temp_folder.h"

inline std::string PlayedProgram(const std::string& name) {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  return std::string(bin ? bin : ".") + "/" + name;
}

// Makes the machine's folder; its settings, with the scripted user of `script` (a file) when given.
inline std::map<std::string, std::string> PlayedMachine(const std::string& folder, const std::string& script) {
  std::filesystem::create_directories(folder);
  WriteDataSet(folder);
  SaveDefaultControls(folder + "/registry.reg", folder);
  return {{"DUNEX_DRIVER", "headless"},
          {"DUNEX_REGISTRY", folder + "/registry.reg"},
          {"DUNEX_RUNTIME", folder + "/windows"},
          {"DUNEX_INPUT_SCRIPT", script},
          {"DUNEX_DEMO_RUNS", ""}};
}

// The page clicks of a person from the language page (English) to the main page.
constexpr char kToTheMainPage[] = "frames 40\nmove 190 80\nframes 10\nclick 190 80\nframes 150\n";
