#include "host/drivers/sdl/sdl_driver.h"

#include <SDL.h>
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/ddraw/display_state.h"
#include "host/dialog/dialog_model.h"
#include "host/drivers/sdl/dialog_painter.h"
#include "host/drivers/sdl/sdl_audio.h"
#include "host/drivers/sdl/sdl_joysticks.h"
#include "host/drivers/sdl/sdl_keys.h"
#include "host/drivers/sdl/x11_connection.h"
#include "host/win/driver.h"
#include "host/win/input.h"
#include "host/win/settings.h"
#include "host/win/window.h"

namespace {
enum class Shows { Nothing, Screen, Dialog };

// What the real window should show, worked out from the host's windows and display.
struct Layout {
  Shows shows = Shows::Nothing;
  HWND window = nullptr;
  bool fullScreen = false;
  RECT area{};  // the screen area shown (Screen)
  int width = 0, height = 0;

  bool SameShape(const Layout& o) const {
    return shows == o.shows && window == o.window && fullScreen == o.fullScreen && width == o.width &&
           height == o.height;
  }
};

struct Driver {
  bool running = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* staging = nullptr;
  Layout applied;
  bool visible = false;
  bool minimised = false;
  std::string title;
  std::string dialogDrawn;  // what the dialog looked like when it was drawn last
  int pressedButton = 0;
  int cursorShown = -1;
  int desktopW = 0, desktopH = 0;
  Uint32 desktopFormat = 0;
  const IconResource* icon = nullptr;
};
Driver d;
// The connection to the X server broke: SDL is not asked to close anything over it.
bool displayLost = false;

constexpr int kMinimiseCommand = 6;  // SW_MINIMIZE

std::string WindowTitle(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  std::string title = text;
  // A title of nothing but spaces shows the program's name instead.
  if (title.find_first_not_of(' ') == std::string::npos) title = program_invocation_short_name;
  return title;
}

Layout WorkOutLayout() {
  Layout l;
  if (CDialog* dialog = HostActiveDialog(); dialog && IsWindow(dialog->m_hWnd)) {
    RECT c;
    GetClientRect(dialog->m_hWnd, &c);
    l.shows = Shows::Dialog;
    l.window = dialog->m_hWnd;
    l.width = c.right;
    l.height = c.bottom;
    return l.width > 0 && l.height > 0 ? l : Layout{};
  }
  HWND w = GetForegroundWindow();
  if (!w || !IsWindow(w)) return l;
  const HostDisplayState& display = HostDisplay();
  l.window = w;
  l.shows = Shows::Screen;
  l.fullScreen = display.exclusiveOwner != nullptr;
  if (HostDeviceFrameOnScreen()) {
    // A 3D device with a display of its own takes the whole screen at its own size.
    const HostSurfaceView* device = HostScreenSurface();
    l.fullScreen = true;
    l.area = RECT{0, 0, static_cast<LONG>(device->Width()), static_cast<LONG>(device->Height())};
  } else if (l.fullScreen) {
    l.area = RECT{0, 0, display.width, display.height};
  } else {
    RECT c;
    GetClientRect(w, &c);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    l.area = RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
  }
  l.width = l.area.right - l.area.left;
  l.height = l.area.bottom - l.area.top;
  // A window of no size (a window kept off the screen) shows nothing.
  return l.width > 0 && l.height > 0 ? l : Layout{};
}

// The largest whole factor by which a full-screen mode fits nine tenths of the desktop.
int FitScale(int w, int h) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  int scale = 1;
  while (scale < 8 && (scale + 1) * w * 10 <= usable.w * 9 && (scale + 1) * h * 10 <= usable.h * 9) ++scale;
  return scale;
}

