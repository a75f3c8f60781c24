/*
 * Keeps a table of windows and one message queue in a single State record, and carries the
 * Win32-style calls out on them. Input reaches the queue through PostMessageA or the driver's
 * poll; GetMessageA and PeekMessageA take it out through TakeMessage, and DispatchMessageA hands
 * it to the window's procedure. Calls that change a window update its record first, then tell the
 * driver or call the procedure directly, so a procedure may call back into this code at almost any
 * point. Handles are raw pointers into the table and are checked with Live before use. Top-level
 * windows are also written as small files, through which other running copies find them.
 */
#include "host/win/window.h"

#include <dirent.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "host/win/clock.h"
#include "host/win/driver.h"
#include "host/win/faults.h"
#include "host/win/input.h"
#include "host/win/process.h"
#include "host/win/settings.h"

// The record behind an HWND. The window table owns it, and it is freed at the end of DestroyWindow
// or by HostWindowsReset.
struct HostWindow {
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  bool visible = false;
  bool iconic = false;
  // Stands in for a queued WM_PAINT: TakeMessage makes the message up while this is set, and
  // ValidateRect clears it.
  bool needsPaint = false;
  // Set at the start of DestroyWindow. The record stays in the table until WM_DESTROY has been
  // handled, so searches and broadcasts skip windows with this flag.
  bool destroying = false;
  bool foreign = false;  // a window of another running copy, found through the runtime folder
  // Tells this process's windows apart in the names of their listing files.
  int serial = 0;
  // Empty while no file has been written, which is also how RemoveListing knows there is nothing
  // to delete.
  std::string listing;  // this window's file in the runtime folder
};

