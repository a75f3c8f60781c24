// Seed inputs of the fuzz targets, written with the fixtures' file writers.
#pragma once
#include <string>
#include <vector>

#include "tests/fixtures/byte_writer.h"

std::vector<Bytes> FuzzSeeds(const std::string& target);

// Start-up file `index` of the start-up's table as the data set holds it, put into its buffer as
// the start-up loads it (the rest of the buffer, as far as `clear` bytes, cleared); its size.
int32_t FuzzPutDataSetStartupFile(int index, int32_t clear);
