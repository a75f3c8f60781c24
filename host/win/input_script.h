// A scripted user for runs of the game: mouse moves, clicks and keys on the clock, taken as time
// passes (checked at every present and every sleep). One action per line:
//
//   wait <ms>              let this much time pass before the next line
//   frames <n>             wait until n more pictures have been presented (the program's own pace,
//                          whatever the clock does: loading waits present little)
//   move <x> <y>           the cursor to that point of the program's window (its client area)
//   press left|right       hold a mouse button; release left|right lets it go
//   click <x> <y>          move there, press the left button, wait 100 ms, release it
//   rclick <x> <y>         the same with the right button
//   key <scan code> down|up
//   tap <scan code>        press the key, wait 100 ms, release it
//   await <w> <h>          wait until a picture of w x h is presented
//   await-not <w> <h>      wait until a picture of another size is presented
//   snap <file>            write the next presented picture to a PNG file
//   say <text>             print "script: <text>" on standard output (what the script does next)
//   set <name> [<value>]   give a DUNEX_ host setting that value from now on ("-" or none empties it)
//
// While frames are captured (DUNEX_CAPTURE_EVERY), the picture presented next after a "script:"
// line is captured whatever its number, and the capture folder's steps.txt notes its number and
// the line: the frames of a step are that one and those after it, up to the next step's.
// Blank lines and lines starting with '#' are skipped. When the script is used up nothing more
// happens. The setting DUNEX_INPUT_SCRIPT names a file to run from the program's first present.
#pragma once
#include <string>
#include <vector>

// Parses `text` and runs it from now on; false (with the line in `error`) when a line is bad.
bool HostStartInputScript(const std::string& text, std::string* error);
// Lines of the running script not yet taken (0 when none runs).
size_t HostInputScriptLeft();
// Takes the lines that are due. `presentWidth` and `presentHeight` are the size of the picture
// just presented (0 when called from a sleep). Returns the file a snap asks the presented
// picture to be written to, or "".
std::string HostInputScriptPoll(int presentWidth, int presentHeight);
// Prints "script: <text>" (one step of a scripted run) and keeps it for the captures.
void HostScriptSay(const std::string& text);
// The lines said since the last call (kept only while frames are captured).
std::vector<std::string> HostInputScriptTakeSaid();
// Stops the script and forgets the setting's file (tests start clean).
void HostInputScriptReset();
