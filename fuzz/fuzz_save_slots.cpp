// savedata\savedata.dat read at start, its slots checked, labelled and loaded as the load page
// loads them (the best times merged with those played before), the last loadable one saved back
// and the file read again: a slot that loads saves back byte for byte, and what is written reads
// back as it was.
#include <cstdint>
#include <cstring>

#include "fuzz/target_support.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/best_times.h"
#include "game/sim/track_records.h"

namespace {
volatile uint32_t sink;
SaveSlot before[kSaveSlotCount];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("savedata/savedata.dat", data, size);
  ResetSaveSlotsState();
  ResetTrackRecords();
  if (LoadSaveData() != 1) __builtin_trap();  // a file that is there is always taken
  int32_t loaded = -1;
  for (int32_t n = 0; n < kSaveSlotCount; ++n) {
    sink = sink + static_cast<uint32_t>(std::strlen(SlotLabel(n)));
    std::memcpy(recordsBeforeLoad, trackRecords, sizeof recordsBeforeLoad);
    if (!LoadFromSlot(n)) continue;
    if (CheckSaveSlot(saveSlots[n].bytes)) __builtin_trap();
    loaded = n;
    MergeRecordsAfterLoad();
  }
  if (loaded < 0) return 0;
  // The merge changed the live best times; the slot's own come back before it is saved.
  if (!LoadFromSlot(loaded)) __builtin_trap();
  std::memcpy(before, saveSlots, sizeof before);
  if (SaveIntoSlot(loaded, nullptr) != 1) __builtin_trap();
  if (std::memcmp(&before[loaded], &saveSlots[loaded], sizeof(SaveSlot)) != 0) __builtin_trap();
  std::memcpy(before, saveSlots, sizeof before);
  ResetSaveSlotsState();
  if (LoadSaveData() != 1 || std::memcmp(before, saveSlots, sizeof before) != 0 || slotDamage[loaded])
    __builtin_trap();
  return 0;
}