namespace {
struct ClassRecord {
  // Its lpszClassName points into the name field below, so a copy of this record would still point
  // at the first one's text.
  WNDCLASSA wc;
  std::string name;
};

struct State {
  std::map<std::string, ClassRecord> classes;  // by lower-case name
  // Held by pointer, so a handle stays valid when the vector grows or other windows are erased.
  std::vector<std::unique_ptr<HostWindow>> windows;
  std::deque<MSG> queue;
  std::vector<HostMessageBox> boxes;
  HWND focus = nullptr;
  HWND foreground = nullptr;
  bool appActive = false;
  int cursorCount = 0;
  int comCount = 0;
  int boxAnswer = IDOK;
  int screenWidth = 1024;
  int screenHeight = 768;
  int nextSerial = 1;
  std::function<bool()> idleHook;
  HostMessageSource messageSource;
  // The one handle FindWindowA gives out for a window of another process. It is not in the table,
  // so calls that check Live refuse it.
  std::unique_ptr<HostWindow> foreignProxy;
};

// The state is built on first use, so it is ready even for a call made during static
// initialisation.
State& S() {
  static State state;
  return state;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Compares the pointer with the table and never dereferences it, so a handle to a window already
// freed can be passed in and yields false.
bool Live(HWND w) {
  if (!w) return false;
  for (auto& p : S().windows)
    if (p.get() == w) return true;
  return false;
}

std::string RuntimeFolder() {
  std::string fallback;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute path is taken. Otherwise the folder goes under /tmp with the user's number in
  // its name, so that users don't share one.
  if (xdg && *xdg == '/')
    fallback = std::string(xdg) + "/dunex-windows";
  else
    fallback = "/tmp/dunex-windows-" + std::to_string(::getuid());
  return HostSetting("DUNEX_RUNTIME", fallback);
}

void RemoveListing(HostWindow* w) {
  if (!w->listing.empty()) {
    ::unlink(w->listing.c_str());
    w->listing.clear();
  }
}

void RemoveAllListings() {
  for (auto& w : S().windows) RemoveListing(w.get());
}

// Lists a top-level window in the runtime folder so other copies can find it. The file holds the
// class name and the title, each behind its length, so texts of spaces compare exactly.
void WriteListing(HostWindow* w) {
  // Child windows are not listed, matching FindWindowA, which looks at top-level windows only.
  if (w->parent) return;
  static bool cleanupRegistered = false;
  if (!cleanupRegistered) {
    // Covers a normal exit with windows still open. After a crash the files stay, and another
    // copy's FindForeign removes them.
    std::atexit(RemoveAllListings);
    cleanupRegistered = true;
  }
  std::string folder = RuntimeFolder();
  ::mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(w->serial);
  // The text is written under a temporary name and then renamed, so a reader never meets a
  // half-written listing; FindForeign skips names containing ".tmp".
  std::string temp = path + ".tmp";
  {
    // The stream lives in its own block so that it is flushed and closed before the rename. If the
    // file can't be opened, the window just stays unlisted.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << w->className.size() << '\n' << w->className << '\n' << w->title.size() << '\n' << w->title << '\n';
  }
  if (std::rename(temp.c_str(), path.c_str()) == 0) w->listing = path;
}

bool ReadLengthText(std::istream& in, std::string& text) {
  size_t length;
  // The limit keeps a damaged file from causing a huge allocation. Reading the number also skips
  // the line break left after the previous text.
  if (!(in >> length) || length > 4096) return false;
  // Drops exactly the one line break after the number; skipping all white space would eat the
  // leading spaces of the text.
  in.get();
  text.resize(length);
  in.read(text.data(), static_cast<std::streamsize>(length));
  return static_cast<size_t>(in.gcount()) == length;
}

// A null name matches anything. Class names ignore case, titles must be equal to the letter.
bool Matches(const std::string& cls, const std::string& title, LPCSTR className, LPCSTR windowName) {
  if (className && ::strcasecmp(cls.c_str(), className) != 0) return false;
  if (windowName && title != windowName) return false;
  return true;
}

// Searches the listings of other processes that still run; stale listings are removed.
bool FindForeign(LPCSTR className, LPCSTR windowName) {
  std::string folder = RuntimeFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  // The dash belongs to the prefix: without it process 123 would take the files of process 1234
  // for its own.
  std::string self = std::to_string(::getpid()) + "-";
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name.find(".tmp") != std::string::npos) continue;
    if (name.rfind(self, 0) == 0) continue;
    // Conversion stops at the dash, so "1234-2" gives 1234. A name that doesn't start with a
    // number gives 0 and is removed below.
    long pid = std::strtol(name.c_str(), nullptr, 10);
    std::string path = folder + "/" + name;
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH means it is
    // gone; a refusal for lack of permission means it still runs, so its file is kept.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      ::unlink(path.c_str());
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    std::string cls, title;
    if (ReadLengthText(in, cls) && ReadLengthText(in, title) && Matches(cls, title, className, windowName)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

void Changed(HWND w) {
  if (HostActiveDriver().windowChanged) HostActiveDriver().windowChanged(w);
}

// Without a driver poll function the program runs headless, and there is nothing to fetch.
bool Poll(DWORD waitMs) { return HostActiveDriver().pollEvents ? HostActiveDriver().pollEvents(waitMs) : false; }

// SIGTERM (a desktop or a session closing the program) arrives at any moment; the handler only
// notes it, and the queue turns it into the close of every top-level window, as the close box
// would, so the program ends through its own quit path.
// SIGINT (Ctrl+C at the terminal) is taken the same way: it ended the game at once, without its
// end line and losing the options changed in the session.
volatile sig_atomic_t terminateRequested = 0;
volatile sig_atomic_t boxOpen = 0;
void OnTerminate(int signal) {
  // A live message box runs a loop of its own that never looks at the queue: the program ends
  // at once, as the box's own answer would have it end or go on, saying why.
  if (boxOpen) HostExitProcessAtOnce(128 + signal, signal == SIGINT ? "asked to end (SIGINT) at a message box"
                                                                    : "asked to end (SIGTERM) at a message box");
  terminateRequested = signal;
}
void CloseWindowsOnTerminate();

// A null window accepts messages for any window, and a range of 0 to 0 accepts any message, as in
// Win32.
bool FilterMatches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (window && m.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

// Takes (or looks at) the first queued message that matches; a window needing paint yields WM_PAINT
// when nothing else waits, as the system does.
bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  // Done before the search, so the close messages it queues can be found in this same look.
  if (terminateRequested) CloseWindowsOnTerminate();
  auto& q = S().queue;
  // The first match wins, not the first entry: messages that don't fit the filter stay in place
  // and keep their order.
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!FilterMatches(*it, window, filterMin, filterMax)) continue;
    if (msg) *msg = *it;
    if (remove) q.erase(it);
    return true;
  }
  for (auto& w : S().windows) {
    if (!w->needsPaint || !w->visible || w->destroying) continue;
    // Built on the spot and never queued. Taking it does not clear needsPaint, so the window keeps
    // getting WM_PAINT until its procedure or DefWindowProcA validates it.
    MSG paint{w.get(), WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
    if (!FilterMatches(paint, window, filterMin, filterMax)) continue;
    if (msg) *msg = paint;
    return true;
  }
  // Asked last, so timer-like messages can't hold back posted messages or painting.
  return S().messageSource && S().messageSource(msg, window, filterMin, filterMax, remove);
}

bool HasTopLevelVisible() {
  for (auto& w : S().windows)
    if (!w->parent && w->visible && !w->destroying) return true;
  return false;
}

LRESULT Call(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!w || !w->proc) return 0;
  return w->proc(w, message, wParam, lParam);
}

void CloseWindowsOnTerminate() {
  const int signal = terminateRequested;
  // Cleared before the work, so that a signal arriving from here on is noted as a new request.
  terminateRequested = 0;
  HostNoteExitReason(signal == SIGINT ? "asked to end (SIGINT)" : "asked to end (SIGTERM)");
  bool any = false;
  for (auto& w : S().windows) {
    if (w->parent || w->destroying) continue;
    // Queued rather than sent, so the close runs from the program's own message loop and its
    // procedure can still react to it.
    S().queue.push_back(MSG{w.get(), WM_SYSCOMMAND, SC_CLOSE, 0, GetTickCount(), {0, 0}});
    any = true;
  }
  if (any) return;
  // No window to close yet: the program ends as the signal would have ended it.
  HostNoteExitReason(signal == SIGINT ? "it was asked to end (SIGINT) before it had a window"
                                      : "it was asked to end (SIGTERM) before it had a window");
  // Follows the shell's convention for death by signal: SIGTERM (15) gives 143, SIGINT (2) gives
  // 130.
  HostExitProcess(128 + signal);
}

[[noreturn]] void NothingMoreWillCome() {
  std::fprintf(stderr, "host: the program waits for a message, and none will come (no input source)\n");
  HostNoteExitReason("it waited for input that will never come");
  HostExitProcess(3);
}

// Blocks until a message could be there: the live driver waits for real events; headless, the idle
// hook scripts what comes next.
void WaitForSomething() {
  for (;;) {
    // Looks without taking and without a filter; the message stays queued for the caller.
    if (TakeMessage(nullptr, nullptr, 0, 0, false)) return;
    if (HostActiveDriver().pollEvents) {
      // Waits in short slices, so that a termination request or a message source is looked at
      // again soon even when no event comes.
      Poll(50);
      continue;
    }
    // The hook returning true means only that it may have added something, so the loop looks
    // again. Returning true forever without posting anything would never leave this loop.
    if (!S().idleHook || !S().idleHook()) NothingMoreWillCome();
  }
}
}  // namespace

