#include "platform/app_shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/drivers/driver_choice.h"
#include "host/win/modules.h"
#include "host/win/process.h"
#include "host/win/window.h"
#include "platform/audio_streams.h"
#include "platform/cd_audio.h"
#include "platform/cpu_detect.h"
#include "platform/d3d_device.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/movie.h"
#include "platform/net_sessions.h"
#include "platform/sound.h"
#include "platform/upcalls.h"

HINSTANCE instanceHandle = nullptr;
HWND mainWindow = nullptr;
PALETTEENTRY paletteEntries[256];
uint32_t windowEventFlags = 0;
int32_t appActive = 0;
int32_t modeChangeBusy = 1;
int32_t displayChangePending = 0;
int32_t tempWindowClosing = 0;
int32_t cursorShown = 1;
int32_t outsideCloseRequest = 0;

namespace {
uint32_t eventWord = 0;
struct EventRecord {
  uint32_t words[3];
};
EventRecord eventTable[8];
uint32_t eventCount = 0;

// The one line the game writes when it starts: where, on which driver, in which display mode.
void TellStart() {
  char folder[1024];
  if (!getcwd(folder, sizeof folder)) std::snprintf(folder, sizeof folder, "?");
  const char* driver = HostRunningDriverKind() == HostDriverKind::Live ? "live window" : "headless";
  if (chosenMode)
    std::fprintf(stderr, "dunex: started in %s (%s), %dx%dx%d %s\n", folder, driver, chosenMode->width,
                 chosenMode->height, chosenMode->bitsPerPixel, fullScreenMode ? "full screen" : "in a window");
  else
    std::fprintf(stderr, "dunex: started in %s (%s)\n", folder, driver);
  std::fflush(stderr);
}

// Sets the given mode record again, full screen first when `fullScreenFirst`, with the other kind
// as the fallback.
HRESULT SetModeWithFallback(ExMode* mode, bool fullScreenFirst) {
  HRESULT hr = fullScreenFirst ? ExSetFullScreenMode(mode) : ExSetWindowedMode(mode);
  if (hr == S_OK) return hr;
  return fullScreenFirst ? ExSetWindowedMode(mode) : ExSetFullScreenMode(mode);
}
}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
  if (FindWindowA(kBlankName, kBlankName)) return 0;

  paletteEntries[0] = PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE};
  paletteEntries[1] = PALETTEENTRY{255, 255, 255, PC_NOCOLLAPSE};
  for (int n = 2; n < 256; ++n) paletteEntries[n] = PALETTEENTRY{static_cast<BYTE>(n), 0, 0, PC_NOCOLLAPSE};

  instanceHandle = instance;
  WNDCLASSA wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = ExWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, "ICON_1");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kBlankName;
  if (!RegisterClassA(&wc)) return 0;

  ExDetectCPU();
  ExStreamsInit();
  ExUnprotectCode();
  ExCreateTempWindow();
  if (CoInitialize(nullptr) != S_OK) ExWindowsError();
  ExEnumDrivers();
  ExDestroyTempWindow();
  ExEnumSoundDevices();
  ExClearJoysticks();

  currentDriver = driverList;
  SetDefaultVideoMode();

  int32_t initialFullScreen = fullScreenMode;
  if (ExSetVideoMode() != S_OK) ExFatalError("WinMain: Direct draw failure", "Unable to set any video mode");
  if (ExInputOpen() != S_OK) ExFatalExit();
  if (ExEnumJoysticks() != S_OK) ExFatalExit();
  fullScreenMode = initialFullScreen;
  if (ExSetVideoMode() != S_OK) ExFatalError("WinMain: Direct draw failure", "Unable to return to initial mode!");
  ExMovieOpen();

  modeChangeBusy = 0;
  TellStart();
  GameMain();
}

HRESULT ExSetVideoMode() {
  HRESULT hr;
  if (fullScreenMode) {
    hr = ExSetFullScreenMode(chosenMode);
    if (hr == S_OK) return hr;
    return ExSetWindowedMode(chosenMode);
  }
  hr = ExSetWindowedMode(chosenMode);
  if (hr == S_OK) return hr;
  hr = ExSetFullScreenMode(chosenMode);
  if (hr == S_OK) return hr;
  return ExSetWindowedMode(chosenMode);
}

