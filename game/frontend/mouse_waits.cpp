#include "game/frontend/mouse_waits.h"

#include "host/win/clock.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/input_mapping.h"

namespace {
// Waits for one mouse button (0 left, 1 right) to come up. A mouse outside the window counts as
// released, and the wait sleeps between reads rather than spinning.
void WaitButtonUp(int button, int32_t& held) {
  while (held) {
    ExPumpMessages();
    HandleQuitRequest(0);
    ExMouseReport report{};
    if (!ExGetMouse(&report)) break;
    mouseState = report;
    mouseX = report.x;
    mouseY = report.y;
    held = (report.buttons[button] & 0x80) ? 1 : 0;
    if (held) Sleep(1);
  }
  held = 0;
}
}  // namespace

void WaitLeftButtonUp() { WaitButtonUp(0, mouseLeftClick); }
void WaitRightButtonUp() { WaitButtonUp(1, mouseRightClick); }
