/*
 * Tests how a track's files become level tables, model records and video memory uploads. The
 * parsers get files built in memory, whole, cut short or with one field damaged, and answer with a
 * TrackFileError. The TrackLoadTest cases run the loaders on top of them: a loader reads a file by
 * its disc name, parses it and ends the program if that fails. The layout and model records point
 * into the bytes of the file and hold no copy, so those bytes must stay in place while the records
 * are used. The layout is loaded before the models, which follow it in the load area.
 */
#include "game/shell/data_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "host/drivers/headless/headless.h"
#include "platform/fatal_errors.h"
#include "port/console_graphics.h"
#include "port/renderer.h"
#include "tests/fixtures/tims_writer.h"
#include "tests/fixtures/track_writer.h"
#include "tests/support/temp_folder.h"

namespace {
// One upload as the callback saw it. The words are copied, because the caller's buffer need not
// last beyond the call.
struct Upload {
  ConsoleRect rect;
  std::vector<uint16_t> first;  // the first words of the data
};
std::vector<Upload> uploads;
// Stands in for the upload to video memory. A rectangle's width counts 16-bit words, so w * h
// words are copied whatever the image's colour depth. The results go to the global list, which a
// test has to clear before it counts them.
int32_t RecordUpload(const ConsoleRect* rect, const void* pixels) {
  Upload u{*rect, std::vector<uint16_t>(static_cast<size_t>(rect->w) * rect->h)};
  std::memcpy(u.first.data(), pixels, u.first.size() * 2);
  uploads.push_back(u);
  return 0;
}

// Packs a 15-bit colour with equal parts: red in bits 0-4, green in 5-9, blue in 10-14, and the
// semi-transparency flag in bit 15. Grey(18, true) is 0xCA52.
uint16_t Grey(int v, bool semi) { return static_cast<uint16_t>(v | (v << 5) | (v << 10) | (semi ? 0x8000 : 0)); }

// One leading backslash and the ";1" are dropped, and a second backslash stays. What is left may
// have at most 255 characters, even though the buffer here would hold more. A refused name leaves
// an empty string in the buffer and not stray bytes.
TEST(DataFilesTest, ConsoleNamesBecomeFileNames) {
  struct Case {
    std::string name;
    bool ok;
    std::string file;
  } cases[] = {
      {"\\MAPS\\E_MAPS\\MAP0\\MAP.PP0;1", true, "MAPS\\E_MAPS\\MAP0\\MAP.PP0"},
      {"\\\\data\\LOADINGS\\HIRES\\GER\\LOAD3.MGL;1", true, "\\data\\LOADINGS\\HIRES\\GER\\LOAD3.MGL"},
      {"\\FRONTEND.BIN", true, "FRONTEND.BIN"},
      {"", false, ""},
      {"\\" + std::string(300, 'a') + ";1", false, ""},
      {"\\" + std::string(255, 'b') + ";1", true, std::string(255, 'b')},
      {"\\" + std::string(256, 'b') + ";1", false, ""},
  };
  for (const Case& c : cases) {
    char out[512];
    EXPECT_EQ(ConsoleNameToFileName(c.name.c_str(), out, sizeof out), c.ok) << c.name.size();
    EXPECT_EQ(std::string(out), c.file);
  }
}

TEST(DataFilesTest, ReadCdFileReadsWholeFilesOnly) {
  HeadlessReset();
  TempFolder folder;
  std::string text = "0123456789";
  WriteFileBytes("MAPS/DATA.BIN", Bytes(text.begin(), text.end()));
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // The file was written in capitals and is asked for in small letters, so the lookup has to
  // ignore case. The result is the number of bytes read.
  EXPECT_EQ(ReadCdFileRetry("\\maps\\data.bin;1", buffer, 16), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  std::memset(buffer, 'x', sizeof buffer);
  // The file has 10 bytes and the room is 9. It is refused whole, so a caller never gets the first
  // part of a file; the check of buffer[0] below covers both failures.
  EXPECT_EQ(ReadCdFileRetry("\\MAPS\\DATA.BIN;1", buffer, 9), -1) << "larger than the room";
  EXPECT_EQ(ReadCdFileRetry("\\MAPS\\NONE.BIN;1", buffer, 16), -1);
  EXPECT_EQ(buffer[0], 'x') << "the destination is left as it was";
}

// A row holds 16 palettes of 16 colours, with entry i of palette p at 16 * p + i. Palette 0 is the
// source and the other fifteen are made from it.
TEST(DataFilesTest, DerivedPalettes) {
  uint16_t row[256] = {};
  row[1] = 0x001F;  // (31, 0, 0)
  row[2] = 0x0000;  // black elsewhere in palette 0 stays transparent
  row[3] = static_cast<uint16_t>(3 | (6 << 5) | (9 << 10) | 0x8000);
  DeriveTexturePalettes(row, false);
  EXPECT_EQ(row[16 + 1], Grey(18, true));
  EXPECT_EQ(row[32 + 1], 0x801F);
  EXPECT_EQ(row[240 + 1], 0x801F);
  EXPECT_EQ(row[208 + 1], static_cast<uint16_t>(1 | (31 << 5) | (31 << 10) | 0x8000));
  // Palette 14 is the plain average of the three parts: (31 + 0 + 0) / 3 gives 10, and entry 3
  // with 3, 6 and 9 gives 6. Unlike its neighbours it does not set bit 15 by itself.
  EXPECT_EQ(row[224 + 1], Grey(10, false));
  // Palettes 3-12 step from palette 2 to palette 13 in elevenths, truncating.
  for (int k = 1; k <= 10; ++k) {
    // For k = 1, which is palette 3, red is 31 - 30 / 11 = 29 and green and blue are 31 / 11 = 2.
    // For k = 10 they are 4, 28 and 28. Integer division drops the fraction toward zero, also for
    // the falling red.
    int r = 31 + (1 - 31) * k / 11, g = 0 + 31 * k / 11, b = 31 * k / 11;
    EXPECT_EQ(row[16 * (k + 2) + 1], static_cast<uint16_t>(r | (g << 5) | (b << 10) | 0x8000)) << k;
  }
  EXPECT_EQ(row[224 + 3], Grey(6, true)) << "the grey keeps the entry's own semi-transparency bit";
  // A colour word of 0 means transparent, so entry 0 and the black entry 2 have to stay 0 in the
  // derived palettes; setting bit 15 on them would make them visible.
  for (int p = 1; p < 16; ++p) {
    EXPECT_EQ(row[16 * p + 0], 0) << p;
    EXPECT_EQ(row[16 * p + 2], 0) << p;
  }
}

// Flattening replaces the colours of palette 0 by their average. The transparent entry 0 is left
// out of the count: 120 / 16 would give 7 and not 8.
TEST(DataFilesTest, FlattenedPalettes) {
  uint16_t row[256] = {};
  for (int i = 1; i < 16; ++i) row[i] = static_cast<uint16_t>(i);  // red 1..15, entry 0 transparent
  DeriveTexturePalettes(row, true);
  EXPECT_EQ(row[0], 0) << "a transparent entry 0 is kept";
  for (int i = 1; i < 16; ++i) EXPECT_EQ(row[i], 8) << "120 / 15";
  uint16_t dark[256] = {};
  dark[0] = 0x8001;
  DeriveTexturePalettes(dark, true);
  // Only a transparent entry 0 is spared. Here entry 0 has a colour, so entries 1-15 are
  // overwritten as well, although they were 0. The value 0x400 is the faintest blue, which keeps a
  // dark palette from turning transparent.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dark[i], 0x8400) << "an average of 0 becomes 0x400, bit 15 kept";
}

TEST(DataFilesTest, TextureSetsUploadPaletteThenPixelsAndDeriveOnlyWideFourBitPalettes) {
  uploads.clear();
  std::vector<TimImagePlan> images = MakeTrackTextureImages(0);
  Bytes set = WriteTimsPim(images);
  ASSERT_EQ(ProcessTextureSet(set.data(), set.size(), false, RecordUpload), TrackFileError::None);
  // Four images make seven uploads: three of them have a palette, which goes ahead of its pixels,
  // and the last has pixels only.
  ASSERT_EQ(uploads.size(), 7u);
  const ConsoleRect expected[] = {{0, 480, 256, 1}, {320, 0, 64, 256}, {0, 481, 16, 1}, {384, 0, 64, 256},
                                  {0, 482, 256, 1}, {448, 0, 128, 256}, {576, 0, 64, 64}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(uploads[i].rect.x, expected[i].x) << i;
    EXPECT_EQ(uploads[i].rect.y, expected[i].y) << i;
    EXPECT_EQ(uploads[i].rect.w, expected[i].w) << i;
  }
  // The expected row is worked out from the writer's untouched words. It shows that the derivation
  // runs before the upload, and only for the first palette, which is 256 wide and belongs to a
  // 4-bit image.
  uint16_t derived[256];
  std::memcpy(derived, images[0].palette.words.data(), sizeof derived);
  DeriveTexturePalettes(derived, false);
  EXPECT_EQ(uploads[0].first, std::vector<uint16_t>(derived, derived + 256));
  EXPECT_EQ(uploads[2].first, images[1].palette.words) << "a 16-colour palette is uploaded unchanged";
  EXPECT_EQ(uploads[4].first, images[2].palette.words) << "an 8-bit image's palette is unchanged";
}

TEST(DataFilesTest, DamagedTextureSetsUploadNothing) {
  struct Case {
    const char* what;
    TimBlockPlan pixels;
    // Video memory is 1024 words wide and 512 lines high. The first case reaches 1000 + 64 = 1064,
    // and the second 500 + 13 = 513, one line too many.
    TrackFileError error;
  } cases[] = {
      {"right of video memory", MakeTimBlock(1000, 0, 64, 4, 0), TrackFileError::BadRectangle},
      {"below video memory", MakeTimBlock(0, 500, 4, 13, 0), TrackFileError::BadRectangle},
  };
  for (const Case& c : cases) {
    uploads.clear();
    // A good image stands before the bad one. That nothing is uploaded shows that the whole set is
    // checked before the first upload, so a damaged set cannot leave video memory half changed.
    Bytes set = WriteTimsPim({MakeTrackTextureImages(0)[0], {2, false, {}, c.pixels}});
    EXPECT_EQ(ProcessTextureSet(set.data(), set.size(), false, RecordUpload), c.error) << c.what;
    EXPECT_TRUE(uploads.empty()) << c.what;
  }
  Bytes set = WriteTimsPim(MakeTrackTextureImages(1));
  // The step is odd, so the cuts fall inside words as well as between them.
  for (size_t cut = 0; cut < set.size(); cut += 97) {
    uploads.clear();
    Bytes part(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NE(ProcessTextureSet(part.data(), part.size(), false, RecordUpload), TrackFileError::None) << cut;
    EXPECT_TRUE(uploads.empty());
  }
  // A block whose length claims fewer pixels than its rectangle.
  Bytes shortBlock = WriteTimsPim({{2, false, {}, MakeTimBlock(0, 0, 8, 8, 0)}});
  // The word at byte 16 is the block's length, made up of a 12-byte header and the pixels. The 8
  // by 8 rectangle needs 128 bytes of pixels and the block now claims 100, so trusting the
  // rectangle would read past the block.
  Poke32(shortBlock, 16, 12 + 100);
  EXPECT_EQ(ProcessTextureSet(shortBlock.data(), shortBlock.size(), false, RecordUpload), TrackFileError::BadRectangle);
  Bytes hugeCount = WriteTimsPim({});
  Poke32(hugeCount, 0, 0x7FFFFFFF);
  EXPECT_EQ(ProcessTextureSet(hugeCount.data(), hugeCount.size(), false, RecordUpload), TrackFileError::BadCount);
}

// Finds the byte where a section's count word stands in a layout file: the terrain grid comes
// first, then each section as a 4-byte count and its records. The two arrays have to keep the
// order of the file. A section may be 0 to 8, where 8 is the place just after the solid scenery,
// which is where the global light begins.
size_t SectionOffset(const TrackLayoutPlan& s, int section) {
  size_t at = kTerrainGridBytes;
  size_t sizes[] = {sizeof(TerrainTile), sizeof(TerrainMeshBlock), sizeof(TileTexture), sizeof(SceneryInstance),
                    sizeof(CollisionBox), sizeof(AnimatedObject), sizeof(Wall), sizeof(SolidScenery)};
  size_t counts[] = {s.tiles.size(), s.meshBlocks.size(), s.tileTextures.size(), s.scenery.size(),
                     s.boxes.size(), s.animatedObjects.size(), s.walls.size(), s.solids.size()};
  for (int i = 0; i < section; ++i) at += 4 + counts[i] * sizes[i];
  return at;
}

TEST(DataFilesTest, LayoutParsesIntoTheLevelTables) {
  TrackLayoutPlan plan = MakeTrackLayout(0, 1);
  Bytes file = WriteMapFile(plan);
  file.resize(file.size() + 64, 0xAB);  // bytes after the lap nodes are not the layout's
  LevelTables t{};
  size_t used = 0;
  ASSERT_EQ(ParseTrackData(file.data(), file.size(), &t, &used), TrackFileError::None);
  EXPECT_EQ(used, file.size() - 64) << "the cursor ends just past the last lap node";
  // The tables hold addresses inside the file's own buffer. The last lap node ends where the
  // cursor stopped, and the grid begins at the first byte.
  EXPECT_EQ(t.lapNodes.records + t.lapNodes.count * sizeof(LapNode), file.data() + used);
  EXPECT_EQ(t.terrainGrid, file.data());
  EXPECT_EQ(t.terrainTiles.count, static_cast<int32_t>(plan.tiles.size()));
  EXPECT_EQ(t.switchTable.count, 286);
  EXPECT_EQ(t.globalLight, file.data() + SectionOffset(plan, 8));
  ASSERT_EQ(t.sceneryInstances.count, 4);
  EXPECT_EQ(ReadTrackRecord<SceneryInstance>(t.sceneryInstances, 0).model.model, 73);
  EXPECT_EQ(ReadTrackRecord<SceneryInstance>(t.sceneryInstances, 1).model.model, 74);
  EXPECT_EQ(ReadTrackRecord<SceneryInstance>(t.sceneryInstances, 3).model.model, -1) << "negative: no model";
  EXPECT_EQ(ReadTrackRecord<CollisionBox>(t.collisionBoxes, 0).model.model, 73);
  EXPECT_EQ(ReadTrackRecord<SolidScenery>(t.solidScenery, 0).model.model, -1);
  EXPECT_EQ(ReadTrackRecord<Gate>(t.gates, 1).type, 8);
  EXPECT_EQ(ReadTrackRecord<LapNode>(t.lapNodes, 15).next, 0);
}

TEST(DataFilesTest, DamagedLayoutsAreRefused) {
  TrackLayoutPlan good = MakeTrackLayout(1, 0);
  Bytes file = WriteMapFile(good);
  for (size_t cut = 0; cut < file.size(); cut += 1013) {
    LevelTables t{};
    size_t used = 0;
    EXPECT_EQ(ParseTrackData(file.data(), cut, &t, &used), TrackFileError::Truncated) << cut;
    // A refused layout must not leave the tables pointing into its bytes.
    EXPECT_EQ(t.terrainGrid, nullptr);
  }
  // Each change breaks one field of a sound layout, so the error can come from nothing else. Grid
  // entries name a tile when they are 0 or more and a mesh block by their complement when
  // negative: ~3 is stored as -4 and means block 3. An index equal to a table's size is already
  // out of range.
  struct Case {
    const char* what;
    void (*change)(TrackLayoutPlan&);
    TrackFileError error;
  } cases[] = {
      {"grid names a missing tile", [](TrackLayoutPlan& s) { s.grid[5] = static_cast<int16_t>(s.tiles.size()); },
       TrackFileError::BadIndex},
      {"grid names a missing mesh block", [](TrackLayoutPlan& s) { s.grid[5] = ~int16_t{3}; },
       TrackFileError::BadIndex},
      {"tile names a missing texture", [](TrackLayoutPlan& s) { s.tiles[0].textures[2][0] = 9; },
       TrackFileError::BadIndex},
      {"short switch table", [](TrackLayoutPlan& s) { s.switchWords.resize(190); }, TrackFileError::ShortSwitchTable},
      {"lap chain not closed", [](TrackLayoutPlan& s) { s.lapNodes[3].next = 3; }, TrackFileError::BadIndex},
      {"lap link out of range", [](TrackLayoutPlan& s) { s.lapNodes[1].previous = 400; }, TrackFileError::BadIndex},
      {"route link out of range", [](TrackLayoutPlan& s) { s.routeNodes[2].next[0] = 99; }, TrackFileError::BadIndex},
      {"teleport to no gate", [](TrackLayoutPlan& s) { s.gates[1].destination = 7; }, TrackFileError::BadIndex},
      {"box switch out of range", [](TrackLayoutPlan& s) { s.boxes[0].switchIndex = 300; }, TrackFileError::BadIndex},
      {"scenery on no object", [](TrackLayoutPlan& s) { s.scenery[0].animatedObject = 5; }, TrackFileError::BadIndex},
      {"too many keys", [](TrackLayoutPlan& s) { s.animatedObjects[0].keyCount = 9; }, TrackFileError::BadIndex},
      {"huge model number", [](TrackLayoutPlan& s) { s.scenery[0].model.model = 0x7FFFFFF0; },
       TrackFileError::BadIndex},
      // The world's edge: whole units -0x40000 up to 0x40000, 20.12 -0x40000000 up to 0x40000000.
      {"route node past the world", [](TrackLayoutPlan& s) { s.routeNodes[2].pointB[0] = 0x40000000; },
       TrackFileError::BadPosition},
      {"lap node below the world", [](TrackLayoutPlan& s) { s.lapNodes[1].endA[1] = -0x40000001; },
       TrackFileError::BadPosition},
      {"gate post past the world", [](TrackLayoutPlan& s) { s.gates[1].part2.position[2] = INT32_MAX; },
       TrackFileError::BadPosition},
      {"scenery past the world", [](TrackLayoutPlan& s) { s.scenery[0].model.position[0] = INT32_MIN; },
       TrackFileError::BadPosition},
      {"light past the world", [](TrackLayoutPlan& s) { s.lights[0].position[1] = 0x40000000; },
       TrackFileError::BadPosition},
      {"box past the world", [](TrackLayoutPlan& s) { s.boxes[0].model.position[2] = 0x7FFFF000; },
       TrackFileError::BadPosition},
      {"object start past the world", [](TrackLayoutPlan& s) { s.animatedObjects[0].basePosition[0] = 0x50000000; },
       TrackFileError::BadPosition},
      {"route node at the world's edges",
       [](TrackLayoutPlan& s) {
         // The lower edge belongs to the world and the upper one does not, so 0x3FFFFFFF is the
         // largest value that passes.
         s.routeNodes[2].pointA[0] = -0x40000000;
         s.routeNodes[2].pointB[0] = 0x3FFFFFFF;
       },
       TrackFileError::None},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    TrackLayoutPlan s = good;
    c.change(s);
    Bytes bad = WriteMapFile(s);
    LevelTables t{};
    size_t used = 0;
    EXPECT_EQ(ParseTrackData(bad.data(), bad.size(), &t, &used), c.error) << c.what;
  }
  // A count larger than the data.
  Bytes bad = file;
  // The scenery's count word. A million records is a proper count that the data cannot hold, so
  // the file is called truncated. The value 0x80000000 is negative as a signed number and is
  // refused as a count, before a size is made from it.
  Poke32(bad, SectionOffset(good, 3), 1000000);
  LevelTables t{};
  size_t used = 0;
  EXPECT_EQ(ParseTrackData(bad.data(), bad.size(), &t, &used), TrackFileError::Truncated);
  Poke32(bad, SectionOffset(good, 3), 0x80000000u);
  EXPECT_EQ(ParseTrackData(bad.data(), bad.size(), &t, &used), TrackFileError::BadCount);
}

TEST(DataFilesTest, ModelsPointAtTheirWords) {
  std::vector<ModelPlan> models = MakeTrackModels(1);
  Bytes file = WriteObjectsPin(models);
  ModelRecord records[kModelTableSize];
  int32_t count = 0;
  size_t used = 0;
  ASSERT_EQ(ParseTrackModels(file.data(), file.size(), records, kModelTableSize, &count, &used), TrackFileError::None);
  EXPECT_EQ(count, 76);
  EXPECT_EQ(used, file.size());
  // The offset starts after the file's count word. A model is three lists, each a word count
  // followed by that many 4-byte words, so a pointer in the record lies 4 bytes past the start of
  // its list.
  size_t at = 4;
  for (int m = 0; m < count; ++m) {
    EXPECT_EQ(records[m].primitives, file.data() + at + 4) << m;
    at += 4 + 4 * models[m].primitives.size();
    EXPECT_EQ(records[m].vertices, file.data() + at + 4) << m;
    at += 4 + 4 * models[m].vertices.size();
    EXPECT_EQ(records[m].normals, file.data() + at + 4) << m;
    at += 4 + 4 * models[m].normals.size();
  }
  // The shadow model's first flat textured quad at byte 28 of its list.
  EXPECT_EQ(records[49].primitives[28 + 11] & 0xFC, 0x2C);

  // Both ends of the count are checked: 76 models do not fit a table of 75, and a set of only 72
  // is refused although the table has room for it.
  EXPECT_EQ(ParseTrackModels(file.data(), file.size(), records, 75, &count, &used), TrackFileError::BadCount);
  std::vector<ModelPlan> few(models.begin(), models.begin() + 72);
  Bytes fewFile = WriteObjectsPin(few);
  EXPECT_EQ(ParseTrackModels(fewFile.data(), fewFile.size(), records, kModelTableSize, &count, &used),
            TrackFileError::BadCount);
  for (size_t cut = 0; cut < file.size(); cut += 211)
    EXPECT_NE(ParseTrackModels(file.data(), cut, records, kModelTableSize, &count, &used), TrackFileError::None);

  // An entry naming a vertex past its model's array, and one with another group's code.
  std::vector<ModelPlan> bad = models;
  // The primitives are unchanged, so they still name vertices beyond the two that are left.
  bad[3].vertices.resize(2);
  Bytes badFile = WriteObjectsPin(bad);
  EXPECT_EQ(ParseTrackModels(badFile.data(), badFile.size(), records, kModelTableSize, &count, &used),
            TrackFileError::BadIndex);
  bad = models;
  // The code is byte 39, the top byte of word 39 / 4 = 9. Clearing it leaves a code of 0, which
  // does not belong in this group.
  bad[49].primitives[(28 + 11) / 4] &= 0x00FFFFFFu;
  badFile = WriteObjectsPin(bad);
  EXPECT_EQ(ParseTrackModels(badFile.data(), badFile.size(), records, kModelTableSize, &count, &used),
            TrackFileError::BadIndex);
}

// For the loaders that work on the game's globals. What one test loads would still be there for
// the next, so the states are reset first. Exits are caught because a loader reports failure by
// ending the program.
class TrackLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    HeadlessCatchExit();
    ResetFatalErrorState();
    ResetRaceViewsState();
    ResetDataFilesState();
    ResetRendererState();
    ResetConsoleGraphicsState();
  }
  void TearDown() override {
    // Takes away the upload hook that StartRace set, so that later tests do not record into this
    // class's list.
    ResetRendererState();
    HeadlessCatchExit(false);
  }
  // A track loads after the race back-end started: uploads go to its video memory.
  static void StartRace() {
    frontEndMode = 0;
    backEndUploads.clear();
    rendererEntryPoints.LoadImagePC = [](const int16_t* rect, const uint8_t*) -> int32_t {
      backEndUploads.push_back(ConsoleRect{rect[0], rect[1], rect[2], rect[3]});
      return 0;  // nothing to blit to the screen
    };
  }
  // Static because the hook is a lambda without captures, which cannot reach a member of the
  // fixture object. StartRace empties it.
  static inline std::vector<ConsoleRect> backEndUploads;
  TempFolder folder;
};

TEST_F(TrackLoadTest, LayoutThenModelsFillTheLoadArea) {
  WriteFileBytes("MAPS/E_MAPS/MAP3/MAP.PP2", WriteMapFile(MakeTrackLayout(1, 2)));
  WriteFileBytes("MAPS/E_MAPS/MAP3/PINS/OBJECTS.PIN", WriteObjectsPin(MakeTrackModels(1)));
  uint8_t* cursor = raceArena.trackLoadArea;
  LoadTrackData("\\MAPS\\E_MAPS\\MAP3\\MAP.PP2;1", &cursor);
  uint8_t* lapEnd = levelTables.lapNodes.records + levelTables.lapNodes.count * sizeof(LapNode);
  EXPECT_EQ(cursor, lapEnd);
  // LoadTrackModels adds records from this pointer on, so it has to be at the start of the table.
  // Afterwards it stands 76 records further.
  modelTableEnd = modelTable;
  uint8_t* objects = cursor;
  LoadTrackModels("\\MAPS\\E_MAPS\\MAP3\\PINS\\OBJECTS.PIN;1", &cursor, &modelTableEnd);
  EXPECT_EQ(trackModelCount, 76);
  EXPECT_EQ(modelTableEnd, modelTable + 76);
  EXPECT_EQ(modelTable[0].primitives, objects + 8) << "count word, then the list's word count";
  // Read after the models were loaded, this shows that they went in behind the layout and did not
  // overwrite it.
  EXPECT_EQ(ReadTrackRecord<SceneryInstance>(levelTables.sceneryInstances, 1).model.model, 74);
}

TEST_F(TrackLoadTest, TexturesLoadFromTheStartOfTheArea) {
  WriteFileBytes("MAPS/E_MAPS/MAP0/PIMS/TIMS.PIM", WriteTimsPim(MakeTrackTextureImages(0)));
  typedCodes[3] = 0;
  StartRace();
  LoadTrackTextures("\\MAPS\\E_MAPS\\MAP0\\PIMS\\TIMS.PIM;1");
  // The rectangle left here is the set's last pixel block, the one at x = 576.
  EXPECT_EQ(lastUploadRect[0], 576);
  // Every palette and pixel block of the set, in file order.
  const int16_t xs[] = {0, 320, 0, 384, 0, 448, 576};
  ASSERT_EQ(backEndUploads.size(), std::size(xs));
  for (size_t i = 0; i < std::size(xs); ++i) EXPECT_EQ(backEndUploads[i].x, xs[i]) << i;
}

TEST_F(TrackLoadTest, MissingOrDamagedFilesEndWithAnError) {
  WriteFileBytes("MAPS/E_MAPS/MAP1/MAP.PP0", WriteMapFile(MakeTrackLayout(0, 0)));
  Bytes damaged = WriteMapFile(MakeTrackLayout(0, 0));
  // Cut inside the layout, so the file is found and read but fails in the parser.
  damaged.resize(40000);
  WriteFileBytes("MAPS/E_MAPS/MAP2/MAP.PP0", damaged);
  // A model number beyond the models of the track.
  TrackLayoutPlan far = MakeTrackLayout(0, 0);
  // The layout alone passes, since the number of models is not known yet. The error appears only
  // when the models are loaded, so this case has its models flag set.
  far.scenery[0].model.model = 40;
  WriteFileBytes("MAPS/E_MAPS/MAP4/MAP.PP0", WriteMapFile(far));
  WriteFileBytes("MAPS/E_MAPS/MAP4/PINS/OBJECTS.PIN", WriteObjectsPin(MakeTrackModels(0)));
  struct Case {
    const char* name;
    bool models;
    const char* reason;
  } cases[] = {
      {"\\MAPS\\E_MAPS\\MAP9\\MAP.PP0;1", false, "missing"},
      {"\\MAPS\\E_MAPS\\MAP2\\MAP.PP0;1", false, "truncated"},
      {"\\MAPS\\E_MAPS\\MAP4\\MAP.PP0;1", true, "out of range"},
  };
  for (const Case& c : cases) {
    ResetFatalErrorState();
    uint8_t* cursor = raceArena.trackLoadArea;
    modelTableEnd = modelTable;
    bool exited = false;
    try {
      LoadTrackData(c.name, &cursor);
      if (c.models) LoadTrackModels("\\MAPS\\E_MAPS\\MAP4\\PINS\\OBJECTS.PIN;1", &cursor, &modelTableEnd);
    } catch (const HeadlessExit& e) {
      exited = true;
      EXPECT_EQ(e.status, 1);
    }
    // Without the flag, a loader that came back normally from a bad file would skip the catch
    // block and go unnoticed.
    EXPECT_TRUE(exited) << c.name;
    std::string debug = TempFolder::Read("debug.txt");
    EXPECT_NE(debug.find(c.reason), std::string::npos) << debug;
    // A missing file is named in the data folder too, not only in the disc's form.
    if (std::string(c.reason) == "missing")
      EXPECT_NE(debug.find("(no file /"), std::string::npos) << debug;
    if (std::string(c.reason) == "missing")
      EXPECT_NE(debug.find("/MAPS/E_MAPS/MAP9/MAP.PP0 in the data folder)"), std::string::npos) << debug;
  }
  // The previous track's bytes are never taken for a missing file's.
  uint8_t* cursor = raceArena.trackLoadArea;
  LoadTrackData("\\MAPS\\E_MAPS\\MAP1\\MAP.PP0;1", &cursor);
  ResetFatalErrorState();
  // Puts the cursor back on the sound layout just loaded. If a failed read went unnoticed, those
  // old bytes would parse without an error and the wrong track would be taken.
  cursor = raceArena.trackLoadArea;
  EXPECT_THROW(LoadTrackData("\\MAPS\\E_MAPS\\MAP8\\MAP.PP0;1", &cursor), HeadlessExit);
}
}  // namespace
