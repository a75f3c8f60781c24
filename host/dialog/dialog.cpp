/*
 * Turns a dialog template into a window with child controls and carries messages from window
 * handles to the objects behind them. Build creates the windows and enters them in the Windows()
 * map; DialogProc and HostControlProc look handles up there, and CDialog::WindowProc tries the
 * message map before its built-in answers. DoModal runs its own message loop, offering keys to
 * PreTranslateMessage first, until EndDialog sets a flag. DestroyWindow takes the entries out
 * again. The map, the list of live dialogs, the dialog being created and the application pointer
 * are process-wide and have no lock, so they belong to one thread.
 */
#include "host/dialog/dialog.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "host/win/input.h"

namespace {
constexpr DWORD kChild = 0x40000000;
constexpr char kDialogClass[] = "HostDialog";
constexpr char kButtonClass[] = "Button";
constexpr char kStaticClass[] = "Static";

// Every window of a dialog (the dialog and its controls), by handle.
std::map<HWND, CWnd*>& Windows() {
  static std::map<HWND, CWnd*> windows;
  return windows;
}
// The dialog whose window is being created, so its first messages find it.
CDialog* creating = nullptr;
// Dialogs with a window, in the order they were made.
std::vector<CDialog*> liveDialogs;
// The application object constructed last; its destructor clears this only if no later object has
// replaced it.
CWinApp* application = nullptr;

CWnd* Lookup(HWND window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second;
}

// Messages sent while CreateWindowExA is still running carry a handle that Build has not seen yet.
// The first of them binds the handle to the dialog in `creating`. A handle without a dialog gets
// the default handling.
LRESULT DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = Lookup(window);
  if (!wnd && creating) {
    creating->m_hWnd = window;
    Windows()[window] = creating;
    wnd = creating;
  }
  if (auto* dialog = dynamic_cast<CDialog*>(wnd)) return dialog->WindowProc(message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClasses() {
  // Registering a class that exists fails harmlessly.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DialogProc;
  wc.lpszClassName = kDialogClass;
  RegisterClassA(&wc);
  // Buttons and static texts share one procedure, because the only thing it adds is remembering
  // the focus.
  wc.lpfnWndProc = HostControlProc;
  wc.lpszClassName = kButtonClass;
  RegisterClassA(&wc);
  wc.lpszClassName = kStaticClass;
  RegisterClassA(&wc);
}

bool ShiftHeld() {
  const uint8_t* keys = HostKeyboardState();
  return keys[0x2A] || keys[0x36];
}
}  // namespace

// The window procedure of controls: a control that gets the focus is remembered by its dialog,
// which gives the focus back to it when the dialog is activated again.
LRESULT HostControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS)
    if (auto* control = dynamic_cast<CControl*>(Lookup(window)); control && control->Owner())
      control->Owner()->savedFocus_ = control;
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- CWnd ----

BOOL CWnd::EnableWindow(BOOL enable) {
  // Returns nonzero if the window was disabled before, as the Win32 call does. Only the flag
  // changes here, so code that acts on a control has to ask IsWindowEnabled.
  BOOL wasDisabled = enabled_ ? FALSE : TRUE;
  enabled_ = enable != FALSE;
  return wasDisabled;
}

// Gives the object that had the focus before, or none if that window is not in the map.
CWnd* CWnd::SetFocus() { return Lookup(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return Lookup(::GetFocus()); }

void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }

std::string CWnd::GetWindowText() const {
  char buffer[4096];
  int n = ::GetWindowTextA(m_hWnd, buffer, sizeof buffer);
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Repeats the message now being handled, which WindowProc keeps in current_, so it is meant to be
// called from inside a handler.
LRESULT CWnd::Default() { return DefWindowProcA(current_.hwnd, current_.message, current_.wParam, current_.lParam); }

void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }

RECT CControl::PixelRect() const {
  const auto& t = *template_;
  // The far edges are converted from the sum and not from the size, so controls that touch in
  // dialog units also touch in pixels.
  return RECT{HostDialogUnitsToPixelsX(t.x), HostDialogUnitsToPixelsY(t.y), HostDialogUnitsToPixelsX(t.x + t.cx),
              HostDialogUnitsToPixelsY(t.y + t.cy)};
}

// ---- CPaintDC ----

