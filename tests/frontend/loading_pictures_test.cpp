// The made data set's loading pictures say what they stand for: the pictures as the data set holds
// them, and the whole game headless on the made data set through a race chosen in the front-end
// scene, whose loading picture, as presented, shows its track's name. That frame is kept as a
// picture (build/<config>/captures/loading).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "host/win/window.h"
#include "tests/fixtures/host_font_text.h"
#include "tests/fixtures/loading_pictures.h"
#include "tests/support/default_controls.h"
#include "tests/support/race_capture.h"

namespace {
constexpr uint16_t kWhite = 0x7FFF;

std::string CaptureFolder() {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  const std::string folder = std::string(bin ? bin : ".") + "/../captures/loading";
  std::filesystem::create_directories(folder);
  return folder;
}

// The share of the first line's glyph pixels (the picture's, at the places they take in the
// frame, which shows the picture over its whole size) that the frame shows white, and of the
// pixels about them in the line's band that it shows in the picture's dark ground.
struct TitleMatch {
  double ink = 0, ground = 0;
};
TitleMatch MatchTitle(const HeadlessFrame& f, int width, int height, const std::vector<std::string>& words) {
  const WordsLine at = WordsLineAt(width, height, words, 0);
  std::vector<bool> ink(static_cast<size_t>(width) * height, false);
  DrawHostFontText(at.x, at.y, words[0], at.scale, [&](int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < height) ink[static_cast<size_t>(y) * width + x] = true;
  });
  int inkSeen = 0, inkAll = 0, groundSeen = 0, groundAll = 0;
  // Glyph pixel centres of the line's band, a glyph pixel apart.
  for (int y = at.y + at.scale / 2; y < at.y + 7 * at.scale; y += at.scale)
    for (int x = at.x + at.scale / 2; x < width - at.x; x += at.scale) {
      const uint32_t p = f.Pixel(x * f.width / width, y * f.height / height);
      const bool white = Red(p) > 220 && Green(p) > 220 && Blue(p) > 220;
      const bool dark = Red(p) < 80 && Green(p) < 80 && Blue(p) < 120;
      if (ink[static_cast<size_t>(y) * width + x])
        ++inkAll, inkSeen += white ? 1 : 0;
      else
        ++groundAll, groundSeen += dark ? 1 : 0;
    }
  return {inkAll ? static_cast<double>(inkSeen) / inkAll : 0, groundAll ? static_cast<double>(groundSeen) / groundAll : 0};
}

TEST(LoadingPictureTest, EachPictureOfTheDataSetSaysWhatItStandsFor) {
  // A picture's first line in its place: white where the words' glyphs are, ground about them.
  struct Case {
    std::vector<std::string> words, expected;
  } cases[] = {
      {TrackLoadingWords(0), {"TRACK 1", "LOADING"}},
      {TrackLoadingWords(13), {"TRACK 14", "LOADING"}},
      {TrackLoadingWords(16), {"DUNEX", "FRONT END"}},
      {VehicleLoadingWords(3), {"DUNEX 4", "LOADING"}},
      {GameLoadingWords(), {"DUNEX", "LOADING"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.words, c.expected);
    for (const auto [w, h] : {std::pair{640, 480}, std::pair{320, 256}}) {
      const Bytes pixels = MakeWordsPicture(w, h, c.words, 1);
      ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 2));
      HeadlessFrame f;
      f.width = w, f.height = h;
      f.rgb.resize(static_cast<size_t>(w * h * 3));
      for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
        const uint16_t v = static_cast<uint16_t>(pixels[2 * i] | pixels[2 * i + 1] << 8);
        f.rgb[3 * i] = static_cast<uint8_t>((v & 31) << 3);
        f.rgb[3 * i + 1] = static_cast<uint8_t>((v >> 5 & 31) << 3);
        f.rgb[3 * i + 2] = static_cast<uint8_t>((v >> 10 & 31) << 3);
      }
      const TitleMatch m = MatchTitle(f, w, h, c.words);
      EXPECT_EQ(m.ink, 1.0) << c.words[0] << " " << w;
      EXPECT_EQ(m.ground, 1.0) << c.words[0] << " " << w;
      // The words fill a good part of the picture's width: read at a glance.
      const WordsLine at = WordsLineAt(w, h, c.words, 0);
      EXPECT_GE(HostFontInkWidth(c.words[0], at.scale), w / 3) << c.words[0];
      EXPECT_LE(HostFontInkWidth(c.words[0], at.scale), w) << c.words[0];
      EXPECT_EQ(static_cast<uint16_t>(pixels[2 * (static_cast<size_t>(at.y + at.scale / 2) * w + at.x + at.scale / 2)] |
                                      pixels[2 * (static_cast<size_t>(at.y + at.scale / 2) * w + at.x + at.scale / 2) + 1] << 8),
                kWhite)
          << "the first glyph's top-left pixel of " << c.words[0];
    }
  }
}

TEST(LoadingPictureTest, TheLoadingPictureOfARaceChosenInTheSceneShowsItsTrack) {
  TempFolder folder;
  // The scripted player chooses track 13 (the game's "TRACK 14") in the scene; the run is left as
  // soon as its loading picture has been presented.
  ASSERT_TRUE(SaveDefaultControls(folder.path() + "/registry.reg", folder.path()));
  const std::vector<std::string> words = TrackLoadingWords(13);
  bool found = false;
  HeadlessFrame shown;
  TitleMatch best;
  CaptureOneRaceRun(folder.path(), kDefaultConfig, 0, [&] {
    HeadlessFrame f;
    if (found || !HeadlessGetFrame(&f)) return;
    const TitleMatch m = MatchTitle(f, 640, 480, words);
    if (m.ink + m.ground > best.ink + best.ground) best = m;
    if (m.ink > 0.95 && m.ground > 0.95) {
      found = true;
      shown = f;
      HeadlessClose(GetActiveWindow());
    }
  });
  EXPECT_TRUE(found) << "no frame showed \"" << words[0] << "\": best " << best.ink << " of its glyphs, " << best.ground
                     << " of the ground about them";
  if (found) HeadlessWritePng(CaptureFolder() + "/track14_loading.png", shown);
}
}  // namespace
