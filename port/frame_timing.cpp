/*
 * Paces the game in 14 ms ticks. A wait does its housekeeping first, then sleeps until enough
 * ticks have passed since tickBase, and finally runs the tick callback once per tick counted. Time
 * the caller and the housekeeping have used since the previous wait therefore counts toward the
 * new one. The two stopwatches only read the same clock and convert to ticks.
 */
#include "port/frame_timing.h"

#include <cstring>

#include "host/win/clock.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/input_devices.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "port/sound_startup.h"
#include "port/upcalls.h"
#include "port/video_memory.h"

uint32_t tickBase = 0;
int32_t ticksThisFrame = 0;
uint32_t lastTickSample = 0;
float updateTicks = 0.0f, drawTicks = 0.0f;

namespace {
constexpr float kTicksPerMs = 1.0f / 14.0f;
float updateStart = 0.0f, updateStop = 0.0f, drawStart = 0.0f, drawStop = 0.0f;

}  // namespace

void WaitVerticalBlanks(int32_t n) {
  UpdateCDMusic();
  ExPumpMessages();
  ReadControls();
  if (n <= 0) n = 1;
  int32_t ticks;
  for (;;) {
    lastTickSample = GetTickCount();
    // The difference is taken in 32 bits, so the tick count's wrap does no harm.
    const int32_t elapsed = static_cast<int32_t>(lastTickSample - tickBase);
    ticks = elapsed / static_cast<int32_t>(kTickMs);
    if (ticks >= n) break;
    // Sleep until the tick that completes the wait is due, instead of spinning on the clock.
    int64_t due = static_cast<int64_t>(n) * kTickMs - elapsed;
    // Caps one sleep at the full wait, which matters when elapsed is negative because tickBase
    // lies ahead of the clock.
    const int64_t most = static_cast<int64_t>(n) * kTickMs;
    Sleep(static_cast<DWORD>(due > most ? most : due));
  }
  // The remainder is dropped: 30 ms with n = 1 counts 2 ticks, and the odd 2 ms are not carried
  // over.
  tickBase = lastTickSample;
  // After a 1000 ms stall 71 ticks have passed, but only 20 are run; the rest are lost.
  ticksThisFrame = ticks > kMaxTicksPerWait ? kMaxTicksPerWait : ticks;
  for (int32_t i = 0; i < ticksThisFrame; ++i) TickCallback();
  if (netGameActive) NetReceiveMessages();
  ReleaseFinishedVoices();
}

void ResetTickBase() { tickBase = GetTickCount(); }

void StartUpdateTimer() { updateStart = static_cast<float>(GetTickCount()); }
void StopUpdateTimer() {
  updateStop = static_cast<float>(GetTickCount());
  updateTicks = (updateStop - updateStart) * kTicksPerMs;
}
void StartDrawTimer() { drawStart = static_cast<float>(GetTickCount()); }
void StopDrawTimer() {
  drawStop = static_cast<float>(GetTickCount());
  drawTicks = (drawStop - drawStart) * kTicksPerMs;
}

void ResetFrameTimingState() {
  tickBase = 0;
  ticksThisFrame = 0;
  lastTickSample = 0;
  updateTicks = drawTicks = 0.0f;
  updateStart = updateStop = drawStart = drawStop = 0.0f;
}
