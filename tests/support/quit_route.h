// The shortest way out of the game for tests that run it whole: the front end's pictures (English
// only) in the data folder, and a scripted user who picks English on the language page and then
// confirms the quit from the main page.
#pragma once
#include <string>

#include "host/win/input_script.h"
#include "tests/fixtures/frontend_data.h"

// Paced by the pictures presented, not by the clock: a loaded machine only makes it slower.
// The pieces the routes share: English on the language page; waiting out whatever leaves the
// pages (a race session, the attract demo) until they show again; the quit confirmed from the
// main page.
inline const std::string kPickEnglish = "frames 40\nclick 190 80\n";
inline const std::string kAwaitThePagesAgain = "await-not 640 480\nawait 640 480\n";
inline const std::string kQuitFromThePages = "frames 150\nclick 50 404\nframes 150\nclick 275 240\n";

inline const std::string kQuitRoute = kPickEnglish + kQuitFromThePages;

// English, start, a new game, one player: a race session (the scripted player of the race drives
// it), then back at the pages the quit is confirmed.
inline const std::string kOneRaceRoute = kPickEnglish +
                                         "frames 150\nclick 330 170\n"
                                         "frames 150\nclick 330 210\n"
                                         "frames 150\nclick 330 175\n" +
                                         kAwaitThePagesAgain + kQuitFromThePages;

// Writes the pictures into `folder` and starts the scripted user in this process.
inline bool PrepareQuitAtThePages(const std::string& folder) {
  std::string error;
  return WriteFrontEndData(folder, 1) && HostStartInputScript(kQuitRoute, &error);
}
