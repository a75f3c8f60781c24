// save_loop_game a|b|loop|open: the game's saves into the current folder: config.dat at shut-down
// (SaveConfig) and the save slots (WriteSaveData). "a" and "b" save two different sets of options,
// best times and slots once; "loop" says "saving" on stdout after its first save and then saves
// b, a, b, ... until it is killed; "open" reads config.dat and the save slots as the game's start does.
#include <cstdio>
#include <cstring>

#include "game/frontend/save_slots.h"
#include "game/sim/track_records.h"
#include "host/drivers/driver_choice.h"
#include "port/config_files.h"

namespace {
void Options(bool a) {
  ResetConfigState();
  configBlock = a ? ConfigBlock{1, 2, 100, 200, 0, 1, 0, 40, 1} : ConfigBlock{3, 5, 256, 0, 1, 2, 1, 60, 0};
  trackRecords[0].races[0].time = a ? 0x1111 : 0x2222;
  trackRecords[15].races[0].time = a ? 0x3333 : 0x4444;
  for (SaveSlot& slot : saveSlots) std::memset(slot.bytes, a ? 0x5A : 0xA5, sizeof slot.bytes);
}

bool Save() {
  SaveConfig();
  return WriteSaveData() == 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HostStartDriver();
  if (std::strcmp(argv[1], "a") == 0 || std::strcmp(argv[1], "b") == 0) {
    Options(argv[1][0] == 'a');
    return Save() ? 0 : 1;
  }
  if (std::strcmp(argv[1], "open") == 0) {  // the game's next start reads its saves
    LoadConfigDat();
    LoadSaveData();
    return 0;
  }
  if (std::strcmp(argv[1], "loop") != 0) return 2;
  for (unsigned i = 1;; ++i) {
    Options(i % 2 == 0);
    if (!Save()) return 1;
    if (i == 1) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  }
}
