// The live driver on SDL2. Once started it is the host's outside world:
//  - the program's window is a real window. A full-screen display mode (the display object in
//    exclusive mode) fills the screen, scaled with its shape kept (setting DUNEX_FULLSCREEN
//    "desktop", the default) or as a borderless window of the mode's size times the largest
//    whole factor that fits the desktop ("window"); a windowed program shows its window's client
//    area in a window of that size. Every present shows the screen surface at once.
//  - a running dialog (host/dialog) is drawn from its control table; mouse clicks on its buttons
//    become clicks of the dialog.
//  - keys come in the host's scan codes, the mouse in screen coordinates of the program's screen,
//    joysticks and game controllers into the host's joystick slots (host/drivers/sdl/sdl_joysticks.h).
//  - focus lost or gained, minimise, restore and close of the real window become the window
//    system's activation, WM_SIZE and WM_SYSCOMMAND SC_CLOSE; a change of the real desktop is
//    told to the program's windows as WM_DISPLAYCHANGE with the program's own display mode.
//  - the host mixer plays through the audio device (silent when there is none); message boxes
//    are real boxes.
#pragma once
#include <string>

// Starts the live driver. False when SDL's video cannot start (no display): nothing is changed
// and `why` says what failed. No joystick support or no audio device only leave those out.
bool HostSdlStart(std::string* why);
// Closes the window and devices and gives the host back to the headless behaviour. Also runs at
// exit.
void HostSdlStop();
bool HostSdlRunning();
