// The Settings program's entry: starts the host's driver (live or headless); a headless run takes
// its user's actions from the script that the setting DUNEX_DIALOG_SCRIPT names; then the
// application runs.
#include "host/dialog/dialog.h"
#include "host/dialog/dialog_script.h"
#include "host/drivers/driver_choice.h"

int main() {
  // The application object (theApp, settings/settings_app.cpp) is a global, built before this runs.
  HostStartDriver();
  if (!HostStartDialogScriptFromSetting()) return 2;
  return AfxWinMain();
}
