/*
 * Draws a dialog with an SDL renderer from plain fills, lines and a bitmap font, and tells which
 * button lies under a point. HostSdlPaintDialog clears the picture and draws the controls in list
 * order, each clipped to its own rectangle; presenting the result is left to the caller. Texts
 * lose their & marks, and block texts are then wrapped. All glyphs come from one cached texture
 * that belongs to a single renderer and is rebuilt when another one is used.
 */
#include "host/drivers/sdl/dialog_painter.h"

#include <algorithm>

#include "host/drivers/sdl/bitmap_font.h"

namespace {
struct Colour {
  Uint8 r, g, b;
};
constexpr Colour kFace{0xC0, 0xC0, 0xC0};
constexpr Colour kHighlight{0xFF, 0xFF, 0xFF};
constexpr Colour kShadow{0x80, 0x80, 0x80};
constexpr Colour kDark{0x00, 0x00, 0x00};
constexpr Colour kText{0x00, 0x00, 0x00};
// From space (0x20) to ~ (0x7E): 126 - 32 + 1 = 95.
constexpr int kGlyphs = 95;
constexpr int kLineHeight = 13;  // the dialog font's height in pixels

// The glyphs as one white texture, tinted when drawn.
SDL_Renderer* atlasOwner = nullptr;
SDL_Texture* atlas = nullptr;

// Builds the texture on first use or for a new renderer. Null means SDL failed; as atlas is then
// null too, the next call tries again.
SDL_Texture* Atlas(SDL_Renderer* r) {
  if (atlas && atlasOwner == r) return atlas;
  HostSdlReleaseDialogPainter();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kGlyphs * kHostFontAdvance, kHostFontHeight, 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  // Starts fully transparent, so with blending only the glyph dots show and the background stays.
  SDL_FillRect(s, nullptr, 0);
  for (int g = 0; g < kGlyphs; ++g) {
    const auto& rows = HostFontGlyph(static_cast<char>(' ' + g));
    for (int y = 0; y < kHostFontHeight; ++y)
      for (int x = 0; x < kHostFontWidth; ++x)
        if (rows[y] & (0x10 >> x)) {
          // The pitch counts bytes, so the row offset is added before the cast to 32-bit pixels.
          auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
          // White, because the colour set when drawing multiplies the texture: white times the
          // text colour gives exactly that colour.
          row[g * kHostFontAdvance + x] = 0xFFFFFFFFu;
        }
  }
  atlas = SDL_CreateTextureFromSurface(r, s);
  SDL_FreeSurface(s);
  if (atlas) SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
  atlasOwner = r;
  return atlas;
}

void SetColour(SDL_Renderer* r, Colour c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 0xFF); }

