/*
 * Picks the live or the headless driver and remembers the choice for the rest of the program.
 * HostStartDriver gathers the setting and the display variables and passes them with HostSdlStart
 * to HostChooseDriver, which holds the rule and takes its inputs as arguments, so it can run
 * without a real display.
 */
#include "host/drivers/driver_choice.h"

#include <cstdio>
#include <cstdlib>

#include "host/drivers/sdl/sdl_driver.h"
#include "host/win/settings.h"
#include "host/win/window.h"

HostDriverKind HostChooseDriver(const std::string& setting, bool displayNamed,
                                const std::function<bool(std::string* why)>& startLive, std::string* note) {
  std::string said;
  // Returns before startLive can be called, even when a display is named.
  if (setting == "headless") {
    if (note) note->clear();
    return HostDriverKind::Headless;
  }
  // An unknown value counts as empty for the choice but leaves a line in the note. If the live
  // driver then fails to start, its reason follows on a second line.
  bool asked = setting == "sdl";
  if (!asked && !setting.empty())
    said = "host: DUNEX_DRIVER \"" + setting + "\" is neither \"sdl\" nor \"headless\"; choosing by the display";
  HostDriverKind kind = HostDriverKind::Headless;
  if (asked || displayNamed) {
    std::string why;
    if (startLive(&why))
      kind = HostDriverKind::Live;
    else
      said += std::string(said.empty() ? "" : "\n") + "host: no live display (" + (why.empty() ? std::string("no display named") : why) + "); running headless";
  }
  if (note) *note = said;
  return kind;
}

namespace {
HostDriverKind runningKind = HostDriverKind::Headless;
}  // namespace

HostDriverKind HostRunningDriverKind() { return runningKind; }

HostDriverKind HostStartDriver() {
  auto named = [](const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not named.
    return v && *v;
  };
  std::string note;
  HostDriverKind kind = HostChooseDriver(HostSetting("DUNEX_DRIVER"), named("DISPLAY") || named("WAYLAND_DISPLAY"),
                                         HostSdlStart, &note);
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  runningKind = kind;
  HostTakeTerminateAsClose();
  return kind;
}
