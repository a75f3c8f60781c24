// The console graphics library: the packet arena's link words, the table walk into the recording
// back-end, the environments, the uploads and the packet builders.
#include <string>
#include <vector>

#include "port/video_memory.h"
#include "tests/port/port_test_support.h"

namespace {

// Tests that walk a table or upload an image call StartRace first, while those that only touch
// arena memory, packet bytes or the display environment do without a back-end.
class ConsoleGraphicsTest : public PortTest {
 protected:
  // Binds the recording back-end as the software one and leaves the front end.
  void StartRace() {
    // The recorder has to stand in under this name before LoadDll runs, because LoadDll binds the
    // back-end that activeRenderer selects.
    backend = InstallRecording("swraster.dll");
    activeRenderer = RENDERER_SOFTWARE;
    ASSERT_EQ(LoadDll(), 1);
    frontEndMode = 0;
    // Drops whatever binding the back-end logged, so each test compares the log against its own
    // calls alone.
    backend.Clear();
  }
  // Takes n four-byte link words from the arena, since a link can only name arena memory. The
  // words are not set here, so a test clears or fills the table before walking it.
  uint32_t* Table(int n) { return static_cast<uint32_t*>(PacketArenaAlloc(4u * static_cast<unsigned>(n), 4)); }
  // Makes a packet that can be recognised in the log: the id goes into the red byte and comes back
  // as "#id". One size serves every code, and the bytes not set here stay as the arena gave them.
  uint8_t* Packet(uint8_t code, uint8_t id) {
    auto* p = static_cast<uint8_t*>(PacketArenaAlloc(52, 4));
    p[PACKET_R] = id;
    p[PACKET_CODE] = code;
    return p;
  }
  RecordingBackend backend;
};

// A link word is an arena offset whose bit 0 tells a packet (1) from a plain table entry (0). That
// only works while every target sits at an even offset, hence the alignment of 4 in the helpers.
TEST_F(ConsoleGraphicsTest, LinkWordsAreEvenArenaOffsetsWithThePrimitiveBit) {
  uint32_t* table = Table(2);
  uint8_t* packet = Packet(0x20, 1);
  uint32_t plain = PlainLinkTo(&table[1]);
  uint32_t primitive = PrimitiveLinkTo(packet);
  EXPECT_EQ(plain & 1u, 0u);
  EXPECT_EQ(primitive & 1u, 1u);
  EXPECT_NE(plain & kLinkOffsetMask, 0u);  // offset 0 is never handed out
  EXPECT_LT(primitive, 0x10000000u);
  EXPECT_EQ(LinkTarget(plain), reinterpret_cast<uint8_t*>(&table[1]));
  EXPECT_EQ(LinkTarget(primitive), packet);
  EXPECT_EQ(LinkTarget(0x0FFFFFFE), nullptr);  // beyond the arena
  // The table and the packet already occupy part of the arena, so a request for its full size
  // cannot fit and must give null.
  EXPECT_EQ(PacketArenaAlloc(kPacketArenaSize), nullptr);
}

TEST_F(ConsoleGraphicsTest, WorkSpaceMemoryComesFromTheArenaOnce) {
  uint8_t* memory = WorkSpaceArenaMemory();
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(InPacketArena(memory, static_cast<size_t>(kWorkSpacePitch) * kWorkSpaceHeight));
  // A second call must return the same block; another allocation would use up the arena and strand
  // links into the first one.
  EXPECT_EQ(WorkSpaceArenaMemory(), memory);
  // A menu packet inside it can be linked.
  EXPECT_EQ(LinkTarget(PrimitiveLinkTo(memory + 614400)), memory + 614400);
}

// Every code in one reverse table, one packet per entry, walked from the last entry: each packet
// costs one count, drawn or skipped, and reaches the export of its code with the low bits ignored.
TEST_F(ConsoleGraphicsTest, WalkHandsEveryCodeToItsExportFarToNear) {
  StartRace();
  struct Case {
    uint8_t code;
    const char* exportName;  // nullptr: skipped
  };
  // Several codes carry low bits on purpose: 0x22 must reach the export of 0x20, and 0x3F that of
  // 0x3C. The skipped codes come last, so their cost shows only in the final count.
  const Case cases[] = {
      {0x10, "DoDrMove"},       {0x14, "DoDrMode"},          {0x22, "DrawFlat"},
      {0x24, "DrawFlatTexture"}, {0x28, "DrawFlat4"},          {0x2D, "DrawFlatTexture4"},
      {0x30, "DrawGouraud"},     {0x36, "DrawGouraudTexture"}, {0x38, "DrawGouraud4"},
      {0x3F, "DrawGouraudTexture4"}, {0x40, "DrawLineFlat2"}, {0x4C, "DrawLineFlat4"},
      {0x50, "DrawLineGouraud"}, {0x60, "DrawTile"},          {0x00, nullptr},
      {0x0C, nullptr},           {0x18, nullptr},             {0x1C, nullptr},
      {0x44, nullptr},           {0x48, nullptr},             {0x54, nullptr},
      {0x58, nullptr},           {0x5C, nullptr},             {0x64, nullptr},
      {0x68, nullptr},           {0x7C, nullptr},             {0x80, nullptr},
      {0xFC, nullptr}};
  // One entry more than there are cases: the packets take entries n - 1 down to 1, and entry 0
  // stays empty as the end of the chain.
  const int n = static_cast<int>(std::size(cases)) + 1;
  uint32_t* table = Table(n);
  ClearDepthSortTableReverse(table, n);
  std::string expected = "LoadTextures";
  for (int k = 0; k < n - 1; ++k) {
    // A reverse table is walked from its last entry down, so case k goes into entry n - 1 - k to
    // be met in the order of the cases.
    LinkPrimitive(&table[n - 1 - k], Packet(cases[k].code, static_cast<uint8_t>(k + 1)));
    if (!cases[k].exportName) continue;
    expected += std::string(" ") + cases[k].exportName + "#" + std::to_string(k + 1);
    // The count drops before the export sees it: DrawFlat is the third packet and gets 6000 - 3 =
    // 5997. The move and mode packets are logged without a count, though they use one up too.
    if (cases[k].code != 0x10 && cases[k].code != 0x14) expected += "@" + std::to_string(6000 - (k + 1));
  }
  DisplayEnv display;
  // Applying a display environment restarts the count at 6000, which the expected "@" numbers rely
  // on.
  ApplyDisplayEnv(DefaultDisplayEnv(&display, 0, 0, 320, 256));
  EXPECT_EQ(primitiveOrder, 6000);
  DrawDepthSortTable(&table[n - 1]);
  EXPECT_EQ(backend.Log(), expected);
  // The 28 packets leave 5972, which proves that the 14 skipped ones were counted as well.
  EXPECT_EQ(primitiveOrder, 6000 - (n - 1));
  EXPECT_EQ(drawPending, 1);
}

TEST_F(ConsoleGraphicsTest, PacketsOfOneEntryDrawLastLinkedFirstAndTablesShareTheCount) {
  StartRace();
  uint32_t* view = Table(4);
  uint32_t* overlay = Table(3);
  ClearDepthSortTableReverse(view, 4);
  ClearDepthSortTableReverse(overlay, 3);
  LinkPrimitive(&view[1], Packet(0x20, 1));
  // Linking puts a packet at the head of its entry, so packet 2 now comes before packet 1.
  LinkPrimitive(&view[1], Packet(0x20, 2));
  LinkPrimitive(&view[3], Packet(0x60, 3));
  LinkPrimitive(&overlay[0], Packet(0x28, 4));
  primitiveOrder = 6000;
  DrawDepthSortTable(&view[3]);
  DrawDepthSortTable(&overlay[2]);
  // Textures are refreshed once per table walk, but the count runs on: the overlay's packet gets
  // 5996, right after the 5997 that ended the view.
  EXPECT_EQ(backend.Log(), "LoadTextures DrawTile#3@5999 DrawFlat#2@5998 DrawFlat#1@5997 LoadTextures DrawFlat4#4@5996");
}

TEST_F(ConsoleGraphicsTest, ForwardTableWalksFromEntryZeroToItsLastEntry) {
  StartRace();
  uint32_t* table = Table(3);
  ClearDepthSortTableForward(table, 3);
  // In a forward table each entry leads to the next one up, so the last entry holds the 0 that
  // ends the walk.
  EXPECT_EQ(table[2], 0u);
  LinkPrimitive(&table[2], Packet(0x20, 2));
  LinkPrimitive(&table[0], Packet(0x20, 1));
  primitiveOrder = 10;
  DrawDepthSortTable(&table[0]);
  EXPECT_EQ(backend.Log(), "LoadTextures DrawFlat#1@9 DrawFlat#2@8");

  uint32_t* single = Table(1);
  // A leftover value shows that clearing a table of one entry still writes the end mark.
  single[0] = 77;
  ClearDepthSortTableReverse(single, 1);
  EXPECT_EQ(single[0], 0u);
}

TEST_F(ConsoleGraphicsTest, EmptyTableStillRefreshesTexturesAndAsksForAPresent) {
  StartRace();
  uint32_t* table = Table(1);
  ClearDepthSortTableReverse(table, 1);
  DrawDepthSortTable(&table[0]);
  EXPECT_EQ(backend.Log(), "LoadTextures");
  EXPECT_EQ(drawPending, 1);
}

TEST_F(ConsoleGraphicsTest, FrontEndModeCallsNothing) {
  StartRace();
  // Must follow StartRace, which sets the mode to 0. The back-end stays bound, so an empty log
  // means the calls were held back, not that nothing could receive them.
  frontEndMode = 1;
  uint32_t* table = Table(2);
  ClearDepthSortTableReverse(table, 2);
  LinkPrimitive(&table[1], Packet(0x20, 1));
  DrawDepthSortTable(&table[1]);
  DrawEnv env;
  ApplyDrawEnv(DefaultDrawEnv(&env, 0, 0, 320, 256));
  // In the front end an upload is a whole 640 x 480 picture, whatever the rectangle says.
  int16_t rect[4] = {0, 0, 16, 1};
  // Sized for the whole picture; a buffer of the 16 pixels that the rectangle names would be read
  // past its end.
  std::vector<uint16_t> picture(640 * 480);
  UploadImage(rect, picture.data());
  EXPECT_EQ(backend.Log(), "");
  EXPECT_EQ(drawPending, 0);
  // The rectangle is still remembered although no back-end call is made.
  EXPECT_EQ(lastUploadRect[2], 16);
}

TEST_F(ConsoleGraphicsTest, TableThatLinksIntoItselfEndsWithAClearError) {
  StartRace();
  uint32_t* table = Table(4);
  ClearDepthSortTableReverse(table, 4);
  LinkPrimitive(&table[2], Packet(0x44, 1));  // skipped code: the loop calls no export
  // Entry 1 would lead to entry 0 and the end. Pointing it back at entry 3 closes the ring 3, 2,
  // packet, 1, 3.
  table[1] = PlainLinkTo(&table[3]);
  EXPECT_THROW(DrawDepthSortTable(&table[3]), HeadlessExit);
  EXPECT_NE(ReadDebugText().find("Depth-sort table links into itself"), std::string::npos);
}

TEST_F(ConsoleGraphicsTest, LinkOutsideTheArenaEndsWithAClearError) {
  StartRace();
  uint32_t* table = Table(2);
  // Bit 0 marks this as a primitive link, and the offset left without it, 0x0FFFFFF0, lies beyond
  // the arena.
  table[1] = 0x0FFFFFF1;
  EXPECT_THROW(DrawDepthSortTable(&table[1]), HeadlessExit);
  EXPECT_NE(ReadDebugText().find("outside the packet arena"), std::string::npos);
}

TEST_F(ConsoleGraphicsTest, DrawEnvClearFlagIsTakenOnceAndTheBackEndGetsTheClip) {
  StartRace();
  DrawEnv env;
  DefaultDrawEnv(&env, 0, 256, 320, 240);
  EXPECT_EQ(env.texturePage, 0x800);
  EXPECT_EQ(env.dither, 1);
  EXPECT_EQ(env.drawOnDisplay, 1);
  env.clear = 1;
  EXPECT_EQ(ApplyDrawEnv(&env), 0);
  EXPECT_EQ(env.clear, 0);
  // The environment is copied before the caller's flag is zeroed, so the kept copy still says that
  // a clear was asked for, while applying env again would not ask for a second one.
  EXPECT_EQ(currentDrawEnv.clear, 1);
  DrawEnv copy;
  CopyCurrentDrawEnv(&copy);
  EXPECT_EQ(copy.clear, 1);
  EXPECT_EQ(copy.clipY, 256);
  EXPECT_EQ(backend.Log(), "PutDrawEnv(0,256)");
}

TEST_F(ConsoleGraphicsTest, DisplayEnvSetsTheDisplayAreaAndRestartsTheCount) {
  DisplayEnv env;
  DefaultDisplayEnv(&env, 0, 256, 320, 256);
  // The screen size does not follow the 320 x 256 area passed in.
  EXPECT_EQ(env.screenWidth, 640);
  EXPECT_EQ(env.screenHeight, 480);
  primitiveOrder = 12;
  EXPECT_EQ(ApplyDisplayEnv(&env), &env);
  EXPECT_EQ(primitiveOrder, 6000);
  EXPECT_EQ(displayArea[1], 256);
  DisplayEnv copy;
  CopyCurrentDisplayEnv(&copy);
  EXPECT_EQ(std::memcmp(&copy, &env, sizeof env), 0);
}

TEST_F(ConsoleGraphicsTest, UploadsGoToTheBackEndAndRectanglesOutsideVideoMemoryAreRefused) {
  StartRace();
  backend.SetAnswer("LoadImagePC", 1);
  uint16_t pixels[256] = {};
  // Touches the far corner of video memory exactly: 1008 + 16 = 1024 and 511 + 1 = 512. The first
  // two refused rectangles go one pixel beyond these limits.
  int16_t inside[4] = {1008, 511, 16, 1};
  UploadImage(inside, pixels);
  EXPECT_EQ(lastUploadRect[0], 1008);
  struct Case {
    int16_t rect[4];
  };
  const Case refused[] = {{{1009, 0, 16, 1}}, {{0, 512, 16, 1}}, {{-1, 0, 16, 1}}, {{0, 0, 0, 1}}, {{0, 0, 16, -2}}};
  for (const Case& c : refused) UploadImage(c.rect, pixels);
  EXPECT_EQ(backend.Log(), "LoadImagePC(1008,511,16,1)");
  // A refused rectangle must not replace the last accepted one.
  EXPECT_EQ(lastUploadRect[0], 1008);
}

TEST_F(ConsoleGraphicsTest, PacketBuildersWriteTheConsoleLayout) {
  // The fields add up as 2 << 7, 1 << 5, 0x10 for y = 256 and 640 / 64 = 10, giving 0x13A. In the
  // next word y = 512 sets 0x800 and 320 / 64 gives 5.
  EXPECT_EQ(MakeTexturePageWord(2, 1, 640, 256), 0x13A);
  EXPECT_EQ(MakeTexturePageWord(0, 0, 320, 512), 0x805);
  // The row is shifted up by 6 and the column is divided by 16: 481 << 6 is 0x7840, plus 32 / 16 =
  // 2.
  EXPECT_EQ(MakeClutWord(32, 481), 0x7842);

  uint8_t move[20];
  // A non-zero fill shows that the builder itself clears the link word in the first four bytes.
  std::memset(move, 0xAA, sizeof move);
  int16_t rect[4] = {336, 288, 8, 32};
  InitMovePacket(move, rect, 392, 448);
  EXPECT_EQ(PacketU16(move, 0) | PacketU16(move, 2), 0);
  EXPECT_EQ(move[PACKET_CODE], 0x10);
  EXPECT_EQ(PacketS16(move, MOVE_DEST_X), 392);
  EXPECT_EQ(PacketS16(move, MOVE_DEST_Y), 448);
  EXPECT_EQ(PacketS16(move, MOVE_SRC_X), 336);
  EXPECT_EQ(PacketS16(move, MOVE_SRC_Y), 288);
  EXPECT_EQ(PacketS16(move, MOVE_WIDTH), 8);
  EXPECT_EQ(PacketS16(move, MOVE_HEIGHT), 32);

  uint8_t mode[12] = {};
  InitDrawModePacket(mode, 1, 1, 0x13A, nullptr);
  EXPECT_EQ(mode[PACKET_CODE], 0x14);
  EXPECT_EQ(PacketU16(mode, DRAW_MODE_TPAGE), 0x13A);

  uint8_t tile[16] = {};
  EXPECT_EQ(InitTilePrimitive(tile), tile);
  EXPECT_EQ(tile[PACKET_CODE], 0x60);
  // Translucency is bit 1 of the code, so switching it on and off must leave the other bits at
  // 0x60.
  SetPrimitiveTranslucent(tile, 1);
  EXPECT_EQ(tile[PACKET_CODE], 0x62);
  SetPrimitiveTranslucent(tile, 0);
  EXPECT_EQ(tile[PACKET_CODE], 0x60);
}

TEST_F(ConsoleGraphicsTest, EmptyLibraryCallsAnswerAsTheGameExpects) {
  // This one hands back its argument, unlike the calls below, whose results add up to 0.
  EXPECT_EQ(StartupNoOpC(7), 7);
  EXPECT_EQ(StartupNoOpA(0) + StartupNoOpB() + StartupNoOpG(2) + StartupNoOpI(1), 0);
  EXPECT_EQ(SetVerticalBlankCallback(nullptr), 0);
  EXPECT_EQ(WaitDrawingDone(0), 0);
}

}  // namespace
