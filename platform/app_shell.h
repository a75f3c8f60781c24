// The application shell: the process entry of the game, the window procedure and message pump,
// the focus pause and resume of race rendering, and the one shut-down road.
#pragma once
#include <cstdint>

#include "host/win/types.h"
#include "platform/upcalls.h"

// The window class name, the start-up window's title and the caption of the fixed boxes.
constexpr const char* kBlankName = "                 ";

// windowEventFlags bits.
constexpr uint32_t EVENT_QUIT_REQUEST = 1;
constexpr uint32_t EVENT_DISPLAY_CHANGED = 2;
constexpr uint32_t EVENT_ALT_ENTER = 4;

extern HINSTANCE instanceHandle;
extern HWND mainWindow;
extern PALETTEENTRY paletteEntries[256];
extern uint32_t windowEventFlags;
extern int32_t appActive;
extern int32_t modeChangeBusy;
extern int32_t displayChangePending;
extern int32_t tempWindowClosing;
extern int32_t cursorShown;
// 1 once the window was closed from outside (its close box, or SIGTERM or SIGINT, which the host
// layer turns into the close box), 2 once that close is on its way through the quit path.
extern int32_t outsideCloseRequest;

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
HRESULT ExSetVideoMode();
void ExPumpMessages();
LRESULT ExWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ExCreateTempWindow();
void ExDestroyTempWindow();
int32_t ExUnprotectCode();
void HandleQuitRequest(int32_t force);
void HideMouseCursor();
void ShowMouseCursor();
// ShutdownGame, SetDefaultVideoMode, PauseRendering and ResumeRendering, the game's part of the
// shell, are declared in platform/upcalls.h.
void ExShutdown();
[[noreturn]] void ExFatalExit();
void FlushKeys();
int32_t ExIsCursorInWindow(int32_t clientOnly);
HINSTANCE* ExGetInstancePointer();
HWND ExGetMainWindow();
uint32_t ExTakeEventWord();
void ExClearEventTable();

// Back to the values at load (tests start clean).
void ResetAppShellState();
