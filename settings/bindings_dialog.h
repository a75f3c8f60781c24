// The bindings dialog: a button and a label per binding slot, "Default Keys", OK and Cancel.
// Clicking a slot's button starts its capture: a 100 ms timer polls the input until the user
// gives one, which is bound to the slot unless another slot holds it.
#pragma once
#include <span>

#include "host/dialog/dialog.h"
#include "settings/binding_table.h"

// A control whose text comes from the string table: its id and the text numbers of its caption
// in English, French, German and Italian. The table ends with a row of id -1.
struct CaptionRow {
  int controlId;
  int textIds[4];
};

extern const int bindingButtonIds[kBindingSlots];
extern const int slotButtonIds[kBindingSlots];
extern const int slotLabelIds[kBindingSlots];
extern const int titleTextIds[4];
extern const CaptionRow captionTable[];

constexpr int kDefaultKeysButton = 1038;
constexpr UINT_PTR kCaptureTimer = 1;
constexpr UINT kCapturePeriodMs = 100;

class BindingsDialog : public CDialog {
 public:
  BindingsDialog();

  int CaptureSlot;

  // Keystrokes the dialog manager would act on (Enter for OK, Escape for Cancel) wait for the
  // capture while one runs: they are bindable keys, read by the poll, and must not end the dialog.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange() override;
  std::span<const MessageMapEntry> GetMessageMap() const override;

  void OnPaint();
  HCURSOR OnQueryDragIcon();
  template <int Slot>
  void OnBindingButton() {
    BeginCapture(Slot);
  }
  void OnDefaultKeys();
  void OnTimer(UINT_PTR id);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  template <int Language>
  void OnLanguageButton() {
    SetLanguage(Language);
    ApplyLanguageTexts();
    RefreshBindingNames();
  }
  void OnClassicKeys();
  void OnGamePadKeys();

  void BeginCapture(int slot);
  void EnableBindingButtons(bool enable);
  void RefreshBindingNames();
  void ApplyLanguageTexts();

 private:
  HICON m_hIcon;
  // The keyboard input is made once, at the first paint or at the first capture if that comes
  // before any paint.
  bool keyboardInputStarted_ = false;
  void StartKeyboardInput();
};

// The label text of a binding code: its name, or "" for a code without one.
std::string BindingCodeName(BindingCode code);
