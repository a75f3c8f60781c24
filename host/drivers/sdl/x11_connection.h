// The X server's connection seen to its end. Xlib ends the process when the connection breaks (the
// server went away, the session ended): its own handler calls exit, and the exit handlers would
// then close the window through SDL over the dead connection, where SDL waits for an answer that
// never comes. Apart from the other files of the driver, since Xlib's header defines common words.
#pragma once

// An event sent to a window that has gone meanwhile is no longer a reason to end the program;
// other protocol errors end it as Xlib's handler does. Called before SDL starts: SDL's own handler
// passes each error on to the one it found, and puts that one back when it closes its connections,
// where the last of those errors arrive.
void WatchX11Errors();
// From now on a broken connection is said on standard error, `onLost` runs, and the process exits
// with status 1 (its exit handlers run).
void WatchX11Connection(void (*onLost)());
