/*
 * Runs the menu pages between race sessions and supplies the drawing and input helpers they share.
 * RunFrontEnd holds the page number and hands it to RunFrontEndPage, which loads the pictures and
 * calls the page's handler once per frame until menuExitCode is no longer zero. The pair menuItem
 * and menuExitCode then decides the next page, a race start or the end of the loop. Pictures,
 * button sheets and the font sit in pages of one work surface, from which buttons, highlights and
 * text are copied to the screen, so a page's pictures must be loaded before its handler draws.
 */
#include "game/frontend/front_end.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/frontend/console_front_end.h"
#include "game/frontend/front_end_layout.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/mouse_waits.h"
#include "game/frontend/network_pages.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/sim/game_sound.h"
#include "game/sim/pad_queries.h"
#include "game/world/race_state.h"
#include "host/win/files.h"
#include "platform/app_shell.h"
#include "port/console_graphics.h"
#include "port/file_access.h"
#include "port/input_mapping.h"
#include "port/video_memory.h"

int32_t menuFrameCount = 0;
int32_t menuIdleCount = 0;
int32_t gameInProgress = 0;
// Set from the game-type page: item 0 stores 0 and item 1 stores 1 before the players page opens.
// A scripted network run stores 1 as well.
int32_t newGameChosen = 0;
int32_t language = 0;
// Null until RunFrontEnd picks the first menu display, and null again after a reset, so it is
// tested before use.
MenuDisplay* menuDisplay = nullptr;
// Nonzero once the overlay and font pictures have been read for the current page. RunFrontEndPage
// clears it, so every page entry reads them again in the language then set.
int32_t overlaysLoaded = 0;
PadInput menuPads[2];
int32_t menuSubState = 0;
// Set to 16 on page entry and lowered before each handler call: the first call sees 15, the
// sixteenth and later ones see 0.
int32_t menuZoom = 0;
int32_t menuToggle = 0;
int32_t creditsScroll = 0;

// Indexed by PictureSet, not by page number. Neighbouring sets share sheets because buttons are
// packed three to a sheet: sheet3 is sheet B for the game-type page, which takes its slot 0, and
// sheet A for the players page, which takes slots 1 and 2. Changing a sheet name here therefore
// has to agree with the places in the layout header.
const PagePictureSet pagePictureSets[kPagePictureSets] = {
    {"screen1.grb", "grabs\\sheet5.grb", "grabs\\sheet6.grb", 1},
    {"screen2.grb", "grabs\\sheet2.grb", "grabs\\sheet3.grb", 1},
    {"screen3.grb", "grabs\\sheet3.grb", "grabs\\sheet4.grb", 1},
    {"screen4.grb", "grabs\\sheet1.grb", "grabs\\sheet2.grb", 1},
    {"screen5.grb", "grabs\\sheet4.grb", "grabs\\sheet5.grb", 1},
    {"plain.grb", nullptr, nullptr, 0},
    {"screen6.grb", nullptr, nullptr, 0},
    {"screen7.grb", nullptr, nullptr, 0},
    {"screen8.grb", nullptr, nullptr, 0},
    {"screen9.grb", nullptr, nullptr, 0},
    {"screen10.grb", nullptr, nullptr, 0},
    {"screen11.grb", nullptr, nullptr, 0},
};

// The list must run to kHighlightCount: an entry left out would still compile, as an empty
// rectangle.
const Highlight highlights[kHighlightCount] = {
#define H(i) front_end_layout::kHighlights[i]
    H(0), H(1), H(2), H(3), H(4), H(5), H(6), H(7), H(8), H(9), H(10), H(11), H(12), H(13),
#undef H
};


