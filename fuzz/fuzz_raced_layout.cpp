// A layout file that the race set-up's checks take, raced: parsed as the track's load parses it
// (refused layouts end there, as the game ends with its error), then the attract demo's race on
// it, four computer racers for three seconds of race frames (drawn), through the race loop's own
// frame: the drivers follow its route, the lap code its lap nodes, the vehicles its ground,
// boxes, walls and solids, and its lights light the models drawn.
#include <cstdint>
#include <vector>

#include "fuzz/race_support.h"
#include "game/shell/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The tables are read in place: the file's bytes stay for the race.
  FuzzResetRaceState();
  static std::vector<uint8_t> file;
  file.assign(data, data + size);
  size_t used = 0;
  if (ParseTrackData(file.data(), file.size(), &levelTables, &used) != TrackFileError::None) return 0;
  FuzzRaceOnLevel(true, 40);
  levelTables = LevelTables{};
  return 0;
}