CPaintDC::CPaintDC(CWnd* window) : window_(window), hdc_(window ? window->m_hWnd : nullptr) {
  // Starting a paint clears what the previous one recorded but carries the running count on.
  if (auto* dialog = dynamic_cast<CDialog*>(window)) {
    int count = dialog->paints_.paints + 1;
    dialog->paints_ = CDialog::PaintRecord{};
    dialog->paints_.paints = count;
  }
  // Marks the window as painted; otherwise WM_PAINT would keep coming.
  if (window) ValidateRect(window->m_hWnd, nullptr);
}

CPaintDC::~CPaintDC() = default;

// Draws no pixels: it notes in the dialog's paint record that an icon was drawn and where.
void CPaintDC::DrawIcon(int x, int y, HICON icon) {
  auto* dialog = dynamic_cast<CDialog*>(window_);
  if (!dialog || !icon) return;
  dialog->paints_.iconDrawn = true;
  dialog->paints_.iconX = x;
  dialog->paints_.iconY = y;
}

// ---- CDialog ----

CDialog::CDialog(UINT templateId, CWnd*) : templateId_(templateId) {}

CDialog::~CDialog() { DestroyWindow(); }

bool CDialog::Build(bool) {
  // A dialog has one window at a time; after DestroyWindow the same object can be built again,
  // which is why the result fields are reset below.
  if (m_hWnd) return false;
  template_ = HostFindDialogTemplate(templateId_);
  if (!template_) {
    std::fprintf(stderr, "host: the program has no dialog template %u\n", templateId_);
    return false;
  }
  RegisterClasses();
  ended_ = false;
  result_ = -1;
  int width = HostDialogUnitsToPixelsX(template_->cx), height = HostDialogUnitsToPixelsY(template_->cy);
  RECT frame{0, 0, width, height};
  // The window starts hidden and is shown at the end, after the controls exist and WM_INITDIALOG
  // has run.
  DWORD style = template_->style & ~WS_VISIBLE;
  // Grows the client size to the outer size, which is then centred: an outer width of 206 on a
  // screen 1024 wide gives x = (1024 - 206) / 2 = 409.
  AdjustWindowRectEx(&frame, style, FALSE, template_->exStyle);
  int outerW = frame.right - frame.left, outerH = frame.bottom - frame.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - outerW) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - outerH) / 2;
  creating = this;
  HWND window = CreateWindowExA(template_->exStyle, kDialogClass, "", style, x, y, outerW, outerH, nullptr, nullptr,
                                nullptr, nullptr);
  creating = nullptr;
  if (!window) return false;
  m_hWnd = window;
  Windows()[window] = this;
  liveDialogs.push_back(this);
  for (const DialogControlTemplate& t : template_->controls) {
    bool button = t.kind == HostControlKind::PushButton || t.kind == HostControlKind::DefPushButton;
    HWND child = CreateWindowExA(0, button ? kButtonClass : kStaticClass, "", kChild | WS_VISIBLE,
                                 HostDialogUnitsToPixelsX(t.x), HostDialogUnitsToPixelsY(t.y),
                                 HostDialogUnitsToPixelsX(t.cx), HostDialogUnitsToPixelsY(t.cy), window, nullptr,
                                 nullptr, nullptr);
    if (!child) {
      // Also takes back the controls and map entries made so far.
      DestroyWindow();
      return false;
    }
    auto control = std::make_unique<CControl>();
    control->m_hWnd = child;
    // Points into the template and copies nothing, so the template must outlive the control.
    control->template_ = &t;
    control->owner_ = this;
    Windows()[child] = control.get();
    controls_.push_back(std::move(control));
  }
  // A nonzero answer leaves the choice of focus to this code, which takes the first enabled tab
  // stop. After a zero answer, a control focused by the handler stays, as HostControlProc has
  // remembered it.
  if (SendMessage(WM_INITDIALOG, 0, 0)) {
    for (auto& c : controls_)
      if (c->Template().tabStop && c->IsWindowEnabled()) {
        savedFocus_ = c.get();
        break;
      }
  }
  if (template_->style & WS_VISIBLE) ShowWindow(m_hWnd, SW_SHOW);
  // Shown and active, the dialog puts the focus on its control.
  if (savedFocus_ && !ended_) ::SetFocus(savedFocus_->m_hWnd);
  return true;
}