// Entry i belongs to code i + 33, so the codes must stay in order without gaps. 'A' (65) is entry
// 32, with its cell at x 1 + 23 * 5 = 116, y 24.
const GlyphRect pageFontGlyphs[kPageFontLast - kPageFontFirst + 1] = {
#define G(c) front_end_layout::FontGlyph(c)
    G(33),  G(34),  G(35),  G(36),  G(37),  G(38),  G(39),  G(40),  G(41),  G(42),  G(43),  G(44),
    G(45),  G(46),  G(47),  G(48),  G(49),  G(50),  G(51),  G(52),  G(53),  G(54),  G(55),  G(56),
    G(57),  G(58),  G(59),  G(60),  G(61),  G(62),  G(63),  G(64),  G(65),  G(66),  G(67),  G(68),
    G(69),  G(70),  G(71),  G(72),  G(73),  G(74),  G(75),  G(76),  G(77),  G(78),  G(79),  G(80),
    G(81),  G(82),  G(83),  G(84),  G(85),  G(86),  G(87),  G(88),  G(89),  G(90),  G(91),  G(92),
    G(93),  G(94),  G(95),  G(96),  G(97),  G(98),  G(99),  G(100), G(101), G(102), G(103), G(104),
    G(105), G(106), G(107), G(108), G(109), G(110), G(111), G(112), G(113), G(114), G(115), G(116),
    G(117), G(118), G(119), G(120), G(121), G(122), G(123), G(124), G(125), G(126), G(127),
#undef G
};

using namespace front_end_layout;

namespace {
// Keeps pointers into f instead of copying it, so f must outlive the animation. The layout's
// constexpr tables do; a temporary would not.
ButtonAnimation Button(const ButtonFrames& f, int32_t start) { return {kButtonFrames - 1, start, 0, f.frames, &f.destination}; }
}  // namespace


ButtonAnimation backButton;
ButtonAnimation optionsButtons[3];
ButtonAnimation gameTypeButtons[4];
ButtonAnimation playersButtons[3];
ButtonAnimation networkButtons[2];
ButtonAnimation mainButtons[2];
ButtonAnimation flagButtons[6];

namespace {
// Buttons start on frame 1, because frame 0 is the resting picture, while the back button starts
// on 0. Flag i starts on frame i, which keeps the six flags out of step with one another.
void ResetButtons() {
  backButton = Button(kBackFrames, 0);
  for (int i = 0; i < 3; ++i) optionsButtons[i] = Button(kOptionsFrames[i], 1);
  for (int i = 0; i < 4; ++i) gameTypeButtons[i] = Button(kGameTypeFrames[i], 1);
  for (int i = 0; i < 3; ++i) playersButtons[i] = Button(kPlayersFrames[i], 1);
  for (int i = 0; i < 2; ++i) networkButtons[i] = Button(kNetworkFrames[i], 1);
  for (int i = 0; i < 2; ++i) mainButtons[i] = Button(kMainFrames[i], 1);
  for (int i = 0; i < 6; ++i) flagButtons[i] = {7, i, 0, kFlagFrames[i].frames, &kFlagAreas[i]};
}

// Fills the animations during static initialisation, so they are usable before ResetFrontEndState
// has ever run.
struct ButtonsAtLoad {
  ButtonsAtLoad() { ResetButtons(); }
} buttonsAtLoad;
}  // namespace

// ---- Menu messages ----
const uint32_t messageOffsets[kMenuMessages][languageCount] = {
#define R(m) {front_end_layout::MessageOffset(m, 0), front_end_layout::MessageOffset(m, 1), front_end_layout::MessageOffset(m, 2), \
              front_end_layout::MessageOffset(m, 3), front_end_layout::MessageOffset(m, 4), front_end_layout::MessageOffset(m, 5)}
    R(0),  R(1),  R(2),  R(3),  R(4),  R(5),  R(6),  R(7),  R(8),  R(9),  R(10), R(11),
    R(12), R(13), R(14), R(15), R(16), R(17), R(18), R(19), R(20), R(21), R(22), R(23),
    R(24), R(25), R(26), R(27), R(28), R(29), R(30), R(31), R(32), R(33), R(34), R(35),
#undef R
};

// An unknown language falls back to 0. Message 3 in language 2 starts at 64 * (36 * 2 + 3) = 4800.
const char* MenuMessage(int32_t m) {
  if (m < 0 || m >= kMenuMessages) return "";
  const int32_t l = language >= 0 && language < languageCount ? language : 0;
  const uint32_t offset = messageOffsets[m][l];
  if (offset >= static_cast<uint32_t>(kMessageTextSize)) return "";
  // The search for the terminator stops at the end of the buffer, so a text cut off by a short
  // file gives "" and callers never read past the buffer.
  const void* end = std::memchr(messageText + offset, 0, kMessageTextSize - offset);
  return end ? reinterpret_cast<const char*>(messageText + offset) : "";
}

