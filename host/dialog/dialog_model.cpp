/*
 * Reads the state of the active dialog and plays user actions on it. The dialog is looked up
 * afresh through HostActiveDialog on every call, so no pointer to it outlives a call, and without
 * a dialog the readers return an empty or negative answer. HostDialogPump stands in for a modal
 * loop and empties the message queue.
 */
#include "host/dialog/dialog_model.h"

HostDialogView HostDialogSnapshot() {
  HostDialogView view;
  CDialog* dialog = HostActiveDialog();
  if (!dialog) return view;
  view.present = true;
  view.title = dialog->GetWindowText();
  RECT client;
  dialog->GetClientRect(&client);
  view.width = client.right;
  view.height = client.bottom;
  view.iconic = dialog->IsIconic();
  HWND focus = GetFocus();
  for (const auto& c : dialog->Controls()) {
    const DialogControlTemplate& t = c->Template();
    // Templates give a corner and a size, RECT wants two corners: x 10 with cx 50 becomes left 10,
    // right 60.
    view.controls.push_back(HostDialogControl{t.id, t.kind, RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, c->PixelRect(),
                                              c->GetWindowText(), c->IsWindowEnabled() != FALSE,
                                              c->m_hWnd == focus, t.tabStop});
  }
  return view;
}

std::string HostDialogText(int id) {
  CDialog* dialog = HostActiveDialog();
  CControl* c = dialog ? dialog->FindControl(id) : nullptr;
  return c ? c->GetWindowText() : std::string();
}

bool HostDialogEnabled(int id) {
  CDialog* dialog = HostActiveDialog();
  CControl* c = dialog ? dialog->FindControl(id) : nullptr;
  return c && c->IsWindowEnabled();
}

int HostDialogFocus() {
  CDialog* dialog = HostActiveDialog();
  if (!dialog) return -1;
  HWND focus = GetFocus();
  // The null test comes first, so an absent focus can't count as the dialog's own.
  if (focus && focus == dialog->m_hWnd) return 0;
  CControl* c = dialog->FindControl(focus);
  return c ? c->Id() : -1;
}

std::string HostDialogTitle() {
  CDialog* dialog = HostActiveDialog();
  return dialog ? dialog->GetWindowText() : std::string();
}

bool HostDialogClick(int id) {
  CDialog* dialog = HostActiveDialog();
  return dialog && dialog->Click(id);
}

int HostDialogPump() {
  // A bound, so a handler that never validates its paint cannot hold the caller for ever.
  constexpr int kMaxMessages = 100000;
  int handled = 0;
  MSG msg;
  while (handled < kMaxMessages && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    if (msg.message == WM_QUIT) {
      // PeekMessageA has removed the quit message; posting it again with the same code lets the
      // caller's own loop end too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Looked up for each message, because handling the previous one may have destroyed the dialog.
    CDialog* dialog = HostActiveDialog();
    bool mine = dialog && (msg.hwnd == dialog->m_hWnd || dialog->FindControl(msg.hwnd));
    if (mine && dialog->PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return handled;
}
