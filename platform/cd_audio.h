// CD audio and MIDI through MCI, and the mixer volumes.
#pragma once
#include <cstdint>

// 1 while the CD-audio device is open.
extern int32_t cdDeviceOpen;

uint32_t ExCDStop();
uint32_t ExCDClose();
