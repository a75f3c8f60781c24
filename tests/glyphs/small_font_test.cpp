// The small font as a player reads it: the play build's game, headless on the made data set, is
// driven into a timed-laps race once per rasteriser kind at one resolution; the scripted player
// opens the pause menu and answers the race-again box. The small font's pixels of the pause
// menu's items and of the box's YES and NO, on each 3D kind, must lie where the software kind
// puts them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/drivers/headless/headless_display.h"

namespace {

// 800 x 600: a scale of 2.5 across and 2.34 down, neither a whole number.
constexpr int kResolutionIndex = 4;
constexpr int kWidth = 800, kHeight = 600;
// A pixel is text when a channel that the panel's shading leaves nearly alone (it steps by 16 to
// 35 there) differs from the panel's by more than this; the text differs by 70 and more.
constexpr int kStandsOut = 55;

// Channels of a pixel and of the panel's middle colour, red first.
using Rgb = std::array<int, 3>;

std::string BinDir() {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  return bin ? bin : "";
}

bool Exists(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// config.dat: the kind and resolution chosen, filtering on as the game starts, lighting off.
std::string ConfigDat(int kind) {
  const int32_t words[9] = {kind, kResolutionIndex, 256, 184, 0, 2, 1, 50, 0};
  std::string bytes(999, '\0');
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(static_cast<uint32_t>(words[i]) >> (8 * b));
  return bytes;
}

// English; start, a new game, one player; the race session (the scripted player of the race
// chooses a timed-laps run, opens the pause menu, drives the race to its end and declines to
// race again); back at the pages, quit.
constexpr const char* kRoute =
    "frames 40\nclick 190 80\nframes 150\nclick 330 170\nframes 150\nclick 330 210\nframes 150\nclick 330 175\n"
    "await-not 640 480\nawait 640 480\nframes 150\nclick 50 404\nframes 150\nclick 275 240\n";

struct KindRun {
  std::string folder;
  std::map<std::string, std::string> stepFrames;  // what the script said -> the frame after it
};

// The shell line that makes the data set and the controls in `folder` (which holds route.txt and
// config.dat) and plays the route there.
std::string PlayCommand(const std::string& folder) {
  const std::string bin = BinDir();
  std::string c = "mkdir -p '" + folder + "/cap' && cd '" + folder + "' && ";
  c += "export DUNEX_DRIVER=headless DUNEX_REGISTRY=\"$PWD/registry.reg\" DUNEX_RUNTIME=\"$PWD/windows\" && ";
  c += "'" + bin + "/make-dataset' data > /dev/null && printf 'click 1\\n' > ok.txt && ";
  c += "DUNEX_DIALOG_SCRIPT=\"$PWD/ok.txt\" '" + bin + "/Settings' > /dev/null 2>&1 && ";
  c += "cp config.dat data/config.dat && cd data && ";
  // Only the first frame after each step is kept.
  c += "DUNEX_CAPTURE_EVERY=1000000 DUNEX_CAPTURE_FOLDER=\"$PWD/../cap\" DUNEX_INPUT_SCRIPT=\"$PWD/../route.txt\" ";
  c += "timeout 900 '" + bin + "/game' > ../out.txt 2> ../err.txt";
  return "(" + c + ")";
}

std::map<std::string, std::string> ReadSteps(const std::string& folder) {
  std::map<std::string, std::string> steps;
  std::ifstream in(folder + "/cap/steps.txt");
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    char name[32];
    std::snprintf(name, sizeof name, "frame%06d.png", std::atoi(line.substr(0, space).c_str()));
    steps.emplace(line.substr(space + 1), folder + "/cap/" + name);
  }
  return steps;
}

// The folder of the four kinds' runs: DUNEX_GLYPH_RUNS names one to keep (runs found there are
// taken again, for a look at the frames); else a temporary one, removed at the end.
struct RunsFolder {
  std::string path;
  bool kept = false;
  RunsFolder() {
    const char* keep = std::getenv("DUNEX_GLYPH_RUNS");
    kept = keep && *keep;
    path = kept ? keep : ::testing::TempDir() + "dunex_glyphs_" + std::to_string(::getpid());
  }
  ~RunsFolder() {
    if (!kept) (void)std::system(("rm -rf '" + path + "'").c_str());
  }
};

// The four kinds' runs, two at a time, made once for every test here.
const std::vector<KindRun>& Runs() {
  static RunsFolder top;
  static std::vector<KindRun> runs = [] {
    std::vector<KindRun> r(4);
    std::vector<std::string> plays;
    for (int kind = 0; kind < 4; ++kind) {
      r[kind].folder = top.path + "/kind" + std::to_string(kind);
      if (top.kept && ::access((r[kind].folder + "/cap/steps.txt").c_str(), R_OK) == 0) continue;
      std::string make = "rm -rf '" + r[kind].folder + "' && mkdir -p '" + r[kind].folder + "'";
      EXPECT_EQ(std::system(make.c_str()), 0);
      WriteFile(r[kind].folder + "/route.txt", kRoute);
      WriteFile(r[kind].folder + "/config.dat", ConfigDat(kind));
      plays.push_back(PlayCommand(r[kind].folder));
    }
    for (size_t i = 0; i < plays.size(); i += 2) {
      std::string both = plays[i];
      if (i + 1 < plays.size()) both = plays[i] + " & p=$!; " + plays[i + 1] + "; b=$?; wait $p; a=$?; exit $((a | b))";
      const std::string script = top.path + "/play" + std::to_string(i) + ".sh";
      WriteFile(script, both + "\n");
      EXPECT_EQ(std::system(("bash '" + script + "'").c_str()), 0);
    }
    for (KindRun& k : r) k.stepFrames = ReadSteps(k.folder);
    return r;
  }();
  return runs;
}

// A rectangle of the console's 320 x 256 screen.
struct ConsoleRect {
  int x0, y0, x1, y1;
};

// The text of the rectangle as a mask of console pixels: a console pixel is text when the screen
// pixel at its middle stands out from the panel behind it, the panel being the middle colour of
// the console pixels about it in its row (the kinds blend the font's colour with the panel each by
// its own rule, shade the panel each by its own (the 3Dfx board squares an untextured polygon's
// colour, so its panel darkens across a line), and round a texel's edges to screen pixels each its
// own way, so neither is compared).
// Only the rows of the lines of text are looked at: the panels' edges and shading bands lie
// between them, a pixel or two apart on each kind.
constexpr int kPanelReach = 8;  // console pixels each side: a word's strokes never fill that much
template <typename StandsOut>
std::vector<uint8_t> Mask(const HeadlessFrame& f, ConsoleRect r, int firstLine, int pitch, StandsOut standsOut) {
  std::vector<uint8_t> mask;
  auto channels = [&](int cx, int y) {
    const uint32_t p = f.Pixel((2 * cx + 1) * f.width / 640, y);
    return Rgb{static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255), static_cast<int>(p & 255)};
  };
  for (int cy = r.y0; cy < r.y1; ++cy) {
    // A line at y covers rows y - 3 to y + 3.
    if ((cy - firstLine + 3 + 4 * pitch) % pitch >= 7) continue;
    const int y = (2 * cy + 1) * f.height / 512;
    for (int cx = r.x0; cx < r.x1; ++cx) {
      Rgb middle;
      for (int c = 0; c < 3; ++c) {
        std::vector<int> around;
        for (int x = std::max(r.x0, cx - kPanelReach); x < std::min(r.x1, cx + kPanelReach + 1); ++x)
          around.push_back(channels(x, y)[c]);
        std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2), around.end());
        middle[c] = around[around.size() / 2];
      }
      mask.push_back(standsOut(channels(cx, y), middle));
    }
  }
  return mask;
}

