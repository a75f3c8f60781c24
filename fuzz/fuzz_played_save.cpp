// savedata\savedata.dat read at start and its first slot that loads loaded as the load page loads
// it, then played on: a championship race on the data set's first track with the slot's progress
// in the level's switches (the objects it unlocked finished), its best times as the track's
// records, its roster's first vehicle as the player's, its language, screen offset, volumes and
// axis set-ups, three seconds of race frames (drawn) through the race loop's own frame.
#include <cstdint>
#include <vector>

#include "fuzz/race_support.h"
#include "fuzz/target_support.h"
#include "game/frontend/best_times.h"
#include "game/frontend/save_slots.h"
#include "game/shell/data_files.h"
#include "game/sim/track_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("savedata/savedata.dat", data, size);
  FuzzResetRaceState();
  ResetSaveSlotsState();
  ResetTrackRecords();
  if (LoadSaveData() != 1) __builtin_trap();  // a file that is there is always taken
  int32_t slot = 0;
  while (slot < kSaveSlotCount && !LoadFromSlot(slot)) ++slot;
  if (slot == kSaveSlotCount) return 0;
  // The layout is the data set's, parsed afresh: the last race changed its tables.
  static std::vector<uint8_t> layout;
  layout.assign(FuzzDataSetLayout().begin(), FuzzDataSetLayout().end());
  size_t used = 0;
  if (ParseTrackData(layout.data(), layout.size(), &levelTables, &used) != TrackFileError::None) __builtin_trap();
  if (!FuzzRaceOnLevel(false, 40)) __builtin_trap();
  levelTables = LevelTables{};
  return 0;
}
