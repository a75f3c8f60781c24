// Which driver runs the host: the live one (a real window, input and sound through SDL) or the
// headless one (nothing outside the process). Both programs call HostStartDriver first thing.
//
// The setting DUNEX_DRIVER chooses: "sdl" the live driver, "headless" the headless one. Empty,
// the live driver runs when a display is named (DISPLAY or WAYLAND_DISPLAY) and SDL's video
// starts on it, else the headless one. When the live driver was asked for or a display was named
// but it cannot start, the program runs headless after a line on standard error that says why.
#pragma once
#include <functional>
#include <string>

enum class HostDriverKind { Headless, Live };

// The rule itself: `setting` is DUNEX_DRIVER's value, `displayNamed` whether a display is named,
// `startLive` tries the live driver (false with the reason when it cannot start). `note` gets
// the line to tell the user, empty when there is nothing to tell.
HostDriverKind HostChooseDriver(const std::string& setting, bool displayNamed,
                                const std::function<bool(std::string* why)>& startLive, std::string* note);

// Chooses and starts the driver for this run.
HostDriverKind HostStartDriver();
// The driver the last HostStartDriver chose (headless before any).
HostDriverKind HostRunningDriverKind();
