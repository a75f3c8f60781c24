// Data-file reads in the console's disc form of names, and the four loaders of a track: its
// texture set (TIMS.PIM, uploaded with derived palettes), its wave set, its layout (MAP.PPn) and
// its models (OBJECTS.PIN). Layout and models are read into the track data load area and read in
// place from there (game/world/level_tables.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/level_tables.h"
#include "game/world/upcalls.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"

// The file a console name opens: without its first character and without ";" and what follows.
// Names of 256 characters or more are refused (returns false, `out` holds an empty name).
bool ConsoleNameToFileName(const char* name, char* out, size_t capacity);

// Reads the whole file into the destination. Returns the bytes read, or -1 when the file does not
// open or is longer than `capacity` (the destination is then left as it was) or comes up short.
int32_t ReadCdFile(const char* name, void* destination, int32_t capacity);

// Why a track file was refused.
enum class TrackFileError {
  None,
  Missing,           // the file does not open, comes up short, or is larger than the room for it
  Truncated,         // a section, record or block runs past the bytes read
  BadCount,          // a count is negative or beyond what the tables can hold
  BadIndex,          // a tile, texture, node, object, switch or model number out of range
  BadRectangle,      // an image rectangle outside video memory, or its pixels short
  ShortSwitchTable,  // fewer switch words than the level needs
  BadPosition,       // a position lies outside the world, where the race's 32-bit sums overflow
};
const char* TrackFileErrorText(TrackFileError error);

// Video memory of the console: 1024 x 512 16-bit words.
constexpr int kConsoleVramWidth = 1024;
constexpr int kConsoleVramHeight = 512;

// Derives palettes 1-15 of a 256-entry palette row from palette 0 (its first 16 entries), in
// place; with `flatten` palette 0 is first replaced by its average colour.
void DeriveTexturePalettes(uint16_t row[256], bool flatten);

// Checks a whole texture set first, then derives the palettes of its 4-bit images and hands every
// block to `upload` in file order. A refused set uploads nothing.
using UploadFunction = int32_t (*)(const ConsoleRect*, const void*);
TrackFileError ProcessTextureSet(uint8_t* data, size_t size, bool flatten, UploadFunction upload);

// Parses a layout file held at `data`: fills `tables`, adds 73 to the model numbers that are not
// negative and stores in *used the bytes up to the end of the lap nodes. Checks every count and
// every index between the tables; on a refusal `tables` is emptied.
TrackFileError ParseTrackData(uint8_t* data, size_t size, LevelTables* tables, size_t* used);

// Parses an objects file: at most `room` ModelRecords at `records`, each pointing at its words;
// checks every entry of every primitive list against the model's vertex and normal arrays.
TrackFileError ParseTrackModels(uint8_t* data, size_t size, ModelRecord* records, size_t room,
                                int32_t* count, size_t* used);

// Checks the model numbers of the level's scenery, boxes and solids against the loaded models.
TrackFileError CheckLevelModelNumbers(const LevelTables& tables, int32_t modelCount);

// The loaders of a track. A file that is missing or refused ends the program with an error that
// names the file and the reason (there is no track to race on).
void LoadTrackTextures(const char* name);
void LoadTrackSamples(const char* name);
void LoadTrackData(const char* name, uint8_t** cursor);
void LoadTrackModels(const char* name, uint8_t** cursor, ModelRecord** modelCursor);

// The flag of the fourth hidden typed code: palette 0 of derived sets is flattened.
bool FlatPalettesCodeOpen();

void ResetDataFilesState();
