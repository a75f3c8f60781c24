// What the platform layer calls in the layers above it (port and game). These are the only names
// platform/ takes from a higher folder: declared here, defined there, so the dependency stands in
// one place (the layer check, tools/check_layers, refuses any include of a higher header).
#pragma once
#include <cstdint>

// game/shell/startup.cpp: the game proper, entered at the end of WinMain's set-up. Never returns.
[[noreturn]] void GameMain();

// game/shell/app_shell_game.cpp: the game's part of the application shell.
// At WM_DESTROY, before the platform's own shut-down: saves config.dat, tells a network game that
// this racer leaves, stops the CD and the back-end that was started, frees the back-end library.
void ShutdownGame();
// WinMain's first display mode: the software back-end, 640 x 480 x 16 or the nearest above, in
// system memory, full screen.
void SetDefaultVideoMode();
// Focus lost and regained during a race: the back-end's pause and resume of rendering.
void PauseRendering();
void ResumeRendering();

// port/config_files.cpp: config.ini's source folder, the prefix of movie paths.
extern char sourcePath[256];
// port/renderer.cpp: 1 while the 640 x 480 front end is up and no back-end renders (also from
// load until the first race, so nothing calls through an unbound entry); a quit request is taken
// only then.
extern int32_t frontEndMode;