// ---- Pictures ----

void LoadPagePicture(const char* name, int32_t page) {
  if (!workSpacePixels || page < 0 || page > 7 || !name) return;
  constexpr int32_t kPictureBytes = 640 * 480 * 2;
  // Work-surface pages follow each other at 307200 pixels each, so page 4 starts at pixel 1228800.
  uint16_t* target = workSpacePixels + static_cast<size_t>(page) * 640 * 480;
  // Read aside, capped at the page: a missing or short picture leaves the page's area as it was
  // and the page goes on; a longer file must not run into the next page.
  std::vector<uint16_t> picture(640 * 480);
  const int32_t bytes = LoadFile(name, picture.data(), kPictureBytes);
  if (bytes != kPictureBytes) {
    // Pages read their pictures again on every entry, so a name is reported only the first time it
    // fails.
    static std::set<std::string> said;
    if (said.insert(name).second) {
      if (bytes < 0)
        std::fprintf(stderr, "front end: the picture %s (%s) is missing; the pages go on without it\n", name,
                     HostMapPath(name).c_str());
      else
        std::fprintf(stderr, "front end: the picture %s (%s) is short (%d of %d bytes); the pages go on without it\n",
                     name, HostMapPath(name).c_str(), bytes, kPictureBytes);
    }
    return;
  }
  std::memcpy(target, picture.data(), kPictureBytes);
  // The conversion works in place, so it may run only on freshly copied pixels. The failure path
  // returns earlier and thus never converts an old picture a second time.
  ConvertPicture15(target);
}

// The page picture and the overlays come from the language's folder, while the button sheets and
// the font are common to all languages. A null name skips that picture and leaves its work-surface
// page as it was.
void LoadPagePictures(const char* picture, const char* sheetA, const char* sheetB, int32_t loadSheets) {
  static const char* const kFolders[languageCount] = {"grabs\\ENG\\", "grabs\\FRE\\", "grabs\\GER\\",
                                                      "grabs\\SPA\\", "grabs\\ITA\\", "grabs\\POR\\"};
  const char* folder = kFolders[language >= 0 && language < languageCount ? language : 0];
  char fullPathBuffer[96];
  if (picture) {
    std::snprintf(fullPathBuffer, sizeof fullPathBuffer, "%s%s", folder, picture);
    LoadPagePicture(fullPathBuffer, 0);
  }
  if (loadSheets == 1) {
    if (sheetA) LoadPagePicture(sheetA, 4);
    if (sheetB) LoadPagePicture(sheetB, 5);
  }
  if (!overlaysLoaded) {
    std::snprintf(fullPathBuffer, sizeof fullPathBuffer, "%s%s", folder, "overlay.grb");
    LoadPagePicture(fullPathBuffer, 1);
    std::snprintf(fullPathBuffer, sizeof fullPathBuffer, "%s%s", folder, "overlay2.grb");
    LoadPagePicture(fullPathBuffer, 2);
    LoadPagePicture("grabs\\font.grb", 7);
    // Set even when a picture failed to load, so the reads are not repeated until the next page
    // entry.
    overlaysLoaded = 1;
  }
}

// ---- Areas ----

int32_t MouseInRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // All four edges are exclusive: x 14 with width 72 accepts mouse positions 15 to 85.
  return x < mouseX && mouseX < x + w && y < mouseY && mouseY < y + h ? 1 : 0;
}

// Hovering is enough to select: the first area under the mouse gives its value, and a click also
// stores its exit code. Outside all areas the previous item stays, so the selection does not
// vanish when the mouse moves off it.
int32_t PollHotspots(const Hotspot* hotspots, int32_t previous, int32_t count) {
  if (!hotspots) return previous;
  for (int32_t i = 0; i < count; ++i) {
    const Hotspot& h = hotspots[i];
    if (!MouseInRect(h.x, h.y, h.w, h.h)) continue;
    if (mouseLeftClick) menuExitCode = h.exitCode;
    return h.value;
  }
  return previous;
}