void Fill(SDL_Renderer* r, const RECT& rc, Colour c) {
  SetColour(r, c);
  // RECT's right and bottom lie just outside the area, so the differences are the width and
  // height.
  SDL_Rect s{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
  SDL_RenderFillRect(r, &s);
}

void Line(SDL_Renderer* r, int x1, int y1, int x2, int y2, Colour c) {
  SetColour(r, c);
  SDL_RenderDrawLine(r, x1, y1, x2, y2);
}

// A 3-D edge: `topLeft` along the top and left, `bottomRight` along the bottom and right.
void Edge(SDL_Renderer* r, const RECT& rc, Colour topLeft, Colour bottomRight) {
  // SDL draws both end points of a line, hence the - 1 on the far sides: a RECT from 0 to 10 is
  // edged at 0 and 9. The bottom and right lines come last and take the corners they share with
  // the others.
  Line(r, rc.left, rc.top, rc.right - 1, rc.top, topLeft);
  Line(r, rc.left, rc.top, rc.left, rc.bottom - 1, topLeft);
  Line(r, rc.left, rc.bottom - 1, rc.right - 1, rc.bottom - 1, bottomRight);
  Line(r, rc.right - 1, rc.top, rc.right - 1, rc.bottom - 1, bottomRight);
}

RECT Inset(const RECT& rc, int by) { return RECT{rc.left + by, rc.top + by, rc.right - by, rc.bottom - by}; }

void Text(SDL_Renderer* r, int x, int y, const std::string& line, Colour c) {
  SDL_Texture* t = Atlas(r);
  if (!t) return;
  SDL_SetTextureColorMod(t, c.r, c.g, c.b);
  // The glyphs sit 2 rows down in the font's line.
  y += 2;
  for (char ch : line) {
    unsigned char u = static_cast<unsigned char>(ch);
    // The unsigned value keeps bytes above 0x7F from giving a negative index; they are shown as
    // '?'. 'A' is glyph 33, which starts at column 198 of the texture.
    int g = (u < 0x20 || u > 0x7E) ? '?' - ' ' : u - ' ';
    SDL_Rect src{g * kHostFontAdvance, 0, kHostFontAdvance, kHostFontHeight};
    SDL_Rect dst{x, y, kHostFontAdvance, kHostFontHeight};
    SDL_RenderCopy(r, t, &src, &dst);
    x += kHostFontAdvance;
  }
}

// Text that a disabled control shows: grey with a white shadow, as engraved.
void TextState(SDL_Renderer* r, int x, int y, const std::string& line, bool enabled) {
  if (enabled) {
    Text(r, x, y, line, kText);
    return;
  }
  // The white copy goes first, one pixel down and right, so the grey text covers it where they
  // overlap.
  Text(r, x + 1, y + 1, line, kHighlight);
  Text(r, x, y, line, kShadow);
}

enum class Align { Left, Centre, Right };

void TextBlock(SDL_Renderer* r, const RECT& rc, const std::string& text, Align align, bool enabled, bool middle) {
  // The & marks are removed before wrapping, so they don't count towards a line's width.
  std::vector<std::string> lines = HostSdlWrapText(HostSdlShownText(text), rc.right - rc.left);
  int height = static_cast<int>(lines.size()) * kLineHeight;
  // One line of 13 pixels in an area 21 high starts (21 - 13) / 2 = 4 pixels down.
  int y = middle ? rc.top + (rc.bottom - rc.top - height) / 2 : rc.top;
  for (const std::string& line : lines) {
    int w = HostFontTextWidth(line);
    int x = align == Align::Left ? rc.left : align == Align::Right ? rc.right - w : rc.left + (rc.right - rc.left - w) / 2;
    TextState(r, x, y, line, enabled);
    y += kLineHeight;
  }
}

void FocusRect(SDL_Renderer* r, const RECT& rc) {
  SetColour(r, kDark);
  // Every second pixel is set, which gives a dotted frame.
  for (int x = rc.left; x < rc.right; x += 2) {
    SDL_RenderDrawPoint(r, x, rc.top);
    SDL_RenderDrawPoint(r, x, rc.bottom - 1);
  }
  for (int y = rc.top; y < rc.bottom; y += 2) {
    SDL_RenderDrawPoint(r, rc.left, y);
    SDL_RenderDrawPoint(r, rc.right - 1, y);
  }
}

void Button(SDL_Renderer* r, const HostDialogControl& c, bool pressed) {
  RECT rc = c.pixels;
  Fill(r, rc, kFace);
  // The default button has a black frame around it.
  if (c.kind == HostControlKind::DefPushButton) {
    Edge(r, rc, kDark, kDark);
    // Moves the 3-D edges inside the black frame, which they would otherwise paint over.
    rc = Inset(rc, 1);
  }
  // Pressed, the dark edge moves to the top left and the light one to the bottom right, so the
  // button looks sunken.
  if (pressed) {
    Edge(r, rc, kDark, kHighlight);
    Edge(r, Inset(rc, 1), kShadow, kFace);
  } else {
    Edge(r, rc, kHighlight, kDark);
    Edge(r, Inset(rc, 1), kFace, kShadow);
  }
  RECT textArea = Inset(rc, 2);
  // The text moves one pixel with the press; the focus frame is placed from rc and stays.
  if (pressed) textArea = RECT{textArea.left + 1, textArea.top + 1, textArea.right + 1, textArea.bottom + 1};
  TextBlock(r, textArea, c.text, Align::Centre, c.enabled, true);
  if (c.focused) FocusRect(r, Inset(rc, 3));
}

void GroupBox(SDL_Renderer* r, const HostDialogControl& c) {
  RECT rc = c.pixels;
  // The frame's top lies 13 / 2 = 6 pixels down, so it runs through the middle of the caption.
  RECT frame{rc.left, rc.top + kLineHeight / 2, rc.right, rc.bottom};
  // An etched frame: a grey line with a white one beside it.
  Edge(r, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}, kHighlight, kHighlight);
  // Drawn after the white frame and one pixel up and left of it, so grey wins where the two cross.
  Edge(r, RECT{frame.left, frame.top, frame.right - 1, frame.bottom - 1}, kShadow, kShadow);
  std::string text = HostSdlShownText(c.text);
  if (text.empty()) return;
  int w = std::min(HostFontTextWidth(text), static_cast<int>(rc.right - rc.left - 16));
  // Clears the frame line behind the caption with 2 pixels to spare on each side. A caption 30
  // pixels wide covers 8 to 38 from the left, and the gap 6 to 40.
  Fill(r, RECT{rc.left + 6, rc.top, rc.left + 10 + w, rc.top + kLineHeight}, kFace);
  TextState(r, rc.left + 8, rc.top, text, c.enabled);
}
}  // namespace