void ExPumpMessages() {
  POINT cursor;
  GetCursorPos(&cursor);
  SetCursorPos(cursor.x, cursor.y);
  MSG msg;
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    if (appActive) break;
    WaitMessage();
  }
  ExPollKeyboard();
  if ((keyState[0x1C] & 0x80) && ((keyState[0x38] & 0x80) || (keyState[0xB8] & 0x80))) windowEventFlags |= EVENT_ALT_ENTER;
}

LRESULT ExWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      modeChangeBusy = 1;
      if (tempWindowClosing) {
        tempWindowClosing = 0;
        return 0;
      }
      ShutdownGame();
      ExShutdown();
      PostQuitMessage(0);
      HostExitProcess(0);

    case WM_MOVE:
      if (!fullScreenMode) {
        GetWindowRect(mainWindow, &clientRect);
        clientRect.left += windowMargins[0];
        clientRect.top += windowMargins[1];
        clientRect.right += windowMargins[2];
        clientRect.bottom += windowMargins[3];
      }
      return 0;

    case WM_SIZE:
      // The count never goes below 0: a restore without a minimise before it changes nothing.
      if (wParam == SIZE_RESTORED) {
        if (minimiseCount > 0) --minimiseCount;
      } else if (wParam == SIZE_MINIMIZED && surfacesCreated) {
        ++minimiseCount;
      }
      return 0;

    case WM_SETFOCUS:
      BringWindowToTop(mainWindow);
      return 0;

    case WM_KILLFOCUS:
      repeatKey = 0;
      return 0;

    case WM_PAINT:
      if (displayChangePending) {
        // Nothing is painted, but the request is taken so it does not come back at once.
        ValidateRect(window, nullptr);
        return 0;
      }
      if (!fullScreenMode && surfacesCreated) ExPresent();
      return DefWindowProcA(window, message, wParam, lParam);

    case WM_CLOSE:
      // A close from outside is a quit request, honoured wherever the game is (HandleQuitRequest).
      windowEventFlags |= EVENT_QUIT_REQUEST;
      if (outsideCloseRequest == 0) outsideCloseRequest = 1;
      HandleQuitRequest(0);
      return 0;

    case WM_ACTIVATEAPP:
      appActive = static_cast<int32_t>(wParam);
      if (!wParam) {
        if (!modeChangeBusy) PauseRendering();
        return 0;
      }
      if (displayChangePending == 1 && !modeChangeBusy) {
        SetModeWithFallback(currentMode, fullScreenMode != 0);
        displayChangePending = 0;
      }
      if (surfacesCreated) {
        ExRestoreSurfaces();
        if (surfacesCreated) ExUpdatePalette(0);
      }
      if (!modeChangeBusy) ResumeRendering();
      return 0;

    case WM_SETCURSOR:
      return DefWindowProcA(window, message, wParam, lParam);

    case WM_GETMINMAXINFO:
      if (surfacesCreated && lParam) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        POINT size{windowRect.right - windowRect.left, windowRect.bottom - windowRect.top};
        info->ptMinTrackSize = size;
        info->ptMaxTrackSize = size;
      }
      return 0;

    case WM_DISPLAYCHANGE:
      if (!modeChangeBusy) {
        windowEventFlags |= EVENT_DISPLAY_CHANGED;
        if (!appActive) displayChangePending = 1;
      }
      return 0;

    case WM_KEYDOWN:
      return 0;

    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
      if (wParam == 0x73 && (lParam & (LPARAM{1} << 29))) windowEventFlags |= EVENT_QUIT_REQUEST;
      return 0;

    case WM_SYSCOMMAND: {
      WPARAM command = wParam & 0xFFF0;
      if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
      if (wParam == SC_CLOSE) {
        windowEventFlags |= EVENT_QUIT_REQUEST;
        if (outsideCloseRequest == 0) outsideCloseRequest = 1;
        HandleQuitRequest(0);
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    }

    case WM_QUERYNEWPALETTE:
      return 1;

    case WM_PALETTECHANGED:
      if (!displayChangePending && !paletteUpdating) ExUpdatePalette(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ExCreateTempWindow() {
  mainWindow = CreateWindowExA(0, kBlankName, kBlankName, WS_OVERLAPPEDWINDOW, -1000, -1000, -100, -100, nullptr,
                               nullptr, instanceHandle, nullptr);
  ShowWindow(mainWindow, SW_SHOWDEFAULT);
}

void ExDestroyTempWindow() {
  tempWindowClosing = 1;
  DestroyWindow(mainWindow);
}

// The program keeps no variables in its code and never changes its own instructions, so its code
// section stays as the loader made it: read-only and executable.
int32_t ExUnprotectCode() { return 0; }

void HandleQuitRequest(int32_t force) {
  // Mends a window that would not close: a quit request counted only at the pages and was dropped
  // in the front-end scene, in a race and while loading, so the close box and the desktop's
  // SIGTERM did nothing there. A close from outside now ends the game wherever it is, through the
  // quit path (WM_DESTROY: config.dat saved, a network game told, the back-end shut down); a race
  // in progress is left as the pause menu's quit leaves it, keeping nothing of it. The game's own
  // quit keys (Alt+F4 in the game's keys) keep their rule.
  if (outsideCloseRequest == 1) {
    outsideCloseRequest = 2;
    PostMessageA(mainWindow, WM_DESTROY, 0, 0);
    return;
  }
  if (outsideCloseRequest == 2) return;
  if (frontEndMode) {
    if ((windowEventFlags & EVENT_QUIT_REQUEST) || force == 1) PostMessageA(mainWindow, WM_DESTROY, 0, 0);
    return;
  }
  windowEventFlags &= ~EVENT_QUIT_REQUEST;
}

void HideMouseCursor() {
  if (!cursorShown) return;
  while (ShowCursor(FALSE) >= 0) {
  }
  cursorShown = 0;
}

void ShowMouseCursor() {
  if (cursorShown) return;
  while (ShowCursor(TRUE) < 0) {
  }
  cursorShown = 1;
}

void ExShutdown() {
  ExMovieClose();
  ExFlushKeys();
  if (soundOpen) {
    ExStopAllStreams();
    ExSoundClose();
  }
  ExStreamsShutdown();
  ExFreeSoundDevices();
  ExNetClose();
  ExInputClose();
  ExReleaseSurfaces();
  ExReleaseObjects();
  ExFreeDrivers();
  CoUninitialize();
  if (debugFile) {
    std::fclose(debugFile);
    debugFile = nullptr;
  }
}

void ExFatalExit() {
  ExShutdown();
  // These ends follow a failure, and whoever started the program should see one.
  HostExitProcess(1);
}

void FlushKeys() { ExFlushKeys(); }

int32_t ExIsCursorInWindow(int32_t clientOnly) {
  POINT p;
  if (!GetCursorPos(&p)) return 0;
  RECT r;
  if (clientOnly) {
    if (!GetClientRect(mainWindow, &r)) return 0;
    POINT origin{0, 0};
    ClientToScreen(mainWindow, &origin);
    r.left += origin.x;
    r.right += origin.x;
    r.top += origin.y;
    r.bottom += origin.y;
  } else if (!GetWindowRect(mainWindow, &r)) {
    return 0;
  }
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom ? 1 : 0;
}

HINSTANCE* ExGetInstancePointer() { return &instanceHandle; }
HWND ExGetMainWindow() { return mainWindow; }

uint32_t ExTakeEventWord() {
  uint32_t word = eventWord;
  eventWord = 0;
  return word;
}

void ExClearEventTable() {
  for (EventRecord& record : eventTable) record.words[0] = 0;
  eventCount = 0;
}

void ResetAppShellState() {
  instanceHandle = nullptr;
  mainWindow = nullptr;
  std::memset(paletteEntries, 0, sizeof paletteEntries);
  windowEventFlags = 0;
  appActive = 0;
  modeChangeBusy = 1;
  displayChangePending = 0;
  tempWindowClosing = 0;
  cursorShown = 1;
  outsideCloseRequest = 0;
  eventWord = 0;
  eventCount = 0;
}
