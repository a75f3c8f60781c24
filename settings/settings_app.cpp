/*
 * Runs the whole program as one modal dialog. The constructor hands over the resources before
 * main; InitInstance then loads the bindings, shows the dialog and saves on IDOK, and a failed
 * save becomes exit code 1.
 */
#include "settings/settings_app.h"

#include <cstdio>
#include <string>

#include "host/win/registry.h"
#include "settings/binding_table.h"
#include "settings/bindings_dialog.h"
#include "settings/input_capture.h"
#include "settings/resources.h"

SettingsApp theApp;

SettingsApp::SettingsApp() { HostUseResources(SettingsResources()); }

void ReportSaveFailure() {
  std::string reason = HostRegistryWriteError();
  std::string text = "The controls could not be saved in the registry (" +
                     (reason.empty() ? HostRegistryPath() : reason) + "). The game keeps the controls it had before.";
  std::fprintf(stderr, "Settings: %s\n", text.c_str());
  MessageBoxA(nullptr, text.c_str(), "Dunex Settings", MB_OK | MB_ICONEXCLAMATION);
}

BOOL SettingsApp::InitInstance() {
  saveFailed_ = false;
  CheckKeyboardType();
  Enable3dControlsStatic();
  LoadBindings();
  {
    BindingsDialog dialog;
    m_pMainWnd = &dialog;
    INT_PTR result = dialog.DoModal();
    // The dialog is destroyed at the end of this block, so the pointer must be cleared before
    // then.
    m_pMainWnd = nullptr;
    if (result == IDOK && !SaveBindings()) {
      saveFailed_ = true;
      ReportSaveFailure();
    }
  }
  ReleaseKeyboardInput();
  return FALSE;
}

int SettingsApp::ExitInstance() { return saveFailed_ ? 1 : 0; }
