#include "platform/sound.h"

int32_t soundOpen = 0;

int32_t ExEnumSoundDevices() {
  // PLACEHOLDER(ExEnumSoundDevices)
  return 1;
}

int32_t ExFreeSoundDevices() {
  // PLACEHOLDER(ExFreeSoundDevices)
  return 1;
}

int32_t ExSoundClose() {
  // PLACEHOLDER(ExSoundClose)
  soundOpen = 0;
  return 1;
}
