// Movie playback through the movie-player library.
#pragma once
#include <cstdint>

int32_t ExMovieOpen();
void ExMovieClose();
