// A clean game state for the port tests, a module folder of their own into which the recording
// back-end is installed under the back-end file names, and access to what it recorded.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/drivers/headless/headless.h"
#include "host/win/modules.h"
#include "platform/app_shell.h"
#include "platform/d3d_device.h"
#include "platform/fatal_errors.h"
#include "platform/display.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "tests/port/recording_backend/recording_backend.h"
#include "tests/support/game_devices.h"

// The test's own hold on an installed back-end library, through which it reads the recording.
struct RecordingBackend {
  HMODULE module = nullptr;
  std::string Log() const { return reinterpret_cast<RecordingLogFn>(GetProcAddress(module, "RecordingLog"))(); }
  std::string Packets() const {
    return reinterpret_cast<RecordingPacketsFn>(GetProcAddress(module, "RecordingPackets"))();
  }
  void Clear() const { reinterpret_cast<RecordingClearFn>(GetProcAddress(module, "RecordingClear"))(); }
  void SetAnswer(const char* name, int32_t value) const {
    reinterpret_cast<RecordingSetAnswerFn>(GetProcAddress(module, "RecordingSetAnswer"))(name, value);
  }
  const RecordingInitArgs& Init() const {
    return *reinterpret_cast<RecordingInitArgsFn>(GetProcAddress(module, "RecordingInitArgsOf"))();
  }
};

class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseGameDevices();
    HeadlessReset(1000);
    HeadlessCatchExit();
    HostClearSettings();
    ResetAppShellState();
    ResetConfigState();
    ResetFatalErrorState();
    ResetRendererState();
    ResetConsoleGraphicsState();
    ResetInputMappingState();
    ResetFrameTimingState();
    PacketArenaReset();
    d3dDevice = nullptr;
    d3dChosenDevice = nullptr;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string clean;
    for (char c : std::string(info->test_suite_name()) + "_" + info->name()) clean += (c == '/') ? '_' : c;
    folder = ::testing::TempDir() + "dunex_port_" + std::to_string(::getpid()) + "_" + clean;
    ::mkdir(folder.c_str(), 0755);
    HostSetSetting("DUNEX_MODULES", folder);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    savedCwd = cwd;
    ASSERT_EQ(::chdir(folder.c_str()), 0);  // debug.txt of a fatal error lands here
    UseOwnHostFiles(folder);
    // What WinMain and GameMain have brought up when the port layer runs.
    BringUpDisplay();
    BringUpInput();
    BringUpVideoMemory();
  }

  void TearDown() override {
    ResetRendererState();
    ReleaseGameDevices();
    for (HMODULE m : held) FreeLibrary(m);
    held.clear();
    HeadlessCatchExit(false);
    ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
  }

  // Puts the library `variant` (e.g. "recording_backend_no_DrawLineGouraud") into the module folder
  // as `dllName` ("swraster.dll").
  void Install(const std::string& dllName, const std::string& variant) {
    std::string stem = dllName.substr(0, dllName.size() - 4);
    std::string link = folder + "/" + stem + ".so";
    // A copy, not a link: each name is then a library of its own, with its own recording.
    std::filesystem::copy_file(BinFolder() + "/" + variant + ".so", link,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Installs the whole recording back-end as `dllName` and holds it, cleared.
  RecordingBackend InstallRecording(const std::string& dllName, const std::string& variant = "recording_backend") {
    Install(dllName, variant);
    RecordingBackend backend;
    backend.module = LoadLibraryA(dllName.c_str());
    EXPECT_NE(backend.module, nullptr) << dllName;
    if (backend.module) {
      held.push_back(backend.module);
      backend.Clear();
    }
    return backend;
  }

  static std::string BinFolder() {
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.rfind('/'));
  }

  std::string ReadDebugText() {
    FILE* f = std::fopen((folder + "/debug.txt").c_str(), "r");
    if (!f) return "";
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
  }

  std::string folder;
  std::string savedCwd;
  std::vector<HMODULE> held;
};