bool MakeWindow(const Layout& l) {
  d.window = SDL_CreateWindow(WindowTitle(l.window).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, l.width,
                              l.height, SDL_WINDOW_HIDDEN);
  if (!d.window) {
    std::fprintf(stderr, "sdl: cannot make a window: %s\n", SDL_GetError());
    return false;
  }
  // The software renderer: the 3D device substitutes draw through an OpenGL context of their own
  // on this thread, which an OpenGL renderer's context would share and lose.
  d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    std::fprintf(stderr, "sdl: cannot draw in the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(d.window);
    d.window = nullptr;
    return false;
  }
  // Keys are taken as keys; no text input method is wanted.
  SDL_StopTextInput();
  return true;
}

void SetIcon(HWND window) {
  CDialog* dialog = HostActiveDialog();
  const IconResource* icon = dialog && dialog->m_hWnd == window ? HostIconOf(dialog->GetIcon(TRUE)) : nullptr;
  if (!icon || icon == d.icon || icon->width <= 0 || icon->height <= 0 ||
      icon->pixels.size() < static_cast<size_t>(icon->width) * icon->height)
    return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->pixels.data()), icon->width,
                                                      icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(d.window, s);
  SDL_FreeSurface(s);
  d.icon = icon;
}

// Makes the real window follow the host's windows: its size, full screen or not, title, shown,
// minimised or hidden.
void Follow() {
  Layout l = WorkOutLayout();
  if (l.shows == Shows::Nothing) {
    if (d.window && d.visible) SDL_HideWindow(d.window);
    d.visible = false;
    d.applied = l;
    return;
  }
  if (!d.window && !MakeWindow(l)) return;
  // Shown before it takes its shape: full screen is applied to a window on the screen.
  if (!d.visible) {
    SDL_ShowWindow(d.window);
    d.visible = true;
  }
  if (!l.SameShape(d.applied)) {
    bool desktop = l.fullScreen && HostSetting("DUNEX_FULLSCREEN", "desktop") != "window";
    if (desktop) {
      // Full screen is the window manager's to grant; where none runs the request does nothing.
      // So the window first takes the whole screen itself, borderless, which holds either way.
      SDL_Rect bounds;
      int display = SDL_GetWindowDisplayIndex(d.window);
      if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
        SDL_SetWindowBordered(d.window, SDL_FALSE);
        SDL_SetWindowPosition(d.window, bounds.x, bounds.y);
        SDL_SetWindowSize(d.window, bounds.w, bounds.h);
      } else {
        std::fprintf(stderr, "sdl: cannot fill the screen (%s); full screen stays a window\n", SDL_GetError());
      }
      if (SDL_SetWindowFullscreen(d.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        std::fprintf(stderr, "sdl: the window system refused full screen (%s)\n", SDL_GetError());
    } else {
      SDL_SetWindowFullscreen(d.window, 0);
      SDL_SetWindowBordered(d.window, l.fullScreen ? SDL_FALSE : SDL_TRUE);
      int scale = l.fullScreen ? FitScale(l.width, l.height) : 1;
      SDL_SetWindowSize(d.window, l.width * scale, l.height * scale);
      if (l.fullScreen) SDL_SetWindowPosition(d.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_RenderSetLogicalSize(d.renderer, l.width, l.height);
    d.dialogDrawn.clear();
  }
  d.applied = l;
  std::string title = WindowTitle(l.window);
  if (title != d.title) {
    SDL_SetWindowTitle(d.window, title.c_str());
    d.title = title;
  }
  SetIcon(l.window);
  bool iconic = IsIconic(l.window);
  if (iconic != d.minimised) {
    if (iconic)
      SDL_MinimizeWindow(d.window);
    else
      SDL_RestoreWindow(d.window);
    d.minimised = iconic;
  }
}

// Copies the shown part of the screen surface into the window's texture, converting its pixels
// (a palette-indexed screen through its palette).
void UploadScreen() {
  const Layout& l = d.applied;
  if (!d.texture || d.staging->w != l.width || d.staging->h != l.height) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.staging) SDL_FreeSurface(d.staging);
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, l.width, l.height);
    d.staging = SDL_CreateRGBSurfaceWithFormat(0, l.width, l.height, 32, SDL_PIXELFORMAT_RGB888);
    if (!d.texture || !d.staging) {
      std::fprintf(stderr, "sdl: cannot hold the picture: %s\n", SDL_GetError());
      if (d.texture) SDL_DestroyTexture(d.texture);
      if (d.staging) SDL_FreeSurface(d.staging);
      d.texture = nullptr;
      d.staging = nullptr;
      return;
    }
  }
  SDL_FillRect(d.staging, nullptr, 0);
  const HostSurfaceView* s = HostScreenSurface();
  if (s && s->Pixels()) {
    const DDPIXELFORMAT& f = s->Format();
    const int bits = static_cast<int>(f.dwRGBBitCount);
    void* pixels = const_cast<uint8_t*>(s->Pixels());
    SDL_Surface* screen =
        bits == 8 ? SDL_CreateRGBSurfaceWithFormatFrom(pixels, s->Width(), s->Height(), 8, s->Pitch(), SDL_PIXELFORMAT_INDEX8)
                  : SDL_CreateRGBSurfaceFrom(pixels, s->Width(), s->Height(), bits, s->Pitch(), f.dwRBitMask,
                                             f.dwGBitMask, f.dwBBitMask, 0);
    if (screen) {
      if (bits == 8) {
        SDL_Color colours[256];
        const PALETTEENTRY* p = s->PaletteEntries();
        for (int i = 0; i < 256; ++i) {
          // Without a palette the indices show as grey.
          Uint8 v = static_cast<Uint8>(i);
          colours[i] = p ? SDL_Color{p[i].peRed, p[i].peGreen, p[i].peBlue, 0xFF} : SDL_Color{v, v, v, 0xFF};
        }
        SDL_SetPaletteColors(screen->format->palette, colours, 0, 256);
      }
      SDL_SetSurfaceBlendMode(screen, SDL_BLENDMODE_NONE);
      SDL_Rect src{l.area.left, l.area.top, l.width, l.height};
      SDL_Rect dst{0, 0, l.width, l.height};
      SDL_BlitSurface(screen, &src, d.staging, &dst);
      SDL_FreeSurface(screen);
    }
  }
  SDL_UpdateTexture(d.texture, nullptr, d.staging->pixels, d.staging->pitch);
}

