// Windows and messages: window classes, an in-process window table, one message queue for the
// program's thread, window procedures, the cursor, message boxes and COM start-up.
//
// Windows of other running copies are seen by FindWindowA through a per-user runtime folder
// (setting DUNEX_RUNTIME): every window of this process that is not destroyed is listed there as a
// small file with its class name and title.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/win/types.h"

using ATOM = WORD;

// From now on SIGTERM is taken as the close of the program's top-level windows (WM_SYSCOMMAND
// SC_CLOSE to each at the next look at the queue); with no window the program ends at once.
void HostTakeTerminateAsClose();

ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsIconic(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
BOOL BringWindowToTop(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
int GetSystemMetrics(int index);
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL WaitMessage();
void PostQuitMessage(int exitCode);

int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);
DWORD GetVersion();

int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type);

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// ---- Host controls (drivers and tests) ----

// The screen the window system pretends to have (default 1024 x 768).
void HostSetScreenSize(int width, int height);

// A message box as it was asked for.
struct HostMessageBox {
  std::string caption;
  std::string text;
  UINT type;
};
// Every message box shown since the last reset, in order.
const std::vector<HostMessageBox>& HostMessageBoxes();

// Message boxes, outside events and window changes go through the driver (host/win/driver.h).

// Headless answers and waits.
void HostSetMessageBoxAnswer(int answer);
// Called when WaitMessage or GetMessageA find nothing to deliver; it may post messages or script
// input and returns false when nothing more will ever come. Without a hook, or when it returns
// false, a wait that cannot end stops the program with a clear message (status 3).
void HostSetIdleHook(std::function<bool()> hook);

// A source of messages made when asked for rather than queued, as window timers make WM_TIMER:
// GetMessageA and PeekMessageA consult it when no posted message and no paint waits. It returns
// whether it has a message for the window and range asked, fills `msg`, and takes it when `remove`.
using HostMessageSource = std::function<bool(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove)>;
void HostSetMessageSource(HostMessageSource source);

// Sends `message` to every top-level window of the program, as the system does for
// WM_ACTIVATEAPP and WM_DISPLAYCHANGE.
void HostBroadcast(UINT message, WPARAM wParam, LPARAM lParam);
// Activates or deactivates the program, as focus moving to or from its windows does.
void HostSetAppActive(bool active);
bool HostAppActive();
// How deep ShowCursor's count stands.
int HostCursorCount();
int HostComInitCount();
// The windows of this process, in creation order (destroyed ones left out).
std::vector<HWND> HostWindows();
std::string HostWindowClassName(HWND window);
// How many messages wait in the queue.
size_t HostQueuedMessages();

// Forgets every window, class, queued message, box and hook (tests start clean).
void HostWindowsReset();
