/*
 * Shows the input bound to each slot and lets the user change one at a time. The message map sends
 * a click on a slot's button to BeginCapture, which starts a timer; OnTimer then polls until an
 * input arrives, offers it to the binding table and enables the buttons again. CaptureSlot ties
 * these steps together: it is -1 while idle and holds the slot during a capture. Changes go to the
 * shared binding table, and nothing here writes the registry.
 */
#include "settings/bindings_dialog.h"

#include <cstdio>
#include <string>

#include "settings/input_capture.h"
#include "settings/resources.h"

// Used only to enable and disable the buttons together, so its order need not follow the slots.
const int bindingButtonIds[kBindingSlots] = {1042, 1007, 1010, 1011, 1008, 1009, 1012,
                                             1014, 1015, 1018, 1019, 1016, 1017, 1013};
// Indexed by slot; it must agree with the slot numbers in the message map, or the focus returns to
// the wrong button after a capture.
const int slotButtonIds[kBindingSlots] = {1042, 1007, 1008, 1009, 1010, 1011, 1012,
                                          1013, 1014, 1015, 1016, 1017, 1018, 1019};
const int slotLabelIds[kBindingSlots] = {1022, 1023, 1026, 1027, 1024, 1025, 1028,
                                         1029, 1030, 1031, 1032, 1033, 1034, 1035};
const int titleTextIds[4] = {1, 2, 3, 4};
const CaptionRow captionTable[] = {
    {1044, {5, 6, 7, 8}},         {1045, {89, 90, 91, 92}},     {1046, {93, 94, 95, 96}},
    {1, {9, 10, 11, 12}},         {2, {13, 14, 15, 16}},        {1043, {17, 18, 19, 20}},
    {1000, {25, 26, 27, 28}},     {1038, {29, 30, 31, 32}},     {1042, {41, 42, 43, 44}},
    {1007, {45, 46, 47, 48}},     {1008, {49, 50, 51, 52}},     {1009, {53, 54, 55, 56}},
    {1010, {57, 58, 59, 60}},     {1011, {61, 62, 63, 64}},     {1012, {65, 66, 67, 68}},
    {1013, {69, 70, 71, 72}},     {1014, {73, 74, 75, 76}},     {1015, {77, 78, 79, 80}},
    {1016, {81, 82, 83, 84}},     {1017, {85, 86, 87, 88}},     {1018, {135, 136, 137, 138}},
    {1019, {139, 140, 141, 142}}, {-1, {0, 0, 0, 0}},
};

namespace {
std::string LoadText(int id) {
  std::string text;
  // BindingNameTextNumber gives -1 for a code without a name; the test comes before the cast,
  // which would turn it into a huge id.
  if (id >= 0 && HostFindString(static_cast<UINT>(id), &text)) return text;
  return {};
}

int LanguageColumn() {
  int column = GetLanguage();
  return column >= 0 && column < 4 ? column : 0;
}
}  // namespace

std::string BindingCodeName(BindingCode code) { return LoadText(BindingNameTextNumber(code, GetLanguage())); }

BindingsDialog::BindingsDialog() : CDialog(kBindingsDialogTemplate), CaptureSlot(-1) {
  CWinApp* app = AfxGetApp();
  m_hIcon = app ? app->LoadIcon(kSettingsIcon) : nullptr;
}

std::span<const MessageMapEntry> BindingsDialog::GetMessageMap() const {
  using D = BindingsDialog;
  // From 1007 to 1019 the slot is the id less 1006, so 1010 is slot 4; slot 0 has 1042. The array
  // is static because the returned span only points at it.
  static constexpr MessageMapEntry entries[] = {
      MapPaint<D, &D::OnPaint>(),
      MapQueryDragIcon<D, &D::OnQueryDragIcon>(),
      MapClicked<D, 1042, &D::OnBindingButton<0>>(),
      MapClicked<D, 1007, &D::OnBindingButton<1>>(),
      MapClicked<D, 1008, &D::OnBindingButton<2>>(),
      MapClicked<D, 1009, &D::OnBindingButton<3>>(),
      MapClicked<D, 1010, &D::OnBindingButton<4>>(),
      MapClicked<D, 1011, &D::OnBindingButton<5>>(),
      MapClicked<D, 1012, &D::OnBindingButton<6>>(),
      MapClicked<D, 1013, &D::OnBindingButton<7>>(),
      MapClicked<D, 1014, &D::OnBindingButton<8>>(),
      MapClicked<D, 1015, &D::OnBindingButton<9>>(),
      MapClicked<D, 1016, &D::OnBindingButton<10>>(),
      MapClicked<D, 1017, &D::OnBindingButton<11>>(),
      MapClicked<D, 1018, &D::OnBindingButton<12>>(),
      MapClicked<D, 1019, &D::OnBindingButton<13>>(),
      MapClicked<D, 1001, &D::OnLanguageButton<0>>(),
      MapClicked<D, 1002, &D::OnLanguageButton<1>>(),
      MapClicked<D, 1003, &D::OnLanguageButton<2>>(),
      MapClicked<D, 1004, &D::OnLanguageButton<3>>(),
      MapClicked<D, kDefaultKeysButton, &D::OnDefaultKeys>(),
      MapKeyDown<D, &D::OnKeyDown>(),
      MapTimer<D, &D::OnTimer>(),
  };
  return entries;
}

