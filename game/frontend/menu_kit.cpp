#include "game/frontend/menu_kit.h"

#include "game/sim/game_sound.h"
#include "game/sim/random.h"
#include "port/config_files.h"

int32_t currentMenuTrack = 2;

void StartMenuMusic() {
  int32_t track = 2;
  if (musicOrder == 1) track = (((GameRand() & 255) * 36) >> 10) + 2;
  // Any other order word is a stored value out of range (config.dat, a save slot): track 2.
  currentMenuTrack = track;
  StartMusic(track);
}

void ResetMenuKitState() { currentMenuTrack = 2; }