struct Texts {
  const char* step;  // the script's line after which the frame shows them
  const char* what;
  ConsoleRect rect;
  int firstLine, pitch;  // y of the first line of text, and of each further one lower
  int leastInk;  // pixels of text the software kind draws there at least
  bool (*standsOut)(const Rgb& pixel, const Rgb& panel);
};
// The pause menu's items, centred on x 160 at y 108, 120, ... 168: brown on a cyan panel whose
// red runs across it; the first, the chosen one, pulses between brown and orange and is left
// out. The race-again box's YES and NO at y 136 and 146: grey and white on a blue panel.
const Texts kTexts[] = {
    {"the pause menu is open", "the pause menu's items", {104, 115, 216, 173}, 120, 12, 650,
     [](const Rgb& p, const Rgb& panel) { return panel[1] - p[1] > kStandsOut; }},
    {"not racing again", "the race-again box's YES and NO", {136, 131, 184, 151}, 136, 10, 40,
     [](const Rgb& p, const Rgb& panel) { return std::abs(p[2] - panel[2]) > kStandsOut || p[0] - panel[0] > kStandsOut; }},
};

// One test for the three kinds: CTest runs each test as a program of its own, and the four runs
// are the cost.
TEST(SmallFont, GlyphsOfEachThreeDKindLieWhereTheSoftwareKindPutsThem) {
  const std::string bin = BinDir();
  if (bin.empty() || !Exists(bin + "/game") || !Exists(bin + "/make-dataset") || !Exists(bin + "/Settings"))
    GTEST_SKIP() << "the programs are not built beside the tests";
  static const char* const kNames[] = {"software", "Direct3D", "PowerVR", "3Dfx"};
  const KindRun& software = Runs()[0];
  for (int kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kNames[kind]);
    const KindRun& hardware = Runs()[kind];
    for (const Texts& t : kTexts) {
      SCOPED_TRACE(t.what);
      auto s = software.stepFrames.find(t.step), h = hardware.stepFrames.find(t.step);
      ASSERT_NE(s, software.stepFrames.end()) << "the software kind's run never got there; " << software.folder;
      ASSERT_NE(h, hardware.stepFrames.end()) << "the run never got there; " << hardware.folder;
      HeadlessFrame sf, hf;
      ASSERT_TRUE(HeadlessReadPng(s->second, &sf)) << s->second;
      ASSERT_TRUE(HeadlessReadPng(h->second, &hf)) << h->second;
      ASSERT_EQ(sf.width, kWidth);
      ASSERT_EQ(hf.width, kWidth);
      ASSERT_EQ(hf.height, kHeight);
      const std::vector<uint8_t> sm = Mask(sf, t.rect, t.firstLine, t.pitch, t.standsOut),
                                 hm = Mask(hf, t.rect, t.firstLine, t.pitch, t.standsOut);
      int ink = 0, differ = 0;
      for (size_t i = 0; i < sm.size(); ++i) {
        ink += sm[i];
        differ += sm[i] != hm[i];
      }
      ASSERT_GT(ink, t.leastInk) << "no text found in the software kind's frame " << s->second;
      // Measured: 2% of the pause menu's text pixels and 1 of the box's 77 differ (where the
      // kinds round a texel's edge to the screen); with the glyphs drawn as fragments 83% to 93%.
      EXPECT_LT(differ, ink / 10) << differ << " of " << ink << " text pixels differ: " << s->second << " against "
                                  << h->second << " (DUNEX_GLYPH_RUNS keeps the frames)";
    }
  }
}

}  // namespace