void BindingsDialog::DoDataExchange() { CDialog::DoDataExchange(); }

BOOL BindingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  ApplyLanguageTexts();
  return TRUE;
}

BOOL BindingsDialog::PreTranslateMessage(MSG* msg) {
  if (CaptureSlot != -1 && msg) {
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR;
    // WM_CHAR carries character codes instead of virtual keys, though both have the same values
    // here, 13 and 27. TRUE marks the message as handled, so the dialog manager does not act on
    // it.
    if (key && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == '\r' || msg->wParam == 0x1B))
      return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

void BindingsDialog::StartKeyboardInput() {
  if (keyboardInputStarted_) return;
  keyboardInputStarted_ = true;
  InitKeyboardInput(m_hWnd);
}

void BindingsDialog::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // The added 1 rounds an odd gap up: a client width of 37 with a 32-pixel icon gives x = 3.
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    Default();
  }
  StartKeyboardInput();
  RefreshBindingNames();
}

HCURSOR BindingsDialog::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void BindingsDialog::OnDefaultKeys() {
  LoadDefaultBindings(0);
  RefreshBindingNames();
}

void BindingsDialog::OnClassicKeys() {
  LoadDefaultBindings(1);
  RefreshBindingNames();
}

void BindingsDialog::OnGamePadKeys() {
  LoadDefaultBindings(2);
  RefreshBindingNames();
}

void BindingsDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { CWnd::OnKeyDown(nChar, nRepCnt, nFlags); }

void BindingsDialog::BeginCapture(int slot) {
  if (CaptureSlot != -1 || slot < 0 || slot >= kBindingSlots) return;
  // The timer comes first: if it cannot be had, the function leaves with the label, the buttons
  // and CaptureSlot unchanged.
  if (!SetTimer(kCaptureTimer, kCapturePeriodMs, nullptr)) return;
  CaptureSlot = slot;
  inputCaptured = false;
  SetDlgItemText(slotLabelIds[slot], slot < 7 ? "<--" : "-->");
  EnableBindingButtons(false);
  // A dialog that was never painted has no keyboard input yet; the capture needs it.
  StartKeyboardInput();
  CaptureJoystickCentres();
}

void BindingsDialog::OnTimer(UINT_PTR id) {
  BindingCode code = PollInputCode();
  // A WM_TIMER already queued when the timer is killed can still arrive; it finds no capture and
  // is ignored.
  if (CaptureSlot == -1) return;
  if (inputCaptured && KillTimer(id)) {
    const int slot = CaptureSlot;
    // Giving the input the slot already has is no refusal and skips the store. A real refusal
    // leaves the table alone, so the label set next shows the old name again.
    const bool refused = GetBinding(slot) != code && SetBindingIfUnique(slot, code) != 0;
    SetDlgItemText(slotLabelIds[slot], BindingCodeName(GetBinding(slot)).c_str());
    // Must run while CaptureSlot still holds the slot, since that picks the button to get the
    // focus.
    EnableBindingButtons(true);
    // Cleared before the message box below, whose own message loop can deliver further messages to
    // this dialog.
    CaptureSlot = -1;
    // A key bound to another control is refused (one input drives one control); the player is
    // told why instead of seeing the old key come back without a word.
    if (refused) {
      // A refusal means another slot holds the code, so the search ends inside the table. In set
      // 0, code 36 tried for slot 0 stops at slot 8, which is player 2.
      int other = 0;
      while (other < kBindingSlots && (other == slot || GetBinding(other) != code)) ++other;
      const std::string text = BindingCodeName(code) + " is already bound to another of player " +
                               std::to_string(other < 7 ? 1 : 2) +
                               "'s controls. Bind that control to another input first.";
      std::fprintf(stderr, "Settings: %s\n", text.c_str());
      ::MessageBoxA(GetSafeHwnd(), text.c_str(), "Settings", MB_OK);
    }
  }
}

void BindingsDialog::EnableBindingButtons(bool enable) {
  for (int id : bindingButtonIds)
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
  if (CWnd* button = GetDlgItem(kDefaultKeysButton)) button->EnableWindow(enable);
  // The focus goes back last because a disabled window cannot take it.
  if (enable && CaptureSlot != -1)
    if (CWnd* button = GetDlgItem(slotButtonIds[CaptureSlot])) button->SetFocus();
}

void BindingsDialog::RefreshBindingNames() {
  for (int slot = 0; slot < kBindingSlots; ++slot)
    SetDlgItemText(slotLabelIds[slot], BindingCodeName(GetBinding(slot)).c_str());
}

void BindingsDialog::ApplyLanguageTexts() {
  int column = LanguageColumn();
  SetWindowText(LoadText(titleTextIds[column]).c_str());
  // With column 0, control 1038 gets text 29. The labels in slotLabelIds have no row, so this loop
  // leaves the binding names alone.
  for (const CaptionRow* row = captionTable; row->controlId != -1; ++row)
    SetDlgItemText(row->controlId, LoadText(row->textIds[column]).c_str());
}
