// Joysticks and game controllers of the live driver. Each device SDL reports takes the first free
// host joystick slot (0-15) while it is plugged in; its axes and buttons are copied into the host's
// joystick state (host/win/input.h) after every batch of events.
//
// A game controller (a pad SDL knows the layout of) shows as 5 axes, all at rest in the centre:
// X and Y the left stick, Z the two triggers together (left pulls towards 0, right towards 65535),
// R and U the right stick; and 14 buttons: A, B, X, Y, left and right shoulder, back, start, the
// two stick clicks, then the pad's up, down, left and right. Any other joystick shows its first 6
// axes and 32 buttons as SDL numbers them, each hat as 4 more buttons (up, right, down, left)
// while there is room.
#pragma once

// SDL reported a new device (its device index); it is opened and given a slot.
void HostSdlJoystickAdded(int deviceIndex);
// A device went away (its instance id); its slot is cleared.
void HostSdlJoystickRemoved(int instanceId);
// Copies the state of every open device into the host's joystick state.
void HostSdlJoysticksRefresh();
// Closes every device and clears their slots.
void HostSdlJoysticksCloseAll();