void HostTakeTerminateAsClose() {
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are resumed where the system allows it, so other code
  // doesn't see spurious EINTR failures.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || HostCallFails("RegisterClassA")) return 0;
  std::string key = Lower(windowClass->lpszClassName);
  // Names are unique regardless of case: registering "MAIN" after "Main" fails and leaves the
  // first class as it was.
  if (S().classes.count(key)) return 0;
  ClassRecord& rec = S().classes[key];
  rec.wc = *windowClass;
  rec.name = windowClass->lpszClassName;
  // The caller's string may be gone after this call, so the pointer is moved to the record's own
  // copy. Map entries don't move, which keeps it valid until the class is unregistered.
  rec.wc.lpszClassName = rec.name.c_str();
  rec.wc.lpszMenuName = nullptr;
  return static_cast<ATOM>(S().classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className) return FALSE;
  // Existing windows go on working, because each took its own copy of the procedure and the class
  // name when it was created.
  return S().classes.erase(Lower(className)) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE, LPVOID) {
  if (!className || HostCallFails("CreateWindowExA")) return nullptr;
  auto cls = S().classes.find(Lower(className));
  if (cls == S().classes.end()) return nullptr;
  auto w = std::make_unique<HostWindow>();
  w->className = cls->second.name;
  w->title = windowName ? windowName : "";
  w->style = style;
  w->exStyle = exStyle;
  // The default marker in x settles y as well, and in width it settles height, whatever the caller
  // passed for the other.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  w->rect = RECT{x, y, x + width, y + height};
  w->proc = cls->second.wc.lpfnWndProc;
  // A parent that is no longer live is dropped, which makes the new window a top-level one.
  w->parent = Live(parent) ? parent : nullptr;
  w->serial = S().nextSerial++;
  HWND handle = w.get();
  // The window must be in the table before WM_CREATE, or calls its procedure makes with the handle
  // would be refused as not live.
  S().windows.push_back(std::move(w));
  WriteListing(handle);
  // A procedure refuses its window by returning -1. The window then goes through the full
  // DestroyWindow, WM_DESTROY included.
  if (Call(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (style & WS_VISIBLE) {
    handle->visible = false;
    ShowWindow(handle, SW_SHOW);
  }
  Changed(handle);
  return handle;
}

BOOL DestroyWindow(HWND window) {
  // A second call from inside the window's own WM_DESTROY handler ends here instead of recursing.
  if (!Live(window) || window->destroying) return FALSE;
  window->destroying = true;
  bool wasForeground = S().foreground == window;
  // The window is taken out of the lists first, so what its WM_DESTROY does cannot find it.
  RemoveListing(window);
  window->visible = false;
  Changed(window);
  // Destroying a child takes it out of the list, so the children are gathered first.
  std::vector<HWND> children;
  for (auto& child : S().windows)
    if (child->parent == window && !child->destroying) children.push_back(child.get());
  // Children go first, each with its own WM_DESTROY, while the parent's record still exists. The
  // nested calls erase table entries, so no iterator may be held across them.
  for (HWND child : children) DestroyWindow(child);
  // The focus is simply cleared; no WM_KILLFOCUS is sent to a window on its way out.
  if (S().focus == window) S().focus = nullptr;
  if (wasForeground) S().foreground = nullptr;
  auto& q = S().queue;
  // Messages still waiting for this window are dropped, so none is delivered to a freed record.
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == window; }), q.end());
  // Losing its last visible window deactivates the program.
  if (wasForeground && !HasTopLevelVisible()) S().appActive = false;
  // The record is still in the table here, so the handler can read its title or rectangle; only
  // the erase below frees it.
  Call(window, WM_DESTROY, 0, 0);
  auto& list = S().windows;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == window; }), list.end());
  return TRUE;
}

