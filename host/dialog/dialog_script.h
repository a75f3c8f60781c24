// A scripted user for headless runs of a dialog program: one action per line, taken one at a
// time whenever the program waits for input (the idle hook of the window system), on the virtual
// clock.
//
//   click <id>                  click button <id> of the active dialog
//   key <scan code> down|up     press or release a key (scan code 1-255)
//   tap <scan code>             press and release it
//   wait <ms>                   let time pass (timers fall due)
//   joystick <n> connect|disconnect   joystick n (0-15): connected at rest, 2 axes, 32 buttons
//   axis <n> <axis 0-5> <0-65535>     move an axis of joystick n
//   button <n> <1-32> down|up         press or release a button of joystick n
//   minimise | restore          the dialog's window
//   close                       the close box of the dialog
//   print                       write the dialog's title and its controls' texts to stdout
//
// Blank lines and lines starting with '#' are skipped. When the script is used up while the
// program still waits, the host ends it (status 3).
#pragma once
#include <string>

// Parses `text`; on success the script runs from the program's next wait. On failure `error`
// tells the line and nothing is installed.
bool HostStartDialogScript(const std::string& text, std::string* error);
// Runs the script in the file that the setting DUNEX_DIALOG_SCRIPT names, when it names one.
// False (after a message on stderr) when the file cannot be read or parsed.
bool HostStartDialogScriptFromSetting();
