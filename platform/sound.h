// DirectSound devices, samples and voices, and the RIFF wave-file readers.
#pragma once
#include <cstdint>

// 1 while sound output is open.
extern int32_t soundOpen;

int32_t ExEnumSoundDevices();
int32_t ExFreeSoundDevices();
int32_t ExSoundClose();
