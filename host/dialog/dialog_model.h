// The running dialog as drivers and tests see it: the table of its controls with their places,
// texts and states, and the user's actions on it. The headless driver's tests click, press keys
// (host/drivers/headless/headless.h) and let timers fall due (the virtual clock), then read the
// texts back; a live driver draws the same table in a real window and turns the mouse into
// HostDialogClick.
#pragma once
#include <string>
#include <vector>

#include "host/dialog/dialog.h"

struct HostDialogControl {
  int id;
  HostControlKind kind;
  RECT units;   // place in dialog units
  RECT pixels;  // place in the client area, pixels
  std::string text;
  bool enabled;
  bool focused;
  bool tabStop;
};

struct HostDialogView {
  bool present = false;
  std::string title;
  int width = 0, height = 0;  // client area, pixels
  bool iconic = false;
  std::vector<HostDialogControl> controls;  // template order
};

// The active dialog (HostActiveDialog) as it stands now.
HostDialogView HostDialogSnapshot();
// Text of control `id` of the active dialog ("" when there is none).
std::string HostDialogText(int id);
bool HostDialogEnabled(int id);
// Id of the control with the keyboard focus; 0 when the dialog itself has it, -1 otherwise.
int HostDialogFocus();
std::string HostDialogTitle();
// A mouse click on button `id` of the active dialog (see CDialog::Click).
bool HostDialogClick(int id);
// Handles every message that waits now (and timers due now) as the dialog's loop would, for a
// dialog made with Create; returns how many were handled.
int HostDialogPump();
