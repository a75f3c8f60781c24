// The shortest way out of the game for tests that run it whole: the front end's pictures (English
// only) in the data folder, and a scripted user who picks English on the language page and then
// confirms the quit from the main page.
#pragma once
#include <string>

#include "host/win/input_script.h"
#include "tests/fixtures/frontend_data.h"

inline constexpr const char* kQuitRoute = R"(
wait 4000
click 190 80
wait 1500
click 50 404
wait 1500
click 275 240
)";

// Writes the pictures into `folder` and starts the scripted user in this process.
inline bool PrepareQuitAtThePages(const std::string& folder) {
  std::string error;
  return WriteFrontEndData(folder, 1) && HostStartInputScript(kQuitRoute, &error);
}