// Reacts to clicks only and leaves menuExitCode alone. The result is always count; the choice
// itself goes to menuItem, where the last of several overlapping areas wins.
int32_t PollHotspotValue(const Hotspot* hotspots, int32_t count) {
  if (!hotspots) return count;
  for (int32_t i = 0; i < count; ++i)
    if (mouseLeftClick && MouseInRect(hotspots[i].x, hotspots[i].y, hotspots[i].w, hotspots[i].h))
      menuItem = hotspots[i].value;
  return count;
}

void ClampMouse() {
  if (mouseX > 624) mouseX = 624;
  if (mouseY > 464) mouseY = 464;
}

// ---- Buttons ----
namespace {
ConsoleRect Rect(const GlyphRect& g) { return ConsoleRect{g.x, g.y, g.width, g.height}; }

// With frame -1 it draws before it steps, so each frame shows for callsPerStep + 2 calls: the
// counter has to climb from 0 to callsPerStep + 1 before the step is taken. An incomplete
// animation returns 0, which ends a caller's loop at once.
int32_t Animate(ButtonAnimation* a, int32_t frame, int32_t callsPerStep, bool keyed) {
  if (!a || !a->frames || !a->destination) return 0;
  auto draw = [&](int32_t f) {
    if (f < 0 || f > a->lastFrame) return;
    ConsoleRect s = Rect(a->frames[f]), d = Rect(*a->destination);
    keyed ? BlitSheetKeyed(&s, &d) : BlitOverlay(&s, &d);
  };
  if (frame != -1) {
    draw(frame);
    return 1;
  }
  draw(a->currentFrame);
  if (a->calls > callsPerStep) {
    a->currentFrame += 1;
    a->calls = 0;
    if (a->currentFrame > a->lastFrame) {
      // Rewinding here makes the next run start from frame 0. The 0 returned tells the caller that
      // the last frame has already been drawn.
      a->currentFrame = 0;
      return 0;
    }
  } else {
    a->calls += 1;
  }
  return 1;
}
}  // namespace

// Six calls per frame, so a full 16-frame cycle takes 96 calls.
int32_t AnimateButton(ButtonAnimation* animation, int32_t frame) { return Animate(animation, frame, 4, true); }
// Four calls per frame, so the eight frames take 32 calls. Flags are copied from the overlay
// without a colour key.
int32_t AnimateFlag(ButtonAnimation* animation, int32_t frame) { return Animate(animation, frame, 2, false); }

// ---- The page font ----
namespace {
const GlyphRect* PageGlyph(int32_t code) {
  // Codes outside the table (a tab in a text, a byte from a session name) are drawn as spaces.
  if (code < kPageFontFirst || code > kPageFontLast) return nullptr;
  return &pageFontGlyphs[code - kPageFontFirst];
}
}  // namespace

// Writes a coloured copy of one glyph 200 rows below the original. The original is never changed,
// so every tint starts from the same pixels. Keep tints within 0 to 256: 256 leaves a channel as
// it is, and a larger one can exceed 31 and wrap under the mask.
void TintFontGlyph(int32_t code, int32_t red, int32_t green, int32_t blue) {
  const GlyphRect* g = PageGlyph(code);
  if (!g || !workSpacePixels) return;
  uint16_t* font = workSpacePixels + static_cast<size_t>(7) * 640 * 480;
  const double factors[3] = {red / 256.0, green / 256.0, blue / 256.0};
  const int32_t shifts[3] = {displayRedShift, displayGreenShift, displayBlueShift};
  for (int32_t y = g->y; y < g->y + g->height; ++y) {
    // Skips rows whose copy would land beyond row 479, outside the font's page.
    if (y < 0 || y + 200 >= 480) continue;
    for (int32_t x = g->x; x < g->x + g->width; ++x) {
      if (x < 0 || x >= 640) continue;
      const uint16_t p = font[y * 640 + x];
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        // Each channel has five bits at a shift that depends on the display format. A full channel
        // of 31 with a tint of 50 becomes 31 * 50 / 256, cut to 6.
        const int32_t channel = (p >> shifts[c]) & 31;
        out |= static_cast<uint32_t>(static_cast<int32_t>(channel * factors[c]) & 31) << shifts[c];
      }
      font[(y + 200) * 640 + x] = static_cast<uint16_t>(out);
    }
  }
}

