// What the live tests need of a real X display: an Xvfb server of their own, and a look at what a
// window on it shows (the pixels the server holds, as a screenshot does).
#pragma once
#include <sys/types.h>

#include <string>

#include "host/drivers/headless/headless_display.h"

// An Xvfb server on a display number it picks itself; stopped when this goes.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // False when Xvfb is missing or did not start (the reason in Why()).
  bool Running() const { return pid_ > 0; }
  const std::string& Why() const { return why_; }
  // ":<number>"
  const std::string& Name() const { return name_; }
  // Ends the server now, as when a session ends under its programs.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string why_;
};

// The picture of the top-level window with that title on the display, as the server has it.
// False when there is no such window (yet) or it cannot be read.
bool XGrabWindow(const std::string& display, const std::string& title, HeadlessFrame* frame);
// The X id of that window (0: none).
unsigned long XFindWindow(const std::string& display, const std::string& title);
// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
bool XAskToClose(const std::string& display, const std::string& title);
