// Seed inputs of the fuzz targets, written with the fixtures' file writers.
#pragma once
#include <string>
#include <vector>

#include "tests/fixtures/byte_writer.h"

std::vector<Bytes> FuzzSeeds(const std::string& target);
