// The whole game run headless on the made data set, a race session driven by the scripted user,
// every presented frame written as a PNG file; the tests then read the frames back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/game_loop.h"
#include "host/drivers/headless/headless.h"
#include "host/drivers/headless/headless_display.h"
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

// Runs the game in `folder` (the made data set written there first, and `options` as its
// config.dat) through the one-race route; returns the captured frames' file names in order.
inline std::vector<std::string> CaptureOneRaceSession(const std::string& folder, const ConfigBlock& options) {
  ResetWholeGame();
  std::vector<std::string> names;
  EXPECT_TRUE(WriteDataSet(folder));
  Bytes config = ConfigDatWith(options);
  TempFolder::Write(folder + "/config.dat", std::string(config.begin(), config.end()));
  const std::string captures = folder + "/captures";
  std::filesystem::create_directories(captures);
  std::string error;
  EXPECT_TRUE(HostStartInputScript(kOneRaceRoute, &error)) << error;
  HostSetSetting("DUNEX_CAPTURE_EVERY", "1");
  HostSetSetting("DUNEX_CAPTURE_FOLDER", captures);
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit&) {
  }
  HostSetSetting("DUNEX_CAPTURE_EVERY", "");
  HeadlessCatchExit(false);
  for (const auto& entry : std::filesystem::directory_iterator(captures)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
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
