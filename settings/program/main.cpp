// The Settings program's entry: a headless run takes its user's actions from the script that the
// setting DUNEX_DIALOG_SCRIPT names; then the application runs.
#include "host/dialog/dialog.h"
#include "host/dialog/dialog_script.h"
#include "settings/settings_app.h"

int main() {
  // The application object is a global, built before this runs.
  CWinApp* app = &theApp;
  if (!app) return 1;
  if (!HostStartDialogScriptFromSetting()) return 2;
  return AfxWinMain();
}
