#include "game/frontend/music_volume.h"

#include "port/config_files.h"
#include "port/console_sound.h"

void ApplyMusicVolume(int32_t scale) {
  // In 64 bits and held to the level range: the stored music volume may be any value.
  int64_t level = (static_cast<int64_t>(musicVolume) * scale) >> 8;
  MasterLevels levels{};
  levels.mask = 0xC0;
  levels.cdLeft = levels.cdRight = CdLevelFromMusicVolume(level);
  SetMasterLevels(&levels);
}
