// The frame-times log: with the setting DUNEX_FRAME_TIMES naming a file, every presented picture
// appends a line saying how long the presenting thread worked for it, and every step of a scripted
// run a line naming it, so that a run's frames can be timed step by step from outside:
//
//   frame <present number> <width> <height> <work us> <slept us>
//   step <text>
//
// Work is the wall time since the previous present less the time that thread slept in Sleep
// meanwhile (the frame's wait for its ticks); the first frame counts from the log's opening.
#pragma once
#include <cstdint>
#include <string>

// A picture of `width` x `height` was presented (from the display's present).
void HostFrameTimesPresent(uint64_t presentNumber, int width, int height);
// A scripted run said the step `text`.
void HostFrameTimesStep(const std::string& text);
// Closes the log (tests start clean).
void HostFrameTimesReset();
