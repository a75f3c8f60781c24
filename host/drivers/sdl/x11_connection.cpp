#include "host/drivers/sdl/x11_connection.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {
void (*lostHook)() = nullptr;

int ConnectionLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "dunex: the connection to the display %s was lost; the program ends\n", name ? name : "");
  if (lostHook) lostHook();
  std::exit(1);
}
}  // namespace

void WatchX11Connection(void (*onLost)()) {
  lostHook = onLost;
  XSetIOErrorHandler(ConnectionLost);
}
