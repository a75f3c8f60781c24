// The X server's connection seen to its end. Xlib ends the process when the connection breaks (the
// server went away, the session ended): its own handler calls exit, and the exit handlers would
// then close the window through SDL over the dead connection, where SDL waits for an answer that
// never comes. Apart from the other files of the driver, since Xlib's header defines common words.
#pragma once

// From now on a broken connection is said on standard error, `onLost` runs, and the process exits
// with status 1 (its exit handlers run).
void WatchX11Connection(void (*onLost)());
