// The little of the dialog toolkit that a dialog program needs: an application object whose
// start-up runs a modal dialog, windows and controls found by id, a dialog on a template with a
// message map, paint contexts, and the dialog manager's keyboard rules.
//
// A dialog's window and each of its controls are windows of host/win (child windows for the
// controls), so focus, titles and messages go through the host's window system; the dialog keeps
// the table of its controls (kind, place, text, enabled) that drivers draw and tests read
// (host/dialog/dialog_model.h).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/dialog/resources.h"
#include "host/dialog/timers.h"
#include "host/win/types.h"
#include "host/win/window.h"

using HDC = void*;
using INT_PTR = intptr_t;

constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT BN_CLICKED = 0;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

class CDialog;

// The window procedure of dialog controls.
LRESULT HostControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window: the dialog itself or one of its controls.
class CWnd {
 public:
  CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd() = default;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // Returns whether the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const { return enabled_ ? TRUE : FALSE; }
  // Gives the keyboard focus to this window; returns the window that had it (null when that was
  // no window of a dialog).
  CWnd* SetFocus();
  void SetWindowText(LPCSTR text);
  std::string GetWindowText() const;
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapseMs, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  void Invalidate() { ::InvalidateRect(m_hWnd, nullptr, TRUE); }

  // The window that has the keyboard focus, when it is a dialog or one of its controls.
  static CWnd* GetFocus();

  HWND m_hWnd = nullptr;

 protected:
  // The base handling of the message being handled: the window system's default.
  LRESULT Default();
  // Base handlers that a dialog's own handlers call.
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

  bool enabled_ = true;
  MSG current_{};  // the message being handled

  friend class CDialog;
};

// One control of a dialog, made from its template.
class CControl : public CWnd {
 public:
  const DialogControlTemplate& Template() const { return *template_; }
  int Id() const { return template_->id; }
  bool IsPushButton() const {
    return template_->kind == HostControlKind::PushButton || template_->kind == HostControlKind::DefPushButton;
  }
  // Its place in the dialog's client area, in pixels.
  RECT PixelRect() const;
  CDialog* Owner() const { return owner_; }

 private:
  const DialogControlTemplate* template_ = nullptr;
  CDialog* owner_ = nullptr;
  friend class CDialog;
};

// A paint context for the window being painted: begins the paint (the window is validated) and
// ends it when it goes.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC();
  HDC GetSafeHdc() const { return hdc_; }
  void DrawIcon(int x, int y, HICON icon);

 private:
  CWnd* window_;
  HDC hdc_;
};

// An entry of a message map: a message (for WM_COMMAND also the notification code and control
// id) and the function that calls the dialog's handler.
struct MessageMapEntry {
  UINT message;
  UINT code;
  UINT id;
  LRESULT (*call)(CDialog* dialog, WPARAM wParam, LPARAM lParam);
};

// Makers of message-map entries for the handlers a dialog class declares.
template <class D, void (D::*F)()>
constexpr MessageMapEntry MapPaint() {
  return {WM_PAINT, 0, 0, [](CDialog* d, WPARAM, LPARAM) -> LRESULT {
            (static_cast<D*>(d)->*F)();
            return 0;
          }};
}
template <class D, HCURSOR (D::*F)()>
constexpr MessageMapEntry MapQueryDragIcon() {
  return {WM_QUERYDRAGICON, 0, 0, [](CDialog* d, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<D*>(d)->*F)());
          }};
}
template <class D, void (D::*F)(UINT, UINT, UINT)>
constexpr MessageMapEntry MapKeyDown() {
  return {WM_KEYDOWN, 0, 0, [](CDialog* d, WPARAM wParam, LPARAM lParam) -> LRESULT {
            (static_cast<D*>(d)->*F)(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                                     HIWORD(static_cast<uintptr_t>(lParam)));
            return 0;
          }};
}
template <class D, void (D::*F)(UINT_PTR)>
constexpr MessageMapEntry MapTimer() {
  return {WM_TIMER, 0, 0, [](CDialog* d, WPARAM wParam, LPARAM) -> LRESULT {
            (static_cast<D*>(d)->*F)(static_cast<UINT_PTR>(wParam));
            return 0;
          }};
}
template <class D, UINT Id, void (D::*F)()>
constexpr MessageMapEntry MapClicked() {
  return {WM_COMMAND, BN_CLICKED, Id, [](CDialog* d, WPARAM, LPARAM) -> LRESULT {
            (static_cast<D*>(d)->*F)();
            return 0;
          }};
}

