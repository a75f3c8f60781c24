// Reset hooks: each host service (display, sound, CD, input devices, dialog timers, ...) registers
// the function that brings it back to its state at program start; a reset of the whole host
// (HeadlessReset, for tests) runs them all, in the order they registered.
#pragma once

// Registers `hook` once; registering it again changes nothing.
void HostAddResetHook(void (*hook)());
void HostRunResetHooks();
