// Functions and globals of the game shell that the frame timing, the graphics library and the
// renderer control call, declared here until their own files have them.
#pragma once
#include <cstdint>

// Ticks counted by the race's tick work.
extern int32_t frameTickCounter;
// The per-tick work of the game, run once per 14 ms tick by the vertical-blank wait.
void TickCallback();
// Reads the network messages that arrived (network game only).
void NetReceiveMessages();
// The next free player slot of a network session.
extern int32_t netNextSlot;
// Blits the last uploaded rectangle to the screen when the back-end asked for it.
void BlitUploadedImage();
