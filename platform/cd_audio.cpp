#include "platform/cd_audio.h"

int32_t cdDeviceOpen = 0;

uint32_t ExCDStop() {
  // PLACEHOLDER(ExCDStop)
  return 0;
}

uint32_t ExCDClose() {
  // PLACEHOLDER(ExCDClose)
  cdDeviceOpen = 0;
  return 0;
}