BOOL CDialog::Create() { return Build(false) ? TRUE : FALSE; }

// Returns the value given to EndDialog, or -1 if the dialog could not be built, its window went
// away or the program is quitting. If WM_INITDIALOG already ended the dialog, the loop does not
// run at all.
INT_PTR CDialog::DoModal() {
  if (!Build(true)) return -1;
  while (!ended_ && IsWindow(m_hWnd)) {
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // The program is asked to end: the quit goes on to the loop outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Messages for other windows are dispatched too, so those windows keep working, but only this
    // dialog's own keys get the dialog treatment.
    bool mine = msg.hwnd == m_hWnd || FindControl(msg.hwnd);
    if (mine && PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  int result = ended_ ? result_ : -1;
  DestroyWindow();
  return result;
}

// Only sets the flag: the window and controls stay usable until the handler returns and DoModal
// leaves its loop.
void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

void CDialog::DestroyWindow() {
  if (!m_hWnd) return;
  HWND window = m_hWnd;
  // The entries go before the window does, so messages sent during destruction find no object and
  // get the default handling. The control objects are freed only afterwards.
  for (auto& c : controls_) Windows().erase(c->m_hWnd);
  Windows().erase(window);
  liveDialogs.erase(std::remove(liveDialogs.begin(), liveDialogs.end(), this), liveDialogs.end());
  ::DestroyWindow(window);
  controls_.clear();
  savedFocus_ = nullptr;
  m_hWnd = nullptr;
}

CControl* CDialog::FindControl(HWND window) const {
  // ::GetFocus gives null when no window has the focus, and callers pass that straight in.
  if (!window) return nullptr;
  for (auto& c : controls_)
    if (c->m_hWnd == window) return c.get();
  return nullptr;
}

CControl* CDialog::FindControl(int id) const {
  for (auto& c : controls_)
    if (c->Id() == id) return c.get();
  return nullptr;
}

CWnd* CDialog::GetDlgItem(int id) { return FindControl(id); }

void CDialog::SetDlgItemText(int id, LPCSTR text) {
  if (CControl* c = FindControl(id)) c->SetWindowText(text);
}

// Stores the handle and returns the previous one without destroying it.
HICON CDialog::SetIcon(HICON icon, BOOL big) {
  HICON& slot = big ? bigIcon_ : smallIcon_;
  HICON old = slot;
  slot = icon;
  return old;
}

// Sends the command at once, so the handler has run when this returns. The id is cut to 16 bits so
// that a negative one, -1 becoming 0xFFFF, cannot spill into the notification code in the high
// half.
void CDialog::ClickButton(CControl* button) {
  if (!button || !button->IsPushButton() || !button->IsWindowEnabled()) return;
  SendMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(button->Id())) | (WPARAM{BN_CLICKED} << 16),
              reinterpret_cast<LPARAM>(button->m_hWnd));
}

// Posts the command where ClickButton sends it: true means it was queued, and the handler runs
// later from the message loop.
bool CDialog::Click(int id) {
  CControl* button = FindControl(id);
  if (!m_hWnd || ended_ || !button || !button->IsPushButton() || !button->IsWindowEnabled()) return false;
  button->SetFocus();
  return PostMessageA(m_hWnd, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)) | (WPARAM{BN_CLICKED} << 16),
                      reinterpret_cast<LPARAM>(button->m_hWnd)) != FALSE;
}

void CDialog::MoveFocus(bool backwards) {
  std::vector<CControl*> stops;
  for (auto& c : controls_)
    if (c->Template().tabStop && c->IsWindowEnabled()) stops.push_back(c.get());
  if (stops.empty()) return;
  CControl* focus = FindControl(::GetFocus());
  auto it = std::find(stops.begin(), stops.end(), focus);
  // With the focus on no tab stop, the start is chosen so that the step lands on an end: of three
  // stops, forwards goes from 2 to 0 and backwards from 0 to 2.
  size_t n = stops.size(), at = it == stops.end() ? (backwards ? 0 : n - 1) : static_cast<size_t>(it - stops.begin());
  stops[backwards ? (at + n - 1) % n : (at + 1) % n]->SetFocus();
}