BOOL IsWindow(HWND window) { return Live(window) && !window->destroying ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  if (!Live(window)) return FALSE;
  BOOL wasVisible = window->visible ? TRUE : FALSE;
  // Win32's values for SW_MINIMIZE and SW_SHOWMINIMIZED, which the shared constants leave out.
  constexpr int kMinimize = 6, kShowMinimized = 2;
  if (command == SW_HIDE) {
    window->visible = false;
  } else if (command == kMinimize || command == kShowMinimized) {
    window->visible = true;
    // WM_SIZE goes out only on a real change, so minimising twice tells the procedure once.
    if (!window->iconic) {
      window->iconic = true;
      Call(window, WM_SIZE, SIZE_MINIMIZED, 0);
    }
  } else {
    window->visible = true;
    if (window->iconic) {
      window->iconic = false;
      Call(window, WM_SIZE, SIZE_RESTORED,
           MAKELPARAM(static_cast<WORD>(window->rect.right - window->rect.left),
                      static_cast<WORD>(window->rect.bottom - window->rect.top)));
    }
    window->needsPaint = true;
    // Showing a top-level window also activates it, but not when it is already in front of an
    // active program, which spares it repeated focus messages.
    if (!window->parent && (!S().appActive || S().foreground != window)) SetForegroundWindow(window);
  }
  Changed(window);
  return wasVisible;
}

