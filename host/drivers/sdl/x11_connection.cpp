#include "host/drivers/sdl/x11_connection.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {
void (*lostHook)() = nullptr;
XErrorHandler xlibDefault = nullptr;

// SDL wakes a waiting event loop by sending an event to its window over a second connection. When
// the window goes (the program closes it) before the server has taken that event, the server
// answers BadWindow to the send, and Xlib's own handler would end the program with status 1 at
// its next call or at the close of that connection: a window closed by a click then looks like a
// failed program. Such an error is dropped; every other error goes to Xlib's handler as before.
int ProtocolError(Display* display, XErrorEvent* error) {
  constexpr unsigned char kSendEvent = 25;  // X_SendEvent
  if (error->error_code == BadWindow && error->request_code == kSendEvent) return 0;
  return xlibDefault ? xlibDefault(display, error) : 0;
}

int ConnectionLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "dunex: the connection to the display %s was lost; the program ends\n", name ? name : "");
  if (lostHook) lostHook();
  std::exit(1);
}
}  // namespace

void WatchX11Errors() {
  XErrorHandler previous = XSetErrorHandler(ProtocolError);
  if (previous != ProtocolError) xlibDefault = previous;
}

void WatchX11Connection(void (*onLost)()) {
  lostHook = onLost;
  XSetIOErrorHandler(ConnectionLost);
}
