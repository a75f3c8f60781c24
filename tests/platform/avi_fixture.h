// Writes a small uncompressed movie file (RIFF AVI, 24-bit frames) for the movie tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Each frame one solid colour (0xRRGGBB); false when the file cannot be written.
bool WriteSolidColourAvi(const std::string& path, int width, int height, int framesPerSecond,
                         const std::vector<uint32_t>& frameColours);
