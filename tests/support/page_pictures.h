// The front end's pages as the made data set draws them: its own pictures (page backgrounds,
// overlays, flag sheets, the page font) and checks of a captured 640 x 480 frame against them,
// pixel for pixel.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/frontend/front_end_layout.h"
#include "host/drivers/headless/headless_display.h"
#include "tests/fixtures/frontend_data.h"

namespace page_pictures {
using Picture = std::vector<uint16_t>;     // 640 x 480 pixels of 15-bit colour, red in the low bits
inline constexpr uint16_t kKey = 31 << 5;  // the overlays' colour key

// A picture of the language folder (0 English ... 5 Portuguese) or of grabs.
inline Picture Load(const std::string& name, int language) {
  const Bytes bytes = MakeFrontEndPicture(name, language);
  Picture p(640 * 480, 0);
  for (size_t i = 0; i < p.size() && 2 * i + 1 < bytes.size(); ++i)
    p[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return p;
}

// The overlay area's half (0 overlay.grb, 1 overlay2.grb) of a language, made once.
inline const Picture& Overlay(int half, int language) {
  static std::map<std::pair<int, int>, Picture> made;
  auto at = made.find({half, language});
  if (at == made.end())
    at = made.emplace(std::pair{half, language}, Load(half ? "overlay2.grb" : "overlay.grb", language)).first;
  return at->second;
}

inline uint16_t At(const Picture& p, int x, int y) {
  return x >= 0 && x < 640 && y >= 0 && y < 480 ? p[static_cast<size_t>(y) * 640 + x] : 0;
}

// A captured pixel shows a 15-bit colour when its three channels keep its five bits.
inline bool Shows(uint32_t rgb, uint16_t c) {
  return (rgb >> 19 & 31) == (c & 31u) && (rgb >> 11 & 31) == (c >> 5 & 31u) && (rgb >> 3 & 31) == (c >> 10 & 31u);
}

// Pixels of a rectangle that do not show what `want` gives.
inline int Mismatches(const HeadlessFrame& f, int x, int y, int w, int h,
                      const std::function<uint16_t(int, int)>& want) {
  int bad = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) bad += Shows(f.Pixel(i, j), want(i, j)) ? 0 : 1;
  return bad;
}

inline int PictureMismatches(const HeadlessFrame& f, const Picture& page, int x, int y, int w, int h) {
  return Mismatches(f, x, y, w, h, [&](int i, int j) { return At(page, i, j); });
}

// A keyed piece of an overlay picture drawn at (x, y) over the page.
inline int KeyedMismatches(const HeadlessFrame& f, const Picture& page, const Picture& overlay, int sx, int sy, int x,
                           int y, int w, int h) {
  return Mismatches(f, x, y, w, h, [&](int i, int j) {
    const uint16_t o = At(overlay, sx + i - x, sy + j - y);
    return o != kKey ? o : At(page, i, j);
  });
}

// The highlight `n` of the front end's table, over the page.
inline int HighlightMismatches(const HeadlessFrame& f, const Picture& page, int n, int language) {
  const Highlight& h = front_end_layout::kHighlights[n];
  const int half = h.source.y >= 480 ? 1 : 0;
  return KeyedMismatches(f, page, Overlay(half, language), h.source.x, h.source.y - 480 * half, h.x, h.y,
                         h.source.width, h.source.height);
}

// The back button at rest, its first cell.
inline int BackButtonMismatches(const HeadlessFrame& f, const Picture& page, int language) {
  const front_end_layout::ButtonFrames& b = front_end_layout::kBackFrames;
  const GlyphRect& cell = b.frames[0];
  return KeyedMismatches(f, page, Overlay(1, language), cell.x, cell.y + 960, b.destination.x, b.destination.y,
                         cell.width, cell.height);
}

// A text of the page font drawn at (x, y) in the tint (red, green, blue): the pixels of its area
// that show the tinted ink are exactly those its glyphs cover (x -1 centres it). -1 when the text
// has no ink.
inline int TextMismatches(const HeadlessFrame& f, int x, int y, const std::string& text, int red, int green, int blue) {
  static const Picture font = Load("grabs\\font.grb", 0);
  if (x == -1) x = 320 - MenuTextWidth(text.c_str(), 0) / 2;
  auto tint = [](int factor) { return static_cast<uint16_t>(static_cast<int>(31 * (factor / 256.0)) & 31); };
  const uint16_t ink = static_cast<uint16_t>(tint(red) | tint(green) << 5 | tint(blue) << 10);
  std::vector<uint8_t> mask(640 * 480, 0);
  int pen = x, bottom = y;
  for (unsigned char c : text) {
    if (c < kPageFontFirst || c > kPageFontLast) {
      pen += 8;
      continue;
    }
    const GlyphRect& g = pageFontGlyphs[c - kPageFontFirst];
    for (int j = 0; j < g.height; ++j)
      for (int i = 0; i < g.width; ++i)
        if (At(font, g.x + i, g.y + j) != 0 && pen + i < 640 && y + j < 480) mask[(y + j) * 640 + pen + i] = 1;
    pen += g.width + 1;
    bottom = std::max(bottom, y + g.height);
  }
  int bad = 0, inked = 0;
  for (int j = y; j < bottom; ++j)
    for (int i = x; i < pen && i < 640; ++i) {
      const bool shown = Shows(f.Pixel(i, j), ink);
      inked += mask[j * 640 + i];
      bad += shown != (mask[j * 640 + i] != 0) ? 1 : 0;
    }
  return inked > 0 ? bad : -1;
}

// The flag of hotspot n shows frame k of its sheet: the frame number, or -1 for none. `width`
// columns from its left are compared (the language's name is written over the right of one).
inline int FlagFrameShown(const HeadlessFrame& f, int n, int width = 640) {
  static const char* const kSheets[6] = {"grabs\\flag00.grb", "grabs\\flag02.grb", "grabs\\flag01.grb",
                                         "grabs\\flag03.grb", "grabs\\flag04.grb", "grabs\\flag05.grb"};
  const Picture sheet = Load(kSheets[n], 0);
  const GlyphRect& a = front_end_layout::kFlagAreas[n];
  for (int k = 0; k < 8; ++k) {
    const GlyphRect& frame = front_end_layout::kFlagFrames[n].frames[k];
    const int sy = frame.y - 480 * n;
    if (Mismatches(f, a.x, a.y, std::min<int>(a.width, width), a.height,
                   [&](int i, int j) { return At(sheet, frame.x + i - a.x, sy + j - a.y); }) == 0)
      return k;
  }
  return -1;
}

// The page's own picture where nothing is drawn over it: the title band and the corner that
// names the language folder it came from.
inline int BackgroundMismatches(const HeadlessFrame& f, const Picture& page) {
  return PictureMismatches(f, page, 0, 0, 640, 30) + PictureMismatches(f, page, 540, 440, 100, 40);
}
}  // namespace page_pictures