// A dialog on a template. DoModal runs it until EndDialog; Create makes it without a loop of its
// own (its messages then go through HostDialogPump or the caller's loop).
class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog; returns the code given to EndDialog, or -1 when it could not be made.
  virtual INT_PTR DoModal();
  BOOL Create();
  void EndDialog(int result);
  void DestroyWindow();

  CWnd* GetDlgItem(int id);
  // Sets the text of control `id`; nothing happens when the dialog has no such control.
  void SetDlgItemText(int id, LPCSTR text);
  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const { return big ? bigIcon_ : smallIcon_; }

  // The dialog manager's handling of a keystroke for the dialog: Enter clicks the focused push
  // button or else the default one, Escape cancels, Tab moves the focus among tab stops, Space
  // clicks the focused push button. Returns whether the message was taken.
  BOOL IsDialogMessage(const MSG* msg);
  // Called with every message the dialog's loop takes before it is dispatched; true when it was
  // handled. The base gives keystrokes to IsDialogMessage.
  virtual BOOL PreTranslateMessage(MSG* msg);

  const std::vector<std::unique_ptr<CControl>>& Controls() const { return controls_; }
  const DialogTemplate* Template() const { return template_; }
  CControl* FindControl(HWND window) const;
  CControl* FindControl(int id) const;
  // A click of the mouse on button `id`: the button takes the focus and its click is posted to
  // the dialog. False when there is no such enabled push button.
  bool Click(int id);
  bool Ended() const { return ended_; }

  // Paint operations of the latest paint, for drivers and tests.
  struct PaintRecord {
    int paints = 0;
    bool iconBackgroundErased = false;
    bool iconDrawn = false;
    int iconX = 0, iconY = 0;
  };
  const PaintRecord& Paints() const { return paints_; }

  // Handles one message for the dialog window (the window procedure calls it).
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange() {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // The dialog's message map; the base has none.
  virtual std::span<const MessageMapEntry> GetMessageMap() const { return {}; }

 private:
  bool Build(bool modal);
  void ClickButton(CControl* button);
  void MoveFocus(bool backwards);
  friend class CPaintDC;
  friend LRESULT HostControlProc(HWND, UINT, WPARAM, LPARAM);

  UINT templateId_;
  const DialogTemplate* template_ = nullptr;
  std::vector<std::unique_ptr<CControl>> controls_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  CControl* savedFocus_ = nullptr;  // the control that had the focus last
  bool ended_ = false;
  int result_ = -1;
  PaintRecord paints_;
};

// The application. Exactly one lives, built before the program's start-up code runs; AfxWinMain
// runs it.
class CWinApp {
 public:
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  // Start-up; returning false ends the program (after ExitInstance) without a message loop.
  virtual BOOL InitInstance() { return FALSE; }
  // The end; its result is the program's exit status.
  virtual int ExitInstance() { return 0; }
  // Runs the message loop until WM_QUIT; returns ExitInstance's status.
  virtual int Run();

  // The 3-D look of controls; the host's controls always have it.
  BOOL Enable3dControlsStatic() {
    threeDControls_ = true;
    return TRUE;
  }
  bool ThreeDControls() const { return threeDControls_; }
  HICON LoadIcon(UINT id) const;

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;

 private:
  bool threeDControls_ = false;
};

CWinApp* AfxGetApp();
// The dialog made last that still has its window, or null.
CDialog* HostActiveDialog();
// The program's start: the application's InitInstance and, when it returns true, its loop.
// Returns the exit status.
int AfxWinMain();