BOOL UpdateWindow(HWND window) {
  if (!Live(window)) return FALSE;
  // Calls the procedure directly, past the queue, so painting is done by the time this returns.
  if (window->needsPaint && window->visible) Call(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL IsIconic(HWND window) { return Live(window) && window->iconic ? TRUE : FALSE; }

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!Live(window)) return FALSE;
  window->title = text ? text : "";
  if (!window->listing.empty() || !window->parent) {
    // The listing holds the title, so it is written anew; otherwise other copies would go on
    // finding the window under its old name.
    RemoveListing(window);
    if (!window->destroying) WriteListing(window);
  }
  Changed(window);
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  if (!Live(window) || !text || size <= 0) return 0;
  // The size includes the closing zero: "Hello" with a size of 4 is cut to "Hel", and the result
  // is 3.
  int n = static_cast<int>(std::min<size_t>(window->title.size(), static_cast<size_t>(size - 1)));
  std::memcpy(text, window->title.data(), static_cast<size_t>(n));
  text[n] = 0;
  return n;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  for (auto& w : S().windows)
    if (!w->destroying && !w->parent && Matches(w->className, w->title, className, windowName)) return w.get();
  // Windows of this process win; the folder is read only when none of them matches.
  if (FindForeign(className, windowName)) {
    if (!S().foreignProxy) {
      S().foreignProxy = std::make_unique<HostWindow>();
      S().foreignProxy->foreign = true;
    }
    // Good for telling that another copy runs, not for acting on its window: it has no procedure
    // and every foreign match shares it.
    return S().foreignProxy.get();
  }
  return nullptr;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!Live(window) || !rect) return FALSE;
  *rect = window->rect;
  return TRUE;
}

