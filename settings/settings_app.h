// The Settings application: loads the bindings, runs the bindings dialog and, on OK, saves them.
#pragma once
#include "host/dialog/dialog.h"

class SettingsApp : public CWinApp {
 public:
  SettingsApp();
  BOOL InitInstance() override;
  // 0, or 1 when the user's OK could not be saved.
  int ExitInstance() override;

  bool SaveFailed() const { return saveFailed_; }

 private:
  bool saveFailed_ = false;
};

extern SettingsApp theApp;

// Tells the user, after the dialog, that OK did not store the controls.
void ReportSaveFailure();
