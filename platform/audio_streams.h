// Streamed playback of long wave files by a worker thread.
#pragma once
#include <cstdint>

int32_t ExStreamsInit();
void ExStreamsShutdown();
void ExStopAllStreams();
