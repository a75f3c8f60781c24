/*
 * Small helpers for the shell and the race: a screen test for quads, matrix and vector arithmetic,
 * pad queries, music volume and mouse waits. They are independent of each other and work on their
 * arguments or on shared globals such as the screen limits, the pad buffers and the mouse state.
 */
#include "game/shell/shell_utilities.h"

#include <algorithm>

#include "game/shell/race_views.h"
#include "host/win/clock.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"

AxisSetup axisSetups[4] = {{0, 8, 120}, {0, 8, 120}, {0, 32, 95}, {0, 32, 95}};

int32_t IsQuadOnScreen(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  const uint32_t points[4] = {p0, p1, p2, p3};
  int32_t width = screenWidthLimit >> 16, height = screenHeightLimit >> 16;
  // A quad is dropped only when all four points lie beyond the same edge. One with two points left
  // of the screen and two above it still counts as on screen, even if it only passes the corner.
  bool left = true, above = true, right = true, below = true;
  for (uint32_t p : points) {
    int32_t x = static_cast<int16_t>(p & 0xFFFF), y = static_cast<int16_t>(p >> 16);
    left = left && x < 0;
    above = above && y < 0;
    right = right && x >= width;
    below = below && y >= height;
  }
  return left || above || right || below ? 0 : 1;
}

void TransposeMatrix(const Matrix* source, Matrix* destination) {
  Matrix t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r][c] = source->m[c][r];
  *destination = t;
}

void DivideVectorByW(int32_t vector[4]) {
  int64_t w = vector[3];
  // A zero w leaves the vector as it was. The division is 64-bit because -2147483648 / -1 does not
  // fit 32 bits.
  if (w == 0) return;
  for (int i = 0; i < 3; ++i) vector[i] = static_cast<int32_t>(static_cast<int64_t>(vector[i]) / w);
}

int32_t IsSupportedPadType(int32_t type) { return type == 2 || type == 4 || type == 7 ? 1 : 0; }

namespace {
// A status of 255 gives type 0, which IsSupportedPadType refuses. Otherwise the type is the high
// half of the kind byte: 0x73 gives 7.
int32_t PadType(int port) { return padBuffers[port].status == 255 ? 0 : padBuffers[port].kind >> 4; }
}  // namespace

int32_t GetPad1Type() { return PadType(0); }
int32_t GetPad2Type() { return PadType(1); }

int32_t ScaleAnalogAxis(int32_t raw, const AxisSetup* calibration) {
  int64_t deadZone = calibration->deadZone;
  int64_t range = calibration->fullScale;
  if (range < deadZone) range = deadZone + 16;
  int64_t v = static_cast<int8_t>(raw & 0xFF) - static_cast<int64_t>(calibration->centre);
  // Output starts from 0 at the edge of the dead zone, without a jump. With centre 0, dead zone 8
  // and full scale 120 the span is 112, so 64 gives 56 * 127 / 112 = 63 and -64 gives -64.
  int64_t span = std::max<int64_t>(range - deadZone, 1);
  int64_t result = 0;
  if (v < -deadZone)
    result = (v + deadZone) * 128 / span;
  else if (v > deadZone)
    result = (v - deadZone) * 127 / span;
  return static_cast<int32_t>(std::clamp<int64_t>(result, -128, 127));
}

void ApplyMusicVolume(int32_t scale) {
  // A scale of 256 leaves musicVolume unchanged. The level must stay at 255 or below, since 256 *
  // 128 no longer fits the int16.
  int32_t level = (musicVolume * scale) >> 8;
  MasterLevels levels{};
  levels.mask = 0xC0;
  levels.cdLeft = levels.cdRight = static_cast<int16_t>(level * 128);
  SetMasterLevels(&levels);
}

namespace {
// Waits for one mouse button (0 left, 1 right) to come up. A mouse outside the window counts as
// released, and the wait sleeps between reads rather than spinning.
void WaitButtonUp(int button, int32_t& held) {
  // held is the caller's click flag itself, so a clear flag returns at once and the flag is 0
  // afterwards. Messages are pumped on each pass to keep the window answering during the wait.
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
