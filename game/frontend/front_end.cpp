#include "game/frontend/front_end.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/frontend/network_pages.h"
#include "game/frontend/pause_menu.h"
#include "host/win/settings.h"
#include "port/input_mapping.h"
#include "platform/app_shell.h"
#include "port/console_graphics.h"

int32_t menuExitCode = 0;
int32_t newGameChosen = 0;
int32_t gameInProgress = 0;
int32_t splitScreen = 0;
int32_t language = 0;
int32_t menuIdleCount = 0;
int32_t menuFrameCount = 0;

namespace {
// Until the menus exist, the front end waits a while and picks a race; every third visit it
// times out as an idle front end does, which starts the attract demo. The setting
// DUNEX_DEMO_RUNS says how many race sessions to start before the quit is confirmed: unset or 0
// quits at the first visit (nobody plays a headless run), a negative value never quits.
constexpr int32_t kFrontEndFrames = 30;
int32_t frontEndVisits = 0;

int32_t RaceSessionsWanted() {
  std::string value = HostSetting("DUNEX_DEMO_RUNS");
  if (value.empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str()) return 0;
  if (n < 0) return -1;
  return n > 1000000 ? 1000000 : static_cast<int32_t>(n);
}
}  // namespace

void RunFrontEnd() {
  // PLACEHOLDER(RunFrontEnd)
  // A scripted network run takes the network pages instead of the player.
  if (RunNetworkScript()) {
    newGameChosen = 1;
    gameInProgress = 1;
    return;
  }
  for (int32_t frame = 0; frame < kFrontEndFrames; ++frame) {
    FrameSync(2);
    HandleQuitRequest(0);
  }
  int32_t wanted = RaceSessionsWanted();
  if (wanted >= 0 && frontEndVisits >= wanted) {
    // The quit page's confirmation: the shut-down road ends the program from the message pump.
    HandleQuitRequest(1);
    for (;;) FrameSync(1);
  }
  ++frontEndVisits;
  newGameChosen = frontEndVisits == 1 ? 1 : 0;
  gameInProgress = 1;
  menuExitCode = frontEndVisits % 3 == 2 ? -1 : 0;
}

void ResetFrontEndState() {
  menuExitCode = 0;
  newGameChosen = 0;
  gameInProgress = 0;
  splitScreen = 0;
  language = 0;
  menuFrameCount = 0;
  frontEndVisits = 0;
}

void DrawMenuText(int32_t, int32_t, const char*, uint8_t, uint8_t, uint8_t) {
  // PLACEHOLDER(DrawMenuText)
}

int32_t MenuTextWidth(const char* text) {
  // PLACEHOLDER(MenuTextWidth)
  return text ? static_cast<int32_t>(std::strlen(text)) * 16 : 0;
}

void DrawPageBackground() {
  // PLACEHOLDER(DrawPageBackground)
}

void DrawBackButton(int32_t) {
  // PLACEHOLDER(DrawBackButton)
}

void RunBackButtonCycle() {
  // PLACEHOLDER(RunBackButtonCycle)
}

void DrawOverlayImage(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(DrawOverlayImage)
}

const char* YesNoWord(int32_t value) {
  // PLACEHOLDER(YesNoWord)
  return value ? "NO" : "YES";
}

void RunStandardPageStep(const MenuHotspot* hotspots, int32_t count, int32_t, int32_t) {
  // PLACEHOLDER(RunStandardPageStep)
  for (int32_t i = 0; i < count && mouseLeftClick; ++i) {
    const MenuHotspot& h = hotspots[i];
    if (mouseX < h.x || mouseX >= h.x + h.w || mouseY < h.y || mouseY >= h.y + h.h) continue;
    menuItem = h.value;
    menuExitCode = h.exitCode;
    return;
  }
}