void ShowScreen(bool upload) {
  if (!d.visible || d.applied.shows != Shows::Screen) return;
  if (upload || !d.texture) UploadScreen();
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 0xFF);
  SDL_RenderClear(d.renderer);
  if (d.texture) SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(d.renderer);
}

std::string Describe(const HostDialogView& view) {
  std::string s = view.title + '\n' + std::to_string(d.pressedButton);
  for (const HostDialogControl& c : view.controls)
    s += '\n' + std::to_string(c.id) + (c.enabled ? "e" : "d") + (c.focused ? "f" : "-") + c.text;
  return s;
}

// Draws the dialog when it changed since it was drawn (or always, when asked).
void ShowDialog(bool always) {
  if (!d.visible || d.applied.shows != Shows::Dialog) return;
  HostDialogView view = HostDialogSnapshot();
  std::string now = Describe(view);
  if (!always && now == d.dialogDrawn) return;
  HostSdlPaintDialog(d.renderer, view, d.pressedButton);
  SDL_RenderPresent(d.renderer);
  d.dialogDrawn = now;
}

void Refresh(bool always) {
  Follow();
  if (d.applied.shows == Shows::Screen && always) ShowScreen(false);
  if (d.applied.shows == Shows::Dialog) ShowDialog(always);
}

// A point of the window (in the shown picture's pixels) on the program's screen.
POINT ScreenPoint(int x, int y) {
  POINT p{x, y};
  if (d.applied.shows == Shows::Dialog) {
    ClientToScreen(d.applied.window, &p);
  } else {
    p.x += d.applied.area.left;
    p.y += d.applied.area.top;
  }
  return p;
}

int MouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
  }
  return -1;
}

