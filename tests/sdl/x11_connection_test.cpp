// The live driver's watch over its X connections, on an Xvfb server of the test's own: an event
// that SDL's wake-up sends to a window the program has just closed does not end the program,
// while any other protocol error still ends it as Xlib's own handler does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/drivers/sdl/x11_connection.h"
#include "tests/sdl/x_display.h"

// Last: Xlib's header defines words (None, Bool, Status) that the others use.
#include <X11/Xlib.h>

namespace {
// Runs `body` in a child process with Xlib's own error handler and the driver's watch in place;
// the child's exit status (the body returns normally: 0).
template <typename Body>
int StatusOfChild(const std::string& display, Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    XSetErrorHandler(nullptr);  // Xlib's default, whatever this test program set
    WatchX11Errors();
    Display* own = XOpenDisplay(display.c_str());
    Display* other = XOpenDisplay(display.c_str());
    if (!own || !other) ::_exit(3);
    body(own, other);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Window ClosedWindow(Display* own) {
  Window w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 16, 16, 0, 0, 0);
  XDestroyWindow(own, w);
  XSync(own, False);
  return w;
}

TEST(X11Connection, AWakeUpSentToAClosedWindowDoesNotEndTheProgramButOtherErrorsDo) {
  XvfbServer xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb: " << xvfb.Why();
  // As SDL's wake-up: an event to the window, over the second connection, after the window went.
  EXPECT_EQ(StatusOfChild(xvfb.Name(),
                          [](Display* own, Display* other) {
                            XEvent e{};
                            e.xclient.type = ClientMessage;
                            e.xclient.window = ClosedWindow(own);
                            e.xclient.format = 32;
                            XSendEvent(other, e.xclient.window, False, NoEventMask, &e);
                            XSync(other, False);
                            XCloseDisplay(other);
                          }),
            0);
  // Anything else, here a map of the closed window, is still the end of the program.
  EXPECT_EQ(StatusOfChild(xvfb.Name(),
                          [](Display* own, Display* other) {
                            XMapWindow(other, ClosedWindow(own));
                            XSync(other, False);
                          }),
            1);
}
}  // namespace
