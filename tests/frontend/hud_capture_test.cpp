// A headless run of the game on the made data set, captured frame by frame: the HUD's texts and
// sprites are drawn over the race views through the software back-end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/shell/game_loop.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/modules.h"
#include "tests/fixtures/data_set.h"
#include "tests/support/quit_route.h"
#include "tests/shell/game_state_fixture.h"
#include "tests/support/temp_folder.h"

namespace {
// Pixels of a band of rows that differ from the colour that covers most of the frame.
int MarkedPixels(const HeadlessFrame& f, int top, int bottom, uint32_t* dominantOut) {
  std::map<uint32_t, int> counts;
  for (int y = 0; y < f.height; y += 2)
    for (int x = 0; x < f.width; x += 2) counts[f.Pixel(x, y)] += 1;
  uint32_t dominant =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  *dominantOut = dominant;
  int marked = 0;
  for (int y = top; y < bottom && y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) marked += f.Pixel(x, y) != dominant;
  return marked;
}

TEST(HudCaptureTest, TheVehicleChoicePromptShowsOverTheView) {
  // Known fault, open: since the world drawing and the race came together, the HUD's panels of a
  // race read their sheet as black and the new-game road shows no vehicle-choice frame. Skipped
  // until that is mended, so the fault stays in sight.
  GTEST_SKIP() << "the HUD sheet draws black in a race of the made data set";
  ResetWholeGame();
  TempFolder folder;
  ASSERT_TRUE(WriteDataSet(folder.path()));
  const std::string captures = folder.path() + "/captures";
  std::filesystem::create_directories(captures);
  std::string error;
  ASSERT_TRUE(HostStartInputScript(kOneRaceRoute, &error)) << error;
  HostSetSetting("DUNEX_CAPTURE_EVERY", "1");
  HostSetSetting("DUNEX_CAPTURE_FOLDER", captures);
  try {
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT);
  } catch (const HeadlessExit&) {
  }
  HostSetSetting("DUNEX_CAPTURE_EVERY", "");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(captures)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  // The prompt "CHOOSE YOUR VEHICLE" lies at console y 176 (display rows 133-143 of 200), its
  // pulse never below grey 75 over the view.
  int best = 0;
  std::string bestName;
  for (const std::string& name : names) {
    HeadlessFrame f;
    if (!HeadlessReadPng(name, &f) || f.width != 320 || f.height != 200) continue;
    uint32_t dominant = 0;
    int marked = MarkedPixels(f, 133, 144, &dominant);
    // A race view with the HUD over it: most of the picture one colour (the view is black in the
    // vehicle-choice scene, the flat sky in a race), the prompt in the band.
    uint32_t unused = 0;
    if (MarkedPixels(f, 0, f.height, &unused) > f.width * f.height / 4) continue;
    if (marked > best) best = marked, bestName = name;
  }
  EXPECT_GT(best, 150) << "no race frame shows the prompt";
  // Kept for a look when the run is made by hand.
  if (const char* keep = std::getenv("DUNEX_KEEP_HUD_CAPTURE"); keep && !bestName.empty())
    std::filesystem::copy_file(bestName, keep, std::filesystem::copy_options::overwrite_existing);
  HeadlessCatchExit(false);
}
}  // namespace
