/*
 * Runs a private Xvfb server and inspects or closes windows on it from outside, as another X
 * client. The constructor starts the server and reads its display number from a pipe; that name is
 * what callers pass to the free functions. Those open a connection of their own for each call,
 * search the window tree for a visible window by title, and close the connection on return. They
 * also replace Xlib's error handler for the whole process and leave it replaced.
 */
#include "tests/sdl/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib's default handler ends the process, and a window may vanish between being listed and being
// asked about. With this one the failed call just returns its error value.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool TitleOf(Display* d, Window w, std::string* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    *title = name;
    XFree(name);
    return true;
  }
  return false;
}

// Goes depth first, since a window manager may put the titled window inside a frame. Depth 0 looks
// at the root's children and 3 is the last, so four levels are searched.
Window Find(Display* d, Window under, const std::string& title, int depth) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    std::string name;
    if (TitleOf(d, children[i], &name) && name == title) {
      XWindowAttributes a;
      // A window that has the title but is not yet visible is passed over, and the search goes on.
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
    }
    if (!found && depth < 3) found = Find(d, children[i], title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

// For a mask of 0xFF0000 the result is 16. The test for zero stops the loop on an empty mask.
int MaskShift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
}  // namespace

// pid_ is set only at the very end, so after a failure on the way Running() stays false and Stop()
// does nothing.
XvfbServer::XvfbServer() {
  int fds[2];
  if (::pipe(fds) != 0) {
    why_ = "no pipe";
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // The pipe's write end stays open across exec, so the server can use it by its number.
    std::string fd = std::to_string(fds[1]);
    // -displayfd: the server takes a free display number and writes it to the pipe when ready.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    why_ = "cannot fork";
    return;
  }
  // The parent has closed its write end, so a child that dies, or exits with 127 because Xvfb is
  // missing, ends the read instead of blocking it. The 60 seconds apply to each character.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    why_ = "Xvfb did not start";
    return;
  }
  pid_ = pid;
  name_ = ":" + number;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  // Makes a second call harmless, such as the destructor's after an explicit Stop().
  pid_ = -1;
}

unsigned long XFindWindow(const std::string& display, const std::string& title) {
  DisplayPtr d(XOpenDisplay(display.c_str()));
  if (!d) return 0;
  XSetErrorHandler(IgnoreErrors);
  return Find(d.get(), DefaultRootWindow(d.get()), title, 0);
}

bool XGrabWindow(const std::string& display, const std::string& title, HeadlessFrame* frame) {
  DisplayPtr d(XOpenDisplay(display.c_str()));
  if (!d) return false;
  XSetErrorHandler(IgnoreErrors);
  Window w = Find(d.get(), DefaultRootWindow(d.get()), title, 0);
  XWindowAttributes a;
  if (!w || !XGetWindowAttributes(d.get(), w, &a) || a.width <= 0 || a.height <= 0) return false;
  // The server refuses an area that is not wholly on the screen; the result is then null and the
  // grab fails.
  XImage* image = XGetImage(d.get(), w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  frame->width = a.width;
  frame->height = a.height;
  frame->rgb.assign(static_cast<size_t>(a.width) * a.height * 3, 0);
  const int rs = MaskShift(image->red_mask), gs = MaskShift(image->green_mask), bs = MaskShift(image->blue_mask);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long v = XGetPixel(image, x, y);
      uint8_t* out = &frame->rgb[(static_cast<size_t>(y) * a.width + x) * 3];
      // The channels are only shifted, not scaled, so this relies on 8-bit masks, as the 24-bit
      // screen above gives.
      out[0] = static_cast<uint8_t>((v & image->red_mask) >> rs);
      out[1] = static_cast<uint8_t>((v & image->green_mask) >> gs);
      out[2] = static_cast<uint8_t>((v & image->blue_mask) >> bs);
    }
  XDestroyImage(image);
  return true;
}

bool XAskToClose(const std::string& display, const std::string& title) {
  DisplayPtr d(XOpenDisplay(display.c_str()));
  if (!d) return false;
  XSetErrorHandler(IgnoreErrors);
  Window w = Find(d.get(), DefaultRootWindow(d.get()), title, 0);
  if (!w) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers to the client that created the window, whatever
  // events it selected. True means only that the request was sent, not that the window has closed.
  XSendEvent(d.get(), w, False, NoEventMask, &e);
  XFlush(d.get());
  return true;
}
