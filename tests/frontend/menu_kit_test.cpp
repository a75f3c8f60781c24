/*
 * Checks the menu drawing helpers by the packets they link into an ordering table, so no picture
 * has to be rendered. The fixture loads made fonts, makes the first menu display current and
 * empties it; a test then sets the global zoom, style or renderer inputs, draws, and decodes a
 * table entry through the overlay probe. Packets come back last linked first, which decides the
 * indices the tests use. The later tests leave the table alone and check the menu music choice,
 * the menu's pad parsing against the race's, and which TIM images reach the renderer's upload
 * entry point.
 */
#include "game/frontend/menu_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/sim/game_sound.h"
#include "game/sim/pad_controls.h"
#include "game/sim/pad_queries.h"
#include "game/sim/random.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/renderer.h"
#include "tests/fixtures/console_menu_data.h"
#include "tests/fixtures/tims_writer.h"
#include "tests/frontend/overlay_probe.h"

namespace {
// Reads from whichever display is current. Points and colours are decoded copies, but a packet's
// bytes pointer still leads into the packet memory, so use it before drawing again after a Clear.
std::vector<ProbedPacket> Entry(int e) { return ProbeEntry(&menuDisplay->orderingTable[e]); }

// The start-up buffers hold the data set's fonts; the first menu display is current and empty.
class MenuKitTest : public ::testing::Test {
 protected:
  // The order matters: the resets come before the fonts are copied in, and menuDisplay must point
  // at a display before its table is cleared through it. Direct3D is chosen because the shadow is
  // left out with the software renderer, and the tests count shadow packets.
  void SetUp() override {
    ResetFrontEndState();
    ResetStartupDataState();
    Bytes large = MakeConsoleMenuFile("grabs\\chars.tab"), small = MakeConsoleMenuFile("grabs\\charssm.tab");
    std::memcpy(menuFontGlyphs, large.data(), large.size());
    std::memcpy(smallFontGlyphs, small.data(), small.size());
    SetUpMenuDisplays();
    menuDisplay = &MenuDisplays()[0];
    ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
    ResetMenuPacketCursor();
    activeRenderer = RENDERER_D3D;
  }
  void TearDown() override {
    activeRenderer = RENDERER_SOFTWARE;
    ResetFrontEndState();
  }
  // Lets one test draw many cases. Emptying the table alone would unlink the old packets but leave
  // their room taken, and packets that do not fit are dropped, so the cursor is reset too.
  void Clear() {
    ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
    ResetMenuPacketCursor();
  }
};

constexpr int kCell = kLargeFontCell;

TEST_F(MenuKitTest, GlyphAdvanceZoomAndStyleTable) {
  // In the advances, kCell - 1 is the width of the made 'A' and 3 the large font's spacing. Glow
  // red is the caller's 200 scaled by a strength over 128: style -1 has strength 16, so 3200 >> 7
  // = 25; zoom 10 has 28 - 10 = 18, so 3600 >> 7 = 28. A copyColour of -1 means the colour is not
  // checked.
  struct Case {
    int32_t renderer, zoom, proportional, code, style;
    int32_t advance;
    size_t entry0, entry2;  // packets in entry 0 (copies) and in the caller's entry (the glyph)
    int32_t copyColour;     // red of the first copy
  } cases[] = {
      {RENDERER_D3D, 0, 1, ' ', 2, 8, 0, 0, -1},              // a space: 8 proportional ...
      {RENDERER_D3D, 0, 0, ' ', -3, 15, 0, 0, -1},            // ... 15 fixed, whatever the style
      {RENDERER_D3D, 0, 1, 'A', 0, kCell - 1 + 3, 0, 1, -1},  // solid only
      {RENDERER_D3D, 0, 0, 'A', 0, 15, 0, 1, -1},
      {RENDERER_D3D, 0, 1, 'A', 2, kCell - 1 + 3, 1, 1, 0},                 // a black shadow
      {RENDERER_SOFTWARE, 0, 1, 'A', 2, kCell - 1 + 3, 0, 1, -1},           // no shadow with software
      {RENDERER_D3D, 0, 1, 'A', 5, kSmallFontCell - 1 + 1, 1, 1, 0},        // small font, spacing 1
      {RENDERER_D3D, 0, 1, 'A', -1, kCell - 1 + 3, 8, 0, (16 * 200) >> 7},  // the glow
      {RENDERER_D3D, 10, 1, 'A', 0, kCell - 1 + 3, 8, 0, (18 * 200) >> 7},  // zoom: glow at 28 - z
      {RENDERER_D3D, 27, 1, 'A', 0, kCell - 1 + 3, 8, 0, (1 * 200) >> 7},
      {RENDERER_D3D, 28, 1, 'A', 0, 0, 0, 0, -1},  // nothing from 28 on
      {RENDERER_D3D, 40, 1, 'A', 2, 0, 0, 0, -1},
      {RENDERER_D3D, 0, 1, -2 & 255, 0, 0, 0, 0, -1},  // no glyph for the code
      {RENDERER_D3D, 0, 1, 10, 0, 0, 0, 0, -1},
      {RENDERER_D3D, 0, 1, 1, 0, 15 + 3, 0, 1, -1},  // a pad icon
  };
  for (const Case& c : cases) {
    Clear();
    activeRenderer = c.renderer;
    menuZoom = c.zoom;
    menuProportional = c.proportional;
    // The call under test is also the drawing step, so the three globals must be set before it and
    // the entries read after it.
    EXPECT_EQ(DrawFontGlyph(2, 100, 100, c.code, 200, 100, 50, c.style), c.advance)
        << c.code << " style " << c.style << " zoom " << c.zoom;
    const auto copies = Entry(0), glyph = Entry(2);
    EXPECT_EQ(copies.size(), c.entry0) << c.code << " style " << c.style << " zoom " << c.zoom;
    EXPECT_EQ(glyph.size(), c.entry2) << c.code << " style " << c.style << " zoom " << c.zoom;
    if (!copies.empty() && c.copyColour >= 0) EXPECT_EQ(static_cast<int32_t>(copies[0].colours[0] & 255), c.copyColour);
    if (!glyph.empty()) {
      // The whole code is compared, not Family(), which masks out the translucency bit and would
      // let a translucent glyph pass.
      EXPECT_EQ(glyph[0].code, 0x2C) << "the glyph is opaque";
      EXPECT_EQ(glyph[0].colours[0], 200u | 100u << 8 | 50u << 16);
    }
  }
  menuZoom = 0;
  menuProportional = 1;
}

TEST_F(MenuKitTest, GlowCopiesSurroundTheGlyphAndAreOpaqueOnlyWithSoftware) {
  for (int32_t renderer : {RENDERER_D3D, RENDERER_SOFTWARE}) {
    Clear();
    activeRenderer = renderer;
    // A non-zero zoom brings the glow even in style 0, and also sets how far the copies lie from
    // the glyph's place.
    menuZoom = 5;
    DrawFontGlyph(1, 100, 100, 'B', 128, 128, 128, 0);
    const auto copies = Entry(0);
    ASSERT_EQ(copies.size(), 8u);
    std::vector<std::pair<int, int>> corners;
    for (const ProbedPacket& p : copies) {
      EXPECT_EQ(p.Translucent(), renderer != RENDERER_SOFTWARE);
      corners.push_back(p.points[0]);
    }
    // Offsets of the zoom (5) on each side, the glyph's own place left out.
    for (int dx : {-5, 0, 5})
      for (int dy : {-5, 0, 5})
        if (dx || dy)
          EXPECT_NE(std::find(corners.begin(), corners.end(), std::make_pair(100 + dx, 100 + dy)), corners.end());
  }
  menuZoom = 0;
}

TEST_F(MenuKitTest, CopiesOffTheScreenStopTheRestAndTheGlyphIsLeftOut) {
  // A shadow two pixels down from y 255 starts below the screen: nothing is drawn.
  DrawFontGlyph(1, 10, 255, 'A', 128, 128, 128, 2);
  EXPECT_TRUE(Entry(0).empty());
  // The glyph's own place at y 255 would still begin on the screen; it is missing because its
  // shadow, drawn first at 257, ended the call.
  EXPECT_TRUE(Entry(1).empty());
  Clear();
  // Wholly above the screen.
  DrawFontGlyph(1, 10, -40, 'A', 128, 128, 128, 0);
  EXPECT_TRUE(Entry(1).empty());
  Clear();
  // The counter-case: the same style at a visible height gives one packet, so the empty entry
  // above comes from the position.
  DrawFontGlyph(1, 10, 200, 'A', 128, 128, 128, 0);
  EXPECT_EQ(Entry(1).size(), 1u);
}

TEST_F(MenuKitTest, TextWidthCentringAndButtonHints) {
  // The made 'I' is half a cell wide, and both advances include the spacing of 3. A text's width
  // is the sum of its advances, so the spacing after the last letter counts too.
  const int32_t a = kCell - 1 + 3, i = kCell / 2 + 3;
  EXPECT_EQ(FontTextWidth("AI A", 0), a + i + 8 + a);
  // The literal is split because 'A' is a hex digit: written together, \x01A would be the single
  // character 0x1A.
  EXPECT_EQ(FontTextWidth("\x01"
                          "A",
                          0),
            15 + 3 + a)
      << "icons count their own width";
  // An x of -1 asks for centring on 160. "AA" is 2 * a wide, so it starts at 160 - a and its
  // second letter lands on 160.
  PrintFontText(1, -1, 50, "AA", 128, 128, 128, 0);
  const auto glyphs = Entry(1);
  ASSERT_EQ(glyphs.size(), 2u);
  // Linked at the head: the second glyph comes first in the walk.
  EXPECT_EQ(glyphs[1].points[0].first, 160 - a);
  EXPECT_EQ(glyphs[0].points[0].first, 160);

  // The hint's pad icon: 15-bit texels, 2 pixels higher in the small style, then a space and
  // the message.
  Clear();
  DrawButtonHints(196, 1);
  const auto hint = Entry(0);
  // This has to be an ASSERT: with fewer than two packets the unsigned hint.size() - 2 would wrap
  // round.
  ASSERT_GE(hint.size(), 2u);
  const ProbedPacket& icon = hint[hint.size() - 2];  // the first glyph's, linked before its shadow
  EXPECT_EQ(icon.points[0], std::make_pair(32, 194));
  // Bits 7 and 8 of the page word give the texel depth, where 2 stands for 15-bit colour without a
  // palette.
  EXPECT_EQ((icon.PageWord() >> 7) & 3, 2);
}

TEST_F(MenuKitTest, ItemPanelGrowsToFullWidthAsTheZoomCountsDown) {
  menuPanelWidth = 220;
  struct Case {
    int32_t zoom, width, border;
  } cases[] = {{0, 220, 3}, {1, 220, 3}, {3, 110, 1}, {10, 40, 0}};
  // The expected widths fit 2 * 220 / (zoom + 1), held to 220 at most: zoom 3 gives 440 / 4 = 110
  // and zoom 10 gives 440 / 11 = 40. The border shrinks along with them, down to 0.
  for (const Case& c : cases) {
    Clear();
    menuZoom = c.zoom;
    DrawMenuItemPanel(2, 100, "A", 128, 128, 128, 2, 3);
    // Entry 0 in drawing order: the box's blend packet, the box, then its outline.
    const auto panel = Entry(0);
    // Points into panel, so it is good only within this pass of the loop.
    const ProbedPacket* outline = nullptr;
    for (const ProbedPacket& p : panel)
      if (p.Family() == 0x4C) outline = &p;
    ASSERT_NE(outline, nullptr);
    // The panel is centred on 158. At zoom 0 the left edge is 158 - 110 - 3 = 45 and the right
    // edge 45 + 220 + 6 = 271.
    const int32_t x = 158 - c.width / 2 - c.border;
    // DecodePacket has no case for family 0x4C and leaves its points empty, so the corners are
    // read from the raw bytes: x at 8, y at 10, the next corner's x at 12.
    EXPECT_EQ(outline->bytes[8] | outline->bytes[9] << 8, x) << c.zoom;
    EXPECT_EQ(static_cast<int16_t>(outline->bytes[12] | outline->bytes[13] << 8), x + c.width + 2 * c.border) << c.zoom;
    EXPECT_EQ(static_cast<int16_t>(outline->bytes[10] | outline->bytes[11] << 8), 100 - 2 - c.border) << c.zoom;
  }
  menuZoom = 0;
  menuPanelWidth = 0;
}

TEST_F(MenuKitTest, BoxDarkensWhatLiesBehindWithItsBlendPacketDrawnFirst) {
  DrawBox(10, 20, 100, 50, 64, 4, 0);
  const auto box = Entry(0);
  ASSERT_EQ(box.size(), 6u) << "blend packet, four soft edges, the box";
  EXPECT_EQ(box[0].Family(), 0x24);
  // Bits 5 and 6 of the page word hold the blend mode. Untextured packets carry no page word and
  // blend in the mode last set, so this packet must be drawn ahead of the box and its edges.
  EXPECT_EQ((box[0].PageWord() >> 5) & 3, 2) << "subtractive";
  EXPECT_EQ(box[0].points[0], std::make_pair(-1, -1));
  for (int e = 1; e <= 4; ++e) {
    EXPECT_EQ(box[e].Family(), 0x38);
    EXPECT_TRUE(box[e].Translucent());
  }
  EXPECT_EQ(box[5].Family(), 0x28);
  EXPECT_EQ(box[5].colours[0], 64u | 64u << 8 | 64u << 16);
  // The top edge: black at the outer corners, the box's grey at the inner ones.
  EXPECT_EQ(box[4].points[0], std::make_pair(6, 16));
  // Under subtractive blending black takes nothing away, so the band fades from no darkening at
  // its outer rim, 4 pixels out at (6, 16), to the box's full 64.
  EXPECT_EQ(box[4].colours[0], 0u);
  EXPECT_EQ(box[4].colours[2], 64u | 64u << 8 | 64u << 16);
  Clear();
  DrawBox(10, 20, 100, 50, 64, 0, 0);
  EXPECT_EQ(Entry(0).size(), 2u) << "no band without a border";
}

TEST_F(MenuKitTest, PacketsThatDoNotFitAreDropped) {
  // Each call asks for a shadow and a glyph, far more than the area holds. The bounds are loose on
  // purpose: many glyphs must get in, some must be dropped, and the cursor must not pass the
  // area's end.
  for (int n = 0; n < 10000; ++n) DrawFontGlyph(1, 10, 10, 'A', 128, 128, 128, 2);
  const size_t drawn = Entry(1).size();
  EXPECT_GT(drawn, 1000u);
  EXPECT_LT(drawn, 10000u);
  EXPECT_LE(menuPacketCursor, menuDisplay->packetArea + kMenuPacketAreaSize);
}

TEST_F(MenuKitTest, MenuMusicTrackByOrder) {
  struct Case {
    int32_t order;
    int32_t track;
  } cases[] = {{0, 2}, {7, 7}, {-1, -1}, {12, 12}, {2, 2}};  // other values are the track number
  for (const Case& c : cases) {
    musicOrder = c.order;
    StartMenuMusic();
    EXPECT_EQ(currentMenuTrack, c.track) << c.order;
  }
  // Order 1 picks at random. Seeding twice with the same value lets the test see the number
  // StartMenuMusic will draw, which holds only while that is its first draw after seeding.
  musicOrder = 1;
  for (uint32_t seed : {1u, 99u, 1234u}) {
    GameSrand(seed);
    const int32_t r = GameRand();
    GameSrand(seed);
    StartMenuMusic();
    // The low byte is scaled to 0..8 and moved up by 2: 0 gives track 2, and 255 gives 9180 >> 10
    // = 8, so track 10.
    EXPECT_EQ(currentMenuTrack, (((r & 255) * 36) >> 10) + 2);
    EXPECT_GE(currentMenuTrack, 2);
    EXPECT_LE(currentMenuTrack, 10);
  }
  musicOrder = 0;
}

TEST_F(MenuKitTest, TwistPadButtonsFromHalfWayAndAnalogueAsTypeFive) {
  const AxisSetup setup{0, 10, 100};
  // The high half of 0x23 is the type, 2. Button bits are low when pressed, so 0xFF 0xFF means
  // none; the last three bytes are the analogue buttons, set just below half way, at half way and
  // fully down.
  uint8_t twist[8] = {0, 0x23, 0xFF, 0xFF, 128, 0x7F, 0x80, 0xFF};
  PadInput pad{};
  ParseMenuPad(twist, &pad, &setup);
  EXPECT_EQ(pad.type, 2);
  EXPECT_EQ(pad.held & 0x40, 0u) << "127 is not pressed";
  EXPECT_EQ(pad.held & 0x80, 0x80u);
  EXPECT_EQ(pad.held & 0x04, 0x04u);
  EXPECT_EQ(pad.pressed & 0x84, 0x84u);
  // The same PadInput must be passed again, since newly pressed buttons are found against what it
  // held before.
  ParseMenuPad(twist, &pad, &setup);
  EXPECT_EQ(pad.pressed, 0u) << "held on: nothing newly pressed";
  PadInput race{};
  ParsePad(twist, &race, &setup);
  EXPECT_EQ(race.held & 0x40, 0x40u) << "the race counts any non-zero byte";

  // 0xEF has one bit low, 0x10, and this byte is the upper half of the button word, hence 0x1000
  // in held.
  uint8_t analogue[8] = {0, 0x53, 0xEF, 0xFF, 128, 128, 128, 128};
  PadInput a{};
  ParseMenuPad(analogue, &a, &setup);
  EXPECT_EQ(a.type, 5);
  EXPECT_EQ(a.held & 0x1000, 0x1000u);
  PadInput r{};
  ParsePad(analogue, &r, &setup);
  EXPECT_EQ(r.type, -1) << "the race parse does not take type 5";
}

// The uploads that reach the back-end.
std::vector<std::vector<int16_t>> uploads;
// Stands in for the renderer's upload entry and notes only x, y, width and height; the pixels are
// ignored.
int32_t RecordUpload(const int16_t* rect, const uint8_t*) {
  uploads.push_back({rect[0], rect[1], rect[2], rect[3]});
  return 0;
}

TEST_F(MenuKitTest, TimImagesAreUploadedOnlyWhenEveryBlockIsWhole) {
  // Uploads go through only in this mode; the last part of the test sets 1 to show the opposite.
  frontEndMode = 0;
  auto* saved = rendererEntryPoints.LoadImagePC;
  rendererEntryPoints.LoadImagePC = RecordUpload;
  const Bytes withClut = WriteTimImage({1, true, MakeTimBlock(512, 20, 256, 1, 0), MakeTimBlock(512, 256, 8, 4, 1)});
  const Bytes plain = WriteTimImage({2, false, {}, MakeTimBlock(600, 10, 4, 4, 1)});
  Bytes mode3 = plain;
  mode3[4] = 3;
  // Video memory is 1024 wide, and 1020 + 8 reaches past it.
  Bytes outside = WriteTimImage({2, false, {}, MakeTimBlock(1020, 10, 8, 4, 1)});
  Bytes longBlock = plain;
  longBlock[8] = 0xFF;  // a length past the file's end
  // The case of withClut cut by 2 bytes matters most: its palette is still whole, yet nothing may
  // be uploaded, so both blocks have to be checked before the first upload.
  struct Case {
    const Bytes* tim;
    size_t cut;  // bytes taken off the end
    int32_t result;
    size_t uploaded;
  } cases[] = {{&withClut, 0, 1, 2},  {&plain, 0, 1, 1},    {&mode3, 0, 0, 0}, {&outside, 0, 0, 0},
               {&longBlock, 0, 0, 0}, {&withClut, 2, 0, 0}, {&plain, 40, 0, 0}};
  for (const Case& c : cases) {
    uploads.clear();
    EXPECT_EQ(UploadTimImage(c.tim->data(), c.tim->size() - c.cut), c.result);
    EXPECT_EQ(uploads.size(), c.uploaded);
  }
  uploads.clear();
  // Run once more on its own to check the order: the palette block goes up before the image.
  UploadTimImage(withClut.data(), withClut.size());
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0], (std::vector<int16_t>{512, 20, 256, 1}));
  EXPECT_EQ(uploads[1], (std::vector<int16_t>{512, 256, 8, 4}));
  // With the PC front end on the display nothing goes to video memory.
  frontEndMode = 1;
  uploads.clear();
  UploadTimImage(plain.data(), plain.size());
  EXPECT_TRUE(uploads.empty());
  // The entry point table is global, so the recorder must be taken out again for code that runs
  // later.
  rendererEntryPoints.LoadImagePC = saved;
}
}  // namespace