// A cellWidth of 0 uses each glyph's own width, any other value gives every glyph that width; one
// pixel of spacing is added in both cases. "AB" measures 32 with its own widths and 22 with a
// cellWidth of 10.
int32_t MenuTextWidth(const char* text, int32_t cellWidth) {
  if (!text) return 0;
  int32_t width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    const GlyphRect* g = PageGlyph(*c);
    if (*c == ' ' || !g)
      width += 9;
    else
      width += cellWidth != 0 ? cellWidth + 1 : g->width + 1;
  }
  return width;
}

void DrawMenuText(int32_t x, int32_t y, const char* text, int32_t cellWidth, int32_t cellHeight, int32_t red,
                  int32_t green, int32_t blue) {
  if (!text) return;
  // An x of -1 centres the text on the 640-pixel screen: a width of 32 starts at 304.
  if (x == -1) x = 320 - MenuTextWidth(text, cellWidth) / 2;
  auto pass = [&](int32_t penX, int32_t penY, int32_t r, int32_t g, int32_t b) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
      const GlyphRect* glyph = PageGlyph(*c);
      if (*c == ' ' || !glyph) {
        penX += 8;
        continue;
      }
      // Both passes tint into the same copy, so each glyph has to be tinted immediately before it
      // is drawn.
      TintFontGlyph(*c, r, g, b);
      const int32_t w = cellWidth != 0 ? cellWidth : glyph->width;
      // cellHeight counts only together with a nonzero cellWidth; otherwise the glyph keeps its
      // own size.
      const int32_t h = cellWidth != 0 ? cellHeight : glyph->height;
      BlitFontKeyed(Rect(*glyph), ConsolePoint{static_cast<int16_t>(penX), static_cast<int16_t>(penY)}, 0, w, h);
      penX += w + 1;
    }
  };
  // The dark shadow goes first, two pixels right and down, so that the coloured text covers it.
  pass(x + 2, y + 2, 50, 50, 50);
  pass(x, y, red, green, blue);
}

// ---- Pages ----

void PresentFrontEndPage() {
  FrameSync(0);
  if (menuDisplay) ApplyDisplayEnv(&menuDisplay->display);
}

void PlayFrontEndSample(int32_t sample, int32_t pitch) { PlaySample(24, sample, pitch, 8192, 8192, 0); }

// Blocks until the cycle ends, so neither the page loop nor its idle count advances meanwhile.
void RunButtonToEnd(ButtonAnimation* animation) {
  PlayFrontEndSample(1);
  while (AnimateButton(animation, -1)) {
    // The back button is redrawn at rest in each presented frame, except when it is the one
    // running, where frame 0 would cover its animation.
    if (animation != &backButton) AnimateButton(&backButton, 0);
    PresentFrontEndPage();
  }
}

bool BackButtonClicked() {
  if (!(MouseInRect(14, 368, 72, 72) && mouseLeftClick)) return false;
  menuExitCode = 1;
  RunButtonToEnd(&backButton);
  return true;
}

// The order matters: afterPoll can still change the item or exit code before anything is drawn,
// the background must precede the highlight and back button, and the closing animation runs over
// the finished page.
void StandardPageStep(const StandardPage& page) {
  menuItem = PollHotspots(page.hotspots, menuItem, page.hotspotCount);
  if (page.afterPoll) page.afterPoll();
  BlitWorkSpaceImageBackbuffer();
  // Item 99 stands for the back button, which has no highlight. The range test also covers pages
  // that start without a selected item.
  if (menuItem != 99 && menuItem >= 0 && menuItem < page.itemCount) {
    const Highlight& h = highlights[page.highlightIndex[menuItem]];
    BlitOverlayKeyed(Rect(h.source), ConsoleRect{h.x, h.y, h.source.width, h.source.height});
  }
  AnimateButton(&backButton, 0);
  if (menuExitCode == 2 || menuExitCode == 1) {
    ButtonAnimation* chosen = menuItem == 99 ? &backButton
                              : menuItem >= 0 && menuItem < page.itemCount ? &page.buttons[menuItem]
                                                                            : nullptr;
    if (chosen) RunButtonToEnd(chosen);
  }
  // Tested last, so the time-out replaces an exit code set earlier in the same step.
  if (menuIdleCount > kMenuIdleLimit) menuExitCode = -1;
}

