// The music volume of the shell: the CD level from the configured music volume.
#pragma once
#include <cstdint>

// CD volume of both channels := ((musicVolume x scale) >> 8) x 128.
void ApplyMusicVolume(int32_t scale);