std::string HostSdlShownText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and lets the character after it through: "&File" gives "File" and "A && B"
    // gives "A & B". A single & at the very end is dropped.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

std::vector<std::string> HostSdlWrapText(const std::string& text, int width) {
  // At least one character a line, even for a zero or negative width; with 0 the cutting loop
  // below would never shorten the word. A width of 100 gives 16.
  const size_t perLine = static_cast<size_t>(std::max(width / kHostFontAdvance, 1));
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets empty text, or text that ends in a newline, still give a last empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      // Two spaces in a row give an empty word, which adds its space to a line already begun but
      // is lost at a line's start.
      size_t wordEnd = paragraph.find(' ', i);
      if (wordEnd == std::string::npos) wordEnd = paragraph.size();
      std::string word = paragraph.substr(i, wordEnd - i);
      i = wordEnd + 1;
      while (word.size() > perLine) {  // a word wider than the line is cut
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // With 4 characters a line, "abcdefghij" gives "abcd" and "efgh", and "ij" goes on as an
        // ordinary word.
        lines.push_back(word.substr(0, perLine));
        word.erase(0, perLine);
      }
      if (line.empty())
        line = word;
      else if (line.size() + 1 + word.size() <= perLine)
        line += ' ' + word;
      else {
        lines.push_back(std::move(line));
        line = word;
      }
    }
    // Also pushed when empty, so a blank line in the text keeps its height.
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void HostSdlPaintDialog(SDL_Renderer* r, const HostDialogView& view, int pressedId) {
  SetColour(r, kFace);
  SDL_RenderClear(r);
  for (const HostDialogControl& c : view.controls) {
    SDL_Rect clip{c.pixels.left, c.pixels.top, c.pixels.right - c.pixels.left, c.pixels.bottom - c.pixels.top};
    if (clip.w <= 0 || clip.h <= 0) continue;
    SDL_RenderSetClipRect(r, &clip);
    switch (c.kind) {
      case HostControlKind::DefPushButton:
      // A button shows as pressed only while it is enabled, whatever pressedId says.
      case HostControlKind::PushButton: Button(r, c, c.id == pressedId && c.enabled); break;
      case HostControlKind::GroupBox: GroupBox(r, c); break;
      case HostControlKind::StaticLeft: TextBlock(r, c.pixels, c.text, Align::Left, c.enabled, false); break;
      case HostControlKind::StaticCentre: TextBlock(r, c.pixels, c.text, Align::Centre, c.enabled, false); break;
      case HostControlKind::StaticRight: TextBlock(r, c.pixels, c.text, Align::Right, c.enabled, false); break;
    }
    // Lifts the clip, so it doesn't cut what the caller draws next.
    SDL_RenderSetClipRect(r, nullptr);
  }
}

int HostSdlDialogButtonAt(const HostDialogView& view, int x, int y) {
  for (const HostDialogControl& c : view.controls) {
    bool button = c.kind == HostControlKind::PushButton || c.kind == HostControlKind::DefPushButton;
    // Left and top count as inside, right and bottom don't: a button from 10 to 60 is hit at 10 to
    // 59. Disabled buttons are passed over like other controls, and 0 means no button.
    if (button && c.enabled && x >= c.pixels.left && x < c.pixels.right && y >= c.pixels.top && y < c.pixels.bottom)
      return c.id;
  }
  return 0;
}

// Call it while the renderer still exists, since destroying an SDL renderer destroys its textures
// too. Repeated calls do nothing, and the next text drawn builds the texture again.
void HostSdlReleaseDialogPainter() {
  if (atlas) SDL_DestroyTexture(atlas);
  atlas = nullptr;
  atlasOwner = nullptr;
}
