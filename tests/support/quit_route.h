// The shortest way out of the game for tests that run it whole: the front end's pictures (English
// only) in the data folder, and a scripted user who picks English on the language page and then
// confirms the quit from the main page.
#pragma once
#include <string>

#include "host/win/input_script.h"
#include "tests/fixtures/frontend_data.h"

// Paced by the pictures presented, not by the clock: a loaded machine only makes it slower.
inline constexpr const char* kQuitRoute = R"(
frames 40
click 190 80
frames 150
click 50 404
frames 150
click 275 240
)";

// Writes the pictures into `folder` and starts the scripted user in this process.
inline bool PrepareQuitAtThePages(const std::string& folder) {
  std::string error;
  return WriteFrontEndData(folder, 1) && HostStartInputScript(kQuitRoute, &error);
}
