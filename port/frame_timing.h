// Frame timing: the console's vertical blank emulated as 14 ms ticks of the system tick count, with
// the once-per-frame housekeeping of the PC layer, and the race loop's two stopwatches.
#pragma once
#include <cstdint>

constexpr uint32_t kTickMs = 14;
constexpr int32_t kMaxTicksPerWait = 20;

extern uint32_t tickBase;        // tick count the next wait counts from
extern int32_t ticksThisFrame;   // whole ticks counted by the last wait, at most 20
extern uint32_t lastTickSample;  // the tick count read last inside the wait
extern float updateTicks, drawTicks;

// CD music upkeep, message pump, input mapping, then waits until n ticks (0 counts as 1) have
// passed since the end of the previous wait, runs the tick work once per tick counted, reads the
// network in a network game and frees the console voices that stopped playing.
void WaitVerticalBlanks(int32_t n);
void ResetTickBase();
void StartUpdateTimer();
void StopUpdateTimer();
void StartDrawTimer();
void StopDrawTimer();

// Back to the values at load (tests start clean).
void ResetFrameTimingState();