namespace {
using PageHandler = void (*)();

// Pages 9 and 10 have no handler, so RunFrontEndPage returns 1 for them at once.
PageHandler Handler(int32_t page) {
  switch (page) {
    case 0: return MainMenuPage;
    case 1: return PlayersPage;
    case 2: return OptionsPage;
    case 3: return GameTypePage;
    case 5: return BestTimesPage;
    case 8: return SpareChoicePage;
    case 11: return NetworkGamePage;
    case 12: return JoinGamePage;
    case 13: return CreateGamePage;
    case 17: return GraphicsOptionsPage;
    case 18: return GameOptionsPage;
    case 19: return GraphicsOptionsPage2;
    case 20: return QuitConfirmPage;
    default: return nullptr;
  }
}

// The picture set of each page (-1: nothing is loaded).
int32_t PictureSet(int32_t page) {
  // Pages not listed, such as 5, 19 and 20, share set 5, the plain picture without button sheets.
  switch (page) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 3;
    case 3: return 1;
    case 9: case 10: return -1;
    case 11: return 4;
    case 12: return 11;
    case 13: return 10;
    case 17: return 7;
    case 18: return 6;
    default: return 5;
  }
}

// Input the player gave since the last frame: the mouse moved or a button or key is held.
int32_t lastMouseX = -1, lastMouseY = -1;
}  // namespace

// Each call stores the mouse position it compared, so it belongs once in a frame: a second call
// would no longer see the movement.
int32_t MenuInputSeen() {
  bool moved = mouseX != lastMouseX || mouseY != lastMouseY;
  lastMouseX = mouseX;
  lastMouseY = mouseY;
  const FixedKeyState& k = fixedKeys;
  return moved || mouseLeftClick || mouseRightClick || k.up || k.down || k.left || k.right || k.enter || k.escape ||
                 k.f1 || k.f2
             ? 1
             : 0;
}

namespace {

// The load and save pages run their own loop inside the game-type page's turn. The overlays are
// still loaded from that page, so only the picture changes. Clearing menuExitCode keeps
// RunFrontEnd looping with page still 3, which reopens the game-type page and restores its
// picture.
void RunSlotPageFromGameType(int32_t set, int32_t (*page)()) {
  const PagePictureSet& s = pagePictureSets[set];
  LoadPagePictures(s.picture, s.sheetA, s.sheetB, s.loadSheets);
  page();
  menuExitCode = 0;
}
}  // namespace

int32_t RunFrontEndPage(int32_t page) {
  menuItem = menuExitCode = 0;
  menuFrameCount = 0;
  creditsScroll = menuIdleCount = menuSubState = menuToggle = overlaysLoaded = 0;
  menuZoom = 16;
  ShowMouseCursor();
  const int32_t set = PictureSet(page);
  if (set >= 0) {
    const PagePictureSet& s = pagePictureSets[set];
    LoadPagePictures(s.picture, s.sheetA, s.sheetB, s.loadSheets);
  }
  // The players page opens with the last chosen mode selected; this must follow the clearing of
  // menuItem above.
  if (page == 1) menuItem = splitScreen;
  PageHandler handler = Handler(page);
  // A page without a handler cannot be left by the player: it goes back at once.
  if (!handler) return menuExitCode = 1;
  // Takes the present position as the starting point, so mouse movement made between pages does
  // not count as input.
  lastMouseX = mouseX;
  lastMouseY = mouseY;
  while (menuExitCode == 0) {
    menuFrameCount += 1;
    menuIdleCount += 1;
    if (menuZoom > 0) menuZoom -= 1;
    // Without a supported first pad every page but the main menu ends as if timed out, and
    // RunFrontEnd then leaves its loop.
    if (page != 0 && !IsSupportedPadType(GetPad1Type())) return menuExitCode = -1;
    if (menuPads[0].held != 0) menuIdleCount = 0;
    if (IsSupportedPadType(GetPad2Type()) && menuPads[1].held != 0) menuIdleCount = 0;
    // Mouse and keys are the PC player's controllers: they keep the pages from timing out.
    if (MenuInputSeen()) menuIdleCount = 0;
    // The position is limited before the handler runs, so its area tests and drawing see the same
    // mouse position.
    ClampMouse();
    handler();
    PresentFrontEndPage();
  }
  return menuExitCode;
}