BOOL CDialog::IsDialogMessage(const MSG* msg) {
  if (!msg || !m_hWnd || (msg->hwnd != m_hWnd && !FindControl(msg->hwnd))) return FALSE;
  CControl* focus = FindControl(::GetFocus());
  bool focusIsButton = focus && focus->IsPushButton();
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_RETURN: {
        // Enter presses the focused button, or the default button if none is focused or the
        // focused one is disabled. The key is consumed even when nothing is pressed.
        if (focusIsButton && focus->IsWindowEnabled()) {
          ClickButton(focus);
        } else {
          for (auto& c : controls_)
            if (c->Template().kind == HostControlKind::DefPushButton) {
              ClickButton(c.get());
              break;
            }
        }
        return TRUE;
      }
      case VK_ESCAPE: {
        CControl* cancel = FindControl(IDCANCEL);
        // Escape cancels even in a dialog with no cancel control, but a disabled one blocks it.
        if (!cancel || cancel->IsWindowEnabled())
          SendMessage(WM_COMMAND, static_cast<WPARAM>(IDCANCEL) | (WPARAM{BN_CLICKED} << 16),
                      reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
        return TRUE;
      }
      case VK_TAB: MoveFocus(ShiftHeld()); return TRUE;
      // Space going down is only consumed; the click comes when the key is released, below.
      case VK_SPACE: return focusIsButton ? TRUE : FALSE;
    }
    return FALSE;
  }
  if (msg->message == WM_KEYUP && msg->wParam == VK_SPACE && focusIsButton) {
    ClickButton(focus);
    return TRUE;
  }
  if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 0x1B || msg->wParam == '\t')) return TRUE;
  return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSCHAR) return IsDialogMessage(msg);
  return FALSE;
}

// Runs once the controls exist. TRUE lets Build choose the focus.
BOOL CDialog::OnInitDialog() {
  DoDataExchange();
  return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may cause another message to be handled before it returns, so the outer one is put
  // back at the end for Default() to use.
  MSG saved = current_;
  current_ = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
  LRESULT result = 0;
  bool handled = false;
  if (message == WM_INITDIALOG) {
    result = OnInitDialog();
    handled = true;
  }
  for (const MessageMapEntry& e : GetMessageMap()) {
    if (handled) break;
    if (e.message != message) continue;
    // A command must match both the notification code and the control id; the first matching entry
    // wins.
    if (message == WM_COMMAND && (e.code != HIWORD(wParam) || e.id != LOWORD(wParam))) continue;
    result = e.call(this, wParam, lParam);
    handled = true;
  }
  if (!handled) {
    switch (message) {
      case WM_COMMAND:
        // Reached only if the message map has no entry for this command.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) OnOK();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) OnCancel();
        break;
      case WM_CLOSE: OnCancel(); break;
      case WM_PAINT: {
        CPaintDC dc(this);
        break;
      }
      case WM_ICONERASEBKGND: paints_.iconBackgroundErased = true; break;
      // When the dialog itself gets the focus, it passes it to the control that had it last.
      case WM_SETFOCUS:
        if (savedFocus_ && IsWindow(savedFocus_->m_hWnd)) ::SetFocus(savedFocus_->m_hWnd);
        break;
      case WM_QUERYDRAGICON: result = reinterpret_cast<LRESULT>(bigIcon_); break;
      default: result = DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
  }
  current_ = saved;
  return result;
}

// ---- CWinApp ----

CWinApp::CWinApp() { application = this; }
CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

HICON CWinApp::LoadIcon(UINT id) const {
  // The handle is the address of the found icon with const cast away, so nothing may write through
  // it.
  return const_cast<void*>(static_cast<const void*>(HostFindIcon(id)));
}

// Returns the value of ExitInstance, not the code carried by the quit message.
int CWinApp::Run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return application; }

// Searches from the newest dialog back, so a dialog opened on top of another is found first.
CDialog* HostActiveDialog() {
  for (auto it = liveDialogs.rbegin(); it != liveDialogs.rend(); ++it)
    if (IsWindow((*it)->m_hWnd)) return *it;
  return nullptr;
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "host: the program has no application object\n");
    return 1;
  }
  // If InitInstance declines, the message loop is skipped but ExitInstance still runs and supplies
  // the exit code.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