void MouseButton(const SDL_MouseButtonEvent& e) {
  POINT p = ScreenPoint(e.x, e.y);
  HostMouseMove(p.x, p.y);
  bool down = e.state == SDL_PRESSED;
  HostMouseButton(MouseButtonIndex(e.button), down);
  if (d.applied.shows != Shows::Dialog || e.button != SDL_BUTTON_LEFT) return;
  // A button is clicked when the mouse goes down and comes up on it.
  int at = HostSdlDialogButtonAt(HostDialogSnapshot(), e.x, e.y);
  if (down) {
    d.pressedButton = at;
  } else {
    int pressed = d.pressedButton;
    d.pressedButton = 0;
    if (pressed && pressed == at) HostDialogClick(pressed);
  }
}

void WindowEvent(const SDL_WindowEvent& e) {
  HWND w = d.applied.window;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: HostSetAppActive(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: HostSetAppActive(false); break;
    case SDL_WINDOWEVENT_MINIMIZED:
      d.minimised = true;
      if (w && !IsIconic(w)) ShowWindow(w, kMinimiseCommand);
      HostSetAppActive(false);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      d.minimised = false;
      if (w && IsIconic(w)) ShowWindow(w, SW_RESTORE);
      HostSetAppActive(true);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (w) PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: Refresh(true); break;
  }
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The host makes no repeats of its own: a held key stays down.
      if (!e.key.repeat)
        if (uint8_t code = HostSdlScanCode(e.key.keysym.scancode)) HostKeyboardEvent(code, e.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION: {
      POINT p = ScreenPoint(e.motion.x, e.motion.y);
      HostMouseMove(p.x, p.y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: MouseButton(e.button); break;
    case SDL_JOYDEVICEADDED: HostSdlJoystickAdded(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: HostSdlJoystickRemoved(e.jdevice.which); break;
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    // SDL_QUIT follows the close of the last window, which came as its window event already.
    default: break;
  }
}

// A change of the real desktop: the program's windows hear of it with the program's own mode.
void CheckDesktop() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
  bool first = d.desktopW == 0;
  bool changed = mode.w != d.desktopW || mode.h != d.desktopH || mode.format != d.desktopFormat;
  d.desktopW = mode.w;
  d.desktopH = mode.h;
  d.desktopFormat = mode.format;
  if (first || !changed) return;
  const HostDisplayState& s = HostDisplay();
  HostBroadcast(WM_DISPLAYCHANGE, s.format.dwRGBBitCount,
                MAKELPARAM(static_cast<WORD>(s.width), static_cast<WORD>(s.height)));
}

void FollowCursor() {
  int shown = HostCursorCount() >= 0 ? 1 : 0;
  if (shown == d.cursorShown) return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  d.cursorShown = shown;
}

bool PollEvents(DWORD waitMs) {
  Follow();
  long long timer = HostTimerNextDueMs();
  if (timer >= 0 && timer < static_cast<long long>(waitMs)) waitMs = static_cast<DWORD>(timer);
  bool any = false;
  SDL_Event e;
  if (waitMs > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(waitMs)) : SDL_PollEvent(&e)) {
    any = true;
    Handle(e);
    while (SDL_PollEvent(&e)) Handle(e);
  }
  HostSdlJoysticksRefresh();
  CheckDesktop();
  FollowCursor();
  Refresh(false);
  return any;
}

void Present(const RECT&) {
  Follow();
  ShowScreen(true);
}

int ShowMessageBox(const HostMessageBox& box) {
  struct Choice {
    int id;
    const char* text;
  };
  static const Choice kOk[] = {{IDOK, "OK"}};
  static const Choice kOkCancel[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
  static const Choice kAbortRetryIgnore[] = {{3, "Abort"}, {4, "Retry"}, {5, "Ignore"}};
  static const Choice kYesNoCancel[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
  static const Choice kYesNo[] = {{IDYES, "Yes"}, {IDNO, "No"}};
  static const Choice kRetryCancel[] = {{4, "Retry"}, {IDCANCEL, "Cancel"}};
  std::span<const Choice> choices = kOk;
  switch (box.type & 0x0F) {
    case 1: choices = kOkCancel; break;
    case 2: choices = kAbortRetryIgnore; break;
    case 3: choices = kYesNoCancel; break;
    case 4: choices = kYesNo; break;
    case 5: choices = kRetryCancel; break;
  }
  SDL_MessageBoxButtonData buttons[3] = {};
  for (size_t i = 0; i < choices.size(); ++i) {
    buttons[i].buttonid = choices[i].id;
    buttons[i].text = choices[i].text;
    if (i == 0) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i + 1 == choices.size()) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
  if ((box.type & 0xF0) == 0x10) icon = SDL_MESSAGEBOX_ERROR;
  if ((box.type & 0xF0) == 0x30) icon = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{icon, d.visible ? d.window : nullptr, box.caption.c_str(), box.text.c_str(),
                          static_cast<int>(choices.size()), buttons, nullptr};
  int hit = -1;
  if (SDL_ShowMessageBox(&data, &hit) != 0) {
    // No box could be shown: the message goes to standard error and the first answer is taken.
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    return choices[0].id;
  }
  // A box closed without a button answers as Escape would.
  return hit < 0 ? choices.back().id : hit;
}

void StopAtExit() { HostSdlStop(); }
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define DUNEX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUNEX_LEAK_CHECKS 1
#endif
#endif
#if defined(DUNEX_LEAK_CHECKS)
// Sanitised builds check for leaks at exit. The session message bus library that SDL opens keeps
// a buffer (and what it points to) to the end of the process by design. Passed over: that
// library's allocations, and those whose stack cannot be followed past the allocator (system
// libraries built without frame pointers; code of this project always has them).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libasan.so\n"; }
// The checker's walk of dynamic thread-local blocks crashes its tracer once the OpenGL driver of
// the 3D back-ends has been loaded and the back-end libraries unloaded again in the process, so
// thread-local storage is not taken as a root: a block held only from there is reported, not missed.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
#endif

bool HostSdlStart(std::string* why) {
  if (d.running) return true;
  // Ctrl+C and the like keep ending the program as usual.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window is drawn without OpenGL: the 3D device substitutes have an OpenGL context of their
  // own (host/gl), and the X server refuses a GLX context in a process that already has one.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  WatchX11Errors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (why) *why = SDL_GetError();
    SDL_Quit();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; those count as no display,
  // unless SDL_VIDEODRIVER asked for one by name.
  const char* video = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  std::string name = video ? video : "";
  if ((name == "offscreen" || name == "dummy" || name == "evdev") && !(asked && name == asked)) {
    if (why) *why = "no display to show a window on";
    SDL_Quit();
    return false;
  }
  // With the X server gone nothing of the window is left to close.
  if (name == "x11") WatchX11Connection([] { displayLost = true; });
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "sdl: no joysticks (%s)\n", SDL_GetError());
  d = Driver{};
  d.running = true;
  HostSetDriver(HostDriver{ShowMessageBox, PollEvents, [](HWND) { Follow(); }, Present, HostSdlMakeAudioOutput});
  // Registered after the host's records it touches were made, so it runs before they go.
  static bool atExitRegistered = false;
  if (!atExitRegistered) std::atexit(StopAtExit);
  atExitRegistered = true;
  return true;
}

void HostSdlStop() {
  if (!d.running) return;
  HostSetDriver(HostDriver{});
  if (displayLost) {
    d = Driver{};
    return;
  }
  HostSdlJoysticksCloseAll();
  HostSdlReleaseDialogPainter();
  if (d.texture) SDL_DestroyTexture(d.texture);
  if (d.staging) SDL_FreeSurface(d.staging);
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  if (d.window) SDL_DestroyWindow(d.window);
  d = Driver{};
  SDL_Quit();
}

bool HostSdlRunning() { return d.running; }
