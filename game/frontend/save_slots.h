// The eight save games of savedata\savedata.dat: their image in memory, the defaults of a first
// start, the checks a loaded slot passes, the PC load page, the slot screen run after a save point
// and the two menu display buffers of the console-style screens.
//
// A slot is 2,168 bytes, little-endian, fields one after the other (offsets in kSlot*); the file
// is the eight slots, 17,344 bytes, no header. It is replaced whole (host/win/atomic_file.h), so a
// save broken off leaves the old file or the new one; the savedata folder is made when missing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/console_graphics.h"

constexpr int kSaveSlotCount = 8;
constexpr int kSaveSlotSize = 2168;
constexpr int kSaveDataSize = kSaveSlotCount * kSaveSlotSize;

// Field offsets of a slot.
constexpr int kSlotInUse = 0, kSlotName = 4, kSlotScreenX = 20, kSlotScreenY = 24, kSlotEffects = 28,
              kSlotMusic = 32, kSlotMusicOrder = 36, kSlotLanguage = 40, kSlotRecords = 44, kSlotRecordsExtra = 1004,
              kSlotAxisSetups = 1008, kSlotSwitchProgress = 1056, kSlotSceneProgress = 1568, kSlotRoster = 2136,
              kSlotRosterIndex = 2152;
// Of the two progress fields only the first 509 and 565 bytes are saved and loaded.
constexpr int kSwitchProgressSaved = 509, kSceneProgressSaved = 565;

struct SaveSlot {
  uint8_t bytes[kSaveSlotSize];
};
static_assert(sizeof(SaveSlot) == kSaveSlotSize);
extern SaveSlot saveSlots[kSaveSlotCount];

// Why a slot read from the file cannot be loaded (nullptr: it can).
extern const char* slotDamage[kSaveSlotCount];

// One of the two 320 x 256 display buffers of the console-style screens.
struct MenuDisplay {
  DrawEnv draw;
  DisplayEnv display;
  uint32_t orderingTable[8];
  uint8_t* packetArea;
};
// The two records, kept in the packet arena (their ordering tables are linked into); their packet
// areas lie in the menu scratch memory when it is in the arena, else in blocks of their own.
MenuDisplay* MenuDisplays();
// The records' packet areas, environments and empty ordering tables (menuDisplay the first when
// it was neither); no frame is waited for.
MenuDisplay* SetUpMenuDisplays();
// Each record draws into the 320 x 256 area that the other shows; both cleared once.
void InitMenuDisplay();
void SetMenuEnvDefaults(MenuDisplay* record);

// The keyed option block: per key its 4 bytes, its size (32-bit) and the live value's bytes; a
// zero word ends it. Nothing reads it back.
struct OptionKey {
  char key[4];
  uint32_t size;
  void* value;
};
constexpr int kOptionKeyCount = 16;
extern const OptionKey optionKeys[kOptionKeyCount + 1];
// Packs the block into the menu scratch memory (returns its size), then runs the save screen.
size_t PackOptionBlock();
size_t WriteOptionBlock(uint8_t* out, size_t capacity);

// The console-style slot screen: mode 0 load, 1 save. Returns 1 when a game was loaded.
int32_t RaceSaveScreen(int32_t mode);
// Why the last save from the slot screen failed ("" when it did not).
extern const char* saveScreenMessage;
// The background and "SAVE GAME 0" / "LOAD GAME 0" at (10, 10) in 24 x 24 glyphs; nothing calls them.
void DrawSaveTitle();
void DrawLoadTitle();

// Reads the slots; writes the defaults when there is no file. A slot that fails its checks is
// kept as it was read (and written back as it is) but cannot be loaded. A file that is there but
// cannot be read is said on the terminal and kept: the defaults are used in memory only.
int32_t LoadSaveData();
// Writes all eight slots; 1 when the new file is in place, 0 when it could not be written (or the
// file there could not be read and is not replaced).
int32_t WriteSaveData();
// Why savedata.dat could not be read when it was last tried (nullptr: it could, or there is none).
const char* SaveFileProblem();
// Checks every field of a slot image; nullptr when it may be loaded, else what is wrong.
const char* CheckSaveSlot(const uint8_t* slot);
// The live values into slot `n` (in use := 1) and the file written; the file's result. While the
// file could not be read it is read again first: still unreadable, nothing changes and 0.
int32_t SaveIntoSlot(int32_t n, const char* name);
// Slot `n`'s values into the live ones and gameInProgress := 1; 0 when it is free or damaged.
int32_t LoadFromSlot(int32_t n);
// The text shown for slot `n` (its name, or a note that it is damaged).
const char* SlotLabel(int32_t n);

// The PC slot page: mode 0 load, 1 save; 2 when a game was loaded.
int32_t SaveLoadPage(int32_t mode);
int32_t RunLoadPage();
int32_t RunSavePage();
// The old best times merged into the loaded ones, track by track.
void MergeRecordsAfterLoad();
extern uint8_t recordsBeforeLoad[960];

// The slot screen between race sessions; ends with menuExitCode := 0.
void RunRaceSaveScreen();

void ResetSaveSlotsState();