// A top-level window with a caption has a frame: a 3-pixel border and a 19-pixel caption.
static void FrameMargins(DWORD style, RECT* m) {
  *m = RECT{0, 0, 0, 0};
  if (style & WS_POPUP) return;
  if (style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER)) {
    int border = (style & WS_THICKFRAME) ? 4 : 3;
    *m = RECT{border, border, border, border};
    // Both caption bits are compared, since WS_BORDER alone is one of them. With
    // WS_OVERLAPPEDWINDOW the margins come to 4 on three sides and 23 on top.
    if ((style & WS_CAPTION) == WS_CAPTION) m->top += 19;
  }
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!Live(window) || !rect) return FALSE;
  RECT m;
  FrameMargins(window->style, &m);
  // A 300 x 200 window with WS_OVERLAPPEDWINDOW has a client area of 292 x 173. A window smaller
  // than its frame gets 0, not a negative size.
  LONG w = window->rect.right - window->rect.left - m.left - m.right;
  LONG h = window->rect.bottom - window->rect.top - m.top - m.bottom;
  *rect = RECT{0, 0, std::max<LONG>(w, 0), std::max<LONG>(h, 0)};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!Live(window) || !point) return FALSE;
  RECT m;
  FrameMargins(window->style, &m);
  point->x += window->rect.left + m.left;
  point->y += window->rect.top + m.top;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  RECT m;
  FrameMargins(style, &m);
  // The reverse of GetClientRect: a 640 x 480 client area at 0,0 with WS_OVERLAPPEDWINDOW becomes
  // -4,-23 to 644,484, which is 648 x 507 outside.
  rect->left -= m.left;
  rect->top -= m.top;
  rect->right += m.right;
  rect->bottom += m.bottom;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  if (!Live(window)) return FALSE;
  RECT& r = window->rect;
  bool moved = false;
  if (!(flags & SWP_NOMOVE) && (x != r.left || y != r.top)) {
    // Moving keeps the size. The size step below then works from the new left and top edges, so
    // the order of the two matters.
    LONG w = r.right - r.left, h = r.bottom - r.top;
    r = RECT{x, y, x + w, y + h};
    moved = true;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  if (flags & SWP_SHOWWINDOW) window->visible = true;
  Changed(window);
  if (moved) {
    // WM_MOVE reports the corner of the client area, not of the frame: a WS_OVERLAPPEDWINDOW
    // window put at 100,50 reports 104,73.
    POINT client{0, 0};
    ClientToScreen(window, &client);
    Call(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

LONG GetWindowLongA(HWND window, int index) {
  if (!Live(window)) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(window->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
  return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  if (!Live(window)) return 0;
  LONG old = GetWindowLongA(window, index);
  if (index == GWL_STYLE) window->style = static_cast<DWORD>(value);
  if (index == GWL_EXSTYLE) window->exStyle = static_cast<DWORD>(value);
  Changed(window);
  return old;
}

BOOL BringWindowToTop(HWND window) { return Live(window) ? TRUE : FALSE; }

BOOL SetForegroundWindow(HWND window) {
  if (!Live(window) || window->destroying) return FALSE;
  HWND old = S().focus;
  // Set before activation, because HostSetAppActive gives the focus to the foreground window when
  // no window has it.
  S().foreground = window;
  if (!S().appActive) HostSetAppActive(true);
  if (old != window) {
    S().focus = window;
    if (old && Live(old)) Call(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    Call(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return TRUE;
}

HWND GetForegroundWindow() { return S().foreground; }
// The foreground window is remembered while the program is inactive, so here it must be hidden.
HWND GetActiveWindow() { return S().appActive ? S().foreground : nullptr; }
HWND GetFocus() { return S().focus; }

HWND SetFocus(HWND window) {
  HWND old = S().focus;
  if (window && !Live(window)) return nullptr;
  if (old == window) return old;
  // Changed before either message goes out, so a handler that asks GetFocus already sees the new
  // window. The old one is told first.
  S().focus = window;
  if (old && Live(old)) Call(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) Call(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  // A null window marks all windows. The rectangle is ignored everywhere: a window is repainted as
  // a whole or not at all.
  if (!window) {
    for (auto& w : S().windows) w->needsPaint = true;
    return TRUE;
  }
  if (!Live(window)) return FALSE;
  window->needsPaint = true;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  if (!Live(window)) return FALSE;
  window->needsPaint = false;
  return TRUE;
}

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return S().screenWidth;
  if (index == SM_CYSCREEN) return S().screenHeight;
  if (index == SM_CXICON || index == SM_CYICON) return 32;
  return 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr WPARAM kVkF4 = 0x73;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT:
      ValidateRect(window, nullptr);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 says that Alt was down, so only Alt+F4 closes. The close passes through
      // WM_SYSCOMMAND, WM_CLOSE and DestroyWindow, and the window's procedure can stop it at each
      // message.
      if (wParam == kVkF4 && (lParam & (LPARAM{1} << 29))) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, 6); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
      }
      return 0;
    case WM_SETCURSOR:
      return 0;
    case WM_QUERYNEWPALETTE:
      return 0;
  }
  return 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Live(window)) return 0;
  return Call(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is allowed and queues a message for the program itself; DispatchMessageA ignores
  // such messages, so the loop must handle them.
  if (window && !Live(window)) return FALSE;
  POINT pt{HostMouseGet().x, HostMouseGet().y};
  S().queue.push_back(MSG{window, message, wParam, lParam, GetTickCount(), pt});
  return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  // Fetches outside events without waiting, so a game loop that only peeks still gets its input.
  Poll(0);
  MSG m;
  if (!TakeMessage(&m, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return FALSE;
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  Poll(0);
  MSG m;
  while (!TakeMessage(&m, window, filterMin, filterMax, true)) WaitForSomething();
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  int ch = 0;
  // For letters the key code equals the capital, so 'A' (0x41) yields 'a' (0x61). Digits, space,
  // Enter, Escape, Backspace and Tab have key codes equal to their characters.
  if (vk >= 'A' && vk <= 'Z')
    ch = static_cast<int>(vk - 'A' + 'a');
  else if ((vk >= '0' && vk <= '9') || vk == 0x20 || vk == 0x0D || vk == 0x1B || vk == 0x08 || vk == 0x09)
    ch = static_cast<int>(vk);
  if (!ch) return FALSE;
  // The character goes to the end of the queue, behind messages that already wait there.
  PostMessageA(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(ch), msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !Live(msg->hwnd)) return 0;
  return Call(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
  Poll(0);
  WaitForSomething();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  S().queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount(), {0, 0}});
}

int ShowCursor(BOOL show) { return show ? ++S().cursorCount : --S().cursorCount; }

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  HostMouseState m = HostMouseGet();
  *point = POINT{m.x, m.y};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Placing the cursor is not motion the player made.
  HostMouseWarp(x, y);
  return TRUE;
}

HICON LoadIconA(HINSTANCE, LPCSTR) { return reinterpret_cast<HICON>(static_cast<uintptr_t>(1)); }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(2)); }
// A made-up nonzero value that names the object, not memory: BLACK_BRUSH gives 0x104.
HGDIOBJ GetStockObject(int object) { return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x100 + object)); }

