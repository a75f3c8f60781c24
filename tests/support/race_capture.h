// The whole game run headless on the made data set, a race session driven by the scripted user,
// every presented frame written as a PNG file; the tests then read the frames back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/shell/game_loop.h"
#include "host/drivers/headless/headless.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/driver.h"
#include "host/win/input_script.h"
#include "host/win/modules.h"
#include "port/config_files.h"
#include "tests/fixtures/byte_writer.h"
#include "tests/fixtures/data_set.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/quit_route.h"
#include "tests/support/temp_folder.h"

// config.dat with these options and no track records, for the game to read at start.
inline Bytes ConfigDatWith(const ConfigBlock& options) {
  Bytes out;
  const int32_t* words = &options.rendererChoice;
  for (int i = 0; i < 9; ++i) Put32(out, static_cast<uint32_t>(words[i]));
  out.resize(kConfigDatSize, 0);
  return out;
}

// A run of the game through the one-race route: its exit status, the script's lines left
// untaken, and the captured frames' file names in order.
struct CapturedRun {
  int status = -1;
  size_t scriptLeft = 0;
  std::vector<std::string> frames;
};

// Runs the game in `folder` (the made data set written there first, and `options` as its
// config.dat) through the one-race route, every `every`-th presented frame captured (none for 0);
// `atPresent`, when given, is called at each present before its capture.
inline CapturedRun CaptureOneRaceRun(const std::string& folder, const ConfigBlock& options, int every = 1,
                                     const std::function<void()>& atPresent = nullptr) {
  ResetWholeGame();
  CapturedRun run;
  EXPECT_TRUE(WriteDataSet(folder));
  Bytes config = ConfigDatWith(options);
  TempFolder::Write(folder + "/config.dat", std::string(config.begin(), config.end()));
  const std::string captures = folder + "/captures";
  std::filesystem::create_directories(captures);
  std::string error;
  EXPECT_TRUE(HostStartInputScript(kOneRaceRoute, &error)) << error;
  HostSetSetting("DUNEX_CAPTURE_EVERY", every > 0 ? std::to_string(every) : "");
  HostSetSetting("DUNEX_CAPTURE_FOLDER", captures);
  if (atPresent) {
    HostDriver watcher;
    watcher.present = [atPresent](const RECT&) { atPresent(); };
    HostSetDriver(watcher);
  }
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit& e) {
    run.status = e.status;
  }
  if (atPresent) HostSetDriver(HostDriver{});
  HostSetSetting("DUNEX_CAPTURE_EVERY", "");
  run.scriptLeft = HostInputScriptLeft();
  HeadlessCatchExit(false);
  for (const auto& entry : std::filesystem::directory_iterator(captures)) run.frames.push_back(entry.path().string());
  std::sort(run.frames.begin(), run.frames.end());
  return run;
}

// Pixels of rows top..bottom - 1 (every pixel) that `test` picks.
template <typename Test>
int CountPixels(const HeadlessFrame& f, int top, int bottom, Test test) {
  int n = 0;
  for (int y = std::max(top, 0); y < bottom && y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) n += test(f.Pixel(x, y)) ? 1 : 0;
  return n;
}

inline int Red(uint32_t p) { return static_cast<int>(p >> 16 & 255); }
inline int Green(uint32_t p) { return static_cast<int>(p >> 8 & 255); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 255); }