void RunFrontEnd() {
  // A scripted network run takes the network pages instead of a player (headless runs).
  const int32_t scripted = RunNetworkScript();
  if (scripted == 1) {
    newGameChosen = 1;
    gameInProgress = 1;
    return;
  }
  if (scripted == 2) {
    HandleQuitRequest(1);
    // This branch never returns: after the quit request it only keeps the frames running.
    for (;;) FrameSync(1);
  }
  ShutdownGameSound();
  InitGameSound();
  RegisterMenuSamples(nullptr);
  StartMenuMusic();
  menuDisplay = &MenuDisplays()[0];
  int32_t page = 0;
  menuExitCode = 0;
  // Exit code 3 means a race was chosen, and negative codes leave the front end. Codes 1 and 2
  // only close a page, and RunFrontEndPage clears them when the next one opens.
  while (menuExitCode != 3 && menuExitCode >= 0) {
    RunFrontEndPage(page);
    // Waiting for the release keeps the click that closed this page from also acting on the next
    // one.
    WaitLeftButtonUp();
    WaitRightButtonUp();
    if (menuExitCode == -1) break;
    const bool back = menuExitCode == 1;
    switch (page) {
      case 0:
        if (menuItem == 0) page = 3;
        else if (menuItem == 1) page = 2;
        else if (menuItem == 2) menuExitCode = -2;
        else if (menuItem == 3) page = 20;
        break;
      case 1:
        if (back) page = 3;
        else if (menuItem == 0 || menuItem == 1) splitScreen = menuItem, menuExitCode = 3;
        else if (menuItem == 2) page = 11;
        break;
      case 2:
        if (back) page = 0;
        else if (menuItem == 0) page = 18;
        else if (menuItem == 1) page = 17;
        else if (menuItem == 2) bestTimesTrack = 0, page = 5;
        else if (menuItem == -1) page = 9;
        break;
      case 3:
        if (back) page = 0;
        else if (menuItem == 0) newGameChosen = 0, page = 1;
        else if (menuItem == 1) newGameChosen = 1, page = 1;
        else if (menuItem == 2) RunSlotPageFromGameType(8, RunLoadPage);
        else if (menuItem == 3) RunSlotPageFromGameType(9, RunSavePage);
        break;
      case 11:
      case 12:
      case 13: {
        // A negative result means that the network pages have agreed on a race; otherwise it is
        // the page to show next.
        const int32_t next = NetworkPageTransition(page);
        if (next < 0)
          menuExitCode = 3;
        else
          page = next;
        break;
      }
      // Item 2 leads to the second graphics page, and anything else, going back included, returns
      // to the options. Page 19 always comes back here.
      case 17: page = !back && menuItem == 2 ? 19 : 2; break;
      case 19: page = 17; break;
      case 20: page = 0; break;
      // Pages opened from the options, such as 5, 9 and 18, return there.
      default: page = 2; break;
    }
  }
  if (menuExitCode == 3) {
    // Only a chosen race sets gameInProgress. The internal code 3 becomes 1 for the caller, while
    // -1 and -2 pass through unchanged.
    gameInProgress = 1;
    menuExitCode = 1;
  }
  mapNumber = trackIndex;
}

// Also resets the pages, save slots, menu kit, pause menu and end-of-race dialogs, so that nothing
// from an earlier run is left in them. The buttons are rebuilt because their current frame and
// call count survive between pages.
void ResetFrontEndState() {
  menuExitCode = menuItem = 0;
  menuFrameCount = 0;
  menuIdleCount = gameInProgress = newGameChosen = splitScreen = language = 0;
  menuDisplay = nullptr;
  overlaysLoaded = 0;
  std::memset(menuPads, 0, sizeof menuPads);
  menuSubState = menuZoom = menuToggle = creditsScroll = 0;
  lastMouseX = lastMouseY = -1;
  ResetButtons();
  ResetFrontEndPagesState();
  ResetSaveSlotsState();
  ResetMenuKitState();
  ResetConsoleFrontEndState();
  ResetPauseMenuState();
  ResetEndOfRaceDialogsState();
}