// A Windows NT style version word: major 4 in the low byte, the top bit clear.
DWORD GetVersion() { return 0x05650004u; }

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  HostMessageBox box{caption ? caption : "Error", text ? text : "", type};
  // Recorded before the driver shows it, so the list is complete even if the program ends while
  // the box is open.
  S().boxes.push_back(box);
  if (HostActiveDriver().messageBox) {
    // Raised only around the driver's own loop, where OnTerminate can't count on the queue being
    // looked at.
    boxOpen = 1;
    const int answer = HostActiveDriver().messageBox(box);
    boxOpen = 0;
    return answer;
  }
  return S().boxAnswer;
}

HRESULT CoInitialize(LPVOID) {
  if (HostCallFails("CoInitialize")) return E_FAIL;
  // The first call gets S_OK and later ones S_FALSE, which is a success too and also needs its
  // CoUninitialize.
  return S().comCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (S().comCount > 0) --S().comCount;
}

void HostSetScreenSize(int width, int height) {
  S().screenWidth = width;
  S().screenHeight = height;
}

const std::vector<HostMessageBox>& HostMessageBoxes() { return S().boxes; }
void HostSetMessageBoxAnswer(int answer) { S().boxAnswer = answer; }
void HostSetIdleHook(std::function<bool()> hook) { S().idleHook = std::move(hook); }
void HostSetMessageSource(HostMessageSource source) { S().messageSource = std::move(source); }

void HostBroadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handlers may create or destroy windows, which would upset a loop over the table. The handles
  // are gathered first, and each is checked again before its call.
  std::vector<HWND> targets;
  for (auto& w : S().windows)
    if (!w->parent && !w->destroying) targets.push_back(w.get());
  for (HWND w : targets)
    if (Live(w)) Call(w, message, wParam, lParam);
}

void HostSetAppActive(bool active) {
  if (S().appActive == active) return;
  S().appActive = active;
  if (!active && S().focus) {
    HWND old = S().focus;
    // Cleared before the message, so the handler no longer finds itself focused. The foreground
    // window is kept, so that activation can hand the focus back.
    S().focus = nullptr;
    Call(old, WM_KILLFOCUS, 0, 0);
  }
  HostBroadcast(WM_ACTIVATEAPP, active ? 1 : 0, 0);
  // The broadcast may have moved the focus or destroyed the window, so both are checked again
  // here.
  if (active && !S().focus && S().foreground && Live(S().foreground)) {
    S().focus = S().foreground;
    Call(S().focus, WM_SETFOCUS, 0, 0);
  }
}

bool HostAppActive() { return S().appActive; }
int HostCursorCount() { return S().cursorCount; }
int HostComInitCount() { return S().comCount; }

std::vector<HWND> HostWindows() {
  std::vector<HWND> out;
  for (auto& w : S().windows)
    if (!w->destroying) out.push_back(w.get());
  return out;
}

std::string HostWindowClassName(HWND window) { return Live(window) ? window->className : std::string(); }

size_t HostQueuedMessages() { return S().queue.size(); }

void HostWindowsReset() {
  // Must come first: the file paths are stored in the window records that are cleared next. Those
  // windows get no WM_DESTROY.
  RemoveAllListings();
  State& s = S();
  s.classes.clear();
  s.windows.clear();
  s.queue.clear();
  s.boxes.clear();
  s.focus = s.foreground = nullptr;
  s.appActive = false;
  s.cursorCount = 0;
  s.comCount = 0;
  s.boxAnswer = IDOK;
  s.screenWidth = 1024;
  s.screenHeight = 768;
  HostSetDriver(HostDriver{});
  s.idleHook = nullptr;
  s.messageSource = nullptr;
}
