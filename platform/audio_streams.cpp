#include "platform/audio_streams.h"

int32_t ExStreamsInit() {
  // PLACEHOLDER(ExStreamsInit)
  return 1;
}

void ExStreamsShutdown() {
  // PLACEHOLDER(ExStreamsShutdown)
}

void ExStopAllStreams() {
  // PLACEHOLDER(ExStopAllStreams)
}
