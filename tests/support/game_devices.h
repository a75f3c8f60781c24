// The devices that WinMain brings up before the game takes over, for tests that call the game's
// code directly: the window, DirectDraw and the 640 x 480 x 16 display, DirectInput with keyboard,
// mouse and the joysticks scripted so far, and the emulated video memory as GameMain takes it.
// Each step is the platform's own code, in WinMain's order; ReleaseGameDevices undoes them all.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "host/drivers/headless/headless.h"
#include "host/win/settings.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/input_devices.h"
#include "port/video_memory.h"

// The host files of one test: its window list (so no other program's test sees its windows as a
// running copy) and its registry in `folder`, and the built-in machine.
inline void UseOwnHostFiles(const std::string& folder) {
  HostSetSetting("DUNEX_RUNTIME", folder + "/runtime");
  HostSetSetting("DUNEX_REGISTRY", folder + "/registry");
  HostSetSetting("DUNEX_MACHINE_PROFILE", "");
}

// The start of WinMain: the window class, the temporary window, the drivers, the first driver.
inline void StartDisplayShell() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ExWindowProc;
  wc.lpszClassName = kBlankName;
  ASSERT_TRUE(RegisterClassA(&wc));
  ExCreateTempWindow();
  ExEnumDrivers();
  ExDestroyTempWindow();
  currentDriver = driverList;
  ASSERT_NE(currentDriver, nullptr);
}

// The shell, then the default video mode (640 x 480 x 16, system memory) full screen or in a
// window; the program has the focus.
inline void BringUpDisplay(bool fullScreen = true) {
  StartDisplayShell();
  SetDefaultVideoMode();
  fullScreenMode = fullScreen ? 1 : 0;
  ASSERT_EQ(ExSetVideoMode(), S_OK);
  HeadlessActivate(true);
  appActive = 1;
}

// DirectInput: keyboard, mouse and the joysticks the host has now (script them with
// HostJoystickSet first). Needs the main window of BringUpDisplay.
inline void BringUpInput() {
  ASSERT_EQ(ExInputOpen(), S_OK);
  ASSERT_EQ(ExEnumJoysticks(), S_OK);
}

// The Vram and WorkSpace surfaces and the addresses the game keeps of them, as GameMain takes them.
// Needs the DirectDraw objects of BringUpDisplay.
inline void BringUpVideoMemory() {
  CreateVramSurface();
  CreateWorkSpaceSurface();
  DDSURFACEDESC d{};
  ASSERT_EQ(LockVram(&d), 1);
  vramPixels = static_cast<uint16_t*>(d.lpSurface);
  UnlockVram();
  ASSERT_EQ(LockWorkSpace(&d), 1);
  workSpacePixels = static_cast<uint16_t*>(d.lpSurface);
  workSpacePage2 = workSpacePixels + kWorkSpacePitch / 2 * 960;  // row 960: picture page 2
  UnlockWorkSpace();
}

// Releases what the bring-up made: surfaces, input devices, display and DirectDraw objects.
inline void ReleaseGameDevices() {
  ResetVideoMemoryState();
  ResetInputState();
  ResetDisplayState();
}
